/*
 * Shows the tasks of one project, or of all current ones, as lanes of cards or as a flat list.
 * LoadBoard reads the tasks into FTasks, ShowBoard narrows them by the current filter into a new
 * FBoard, and the lanes, the list and the summary are filled from that. A command writes through
 * the repository, then RefreshAfterWrite reads back the touched tasks and shows the board again.
 * FLoading holds off change events while controls are filled, and FActiveLane tells which lane has
 * the selected card.
 */
#include "uTaskBoardForm.h"

#include "projects/uProjectRepository.h"
#include "projects/uProjectRules.h"
#include "ui/uAppDialog.h"
#include "ui/uAppModalWindows.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include "foundation/uAppFormat.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <climits>

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 1240;
constexpr int ClientHeight = 660;
constexpr int LaneWidth = 220;
constexpr int LaneMinimumHeight = 80; // a card: the tab of a low framed screen at 150 % holds it
constexpr int ListHeight = 420;
constexpr int RefreshIntervalMs = 60000;
// The search waits this long after the last key, so that a word typed fast filters once.
constexpr int SearchPauseMs = 150;
// Tasks closed longer ago than this are left out until the user ticks the check box that names
// this number.
constexpr int OldClosedDays = 30;

const QString Unassigned = QStringLiteral("(nieprzypisane)");

QString MoveRefusedText(const TTask& ATask)
{
    return Format(
        QStringLiteral("Zadanie %s może przenieść osoba z prawem edycji zadań albo jego wykonawca."),
        {ATask.NumberText()});
}

// True for a bare key: no Shift, Ctrl or Alt and no mouse button held, so a key pressed in the
// middle of a drag is not taken as a command. The keypad modifier is not looked at, so Delete on
// the numeric keypad counts too.
bool NoModifiers(const QKeyEvent* AEvent)
{
    return (AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0 &&
           QApplication::mouseButtons() == Qt::NoButton;
}

} // namespace

bool TfrmTaskBoard::MayOpen(const TProjectAccess& AAccess)
{
    return AAccess.Tasks.Contains(upView);
}

// The order matters. The repository and the view right are checked before anything is read, users
// and projects are loaded before BuildControls puts them in the combos, and the hooks are set
// before SwitchProject makes the first read. An AProjectId that is not in the list opens the board
// of all projects.
TfrmTaskBoard::TfrmTaskBoard(QWidget* AOwner, TProjectRepository* ARepository, const TCompany& ACompany,
                             const TProjectAccess& AAccess, const TUserArray& AUsers, int AProjectId,
                             const QDate& AToday)
    : TAppCodeForm(AOwner, QStringLiteral("Zadania"),
                   Format(QStringLiteral("%s (NIP %s)"), {ACompany.ShortName, ACompany.FormattedNip()})),
      FRepository(ARepository), FCompany(ACompany), FAccess(AAccess), FAllUsers(AUsers),
      FToday(AToday.isValid() ? AToday : QDate::currentDate()),
      FDragMark(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (!FRepository)
        throw EArgumentNilException(QStringLiteral("Tablica zadań wymaga repozytorium projektów."));
    // Whoever opens the board (the ribbon, the project list), the board is the task board's
    // function: without its view right nothing of it is shown.
    if (!MayOpen(FAccess))
        throw EProjectError(QStringLiteral("Brak uprawnienia do przeglądania tablicy zadań."));
    setObjectName(QStringLiteral("frmTaskBoard"));
    SetCommandRefusals(RefusalsOf<EProjectError, ECompanyError>());
    resize(ClientWidth, ClientHeight);
    // The assignee combo and the assign menu work from this narrowed list, while the task editor
    // is given FAllUsers.
    FUsers = AssignableUsers(FAllUsers, 0);
    // While this is set FilterChanged and LoadBoard return at once, so nothing fired during the
    // build can read the store. It must be off again before SwitchProject, or the first load would
    // be skipped and FBoard would stay empty.
    FLoading = true;
    // The board offers the projects by name; their figures (hours, costs) it never shows.
    FProjects = FRepository->Board().GetProjectList(FCompany.Id, false);
    BuildControls();
    // SetEditor shows and hides buttons and a menu item, so it can run only once BuildControls has
    // made them.
    SetEditor([this](TTask& ATask) { return TfrmTask::Execute(FRepository, ATask, FAccess, FAllUsers); });
    FConfirm = [](const QString& AMessage) {
        return Confirm(AMessage, QStringLiteral("Zadania"), false, QStringLiteral("Usuń"));
    };
    FSubtaskQuestion = [](const TTask& ATask, int AOpenSubtasks) {
        return TfrmTask::AskCloseSubtasks(ATask, AOpenSubtasks);
    };
    // Set before the first lane exists: ConnectLane hands the runner to each new lane, and
    // SetDragRunner replaces it in the lanes already built.
    FDragRunner = [](QDrag* ADrag) { return ADrag->exec(Qt::MoveAction, Qt::MoveAction); };
    FLoading = false;
    SwitchProject(AProjectId);
}

TfrmTaskBoard::~TfrmTaskBoard()
{
    // The lanes go before the fields their events read.
    for (const TBoardLaneControl& lane : std::as_const(FLanes))
        delete lane.Group;
    FLanes.clear();
}

void TfrmTaskBoard::BuildControls()
{
    TAppLayoutGroup* toolbar = AddPanel(Body(), "grpToolbar", ldHorizontal);
    FAddButton =
        AddButton(toolbar, "btnAddTask", QStringLiteral("Dodaj zadanie"), aiAdd, [this] { AddTask(); });
    FOpenButton = AddButton(toolbar, "btnOpen", QStringLiteral("Otwórz"), aiEdit, [this] { EditTask(0); });
    FDeleteButton =
        AddButton(toolbar, "btnDelete", QStringLiteral("Usuń"), aiDelete, [this] { DeleteTask(0); });
    AddButton(toolbar, "btnRefresh", QStringLiteral("Odśwież"), aiRefresh, [this] { LoadBoard(0); });
    FModeButton = AddButton(toolbar, "btnMode", QStringLiteral("Widok listy"), aiSearch,
                            [this] { SetListMode(!FListMode); });

    // The first entry stands for all current projects, so the project at index i sits at item i +
    // 1. SwitchProject and FilterChanged convert between the two.
    QStringList projects{QStringLiteral("Wszystkie bieżące projekty")};
    for (const TProject& project : std::as_const(FProjects))
        projects << project.DisplayName();
    FProjectCombo = AddCombo(toolbar, "cbProject", QStringLiteral("Projekt:"), projects, 260);
    // Three fixed entries come before the users, so the user at index i sits at item i + 3.
    // AssigneeFilterId and SetAssigneeFilter count on that offset; another fixed entry here would
    // have to change both.
    QStringList assignees{QStringLiteral("Wszyscy"), QStringLiteral("Moje zadania"),
                          QStringLiteral("Nieprzypisane")};
    for (const TUser& user : std::as_const(FUsers))
        assignees << user.DisplayName();
    FAssigneeCombo = AddCombo(toolbar, "cbAssignee", QStringLiteral("Wykonawca:"), assignees, 200);
    FSearch = AddText(toolbar, "edSearch", QStringLiteral("Szukaj:"), 100, 160);
    FSubtasksCheck = AddCheck(toolbar, "chkSubtasks", QStringLiteral("Podzadania"));
    FSubtasksCheck->setChecked(true);
    FClosedCheck = AddCheck(toolbar, "chkClosed",
                            Format(QStringLiteral("Zakończone starsze niż %d dni"), {OldClosedDays}));
    // The starting values are set before the signals are connected below, so they do not reach
    // FilterChanged.
    FProjectCombo->setCurrentIndex(0);
    FAssigneeCombo->setCurrentIndex(0);
    connect(FProjectCombo, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(FProjectCombo); });
    connect(FAssigneeCombo, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(FAssigneeCombo); });
    // Each key starts this single-shot timer again, so the filter runs once the typing pauses.
    // With keys at 0, 100 and 200 ms it runs once, at about 350 ms.
    FSearchTimer = new QTimer(this);
    FSearchTimer->setSingleShot(true);
    FSearchTimer->setInterval(SearchPauseMs);
    connect(FSearchTimer, &QTimer::timeout, this, [this] { FilterChanged(FSearch); });
    connect(FSearch, &QLineEdit::textChanged, this, [this] {
        if (!FLoading)
            FSearchTimer->start();
    });
    connect(FSubtasksCheck, &QCheckBox::toggled, this, [this] { FilterChanged(FSubtasksCheck); });
    connect(FClosedCheck, &QCheckBox::toggled, this, [this] { FilterChanged(FClosedCheck); });

    // The lanes sit side by side in a strip that scrolls sideways when they do not fit.
    FLanesPanel = AddPanel(Body(), "grpLanes", ldHorizontal);
    FLanesPanel->OwnItem()->SetAlignVert(avClient);
    FLanesScroll = new TBoardLaneStrip(this);
    FLanesScroll->setObjectName(QStringLiteral("scrLanes"));
    FLanesHost = new QWidget(FLanesScroll);
    FLanesLayout = new QHBoxLayout(FLanesHost);
    FLanesLayout->setContentsMargins(0, 0, 0, 0);
    FLanesScroll->setWidget(FLanesHost);
    FLanesPanel->AddItem(FLanesScroll, QString(), ahClient, avClient);

    FListPanel = AddPanel(Body(), "grpList", ldVertical);
    FListView = AddGrid(FListPanel, "grdTasks", ListHeight);
    FListModel = new TTaskListModel(this);
    FListModel->SetToday(FToday);
    FListView->SetSourceModel(FListModel);
    FListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter turn Delete in the grid into DeleteTask; the lane views report that request
    // through their own signal.
    FListView->installEventFilter(this);
    connect(FListView, &TAppListView::RecordActivated, this, [this] { EditTask(0); });
    connect(FListView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateCommands(); });
    connect(FListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APoint) { ShowPopup(FListView, APoint); });
    FListPanel->OwnItem()->SetVisible(false);

    FSummary = AddLabel(Body(), "lblSummary", QString(), true);

    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    // The menu is built once. Its two submenus stay empty until PreparePopup fills them before
    // each showing.
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("pmTasks"));
    FOpenItem = FMenu->addAction(QStringLiteral("Otwórz"), this, [this] { EditTask(0); });
    FMoveMenu = FMenu->addMenu(QStringLiteral("Przenieś do"));
    FMoveMenu->setObjectName(QStringLiteral("pmMove"));
    FAssignMenu = FMenu->addMenu(QStringLiteral("Przypisz do"));
    FAssignMenu->setObjectName(QStringLiteral("pmAssign"));
    FMenu->addSeparator();
    FDeleteItem = FMenu->addAction(QStringLiteral("Usuń"), this, [this] { DeleteTask(0); });
    FDeleteItem->setObjectName(QStringLiteral("actDelete"));

    // The timer runs from the start. AutoRefreshTick decides at each tick whether a reload is
    // allowed, so the timer need not be stopped when the window is hidden.
    FTimer = new QTimer(this);
    FTimer->setInterval(RefreshIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] { AutoRefreshTick(); });
    FTimer->start();
}

QString TfrmTaskBoard::SummaryText() const
{
    return FSummary->text();
}

// An invalid date means the current date. The list model takes the new day at once, the lanes when
// the board is next loaded.
void TfrmTaskBoard::SetToday(const QDate& AToday)
{
    FToday = AToday.isValid() ? AToday : QDate::currentDate();
    FListModel->SetToday(FToday);
}

bool TfrmTaskBoard::AutoRefresh() const
{
    return FTimer->isActive();
}

void TfrmTaskBoard::SetAutoRefresh(bool AEnabled)
{
    if (AEnabled)
        FTimer->start();
    else
        FTimer->stop();
}

void TfrmTaskBoard::SetEditor(TTaskEditorFunc AEditor)
{
    FEditor = std::move(AEditor);
    // Adding and opening are the editor's work: without one they are not offered.
    SetControlVisible(FAddButton, bool(FEditor));
    SetControlVisible(FOpenButton, bool(FEditor));
    FOpenItem->setVisible(bool(FEditor));
    UpdateCommands();
}

// An id that is not in the list, 0 included, selects the board of all current projects. The combo
// is set under FLoading so that its signal does not load as well, and the board is then read once,
// here. A project at index 2 of FProjects puts the combo on item 3.
void TfrmTaskBoard::SwitchProject(int AProjectId)
{
    const int index = ProjectArrayIndexOf(FProjects, AProjectId);
    FLoading = true;
    FProjectCombo->setCurrentIndex(index >= 0 ? index + 1 : 0);
    FLoading = false;
    FProjectId = index >= 0 ? FProjects.at(index).Id : 0;
    LoadBoard(0);
}

void TfrmTaskBoard::SetListMode(bool AListMode)
{
    // Has to be read before FListMode changes, because SelectedTaskId asks the grid in list mode
    // and the active lane otherwise. The same task is then selected again in the view switched to.
    const int selected = SelectedTaskId();
    FListMode = AListMode;
    // While the lanes were shown FillList only marked the grid as stale; it catches up here from
    // the present FBoard, without a read.
    if (FListMode && FListStale && FBoard)
        FillList();
    FLanesPanel->OwnItem()->SetVisible(!AListMode);
    FListPanel->OwnItem()->SetVisible(AListMode);
    FModeButton->setText(AListMode ? QStringLiteral("Tablica") : QStringLiteral("Widok listy"));
    SelectTask(selected);
    UpdateCommands();
}

// Turns the combo's item into the value the filter takes: 0 for everybody, -1 for tasks without an
// assignee, else a user id. Item 4, for example, gives the user at index 1. No selection, or an
// item past the users, counts as everybody.
int TfrmTaskBoard::AssigneeFilterId() const
{
    const int item = FAssigneeCombo->currentIndex();
    if (item == 1)
        return FAccess.UserId;
    if (item == 2)
        return -1;
    if (item >= 3 && item - 3 < FUsers.size())
        return FUsers.at(item - 3).Id;
    return 0;
}

// The reverse of AssigneeFilterId. The present user's id selects the entry for one's own tasks,
// not the name further down the list. An id that is not offered gives false and leaves the filter
// as it was. A new index fires FilterChanged, which applies it.
bool TfrmTaskBoard::SetAssigneeFilter(int AUserId)
{
    int item = -1;
    if (AUserId == 0)
        item = 0;
    else if (AUserId == -1)
        item = 2;
    else if (AUserId == FAccess.UserId)
        item = 1;
    else
        for (int i = 0; i < FUsers.size(); ++i)
            if (FUsers.at(i).Id == AUserId)
                item = i + 3;
    if (item < 0)
        return false;
    FAssigneeCombo->setCurrentIndex(item);
    return true;
}

void TfrmTaskBoard::FilterChanged(QObject* ASender)
{
    if (FLoading)
        return;
    // The project is the one filter kept in a field of its own, so it is updated here;
    // CurrentFilter reads the others from their controls.
    if (ASender == FProjectCombo) {
        const int index = FProjectCombo->currentIndex() - 1;
        FProjectId = index >= 0 && index < FProjects.size() ? FProjects.at(index).Id : 0;
    }
    // Any filter applied now takes the search as it stands: a pause still running has nothing
    // left to do.
    if (ASender != FSearch)
        FSearchTimer->stop();
    // The tasks read answer every filter of the same project and closed tasks; another project
    // or older closed tasks are read.
    if (FTasks.Answers(CurrentFilter()))
        ShowBoard(0, QSet<int>());
    else
        LoadBoard(0);
}

TTaskFilter TfrmTaskBoard::CurrentFilter() const
{
    TTaskFilter filter;
    InitTaskFilter(filter, FCompany.Id);
    filter.ProjectId = FProjectId;
    filter.AssigneeId = AssigneeFilterId();
    filter.Search = FSearch->text();
    filter.IncludeSubtasks = FSubtasksCheck->isChecked();
    // An invalid date sets no limit, so ticking the box brings in the older closed tasks as well.
    // Otherwise the limit lies 30 days back: with today at 31 March it is 1 March.
    filter.ClosedSince = FClosedCheck->isChecked() ? QDate() : FToday.addDays(-OldClosedDays);
    return filter;
}

void TfrmTaskBoard::LoadBoard(int ASelectTaskId)
{
    if (FLoading)
        return;
    // The selection is noted before the read, so that a refresh with ASelectTaskId 0 can put it
    // back on the new board.
    const int select = ASelectTaskId != 0 ? ASelectTaskId : SelectedTaskId();
    FSearchTimer->stop();
    // The set is read with a filter derived from the current one, not with the current one itself,
    // so that it can answer later changes of search or assignee from memory. ShowBoard then
    // applies the exact filter.
    const TTaskFilter filter = TBoardTaskSet::ReadFilter(CurrentFilter());
    FTasks = TBoardTaskSet(filter, FRepository->Tasks().GetTasks(filter));
    FColumns = FProjectId != 0 ? FRepository->Board().GetColumns(FProjectId)
                               : FRepository->Board().GetCompanyColumns(FCompany.Id);
    CountMyOverdue();
    // With no set of changed tasks given, ShowBoard takes every card as new and fills all the
    // lanes.
    ShowBoard(select);
}

// Brings the board up to date after a write without reading all of it. Each task id is read back,
// and a task no longer found is dropped; each column has its positions read again. Zeros and
// repeated ids are skipped, so callers may pass them freely: moving task 7, which has no parent,
// within column 3 passes {7, 0} and {3, 3} and costs one task read and one read of positions.
void TfrmTaskBoard::RefreshAfterWrite(int ASelectTaskId, const QList<int>& ATaskIds,
                                      const QList<int>& AColumnIds, const QList<int>& ARemovedIds)
{
    // The board shown shares the tasks read: it lets go of them first (its lanes are kept to tell
    // which changed), so that what was read back goes in without a copy of every task.
    const int select = ASelectTaskId != 0 ? ASelectTaskId : SelectedTaskId();
    // The selection above and these lanes must both be taken while FBoard is still there: without
    // a board SelectedTaskId gives 0.
    const TBoardLaneArray shownLanes = FBoard ? FBoard->Lanes() : TBoardLaneArray();
    const bool shown = bool(FBoard);
    FBoard.reset();
    QSet<int> changed;
    try {
        for (const int id : ARemovedIds) {
            FTasks.Remove(id);
            changed.insert(id);
        }
        for (const int id : ATaskIds) {
            TTask task;
            if (id == 0 || changed.contains(id))
                continue;
            if (FRepository->Tasks().FindTask(id, task))
                FTasks.Put(task);
            else
                FTasks.Remove(id);
            changed.insert(id);
        }
        QList<int> columns;
        for (const int column : AColumnIds)
            if (column != 0 && !columns.contains(column)) {
                columns << column;
                FTasks.SetPositions(FRepository->Tasks().GetTaskPositions(column));
            }
        // Sorting comes after every task and position is in, since the new positions decide the
        // order of the cards.
        FTasks.Sort(FColumns);
        CountMyOverdue();
    } catch (...) {
        // A read back that failed shows the board with what was read back until then; the error
        // goes on to the command that wrote.
        FTasks.Sort(FColumns);
        ShowBoard(select, changed, shown ? &shownLanes : nullptr);
        throw;
    }
    ShowBoard(select, changed, shown ? &shownLanes : nullptr);
}

// Asked of the store by company and user, not counted from FTasks, so the figure covers all the
// projects whatever the board shows. Without a user id nothing is asked and the count is 0.
void TfrmTaskBoard::CountMyOverdue()
{
    FMyOverdue =
        FAccess.UserId != 0 ? FRepository->Tasks().OverdueTaskCount(FCompany.Id, FAccess.UserId, FToday) : 0;
}

// Builds a new FBoard from the tasks that pass the filter and fills the controls from it.
// AChangedTasks tells how much may be kept: absent after a full read, when all lanes are filled;
// empty after a change of filter; the touched ids after a write. AShownLanes stands in for the old
// board's lanes when the caller has already let go of FBoard, as RefreshAfterWrite does.
void TfrmTaskBoard::ShowBoard(int ASelectTaskId, const std::optional<QSet<int>>& AChangedTasks,
                              const TBoardLaneArray* AShownLanes)
{
    const int select = ASelectTaskId != 0 ? ASelectTaskId : SelectedTaskId();
    const TTaskArray shown = FTasks.Filtered(CurrentFilter());
    // A filter that shows the very tasks shown now (a key that narrows nothing) changes nothing.
    if (FBoard && AChangedTasks && AChangedTasks->isEmpty() && shown.isSharedWith(FBoard->Tasks()) &&
        FBoard->ProjectId() == FProjectId && FBoard->Today() == FToday) {
        UpdateSummary();
        return;
    }
    std::unique_ptr<TTaskBoard> previous = std::move(FBoard);
    const TBoardLaneArray previousLanes =
        AShownLanes ? *AShownLanes : (previous ? previous->Lanes() : TBoardLaneArray());
    // Must be worked out before the reset below; afterwards nothing would tell a first showing,
    // where every lane is new, from a refresh.
    const bool wasShown = AShownLanes || previous;
    previous.reset();
    FBoard = wasShown && AChangedTasks ? std::make_unique<TTaskBoard>(FProjectId, FColumns, shown, FToday,
                                                                      previousLanes, *AChangedTasks)
                                       : std::make_unique<TTaskBoard>(FProjectId, FColumns, shown, FToday);

    // Filling the controls fires their change events; none of them may load meanwhile.
    FLoading = true;
    const bool rebuilt = BuildLaneControls();
    // After a filter or a write only the lanes whose cards changed are filled again, in place:
    // their cards come and go. The others (those the board kept) keep their cards, their measured
    // heights and where they were scrolled to.
    QList<bool> fill(FBoard->Lanes().size(), true);
    // Lanes can be kept only if their controls are the ones filled before. Controls just rebuilt
    // are empty, so after a rebuild every lane is filled, even one whose tasks did not change.
    const bool sameLanes = wasShown && !rebuilt && AChangedTasks && previousLanes.size() == fill.size();
    if (sameLanes)
        for (qsizetype i = 0; i < fill.size(); ++i)
            fill[i] = !FBoard->LaneKept(int(i));
    FillLanes(fill, sameLanes ? &*AChangedTasks : nullptr);
    FillList();
    FLoading = false;
    // With no task to select SelectTask returns early and leaves the buttons as they were, so they
    // are brought up to date here.
    if (!SelectTask(select))
        UpdateCommands();
    UpdateSummary();
}

// Needs FBoard. The first overdue figure is counted over the tasks shown and so follows the
// filter; the second is FMyOverdue, which does not.
void TfrmTaskBoard::UpdateSummary()
{
    int overdue = 0;
    for (const TTask& task : FBoard->Tasks())
        if (task.IsOverdue(FToday))
            ++overdue;
    QString text =
        Format(QStringLiteral("Zadań: %d, po terminie: %d."), {int(FBoard->Tasks().size()), overdue});
    // Counted at each read and write, not at each key of the search: a filter changes nothing stored.
    if (FAccess.UserId != 0)
        text += Format(QStringLiteral(" Moje zadania po terminie: %d."), {FMyOverdue});
    if (FProjectId == 0)
        text += QStringLiteral(" Tablica wszystkich projektów - pasy według rodzaju kolumny.");
    FSummary->setText(text);
}

// Makes new lane controls when the column ids, the captions or their order differ from those last
// built, and returns true if it did. The signature joins them as text: columns 4 "A" and 5 "B"
// give "4:A|5:B|". While it stays the same the controls stay, and with them focus and scroll
// position.
bool TfrmTaskBoard::BuildLaneControls()
{
    QString signature;
    for (const TBoardLane& lane : FBoard->Lanes())
        signature += Format(QStringLiteral("%d:%s|"), {lane.ColumnId, lane.Caption});
    if (signature == FLaneSignature && FLanes.size() == FBoard->Lanes().size())
        return false;
    // Painting is held off until all lanes are in, so that the strip is not drawn half built.
    FLanesHost->setUpdatesEnabled(false);
    FreeLaneControls();
    for (const TBoardLane& lane : FBoard->Lanes()) {
        auto* group = new TAppLayoutGroup(ldVertical, lane.Caption, FLanesHost);
        group->setObjectName(QStringLiteral("grpLane%1").arg(FLanes.size()));
        auto* view = new TBoardLaneView(int(FLanes.size()), FDragMark, group);
        view->setObjectName(QStringLiteral("lvLane%1").arg(FLanes.size()));
        // The lanes take the strip's height and scroll their cards themselves.
        view->setMinimumSize(LaneWidth, LaneMinimumHeight);
        group->AddItem(view, QString(), ahClient, avClient);
        ConnectLane(view);
        FLanesLayout->addWidget(group, 1);
        // A lane added to a strip not shown yet shows with it; showing each one now would lay
        // out the strip again for every lane.
        if (FLanesHost->isVisible())
            group->show();
        FLanes.append({group, view});
    }
    FLanesHost->setUpdatesEnabled(true);
    FLaneSignature = signature;
    return true;
}

void TfrmTaskBoard::FreeLaneControls()
{
    // A lane's view may be below on the stack (a key or a drop that started this reload): the
    // controls go once control is back in the event loop.
    for (const TBoardLaneControl& lane : std::as_const(FLanes)) {
        if (!lane.Group)
            continue;
        FLanesLayout->removeWidget(lane.Group);
        lane.Group->hide();
        // A view waiting for its deletion could still emit signals. Cut off from the board, it can
        // no longer set FActiveLane to an index of the old strip or start a command.
        if (lane.View)
            lane.View->disconnect(this);
        lane.Group->deleteLater();
    }
    FLanes.clear();
    // The old index could name a different lane in the new strip; SelectTask sets it again for the
    // card it finds.
    FActiveLane = -1;
}

// Sets the caption of every lane, but fills the cards only where AFill says so; a lane past the
// end of AFill is filled too. AChanged goes on to the lane's model for an update in place, and
// null stands for a full fill. The loop stops at the shorter of the two lane lists.
void TfrmTaskBoard::FillLanes(const QList<bool>& AFill, const QSet<int>* AChanged)
{
    const TBoardLaneArray& lanes = FBoard->Lanes();
    for (int i = 0; i < lanes.size() && i < FLanes.size(); ++i) {
        const TBoardLane& lane = lanes.at(i);
        const TBoardLaneControl& control = FLanes.at(i);
        QString caption = lane.DisplayCaption();
        if (lane.IsOverLimit())
            caption += QStringLiteral(" - ponad limit");
        control.Group->SetCaption(caption);
        if (i >= AFill.size() || AFill.at(i))
            control.View->LaneModel()->SetTasks(lane.Tasks, !FBoard->ProjectMode(), FToday, AChanged);
    }
    ColourLaneCaptions();
}

void TfrmTaskBoard::ColourLaneCaptions()
{
    if (!FBoard)
        return;
    const TBoardLaneArray& lanes = FBoard->Lanes();
    for (int i = 0; i < lanes.size() && i < FLanes.size(); ++i) {
        // The label belongs to the layout group and is found by its object name among the group's
        // direct children; a lane without one is passed over.
        auto* label = FLanes.at(i).Group->findChild<QLabel*>(QStringLiteral("GroupCaption"),
                                                             Qt::FindDirectChildrenOnly);
        if (!label)
            continue;
        // An empty palette inherits the window's again, whatever the theme is now.
        QPalette palette;
        if (lanes.at(i).IsOverLimit()) {
            palette = label->palette();
            palette.setColor(QPalette::WindowText, ThemeWarningColor());
        }
        label->setPalette(palette);
    }
}

// The warning colour is stored in the labels' palettes as a plain value, so after a change of
// theme it has to be set again.
void TfrmTaskBoard::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    ColourLaneCaptions();
}

void TfrmTaskBoard::FillList()
{
    // The list is filled while it is shown; a board shown as lanes does not feed thousands of
    // tasks into a grid no one sees, and fills it from its present model when it is switched to.
    FListStale = !FListMode;
    if (FListStale)
        return;
    FListModel->SetToday(FToday);
    FListModel->SetRecords(FBoard->Tasks());
}

// The task a command acts on when it is given no id: the focused row in list mode, else the
// focused card of the active lane. The view gives only a row number, which is looked up in the
// same lane of FBoard, so view and board must hold the same tasks in the same order. No board, no
// active lane, no focus or a number out of range gives 0.
int TfrmTaskBoard::SelectedTaskId() const
{
    if (!FBoard)
        return 0;
    if (FListMode)
        return int(ListFocusedId(FListView));
    if (FActiveLane < 0 || FActiveLane >= FLanes.size() || FActiveLane >= FBoard->Lanes().size())
        return 0;
    const TBoardLaneView* view = FLanes.at(FActiveLane).View;
    const int record = view ? view->FocusedRecord() : -1;
    const TTaskArray& tasks = FBoard->Lanes().at(FActiveLane).Tasks;
    return record >= 0 && record < tasks.size() ? tasks.at(record).Id : 0;
}

// Moves the grid's row too, whichever view is shown, but the result tells only whether the task
// has a card in a lane. ShowBoard uses it to put the selection back after the controls were
// filled.
bool TfrmTaskBoard::SelectTask(int ATaskId)
{
    if (ATaskId == 0 || !FBoard)
        return false;
    LocateListId(FListView, ATaskId);
    bool found = false;
    const int lane = FBoard->LaneOfTask(ATaskId);
    if (lane >= 0 && lane < FLanes.size() && FLanes.at(lane).View) {
        FActiveLane = lane;
        // FLoading keeps LaneFocusMoved from answering the focus moves made here. The former value
        // is put back rather than false, so that a caller already holding it keeps it.
        const bool loading = FLoading;
        FLoading = true;
        TBoardLaneView* view = FLanes.at(lane).View;
        view->FocusRecord(FBoard->Lanes().at(lane).IndexOfTask(ATaskId));
        // The strip shows the lane the card is in: a card moved to a lane beyond the strip's edge
        // is seen where it went.
        if (FLanes.at(lane).Group)
            FLanesScroll->ensureWidgetVisible(FLanes.at(lane).Group, 0, 0);
        // The keys follow the card: a lane that had the focus hands it to the lane the card is in
        // now, so that a second Ctrl+arrow moves the same card on rather than its neighbour.
        QWidget* focus = focusWidget();
        if (focus != view &&
            std::any_of(FLanes.cbegin(), FLanes.cend(),
                        [&](const TBoardLaneControl& AControl) { return AControl.View == focus; }))
            view->setFocus();
        FLoading = loading;
        found = true;
    }
    UpdateCommands();
    return found;
}

// Takes only the user's own focus moves. Those made while the board fills its controls are
// ignored, and SelectTask sets FActiveLane itself.
void TfrmTaskBoard::LaneFocusMoved(int ALaneIndex)
{
    if (FLoading)
        return;
    FActiveLane = ALaneIndex;
    UpdateCommands();
}

// The task is looked up on the board shown, so one that the filter hides counts as not found.
// Opening needs only a task; adding and deleting also need their rights.
void TfrmTaskBoard::UpdateCommands()
{
    TTask task;
    const bool found = FBoard && FBoard->FindTask(SelectedTaskId(), task);
    SetControlEnabled(FAddButton, FAccess.CanAddTask());
    SetControlEnabled(FOpenButton, found);
    SetControlEnabled(FDeleteButton, found && FAccess.CanDeleteTask());
}

// Gives true when the board was reloaded. A tick that is skipped is not made up for: the next
// chance comes a full interval later.
bool TfrmTaskBoard::AutoRefreshTick()
{
    // No reload under a drag, before its drop is carried out, or behind a modal window: each
    // would lose the user's work at hand.
    if (!isVisible() || !ModalWindows().isEmpty())
        return false;
    for (const TBoardLaneControl& lane : std::as_const(FLanes))
        if (lane.View && lane.View->DragBusy())
            return false;
    LoadBoard(0);
    return true;
}

// ---- Lane requests ----

void TfrmTaskBoard::ConnectLane(TBoardLaneView* AView)
{
    AView->SetDragRunner(FDragRunner);
    connect(AView, &QWidget::customContextMenuRequested, this,
            [this, AView](const QPoint& APoint) { ShowPopup(AView, APoint); });
    connect(AView, &TBoardLaneView::FocusMoved, this, [this](int ALane) { LaneFocusMoved(ALane); });
    // Makes the dragged card's lane the active one, so that SelectedTaskId looks there.
    connect(AView, &TBoardLaneView::DragStarted, this, [this](int ALane) { FActiveLane = ALane; });
    connect(AView, &TBoardLaneView::OpenRequested, this, [this](int ATaskId) { EditTask(ATaskId); });
    connect(AView, &TBoardLaneView::DeleteRequested, this, [this](int ATaskId) { DeleteTask(ATaskId); });
    connect(AView, &TBoardLaneView::AddRequested, this, [this] { AddTask(); });
    // One step goes either sideways or up and down; if both deltas are set, the lane step wins.
    connect(AView, &TBoardLaneView::StepRequested, this, [this](int ATaskId, int ALaneDelta, int ARowDelta) {
        if (ALaneDelta != 0)
            MoveToLane(ATaskId, ALaneDelta);
        else
            MoveInLane(ATaskId, ARowDelta);
    });
    connect(AView, &TBoardLaneView::MoveRequested, this, &TfrmTaskBoard::MoveCard);
}

void TfrmTaskBoard::SetDragRunner(TTaskDragRunner ARunner)
{
    FDragRunner = std::move(ARunner);
    for (const TBoardLaneControl& lane : std::as_const(FLanes))
        if (lane.View)
            lane.View->SetDragRunner(FDragRunner);
}

int TfrmTaskBoard::DragTaskId() const
{
    for (const TBoardLaneControl& lane : FLanes)
        if (lane.View && lane.View->DragTaskId() != 0)
            return lane.View->DragTaskId();
    return 0;
}

// Returning true keeps the key from the grid. Delete with a modifier, or while a mouse button is
// down, goes on to the base class.
bool TfrmTaskBoard::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FListView && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Delete && NoModifiers(key)) {
            DeleteTask(0);
            return true;
        }
    }
    return TAppCodeForm::eventFilter(AWatched, AEvent);
}

// ---- Popup ----

void TfrmTaskBoard::ShowPopup(QWidget* AControl, const QPoint& APoint)
{
    // Qt gives the point of a context menu on a scrolling view in the coordinates of its viewport,
    // so the viewport has to map it. Mapping by the view itself would be off by its frame and
    // headers.
    QPoint global = APoint;
    if (auto* view = qobject_cast<QAbstractItemView*>(AControl))
        global = view->viewport()->mapToGlobal(APoint);
    PreparePopup();
    FMenu->popup(global);
}

void TfrmTaskBoard::PreparePopup()
{
    const int selected = SelectedTaskId();
    TTask task;
    const bool found = FBoard && FBoard->FindTask(selected, task);
    // One right governs both submenus. MoveCard and AssignTask check it again when they run.
    const bool editable = found && FAccess.CanEditTask(task);
    FOpenItem->setEnabled(found);
    FDeleteItem->setEnabled(found && FAccess.CanDeleteTask());

    // Clearing deletes the actions the menu owns, and their connections go with them, so filling
    // it again at each showing leaves no old handlers behind.
    FMoveMenu->clear();
    FMoveMenu->setEnabled(editable);
    if (FBoard) {
        const int own = FBoard->LaneOfTask(selected);
        for (int i = 0; i < FBoard->Lanes().size(); ++i) {
            QAction* item = FMoveMenu->addAction(FBoard->Lanes().at(i).Caption);
            item->setData(i);
            item->setEnabled(i != own);
            // The lane is fixed when the menu is filled, but the task is the one selected when the
            // item is chosen. INT_MAX lies past every card, so the task goes to the end of the
            // lane.
            connect(item, &QAction::triggered, this, [this, i] { MoveCard(SelectedTaskId(), i, INT_MAX); });
        }
    }

    FAssignMenu->clear();
    FAssignMenu->setEnabled(editable);
    QAction* nobody = FAssignMenu->addAction(Unassigned);
    nobody->setData(0);
    nobody->setCheckable(true);
    nobody->setChecked(found && task.AssigneeId == 0);
    connect(nobody, &QAction::triggered, this, [this] { AssignTask(SelectedTaskId(), 0); });
    for (const TUser& user : std::as_const(FUsers)) {
        QAction* item = FAssignMenu->addAction(user.DisplayName());
        const int userId = user.Id;
        item->setData(userId);
        item->setCheckable(true);
        item->setChecked(found && task.AssigneeId == userId);
        connect(item, &QAction::triggered, this, [this, userId] { AssignTask(SelectedTaskId(), userId); });
    }
}

// ---- Commands ----

void TfrmTaskBoard::ShowRefusal(const EAppException& AError)
{
    // The other user's state first, then why nothing was done.
    if (dynamic_cast<const EProjectConflictError*>(&AError))
        LoadBoard(0);
    TAppCodeForm::ShowRefusal(AError);
}

// Menu, keys and drops all move a card through here. The task, the right, the target column and
// the question about subtasks are settled before the write, and each can end the move with false.
// After the write the touched tasks and columns are read back.
bool TfrmTaskBoard::MoveCard(int ATaskId, int ALaneIndex, int APosition)
{
    TTask task;
    if (!FBoard || !FBoard->FindTask(ATaskId, task))
        return false;
    if (!FAccess.CanEditTask(task)) {
        SetStatus(MoveRefusedText(task), true);
        return false;
    }
    TProjectColumn column;
    // On the board of all projects a lane stands for a kind of column, and the task's own project
    // may have no column of that kind. An index outside the lanes is refused without a message.
    if (!FBoard->TargetColumn(task, ALaneIndex, column)) {
        if (ALaneIndex >= 0 && ALaneIndex < FBoard->Lanes().size())
            SetStatus(Format(QStringLiteral("Projekt zadania %s nie ma kolumny rodzaju „%s”."),
                             {task.NumberText(), ColumnKindCaption(FBoard->Lanes().at(ALaneIndex).Kind)}),
                      true);
        return false;
    }
    bool close = false;
    if (FBoard->NeedsSubtaskQuestion(task, ALaneIndex)) {
        if (!FSubtaskQuestion)
            return false;
        // With 5 subtasks of which 3 are done, the question names 2. Yes takes the open ones
        // along, No moves the task alone, and any other answer calls the move off.
        const TModalResult answer = FSubtaskQuestion(task, task.SubtaskCount - task.SubtaskDoneCount);
        if (answer == mrYes)
            close = true;
        else if (answer != mrNo)
            return false;
    }
    // Both values come from the board as it stands before the write; RefreshAfterWrite replaces
    // FBoard, so they could not be worked out afterwards.
    const QString warning = FBoard->MoveWarning(task, ALaneIndex);
    const int before = FBoard->BeforeTaskId(ALaneIndex, APosition, task.Id);
    if (!RunCommand([&] {
            FRepository->Tasks().MoveTask(task.Id, column.Id, before, task.Version, FAccess.UserName, close);
        }))
        return false;
    // Read back: the task, its parent (whose counts of done subtasks may change), the open
    // subtasks that went along, and the positions of the columns the move renumbered.
    QList<int> changed{task.Id, task.ParentId};
    QList<int> columns{column.Id, task.ColumnId};
    // FTasks still holds the state before the write, so the subtasks open there are the ones the
    // store has just taken along.
    if (close)
        for (const TTask& subtask : FTasks.Tasks())
            if (subtask.ParentId == task.Id && !subtask.IsClosed()) {
                changed << subtask.Id;
                columns << subtask.ColumnId;
            }
    RefreshAfterWrite(task.Id, changed, columns);
    QString status =
        Format(QStringLiteral("Przeniesiono %s do kolumny „%s”."), {task.NumberText(), column.Name});
    if (!warning.isEmpty())
        status += QLatin1Char(' ') + warning;
    SetStatus(status);
    return true;
}

bool TfrmTaskBoard::MoveToLane(int ATaskId, int ADelta)
{
    if (!FBoard)
        return false;
    const int lane = FBoard->LaneOfTask(ATaskId);
    // Moves do not wrap round at the ends: on a board of 4 lanes a card in lane 3 with ADelta 1
    // gets target 4 and stays where it is.
    const int target = lane + ADelta;
    if (lane < 0 || target < 0 || target >= FBoard->Lanes().size())
        return false;
    return MoveCard(ATaskId, target, INT_MAX);
}

bool TfrmTaskBoard::MoveInLane(int ATaskId, int ADelta)
{
    if (!FBoard)
        return false;
    const int lane = FBoard->LaneOfTask(ATaskId);
    if (lane < 0)
        return false;
    const int index = FBoard->Lanes().at(lane).IndexOfTask(ATaskId);
    // A position is a gap between cards, counted with the moved card still in place, which is why
    // a move down adds 1. In a lane of three, the card at index 1 gets position 3 going down one,
    // the end of the lane, and position 0 going up one. The first card going up gets -1 and the
    // last going down would pass index 2; both are refused.
    const int position = ADelta >= 0 ? index + ADelta + 1 : index + ADelta;
    if (position < 0 || index + ADelta > FBoard->Lanes().at(lane).Tasks.size() - 1)
        return false;
    return MoveCard(ATaskId, lane, position);
}

bool TfrmTaskBoard::AddTask()
{
    if (!FAccess.CanAddTask()) {
        SetStatus(QStringLiteral("Brak uprawnienia do dodawania zadań."), true);
        return false;
    }
    // The board of all projects cannot tell where a new task belongs, unless there is just one
    // project to choose from.
    int projectId = FProjectId;
    if (projectId == 0 && FProjects.size() == 1)
        projectId = FProjects.first().Id;
    const int index = ProjectArrayIndexOf(FProjects, projectId);
    if (projectId == 0 || index < 0) {
        SetStatus(FProjects.isEmpty()
                      ? QStringLiteral("Brak bieżących projektów - dodaj projekt w oknie „Projekty”.")
                      : QStringLiteral("Wybierz projekt na liście „Projekt”, aby dodać do niego zadanie."),
                  true);
        return false;
    }
    if (!FEditor)
        return false;
    const TProjectColumnArray columns = FRepository->Board().GetColumns(projectId);
    // A new task starts in the project's first column of this kind; a project without such a
    // column gets no task from here.
    const int column = FirstColumnOfKind(columns, bckToDo);
    if (column < 0)
        return false;
    TTask task;
    InitTask(task, projectId, columns.at(column).Id);
    task.ProjectCode = FProjects.at(index).Code;
    // On a board filtered to one user the new task is preset to that user, so that it passes the
    // filter. The values 0 for everybody and -1 for unassigned leave the field alone.
    if (AssigneeFilterId() > 0)
        task.AssigneeId = AssigneeFilterId();
    if (!FEditor(task))
        return false;
    // The editor has left the saved record in task, its id included. The parent is read back for
    // its subtask counts, and a ParentId of 0 is skipped.
    RefreshAfterWrite(task.Id, {task.Id, task.ParentId}, {});
    SetStatus(Format(QStringLiteral("Dodano zadanie %s."), {task.NumberText()}));
    return true;
}

bool TfrmTaskBoard::EditTask(int ATaskId)
{
    const int id = ATaskId != 0 ? ATaskId : SelectedTaskId();
    TTask task;
    // The task is read from the store, not taken from the board, so the editor opens on its
    // present state.
    if (id == 0 || !FEditor || !FRepository->Tasks().FindTask(id, task))
        return false;
    // The editor saves the task, and its checklist, comments and subtasks as well, even when it is
    // cancelled at the end: all of them are read back, with the columns they were in and are in.
    QList<int> changed{id, task.ParentId};
    QList<int> columns{task.ColumnId};
    auto addSubtasks = [&](const TTaskArray& ASubtasks) {
        for (const TTask& subtask : ASubtasks) {
            changed << subtask.Id;
            columns << subtask.ColumnId;
        }
    };
    // The subtasks are listed before and after the editor runs. One deleted there is only in the
    // first list, and RefreshAfterWrite drops it as not found; one added there is only in the
    // second.
    addSubtasks(FRepository->Tasks().GetSubtasks(id));
    const bool saved = FEditor(task);
    TTask stored;
    // The edit may have changed the parent or the column, so the new ones join those noted before.
    // A task deleted meanwhile is not found here, and RefreshAfterWrite takes it off the board.
    if (FRepository->Tasks().FindTask(id, stored)) {
        changed << stored.ParentId;
        columns << stored.ColumnId;
    }
    addSubtasks(FRepository->Tasks().GetSubtasks(id));
    RefreshAfterWrite(id, changed, columns);
    if (saved)
        SetStatus(Format(QStringLiteral("Zapisano zadanie %s."), {task.NumberText()}));
    return saved;
}

bool TfrmTaskBoard::DeleteTask(int ATaskId)
{
    const int id = ATaskId != 0 ? ATaskId : SelectedTaskId();
    TTask task;
    if (id == 0 || !FRepository->Tasks().FindTask(id, task))
        return false;
    if (!FAccess.CanDeleteTask()) {
        SetStatus(QStringLiteral("Brak uprawnienia do usuwania zadań."), true);
        return false;
    }
    // Counted in the store, because FTasks may lack subtasks closed longer ago than the filter
    // allows.
    const int subtasks = int(FRepository->Tasks().GetSubtasks(id).size());
    const QString suffix =
        subtasks > 0 ? Format(QStringLiteral(" razem z podzadaniami (%d)"), {subtasks}) : QString();
    // Without a confirmation hook nothing is deleted.
    if (!FConfirm || !FConfirm(Format(QStringLiteral("Usunąć zadanie %s%s z listą kontrolną i historią?"),
                                      {task.NumberAndTitle(), suffix})))
        return false;
    if (!RunCommand([&] { FRepository->Tasks().DeleteTask(id); }))
        return false;
    // The store leaves the positions as they are: the task and its subtasks go, the parent's
    // counts are read back.
    QList<int> removed{id};
    // Only subtasks held in FTasks need taking out; the store deletes the others without the board
    // having known them.
    for (const TTask& subtask : FTasks.Tasks())
        if (subtask.ParentId == id)
            removed << subtask.Id;
    // Passing 0 keeps the present selection, which matters when the deleted task was not the
    // selected one.
    RefreshAfterWrite(0, {task.ParentId}, {}, removed);
    SetStatus(Format(QStringLiteral("Usunięto zadanie %s."), {task.NumberText()}));
    return true;
}

// AUserId 0 takes the assignee away. The whole record goes back to SaveTask, so it is read anew
// from the store rather than taken from the board, which may be older.
bool TfrmTaskBoard::AssignTask(int ATaskId, int AUserId)
{
    TTask task;
    if (ATaskId == 0 || !FRepository->Tasks().FindTask(ATaskId, task))
        return false;
    if (!FAccess.CanEditTask(task)) {
        SetStatus(
            Format(QStringLiteral("Wykonawcę zadania %s zmienia osoba z prawem edycji zadań albo obecny "
                                  "wykonawca."),
                   {task.NumberText()}),
            true);
        return false;
    }
    task.AssigneeId = AUserId;
    if (!RunCommand([&] { FRepository->Tasks().SaveTask(task, FAccess.UserName, false); }))
        return false;
    // The assignee has no bearing on a card's position, so no columns are read again. If the task
    // no longer passes the assignee filter, it leaves the board here.
    RefreshAfterWrite(task.Id, {task.Id}, {});
    SetStatus(Format(QStringLiteral("Zadanie %s: wykonawca %s."),
                     {task.NumberText(), task.AssigneeName.isEmpty() ? Unassigned : task.AssigneeName}));
    return true;
}
