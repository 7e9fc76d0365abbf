/*
 * Shows and edits one task in a tabbed window: its fields, billing data, subtasks, checklist and
 * history. FFields ties controls to members of TTask: ShowTask fills the controls from FTask,
 * EditedTask reads them into a copy, and Save validates that copy, stores it and makes it the new
 * FTask. Checklist points, comments and subtasks do not wait for Save: they go to the store on
 * their own and their list is then loaded again. Every such load ends in UpdateChildCommands,
 * which enables the buttons to suit the selection and the user's rights.
 */
#include "uTaskForm.h"

#include "uTaskChecklistItemForm.h"

#include "projects/uProjectBilling.h"
#include "ui/uAppControls.h"
#include "ui/uAppDialog.h"

#include "access/uCompany.h"
#include "foundation/uAppDate.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Sizes at 100 %.
constexpr int ClientWidth = 820;
constexpr int ColumnComboWidth = 260;
constexpr int AssigneeComboWidth = 260;
constexpr int PriorityComboWidth = 140;
constexpr int DescriptionHeight = 110;
constexpr int HoursWidth = 90;
constexpr int RateWidth = 100;
constexpr int CommentHeight = 50;
constexpr int ListHeight = 200;
constexpr int HistoryHeight = 180;

// Lengths the store accepts.

// Subtasks grid columns.
enum
{
    // The order must match the list given to SetColumns in TSubtaskListModel, because Value
    // receives the column as a plain number. scId is also the column by which the form finds the
    // focused subtask.
    scId,
    scNumber,
    scTitle,
    scColumn,
    scAssignee,
    scDueDate
};
// Checklist grid columns.
enum
{
    // Same order as the columns of TChecklistListModel. ccDone also tells the click handler in
    // BuildChecklistTab that the check box column was hit.
    ccId,
    ccDone,
    ccText
};
// History grid columns.
enum
{
    // Same order as the columns of TTaskEventListModel. There is no id column here, as the form
    // never looks up a single event.
    hcTime,
    hcUser,
    hcEvent
};

const QString ReadOnlyStatus =
    QStringLiteral("Tylko podgląd - zadanie zmienia osoba z prawem edycji zadań albo wykonawca.");

QString ColumnItemText(const TProjectColumn& AColumn)
{
    // The kind is shown beside the name because it, and not the name, decides whether a column
    // closes a task: Save tests ColumnKind.
    return AColumn.Name + QStringLiteral(" (") + ColumnKindCaption(AColumn.Kind).toLower() +
           QStringLiteral(")");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// List models

TSubtaskListModel::TSubtaskListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Numer"), vtString, 80),
                ListColumn(QStringLiteral("Tytuł"), vtString, 260),
                ListColumn(QStringLiteral("Kolumna"), vtString, 120),
                ListColumn(QStringLiteral("Wykonawca"), vtString, 150),
                ListColumn(QStringLiteral("Termin"), vtDate, 85)});
}

TAppCell TSubtaskListModel::Value(const TTask& ATask, int AColumn) const
{
    switch (AColumn) {
    case scId:
        return ATask.Id;
    case scNumber:
        return ATask.NumberText();
    case scTitle:
        return ATask.Title;
    case scColumn:
        return ATask.ColumnName;
    case scAssignee:
        return ATask.AssigneeName;
    case scDueDate:
        return ATask.DueDate;
    default:
        return {};
    }
}

TChecklistListModel::TChecklistListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    SetColumns({ListColumn(QStringLiteral("Id"), vtInteger, 0, true),
                ListColumn(QStringLiteral("Wykonany"), vtBoolean, 80),
                ListColumn(QStringLiteral("Treść"), vtString, 420)});
}

TAppCell TChecklistListModel::Value(const TTaskChecklistItem& AItem, int AColumn) const
{
    switch (AColumn) {
    case ccId:
        return AItem.Id;
    case ccDone:
        return AItem.Done;
    case ccText:
        return AItem.Text;
    default:
        return {};
    }
}

TTaskEventListModel::TTaskEventListModel(QObject* AParent) : TAppRecordListModel(AParent)
{
    TAppListColumn event = ListColumn(QStringLiteral("Zdarzenie"), vtString, 420);
    // A long comment wraps onto further lines of its row: the whole text is read in the list.
    event.WordWrap = true;
    SetColumns({ListColumn(QStringLiteral("Czas"), vtDateTime, 120),
                ListColumn(QStringLiteral("Użytkownik"), vtString, 150), event});
}

TAppCell TTaskEventListModel::Value(const TTaskEvent& AEvent, int AColumn) const
{
    switch (AColumn) {
    case hcTime:
        return AEvent.Time;
    case hcUser:
        return AEvent.UserName;
    case hcEvent:
        // Users' comments and the other events share one column, so a prefix marks the comments.
        return AEvent.Kind == tekComment ? QStringLiteral("Komentarz: ") + AEvent.DisplayText()
                                         : AEvent.DisplayText();
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// The editor

TfrmTask::TfrmTask(QWidget* AOwner, TProjectRepository* ARepository, const TTask& ATask,
                   const TProjectAccess& AAccess, const TUserArray& AUsers)
    : TAppCodeForm(AOwner, QStringLiteral("Zadanie"))
{
    // Must come before the first use of the repository, which follows a few lines below when the
    // project's columns are read.
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno zadania wymaga repozytorium projektów."));
    setObjectName(QStringLiteral("frmTask"));
    SetCommandRefusals(RefusalsOf<EProjectError, ECompanyError>());
    FRepository = ARepository;
    FTask = ATask;
    FAccess = AAccess;
    FAllUsers = AUsers;
    // An Id of 0 means a task not saved yet: it needs the right to add, an existing one the right
    // to edit that very task.
    FCanEdit = FTask.Id != 0 ? FAccess.CanEditTask(FTask) : FAccess.CanAddTask();
    // The columns and users are read before BuildControls, which fills the two combos from them.
    // The combos and these arrays are matched by position afterwards, so neither array may change
    // while the form is open.
    FColumns = FRepository->Board().GetColumns(FTask.ProjectId);
    FUsers = AssignableUsers(FAllUsers, FTask.AssigneeId);

    // Opens this same form for a subtask. The nesting stops there: a task with a parent has its
    // subtasks tab hidden and AddSubtask refuses it. The editors and questions are held as
    // function objects, so they can be replaced; the methods that call them test for an empty one
    // first.
    FTaskEditor = [this](TTask& ASubtask) {
        return TfrmTask::Execute(FRepository, ASubtask, FAccess, FAllUsers);
    };
    // CanEditChildren is asked at each opening, not once here, so the answer fits the state of the
    // task at that moment.
    FChecklistEditor = [this](TTaskChecklistItem& AItem) {
        return TfrmTaskChecklistItem::Execute(FRepository, AItem, CanEditChildren());
    };
    FSubtaskQuestion = &TfrmTask::AskCloseSubtasks;
    FConfirm = [](const QString& AMessage) {
        return Confirm(AMessage, QStringLiteral("Lista kontrolna"), false, QStringLiteral("Usuń"));
    };

    // The controls must exist before ShowTask fills them, and ShowTask also needs the save button
    // and the rates group to set their state.
    resize(ClientWidth, height());
    BuildControls();
    UpdateTitle();
    ShowTask();
}

void TfrmTask::BuildControls()
{
    FTabs = AddGroup(Body(), "grpTabs", QString(), ldTabbed);
    FTabs->OwnItem()->SetAlignVert(avClient);
    // The history tab is built last on purpose: UpdateChildCommands takes the existence of its
    // comment button as the sign that all the controls it touches are there.
    BuildTaskTab();
    BuildBillingTab();
    BuildSubtasksTab();
    BuildChecklistTab();
    BuildHistoryTab();

    FSaveButton = AddEditorFooter([this] { return Save(); });
}

void TfrmTask::BuildTaskTab()
{
    FTaskTab = AddGroup(FTabs, "tabTask", QStringLiteral("Zadanie"), ldVertical);
    FTitle = AddText(FTaskTab, "edTitle", QStringLiteral("Tytuł:"), TTask::MaxTitleLength);
    FFields.Text(FTitle, &TTask::Title).Error(tkfTitle);
    FInfo = AddLabel(FTaskTab, "lblInfo", QString(), true);

    TAppLayoutGroup* place = AddPanel(FTaskTab, ldHorizontal);
    QStringList columns;
    for (const TProjectColumn& column : std::as_const(FColumns))
        columns << ColumnItemText(column);
    QComboBox* column =
        AddCombo(place, "cbColumn", QStringLiteral("Kolumna (status):"), columns, ColumnComboWidth);
    // Shown and read by position in FColumns. Reading sets id, kind and name together, because
    // Save tests the kind for closing and the billing and list code use the copied values; setting
    // the id alone would leave them describing the old column. With no column selected the index
    // is -1 and the task keeps the column it had.
    FFields
        .Add(
            column,
            [this, column](const TTask& ATask) {
                column->setCurrentIndex(ColumnArrayIndexOf(FColumns, ATask.ColumnId));
            },
            [this, column](TTask& ATask) {
                const int index = column->currentIndex();
                if (index >= 0 && index < FColumns.size()) {
                    ATask.ColumnId = FColumns.at(index).Id;
                    ATask.ColumnKind = FColumns.at(index).Kind;
                    ATask.ColumnName = FColumns.at(index).Name;
                }
            })
        .Error(tkfColumn);
    // The entry for nobody comes first, so each user stands one place further in the combo than in
    // FUsers; SelectAssignee and AssigneeId allow for that shift.
    QStringList users{QStringLiteral("(nieprzypisane)")};
    for (const TUser& user : std::as_const(FUsers))
        users << (user.IsActive ? user.DisplayName() : user.DisplayName() + QStringLiteral(" (nieaktywny)"));
    FAssignee = AddCombo(place, "cbAssignee", QStringLiteral("Wykonawca:"), users, AssigneeComboWidth);
    FFields.Add(
        FAssignee, [this](const TTask& ATask) { SelectAssignee(ATask.AssigneeId); },
        [this](TTask& ATask) { ATask.AssigneeId = AssigneeId(); });

    TAppLayoutGroup* timing = AddPanel(FTaskTab, ldHorizontal);
    QStringList priorities;
    // The combo is bound by position and gets captions only, so their order is what ties each
    // entry to its priority.
    for (TTaskPriority priority : {tprLow, tprNormal, tprHigh, tprUrgent})
        priorities << TaskPriorityCaption(priority);
    FFields.Index(
        AddCombo(timing, "cbPriority", QStringLiteral("Priorytet:"), priorities, PriorityComboWidth),
        &TTask::Priority, std::optional(tprNormal));
    FFields.Date(AddDate(timing, "deDueDate", QStringLiteral("Termin:")), &TTask::DueDate);

    TAppLayoutGroup* hold = AddPanel(FTaskTab, ldHorizontal);
    FOnHold = AddCheck(hold, "chOnHold", QStringLiteral("Wstrzymane"));
    FFields.Check(FOnHold, &TTask::OnHold);
    // The reason field is enabled only while the box is ticked. The condition is not watched by
    // itself, so each toggle has to ask for it to be worked out again.
    connect(FOnHold, &QCheckBox::toggled, this, [this] { FFields.UpdateEnabled(this); });
    FFields
        .Text(AddText(hold, "edHoldReason", QStringLiteral("Powód:"), TTask::MaxHoldReasonLength),
              &TTask::HoldReason)
        .Error(tkfHoldReason)
        .EnabledWhen([this] { return FOnHold->isChecked(); });
    hold->OwnItem()->SetAlignHorz(ahClient);

    QPlainTextEdit* description =
        AddMemo(FTaskTab, "memDescription", QStringLiteral("Opis:"), DescriptionHeight);
    // QPlainTextEdit has no length limit of its own, unlike QLineEdit, so the limit is added
    // separately.
    LimitMemoLength(description, TTask::MaxDescriptionLength);
    FFields.Memo(description, &TTask::Description).Error(tkfDescription);
}

void TfrmTask::BuildBillingTab()
{
    TAppLayoutGroup* billingTab =
        AddGroup(FTabs, "tabBilling", QStringLiteral("Czas i rozliczenie"), ldVertical);
    // A billed task keeps what its billing line was made of; the rates take the edit right of
    // billing as well.
    const auto unbilled = [this] { return FTask.BillingId == 0; };
    // Both conditions read FTask when they are called, so they follow the task that Save puts
    // there. They capture only the form, which outlives this method, and no local variable.
    const auto rates = [this] { return FTask.BillingId == 0 && FAccess.CanEditBilling(); };
    TAppLayoutGroup* hours = AddGroup(
        billingTab, QStringLiteral("Roboczogodziny (co 15 minut, zaokrąglane w górę)"), ldHorizontal);
    TAppMoneyEdit* plannedHours =
        AddNumber(hours, "nePlannedHours", QStringLiteral("Planowane (h):"), 2, HoursWidth);
    // Only the planned hours are registered for tkfHours, so a validation error about hours puts
    // the focus here.
    FFields.Money(plannedHours, &TTask::PlannedHours).Error(tkfHours).Guard(unbilled);
    TAppMoneyEdit* actualHours =
        AddNumber(hours, "neActualHours", QStringLiteral("Rzeczywiste (h):"), 2, HoursWidth);
    FFields.Money(actualHours, &TTask::ActualHours).Guard(unbilled);

    TAppLayoutGroup* client = AddGroup(billingTab, QStringLiteral("Rozliczenie z klientem"), ldVertical);
    QCheckBox* billable = AddCheck(
        client, "chBillable", QStringLiteral("Do rozliczenia z klientem (np. poprawka gwarancyjna - nie)"));
    FFields.Check(billable, &TTask::Billable).Guard(unbilled);
    // ShowTask hides the rates group from a user who may not view billing. For that user an error
    // about the rates is tied to this field, as focus could not go to a hidden one.
    FFields
        .Text(AddText(client, "edClientDescription",
                      QStringLiteral("Nazwa pozycji faktury (puste - tytuł zadania):"),
                      TTask::MaxClientDescriptionLength),
              &TTask::ClientDescription)
        .Guard(unbilled)
        // The rates group is shown exactly with the billing view right.
        .Error(tkfRates, [this] { return !FAccess.CanViewBilling(); });

    FRatesGroup = AddGroup(billingTab, "grpRates", QStringLiteral("Stawki zadania (0 - stawki projektu)"),
                           ldHorizontal);
    TAppMoneyEdit* clientRate =
        AddNumber(FRatesGroup, "neClientRate", QStringLiteral("Dla klienta (zł/h):"), 2, RateWidth);
    FFields.Money(clientRate, &TTask::ClientRate).Error(tkfRates).Guard(rates);
    TAppMoneyEdit* internalRate =
        AddNumber(FRatesGroup, "neInternalRate", QStringLiteral("Wewnętrzna (zł/h):"), 2, RateWidth);
    FFields.Money(internalRate, &TTask::InternalRate).Guard(rates);
    // Every value up to the largest the rules accept shows whole.
    for (TAppMoneyEdit* edit : {plannedHours, actualHours})
        edit->SetLargestValue(MaxTaskHours);
    for (TAppMoneyEdit* edit : {clientRate, internalRate})
        edit->SetLargestValue(MaxProjectAmount);

    FBillingInfo = AddLabel(billingTab, "lblBillingInfo", QString(), true);

    // Connected after the label has been made, since UpdateBillingInfo writes to it. Setting the
    // box from code emits toggled too, so the handler can run while ShowTask is still filling the
    // form; ShowTask therefore calls UpdateBillingInfo again once the project is known.
    connect(billable, &QCheckBox::toggled, this, [this] { UpdateBillingInfo(); });
    for (TAppMoneyEdit* edit : {plannedHours, actualHours, clientRate, internalRate})
        connect(edit, &TAppMoneyEdit::ValueChanged, this, [this] { UpdateBillingInfo(); });
}

void TfrmTask::BuildSubtasksTab()
{
    FSubtasksTab = AddGroup(FTabs, "tabSubtasks", QStringLiteral("Podzadania"), ldVertical);
    TAppLayoutGroup* commands = AddPanel(FSubtasksTab, ldHorizontal);
    FSubtaskAddButton =
        AddButton(commands, "btnSubtaskAdd", QStringLiteral("Dodaj"), aiAdd, [this] { AddSubtask(); });
    FSubtaskEditButton =
        AddButton(commands, "btnSubtaskEdit", QStringLiteral("Edytuj"), aiEdit, [this] { EditSubtask(); });
    FSubtasksView = AddGrid(FSubtasksTab, "grdSubtasks", ListHeight);
    FSubtasksModel = new TSubtaskListModel(this);
    FSubtasksView->SetSourceModel(FSubtasksModel);
    connect(FSubtasksView, &TAppListView::RecordActivated, this, [this] { EditSubtask(); });
}

void TfrmTask::BuildChecklistTab()
{
    FChecklistTab = AddGroup(FTabs, "tabChecklist", QStringLiteral("Lista kontrolna"), ldVertical);
    TAppLayoutGroup* commands = AddPanel(FChecklistTab, ldHorizontal);
    FItemAddButton =
        AddButton(commands, "btnItemAdd", QStringLiteral("Dodaj"), aiAdd, [this] { AddChecklistItem(); });
    FItemEditButton =
        AddButton(commands, "btnItemEdit", QStringLiteral("Edytuj"), aiEdit, [this] { EditChecklistItem(); });
    FItemDeleteButton = AddButton(commands, "btnItemDelete", QStringLiteral("Usuń"), aiDelete,
                                  [this] { DeleteChecklistItem(); });
    FItemToggleButton = AddButton(commands, "btnItemToggle", QStringLiteral("Odhacz / przywróć"), aiOk,
                                  [this] { ToggleChecklistItem(); });
    FChecklistView = AddGrid(FChecklistTab, "grdChecklist", ListHeight);
    FChecklistModel = new TChecklistListModel(this);
    FChecklistView->SetSourceModel(FChecklistModel);
    connect(FChecklistView, &TAppListView::RecordActivated, this, [this] { EditChecklistItem(); });
    // A click on an item's check box ticks it or takes the tick back, as "Odhacz / przywróć" does.
    connect(FChecklistView, &QAbstractItemView::clicked, this, [this](const QModelIndex& AIndex) {
        // The toggle works on the focused row, not on AIndex; the two agree because a mouse press
        // makes the clicked row current before clicked is emitted. Clicks in other columns only
        // select.
        if (AIndex.column() == ccDone && FChecklistView->RecordOf(AIndex) >= 0)
            ToggleChecklistItem();
    });

    // Connected after both views have their models, because QAbstractItemView makes a new
    // selection model when its model is set, and a connection to the earlier one would be lost.
    for (TAppListView* view : {FSubtasksView, FChecklistView})
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { UpdateChildCommands(); });
}

void TfrmTask::BuildHistoryTab()
{
    TAppLayoutGroup* history =
        AddGroup(FTabs, "tabHistory", QStringLiteral("Komentarze i historia"), ldVertical);
    FComment = AddMemo(history, "memComment", QStringLiteral("Nowy komentarz:"), CommentHeight);
    LimitMemoLength(FComment, TTaskEvent::MaxTextLength);
    FCommentButton =
        AddButton(history, "btnComment", QStringLiteral("Dodaj komentarz"), aiAdd, [this] { AddComment(); });
    FEventsView = AddGrid(history, "grdEvents", HistoryHeight);
    FEventsModel = new TTaskEventListModel(this);
    FEventsView->SetSourceModel(FEventsModel);
    // Goes with the WordWrap flag of the event column: the flag lets a long comment wrap, and this
    // gives its row the height to show all the lines.
    FEventsView->SetRowsFitContent(true);
    // The history keeps the store's order, newest first.
    FEventsView->setSortingEnabled(false);
}

bool TfrmTask::Execute(TProjectRepository* ARepository, TTask& ATask, const TProjectAccess& AAccess,
                       const TUserArray& AUsers)
{
    // The task serves twice: as the constructor's input and as the place where the result, read
    // through Task(), is put for the caller.
    return ExecuteEditor<TfrmTask>(ATask, &TfrmTask::Task, {}, ARepository, ATask, AAccess, AUsers);
}

// Save reads the answer: mrYes closes the subtasks with the task, mrNo saves the task alone, and
// anything else gives up the save, leaving the form open with the edits in it.
TModalResult TfrmTask::AskCloseSubtasks(const TTask& ATask, int AOpenSubtasks)
{
    TAppDialogOptions options;
    InitDialogOptions(
        options, dkConfirmation,
        Format(QStringLiteral("Zadanie %s ma otwarte podzadania (%d). Zamknąć je razem z zadaniem?"),
               {ATask.NumberText(), AOpenSubtasks}),
        QStringLiteral("Otwarte podzadania"));
    options.Buttons = {dbYes, dbNo, dbCancel};
    options.DefaultButton = dbYes;
    options.Captions[dbYes] = QStringLiteral("Zamknij też podzadania");
    options.Captions[dbNo] = QStringLiteral("Tylko zadanie");
    SetDialogButtonIcon(options, dbYes, aiOkAll);
    SetDialogButtonIcon(options, dbNo, aiOk);
    return ShowAppDialog(options);
}

QWidget* TfrmTask::InitialFocusControl()
{
    return FTitle;
}

void TfrmTask::UpdateTitle()
{
    // Only a saved task has a number to show; a new one is named by whether it has a parent.
    if (FTask.Id != 0)
        SetTitle(QStringLiteral("Zadanie ") + FTask.NumberText());
    else if (FTask.ParentId != 0)
        SetTitle(QStringLiteral("Nowe podzadanie"));
    else
        SetTitle(QStringLiteral("Nowe zadanie"));
}

void TfrmTask::ShowTask()
{
    // Fills every bound control from the task first; the steps below add what the bindings do not
    // cover.
    FFields.Show(FTask);

    QString info;
    // FindProject also fills FProject, whose rates and billing basis UpdateBillingInfo needs, so
    // this has to come before that call.
    if (FRepository->Board().FindProject(FTask.ProjectId, FProject))
        info = QStringLiteral("Projekt: ") + FProject.DisplayName();
    TTask parent;
    if (FTask.ParentId != 0 && FRepository->Tasks().FindTask(FTask.ParentId, parent))
        info += QStringLiteral(" · Podzadanie zadania ") + parent.NumberAndTitle();
    if (FTask.Id != 0) {
        info +=
            Format(QStringLiteral(" · Utworzył: %s, %s"), {FTask.CreatedBy, DateTimeText(FTask.CreatedAt)});
        if (FTask.CompletedAt.isValid())
            info += QStringLiteral(" · Zakończone: ") + DateText(FTask.CompletedAt);
    }
    FInfo->setText(info);

    FFields.SetEditable(this, FCanEdit);
    SetControlEnabled(FSaveButton, FCanEdit);
    SetControlVisible(FRatesGroup, FAccess.CanViewBilling());
    UpdateBillingInfo();
    if (!FCanEdit)
        SetStatus(ReadOnlyStatus);
    // Only a main task may have subtasks, so the tab is hidden for a task that has a parent.
    FTabs->Tabs()->setTabVisible(FTabs->Tabs()->indexOf(FSubtasksTab), FTask.ParentId == 0);
    LoadSubtasks();
    LoadChecklist();
    LoadHistory();
}

void TfrmTask::UpdateBillingInfo()
{
    // Starts from what the controls hold now, so the text follows edits that have not been saved.
    TTask task = EditedTask();
    QStringList lines;
    if (task.BillingId != 0)
        lines << Format(
            QStringLiteral("Zadanie rozliczone z klientem (rozliczenie %s) - roboczogodzin, stawek i "
                           "nazwy pozycji nie można już zmienić."),
            {task.BillingNumber});
    else if (task.Billable)
        lines << QStringLiteral(
            "Rozliczenie: zadanie zakończone (kolumna „zakończone”) trafia do rozliczenia "
            "z klientem; czas zadania - co najmniej 15 minut.");
    else
        lines << QStringLiteral("Zadanie nie będzie rozliczane z klientem.");
    if (FAccess.CanViewBilling()) {
        // Worked out as if the task were done: the line it would give once finished.
        task.ColumnKind = bckDone;
        // The changed column kind lives only in the local copy; neither FTask nor the column combo
        // is touched. The sums are shown only with the billing view right, as they reveal rates
        // and costs.
        const TProjectBillingLine line = MakeBillingLine(task, FProject, FProject.BillingBasis);
        lines << Format(QStringLiteral("Według stawek (%s): %s × %s = %s netto; koszt planowany %s, "
                                       "rzeczywisty %s."),
                        {BillingBasisCaption(FProject.BillingBasis).toLower(), FormatHours(line.Hours),
                         FormatMoney(line.Rate), FormatMoney(line.Net), FormatMoney(line.PlannedCost),
                         FormatMoney(line.ActualCost)});
    }
    FBillingInfo->setText(lines.join(QStringLiteral("\r\n")));
}

bool TfrmTask::SelectAssignee(int AUserId)
{
    if (AUserId == 0) {
        FAssignee->setCurrentIndex(0);
        return true;
    }
    const int index = IndexOfUser(FUsers, AUserId);
    if (index < 0)
        return false;
    // One further, past the entry for nobody: the user at index 2 of FUsers is entry 3 of the
    // combo. A user not in the list returns false above and leaves the selection alone.
    FAssignee->setCurrentIndex(index + 1);
    return true;
}

int TfrmTask::AssigneeId() const
{
    // Undoes the shift made in SelectAssignee: entry 3 gives index 2. The entry for nobody gives
    // -1 and an empty selection -2, and both end as 0, meaning unassigned.
    const int index = FAssignee->currentIndex() - 1;
    return index >= 0 && index < FUsers.size() ? FUsers.at(index).Id : 0;
}

TTask TfrmTask::EditedTask() const
{
    // Starting from FTask keeps the members that have no control, such as the id, the parent and
    // the project. A new task also gets the current user as its reporter. FTask itself stays
    // unchanged.
    TTask t = FTask;
    FFields.Read(t);
    if (t.Id == 0)
        t.ReporterId = FAccess.UserId;
    return NormalizeTask(t);
}

bool TfrmTask::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Tylko podgląd - zmiany zadania są zablokowane."), true);
        return false;
    }
    TTask edited = EditedTask();
    const TTaskValidationResult validation = ValidateTask(edited);
    if (!validation.IsValid()) {
        SetStatus(validation.Message, true);
        // Some errors belong to a field with no control registered for it. Then no focus can be
        // set, and the task tab is brought forward under the message.
        if (FFields.ControlOf(validation.Field))
            FFields.FocusError(this, validation.Field);
        else
            FTabs->Tabs()->setCurrentWidget(FTaskTab);
        return false;
    }

    bool closeSubtasks = false;
    // Asked only when an existing task goes to another column and that column is a closing one. A
    // new task has no subtasks yet, and saving a closed task again in its own column does not
    // repeat the question.
    if (FTask.Id != 0 && edited.ColumnId != FTask.ColumnId && IsClosedColumnKind(edited.ColumnKind)) {
        // The count comes from the store and not from the loaded list. With 3 open subtasks the
        // user is asked; with 0 the save goes straight on and closeSubtasks stays false.
        const int open = FRepository->Tasks().OpenSubtaskCount(FTask.Id);
        if (open > 0) {
            // Without a question function the answer counts as a cancel, so subtasks are never
            // left open or closed without a decision.
            const TModalResult answer = FSubtaskQuestion ? FSubtaskQuestion(edited, open) : mrCancel;
            if (answer == mrYes)
                closeSubtasks = true;
            else if (answer != mrNo)
                return false;
        }
    }

    // Nothing in the form has changed up to here, so a refused save leaves FTask and the user's
    // edits as they were.
    if (!RunCommand([&] { FRepository->Tasks().SaveTask(edited, FAccess.UserName, closeSubtasks); }))
        return false;
    // From now on the form works on the stored task. For a new one this is the step that gives
    // FTask its id, on which the title and the three loads below depend.
    FTask = edited;
    FWasSaved = true;
    UpdateTitle();
    SetStatus(QStringLiteral("Zapisano zadanie."));
    // The save may have closed subtasks, so the lists are read again; for a task just added these
    // are its first real loads.
    LoadSubtasks();
    LoadChecklist();
    LoadHistory();
    return true;
}

QString TfrmTask::TabCaption(TAppLayoutGroup* ATab) const
{
    // The tab is found by its page widget and not by a fixed number, so the order of the tabs can
    // change without harm.
    return FTabs->Tabs()->tabText(FTabs->Tabs()->indexOf(ATab));
}

bool TfrmTask::IsTabShown(TAppLayoutGroup* ATab) const
{
    return FTabs->Tabs()->isTabVisible(FTabs->Tabs()->indexOf(ATab));
}

void TfrmTask::SetTabCaption(TAppLayoutGroup* ATab, const QString& ACaption)
{
    FTabs->Tabs()->setTabText(FTabs->Tabs()->indexOf(ATab), ACaption);
}

int TfrmTask::SelectedSubtaskIndex() const
{
    // Goes by the id in the focused row and not by the row number, so it still finds the right
    // record when the view is sorted differently from FSubtasks. Callers take a negative result as
    // no selection.
    return TaskArrayIndexOf(FSubtasks, ListFocusedInteger(FSubtasksView, scId));
}

int TfrmTask::SelectedItemIndex() const
{
    return ChecklistArrayIndexOf(FChecklist, ListFocusedInteger(FChecklistView, ccId));
}

void TfrmTask::LoadSubtasks()
{
    // Read before SetRecords, which replaces the rows and with them the focus.
    const int focused = ListFocusedInteger(FSubtasksView, scId);
    FSubtasks = FTask.Id != 0 ? FRepository->Tasks().GetSubtasks(FTask.Id) : TTaskArray();
    FSubtasksModel->SetRecords(FSubtasks);
    // LocateListInteger both moves the focus and tells whether it found the row. If subtask 42 was
    // focused and is still listed, it gets the focus back; if it is gone, or nothing was focused,
    // the first record gets it. An empty list is left without focus.
    if ((focused == 0 || !LocateListInteger(FSubtasksView, focused, scId)) && !FSubtasks.isEmpty())
        LocateListInteger(FSubtasksView, FSubtasks.first().Id, scId);
    SetTabCaption(FSubtasksTab, FSubtasks.isEmpty()
                                    ? QStringLiteral("Podzadania")
                                    : Format(QStringLiteral("Podzadania (%d)"), {int(FSubtasks.size())}));
    UpdateChildCommands();
}

bool TfrmTask::AddSubtask()
{
    // The button's state covers the rights, but the method can be called without it, so it tests
    // them again, along with the rule that a subtask has no subtasks of its own.
    if (!CanEditChildren() || !FAccess.CanAddTask() || FTask.ParentId != 0) {
        SetStatus(QStringLiteral("Podzadanie dodasz do zapisanego zadania głównego (wymagane prawo dodawania "
                                 "zadań)."),
                  true);
        return false;
    }
    const int column = FirstColumnOfKind(FColumns, bckToDo);
    if (column < 0)
        return false;
    TTask subtask;
    InitTask(subtask, FTask.ProjectId, FColumns.at(column).Id);
    // Set after InitTask, which prepares the record, so that it cannot overwrite them.
    subtask.ParentId = FTask.Id;
    subtask.ProjectCode = FTask.ProjectCode;
    const bool saved = FTaskEditor && FTaskEditor(subtask);
    if (saved) {
        LoadSubtasks();
        // The list has to be loaded first, or the new subtask would not be there to focus. Its id
        // was put into the record by the editor when it saved.
        LocateListInteger(FSubtasksView, subtask.Id, scId);
        SetStatus(Format(QStringLiteral("Dodano podzadanie %s."), {subtask.NumberText()}));
    }
    return saved;
}

bool TfrmTask::EditSubtask()
{
    bool saved = false;
    const int index = SelectedSubtaskIndex();
    if (index >= 0 && FTaskEditor) {
        // A copy goes to the editor, so FSubtasks changes only by being loaded again. No edit
        // right is tested here: the form that opens works out for itself whether the subtask may
        // be changed and otherwise shows it read-only.
        TTask subtask = FSubtasks.at(index);
        saved = FTaskEditor(subtask);
    }
    // Runs even when nothing was saved or selected, so the list always ends up showing the store's
    // state.
    LoadSubtasks();
    return saved;
}

void TfrmTask::LoadChecklist()
{
    const int focused = ListFocusedInteger(FChecklistView, ccId);
    FChecklist = FTask.Id != 0 ? FRepository->Tasks().GetChecklist(FTask.Id) : TTaskChecklistArray();
    FChecklistModel->SetRecords(FChecklist);
    // Same rule as in LoadSubtasks: the earlier point if it is still there, else the first.
    if ((focused == 0 || !LocateListInteger(FChecklistView, focused, ccId)) && !FChecklist.isEmpty())
        LocateListInteger(FChecklistView, FChecklist.first().Id, ccId);
    // The caption counts done points out of all: 2 ticked of 5 gives (2/5).
    SetTabCaption(FChecklistTab, FChecklist.isEmpty()
                                     ? QStringLiteral("Lista kontrolna")
                                     : Format(QStringLiteral("Lista kontrolna (%d/%d)"),
                                              {ChecklistDoneCount(FChecklist), int(FChecklist.size())}));
    UpdateChildCommands();
}

bool TfrmTask::AddChecklistItem()
{
    if (!CanEditChildren()) {
        SetStatus(QStringLiteral("Najpierw zapisz zadanie - lista kontrolna dotyczy zapisanego zadania."),
                  true);
        return false;
    }
    TTaskChecklistItem item;
    // Set before the editor opens, because the editor saves the point itself and has no other way
    // to know its task.
    item.TaskId = FTask.Id;
    if (!FChecklistEditor || !FChecklistEditor(item))
        return false;
    LoadChecklist();
    LocateListInteger(FChecklistView, item.Id, ccId);
    return true;
}

bool TfrmTask::EditChecklistItem()
{
    const int index = SelectedItemIndex();
    if (index < 0 || !FChecklistEditor)
        return false;
    // The point can also be opened by a user who may not change it; the checklist editor then gets
    // a false CanEditChildren and is read-only.
    TTaskChecklistItem item = FChecklist.at(index);
    if (!FChecklistEditor(item))
        return false;
    LoadChecklist();
    return true;
}

bool TfrmTask::DeleteChecklistItem()
{
    const int index = SelectedItemIndex();
    if (!CanEditChildren() || index < 0)
        return false;
    const TTaskChecklistItem item = FChecklist.at(index);
    // Without a confirmation function the answer counts as no and nothing is deleted.
    if (!FConfirm || !FConfirm(Format(QStringLiteral("Usunąć punkt „%s” z listy kontrolnej?"), {item.Text})))
        return false;
    if (!RunCommand([&] { FRepository->Tasks().DeleteChecklistItem(item.Id); }))
        return false;
    LoadChecklist();
    return true;
}

bool TfrmTask::ToggleChecklistItem()
{
    const int index = SelectedItemIndex();
    if (!CanEditChildren() || index < 0)
        return false;
    TTaskChecklistItem item = FChecklist.at(index);
    // Flipped in a copy, so after a refused save FChecklist and the box on screen still show the
    // stored state.
    item.Done = !item.Done;
    if (!RunCommand([&] { FRepository->Tasks().SaveChecklistItem(item); }))
        return false;
    LoadChecklist();
    return true;
}

void TfrmTask::LoadHistory()
{
    FEvents = FTask.Id != 0 ? FRepository->Tasks().GetEvents(FTask.Id) : TTaskEventArray();
    FEventsModel->SetRecords(FEvents);
    UpdateChildCommands();
}

bool TfrmTask::AddComment()
{
    if (!CanEditChildren()) {
        SetStatus(QStringLiteral("Komentarz dodasz do zapisanego zadania (wymagane prawo zmian zadania)."),
                  true);
        return false;
    }
    if (!RunCommand(
            [&] { FRepository->Tasks().AddComment(FTask.Id, FComment->toPlainText(), FAccess.UserName); }))
        return false;
    // Cleared only after the store has taken the comment, so a refused text stays in the box to be
    // corrected. Comments are stored at once and do not depend on Save.
    FComment->clear();
    LoadHistory();
    SetStatus(QStringLiteral("Dodano komentarz."));
    return true;
}

void TfrmTask::UpdateChildCommands()
{
    if (!FCommentButton)
        return; // still being built
    const bool editable = CanEditChildren();
    const bool subtask = SelectedSubtaskIndex() >= 0;
    const bool item = SelectedItemIndex() >= 0;
    SetControlEnabled(FSubtaskAddButton, editable && FAccess.CanAddTask());
    // Opening an entry needs only a selected row and no edit right, since both editors can show it
    // read-only. Adding, deleting and ticking need the right as well.
    SetControlEnabled(FSubtaskEditButton, subtask);
    SetControlEnabled(FItemAddButton, editable);
    SetControlEnabled(FItemEditButton, item);
    SetControlEnabled(FItemDeleteButton, editable && item);
    SetControlEnabled(FItemToggleButton, editable && item);
    SetControlEnabled(FComment, editable);
    SetControlEnabled(FCommentButton, editable);
}
