#include "uTaskForm.h"

#include "uStoreWrite.h"

#include "uTaskChecklistItemForm.h"

#include "projects/uProjectBilling.h"
#include "ui/uAppControls.h"
#include "ui/uAppDialog.h"
#include "ui/uAppUi.h"

#include "access/uCompany.h"
#include "foundation/uAppDate.h"
#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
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
constexpr int TitleMaxLength = 200;
constexpr int HoldReasonMaxLength = 200;
constexpr int DescriptionMaxLength = 4000;
constexpr int ClientDescriptionMaxLength = 512;
constexpr int CommentMaxLength = 1000;

// Subtasks grid columns.
enum
{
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
    ccId,
    ccDone,
    ccText
};
// History grid columns.
enum
{
    hcTime,
    hcUser,
    hcEvent
};

const QString ReadOnlyStatus =
    QStringLiteral("Tylko podgląd - zadanie zmienia osoba z prawem edycji zadań albo wykonawca.");

QString ColumnItemText(const TProjectColumn& AColumn)
{
    return AColumn.Name + QStringLiteral(" (") + ColumnKindCaption(AColumn.Kind).toLower() +
           QStringLiteral(")");
}

} // namespace

TfrmTask::TfrmTask(QWidget* AOwner, TProjectRepository* ARepository, const TTask& ATask,
                   const TProjectAccess& AAccess, const TUserArray& AUsers)
    : TAppCodeForm(AOwner, QStringLiteral("Zadanie"))
{
    if (!ARepository)
        throw EArgumentNilException(QStringLiteral("Okno zadania wymaga repozytorium projektów."));
    setObjectName(QStringLiteral("frmTask"));
    FRepository = ARepository;
    FTask = ATask;
    FAccess = AAccess;
    FAllUsers = AUsers;
    FCanEdit = FTask.Id != 0 ? FAccess.CanEditTask(FTask) : FAccess.CanAddTask();
    FColumns = FRepository->GetColumns(FTask.ProjectId);
    FUsers = AssignableUsers(FAllUsers, FTask.AssigneeId);

    FTaskEditor = [this](TTask& ASubtask) {
        return TfrmTask::Execute(FRepository, ASubtask, FAccess, FAllUsers);
    };
    FChecklistEditor = [this](TTaskChecklistItem& AItem) {
        return TfrmTaskChecklistItem::Execute(FRepository, AItem, CanEditChildren());
    };
    FSubtaskQuestion = &TfrmTask::AskCloseSubtasks;
    FConfirm = [](const QString& AMessage) {
        return Confirm(AMessage, QStringLiteral("Lista kontrolna"), false, QStringLiteral("Usuń"));
    };

    resize(ClientWidth, height());
    BuildControls();
    UpdateTitle();
    ShowTask();
}

void TfrmTask::BuildControls()
{
    FTabs = AddGroup(Body(), QString(), ldTabbed);
    FTabs->setObjectName(QStringLiteral("grpTabs"));
    FTabs->OwnItem()->SetAlignVert(avClient);
    BuildTaskTab();
    BuildBillingTab();
    BuildSubtasksTab();
    BuildChecklistTab();
    BuildHistoryTab();

    FSaveButton = AddFooterButton(
        QStringLiteral("Zapisz"), aiSave,
        [this] {
            if (!Save())
                SetModalResult(mrNone);
        },
        mrOk);
    FSaveButton->setObjectName(QStringLiteral("btnSave"));
    FSaveButton->setDefault(true);
    QPushButton* cancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
}

void TfrmTask::BuildTaskTab()
{
    FTaskTab = AddGroup(FTabs, QStringLiteral("Zadanie"), ldVertical);
    FTaskTab->setObjectName(QStringLiteral("tabTask"));
    FTitle = AddText(FTaskTab, QStringLiteral("Tytuł:"), TitleMaxLength);
    FTitle->setObjectName(QStringLiteral("edTitle"));
    FInfo = AddLabel(FTaskTab, QString(), true);
    FInfo->setObjectName(QStringLiteral("lblInfo"));

    TAppLayoutGroup* place = AddPanel(FTaskTab, ldHorizontal);
    QStringList columns;
    for (const TProjectColumn& column : std::as_const(FColumns))
        columns << ColumnItemText(column);
    FColumn = AddCombo(place, QStringLiteral("Kolumna (status):"), columns, ColumnComboWidth);
    FColumn->setObjectName(QStringLiteral("cbColumn"));
    QStringList users{QStringLiteral("(nieprzypisane)")};
    for (const TUser& user : std::as_const(FUsers))
        users << (user.IsActive ? user.DisplayName() : user.DisplayName() + QStringLiteral(" (nieaktywny)"));
    FAssignee = AddCombo(place, QStringLiteral("Wykonawca:"), users, AssigneeComboWidth);
    FAssignee->setObjectName(QStringLiteral("cbAssignee"));

    TAppLayoutGroup* timing = AddPanel(FTaskTab, ldHorizontal);
    QStringList priorities;
    for (TTaskPriority priority : {tprLow, tprNormal, tprHigh, tprUrgent})
        priorities << TaskPriorityCaption(priority);
    FPriority = AddCombo(timing, QStringLiteral("Priorytet:"), priorities, PriorityComboWidth);
    FPriority->setObjectName(QStringLiteral("cbPriority"));
    FDueDate = AddDate(timing, QStringLiteral("Termin:"));
    FDueDate->setObjectName(QStringLiteral("deDueDate"));

    TAppLayoutGroup* hold = AddPanel(FTaskTab, ldHorizontal);
    FOnHold = AddCheck(hold, QStringLiteral("Wstrzymane"));
    FOnHold->setObjectName(QStringLiteral("chOnHold"));
    connect(FOnHold, &QCheckBox::toggled, this, [this] { UpdateHoldReason(); });
    FHoldReason = AddText(hold, QStringLiteral("Powód:"), HoldReasonMaxLength);
    FHoldReason->setObjectName(QStringLiteral("edHoldReason"));
    hold->OwnItem()->SetAlignHorz(ahClient);

    FDescription = AddMemo(FTaskTab, QStringLiteral("Opis:"), DescriptionHeight);
    FDescription->setObjectName(QStringLiteral("memDescription"));
    LimitMemoLength(FDescription, DescriptionMaxLength);
}

void TfrmTask::BuildBillingTab()
{
    FBillingTab = AddGroup(FTabs, QStringLiteral("Czas i rozliczenie"), ldVertical);
    FBillingTab->setObjectName(QStringLiteral("tabBilling"));
    TAppLayoutGroup* hours = AddGroup(
        FBillingTab, QStringLiteral("Roboczogodziny (co 15 minut, zaokrąglane w górę)"), ldHorizontal);
    FPlannedHours = AddNumber(hours, QStringLiteral("Planowane (h):"), 2, HoursWidth);
    FPlannedHours->setObjectName(QStringLiteral("nePlannedHours"));
    FActualHours = AddNumber(hours, QStringLiteral("Rzeczywiste (h):"), 2, HoursWidth);
    FActualHours->setObjectName(QStringLiteral("neActualHours"));

    TAppLayoutGroup* client = AddGroup(FBillingTab, QStringLiteral("Rozliczenie z klientem"), ldVertical);
    FBillable =
        AddCheck(client, QStringLiteral("Do rozliczenia z klientem (np. poprawka gwarancyjna - nie)"));
    FBillable->setObjectName(QStringLiteral("chBillable"));
    FClientDescription = AddText(client, QStringLiteral("Nazwa pozycji faktury (puste - tytuł zadania):"),
                                 ClientDescriptionMaxLength);
    FClientDescription->setObjectName(QStringLiteral("edClientDescription"));

    FRatesGroup = AddGroup(FBillingTab, QStringLiteral("Stawki zadania (0 - stawki projektu)"), ldHorizontal);
    FRatesGroup->setObjectName(QStringLiteral("grpRates"));
    FClientRate = AddNumber(FRatesGroup, QStringLiteral("Dla klienta (zł/h):"), 2, RateWidth);
    FClientRate->setObjectName(QStringLiteral("neClientRate"));
    FInternalRate = AddNumber(FRatesGroup, QStringLiteral("Wewnętrzna (zł/h):"), 2, RateWidth);
    FInternalRate->setObjectName(QStringLiteral("neInternalRate"));

    FBillingInfo = AddLabel(FBillingTab, QString(), true);
    FBillingInfo->setObjectName(QStringLiteral("lblBillingInfo"));

    connect(FBillable, &QCheckBox::toggled, this, [this] { UpdateBillingInfo(); });
    for (TAppMoneyEdit* edit : {FPlannedHours, FActualHours, FClientRate, FInternalRate})
        connect(edit, &TAppMoneyEdit::ValueChanged, this, [this] { UpdateBillingInfo(); });
}

void TfrmTask::BuildSubtasksTab()
{
    FSubtasksTab = AddGroup(FTabs, QStringLiteral("Podzadania"), ldVertical);
    FSubtasksTab->setObjectName(QStringLiteral("tabSubtasks"));
    TAppLayoutGroup* commands = AddPanel(FSubtasksTab, ldHorizontal);
    FSubtaskAddButton = AddButton(commands, QStringLiteral("Dodaj"), aiAdd, [this] { AddSubtask(); });
    FSubtaskAddButton->setObjectName(QStringLiteral("btnSubtaskAdd"));
    FSubtaskEditButton = AddButton(commands, QStringLiteral("Edytuj"), aiEdit, [this] { EditSubtask(); });
    FSubtaskEditButton->setObjectName(QStringLiteral("btnSubtaskEdit"));
    FSubtasksView = AddGrid(FSubtasksTab, ListHeight);
    FSubtasksView->setObjectName(QStringLiteral("grdSubtasks"));
    AddListColumn(FSubtasksView, QStringLiteral("Id"), vtInteger, 0, true);
    AddListColumn(FSubtasksView, QStringLiteral("Numer"), vtString, 80);
    AddListColumn(FSubtasksView, QStringLiteral("Tytuł"), vtString, 260);
    AddListColumn(FSubtasksView, QStringLiteral("Kolumna"), vtString, 120);
    AddListColumn(FSubtasksView, QStringLiteral("Wykonawca"), vtString, 150);
    AddListDateColumn(FSubtasksView, QStringLiteral("Termin"), 85);
    connect(FSubtasksView, &TAppListView::RecordActivated, this, [this] { EditSubtask(); });
    FSubtasksView->installEventFilter(this);
}

void TfrmTask::BuildChecklistTab()
{
    FChecklistTab = AddGroup(FTabs, QStringLiteral("Lista kontrolna"), ldVertical);
    FChecklistTab->setObjectName(QStringLiteral("tabChecklist"));
    TAppLayoutGroup* commands = AddPanel(FChecklistTab, ldHorizontal);
    FItemAddButton = AddButton(commands, QStringLiteral("Dodaj"), aiAdd, [this] { AddChecklistItem(); });
    FItemAddButton->setObjectName(QStringLiteral("btnItemAdd"));
    FItemEditButton = AddButton(commands, QStringLiteral("Edytuj"), aiEdit, [this] { EditChecklistItem(); });
    FItemEditButton->setObjectName(QStringLiteral("btnItemEdit"));
    FItemDeleteButton =
        AddButton(commands, QStringLiteral("Usuń"), aiDelete, [this] { DeleteChecklistItem(); });
    FItemDeleteButton->setObjectName(QStringLiteral("btnItemDelete"));
    FItemToggleButton =
        AddButton(commands, QStringLiteral("Odhacz / przywróć"), aiOk, [this] { ToggleChecklistItem(); });
    FItemToggleButton->setObjectName(QStringLiteral("btnItemToggle"));
    FChecklistView = AddGrid(FChecklistTab, ListHeight);
    FChecklistView->setObjectName(QStringLiteral("grdChecklist"));
    AddListColumn(FChecklistView, QStringLiteral("Id"), vtInteger, 0, true);
    AddListColumn(FChecklistView, QStringLiteral("Wykonany"), vtBoolean, 80);
    AddListColumn(FChecklistView, QStringLiteral("Treść"), vtString, 420);
    connect(FChecklistView, &TAppListView::RecordActivated, this, [this] { EditChecklistItem(); });
    // A click on an item's check box ticks it or takes the tick back, as "Odhacz / przywróć" does.
    connect(FChecklistView, &QAbstractItemView::clicked, this, [this](const QModelIndex& AIndex) {
        if (AIndex.column() == ccDone && FChecklistView->RecordOf(AIndex) >= 0)
            ToggleChecklistItem();
    });
    FChecklistView->installEventFilter(this);

    for (TAppListView* view : {FSubtasksView, FChecklistView})
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { UpdateChildCommands(); });
}

void TfrmTask::BuildHistoryTab()
{
    FHistoryTab = AddGroup(FTabs, QStringLiteral("Komentarze i historia"), ldVertical);
    FHistoryTab->setObjectName(QStringLiteral("tabHistory"));
    FComment = AddMemo(FHistoryTab, QStringLiteral("Nowy komentarz:"), CommentHeight);
    FComment->setObjectName(QStringLiteral("memComment"));
    LimitMemoLength(FComment, CommentMaxLength);
    FCommentButton =
        AddButton(FHistoryTab, QStringLiteral("Dodaj komentarz"), aiAdd, [this] { AddComment(); });
    FCommentButton->setObjectName(QStringLiteral("btnComment"));
    FEventsView = AddGrid(FHistoryTab, HistoryHeight);
    FEventsView->setObjectName(QStringLiteral("grdEvents"));
    AddListDateTimeColumn(FEventsView, QStringLiteral("Czas"), 120);
    AddListColumn(FEventsView, QStringLiteral("Użytkownik"), vtString, 150);
    const int event = AddListColumn(FEventsView, QStringLiteral("Zdarzenie"), vtString, 420);
    // A long comment wraps onto further lines of its row: the whole text is read in the list.
    FEventsView->ListModel()->Column(event).WordWrap = true;
    FEventsView->SetRowsFitContent(true);
    // The history keeps the store's order, newest first.
    FEventsView->setSortingEnabled(false);
}

bool TfrmTask::Execute(TProjectRepository* ARepository, TTask& ATask, const TProjectAccess& AAccess,
                       const TUserArray& AUsers)
{
    InitializeAppUi();
    TfrmTask form(nullptr, ARepository, ATask, AAccess, AUsers);
    form.exec();
    if (!form.WasSaved())
        return false;
    ATask = form.Task();
    return true;
}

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
    if (FTask.Id != 0)
        SetTitle(QStringLiteral("Zadanie ") + FTask.NumberText());
    else if (FTask.ParentId != 0)
        SetTitle(QStringLiteral("Nowe podzadanie"));
    else
        SetTitle(QStringLiteral("Nowe zadanie"));
}

void TfrmTask::ShowTask()
{
    FTitle->setText(FTask.Title);

    QString info;
    if (FRepository->FindProject(FTask.ProjectId, FProject))
        info = QStringLiteral("Projekt: ") + FProject.DisplayName();
    TTask parent;
    if (FTask.ParentId != 0 && FRepository->FindTask(FTask.ParentId, parent))
        info += QStringLiteral(" · Podzadanie zadania ") + parent.NumberAndTitle();
    if (FTask.Id != 0) {
        info +=
            Format(QStringLiteral(" · Utworzył: %s, %s"), {FTask.CreatedBy, DateTimeText(FTask.CreatedAt)});
        if (FTask.CompletedAt.isValid())
            info += QStringLiteral(" · Zakończone: ") + DateText(FTask.CompletedAt);
    }
    FInfo->setText(info);

    {
        const QSignalBlocker columnBlocker(FColumn);
        FColumn->setCurrentIndex(ColumnArrayIndexOf(FColumns, FTask.ColumnId));
    }
    SelectAssignee(FTask.AssigneeId);
    FPriority->setCurrentIndex(int(FTask.Priority));
    if (FTask.DueDate.isValid())
        FDueDate->SetDate(FTask.DueDate);
    else
        FDueDate->Clear();
    {
        const QSignalBlocker holdBlocker(FOnHold);
        FOnHold->setChecked(FTask.OnHold);
    }
    FHoldReason->setText(FTask.HoldReason);
    FDescription->setPlainText(FTask.Description);
    {
        // The billing line is worked out once everything is shown.
        const QSignalBlocker billableBlocker(FBillable);
        const QSignalBlocker plannedBlocker(FPlannedHours);
        const QSignalBlocker actualBlocker(FActualHours);
        const QSignalBlocker clientBlocker(FClientRate);
        const QSignalBlocker internalBlocker(FInternalRate);
        FPlannedHours->SetValue(FTask.PlannedHours);
        FActualHours->SetValue(FTask.ActualHours);
        FBillable->setChecked(FTask.Billable);
        FClientRate->SetValue(FTask.ClientRate);
        FInternalRate->SetValue(FTask.InternalRate);
    }
    FClientDescription->setText(FTask.ClientDescription);

    UpdateEnabled();
    UpdateHoldReason();
    UpdateBillingInfo();
    if (!FCanEdit)
        SetStatus(ReadOnlyStatus);
    FTabs->Tabs()->setTabVisible(FTabs->Tabs()->indexOf(FSubtasksTab), FTask.ParentId == 0);
    LoadSubtasks();
    LoadChecklist();
    LoadHistory();
}

void TfrmTask::UpdateEnabled()
{
    for (QWidget* control : std::initializer_list<QWidget*>{FTitle, FColumn, FAssignee, FPriority, FDueDate,
                                                            FOnHold, FDescription, FSaveButton})
        SetControlEnabled(control, FCanEdit);
    const bool hours = FCanEdit && FTask.BillingId == 0;
    for (QWidget* control :
         std::initializer_list<QWidget*>{FPlannedHours, FActualHours, FBillable, FClientDescription})
        SetControlEnabled(control, hours);
    for (QWidget* control : std::initializer_list<QWidget*>{FClientRate, FInternalRate})
        SetControlEnabled(control, hours && FAccess.CanEditBilling());
    SetControlVisible(FRatesGroup, FAccess.CanViewBilling());
}

void TfrmTask::UpdateHoldReason()
{
    SetControlEnabled(FHoldReason, FCanEdit && FOnHold->isChecked());
}

void TfrmTask::UpdateBillingInfo()
{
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
    FAssignee->setCurrentIndex(index + 1);
    return true;
}

int TfrmTask::AssigneeId() const
{
    const int index = FAssignee->currentIndex() - 1;
    return index >= 0 && index < FUsers.size() ? FUsers.at(index).Id : 0;
}

TTask TfrmTask::EditedTask() const
{
    TTask t = FTask;
    t.Title = FTitle->text();
    const int column = FColumn->currentIndex();
    if (column >= 0 && column < FColumns.size()) {
        t.ColumnId = FColumns.at(column).Id;
        t.ColumnKind = FColumns.at(column).Kind;
        t.ColumnName = FColumns.at(column).Name;
    }
    t.AssigneeId = AssigneeId();
    t.Priority = FPriority->currentIndex() >= 0 ? TTaskPriority(FPriority->currentIndex()) : tprNormal;
    t.DueDate = FDueDate->Date();
    t.OnHold = FOnHold->isChecked();
    t.HoldReason = FHoldReason->text();
    t.Description = FDescription->toPlainText();
    if (t.Id == 0)
        t.ReporterId = FAccess.UserId;
    // A billed task keeps what its billing line was made of.
    if (t.BillingId == 0) {
        t.PlannedHours = FPlannedHours->Value();
        t.ActualHours = FActualHours->Value();
        t.Billable = FBillable->isChecked();
        t.ClientDescription = FClientDescription->text();
        if (FAccess.CanEditBilling()) {
            t.ClientRate = FClientRate->Value();
            t.InternalRate = FInternalRate->Value();
        }
    }
    return NormalizeTask(t);
}

TAppLayoutGroup* TfrmTask::TabOfField(TTaskField AField) const
{
    return AField == tkfHours || AField == tkfRates ? FBillingTab : FTaskTab;
}

QWidget* TfrmTask::ControlOfField(TTaskField AField) const
{
    switch (AField) {
    case tkfTitle:
        return FTitle;
    case tkfColumn:
        return FColumn;
    case tkfDescription:
        return FDescription;
    case tkfHoldReason:
        return FHoldReason;
    case tkfHours:
        return FPlannedHours;
    case tkfRates:
        // The rates group is shown exactly with the billing view right.
        return FAccess.CanViewBilling() ? static_cast<QWidget*>(FClientRate)
                                        : static_cast<QWidget*>(FClientDescription);
    default:
        return nullptr;
    }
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
        FTabs->Tabs()->setCurrentWidget(TabOfField(validation.Field));
        if (QWidget* control = ControlOfField(validation.Field))
            FocusControl(control);
        return false;
    }

    bool closeSubtasks = false;
    if (FTask.Id != 0 && edited.ColumnId != FTask.ColumnId && IsClosedColumnKind(edited.ColumnKind)) {
        const int open = FRepository->OpenSubtaskCount(FTask.Id);
        if (open > 0) {
            const TModalResult answer = FSubtaskQuestion ? FSubtaskQuestion(edited, open) : mrCancel;
            if (answer == mrYes)
                closeSubtasks = true;
            else if (answer != mrNo)
                return false;
        }
    }

    if (!RunStoreWrite(this, [&] { FRepository->SaveTask(edited, FAccess.UserName, closeSubtasks); }))
        return false;
    FTask = edited;
    FWasSaved = true;
    UpdateTitle();
    SetStatus(QStringLiteral("Zapisano zadanie."));
    LoadSubtasks();
    LoadChecklist();
    LoadHistory();
    return true;
}

QString TfrmTask::TabCaption(TAppLayoutGroup* ATab) const
{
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
    return TaskArrayIndexOf(FSubtasks, ListFocusedInteger(FSubtasksView, scId));
}

int TfrmTask::SelectedItemIndex() const
{
    return ChecklistArrayIndexOf(FChecklist, ListFocusedInteger(FChecklistView, ccId));
}

void TfrmTask::LoadSubtasks()
{
    const int focused = ListFocusedInteger(FSubtasksView, scId);
    FSubtasks = FTask.Id != 0 ? FRepository->GetSubtasks(FTask.Id) : TTaskArray();
    FSubtasksView->setUpdatesEnabled(false);
    SetListRecordCount(FSubtasksView, int(FSubtasks.size()));
    for (int i = 0; i < FSubtasks.size(); ++i) {
        const TTask& subtask = FSubtasks.at(i);
        SetListValue(FSubtasksView, i, scId, subtask.Id);
        SetListValue(FSubtasksView, i, scNumber, subtask.NumberText());
        SetListValue(FSubtasksView, i, scTitle, subtask.Title);
        SetListValue(FSubtasksView, i, scColumn, subtask.ColumnName);
        SetListValue(FSubtasksView, i, scAssignee, subtask.AssigneeName);
        SetListDate(FSubtasksView, i, scDueDate, subtask.DueDate);
    }
    FSubtasksView->setUpdatesEnabled(true);
    if ((focused == 0 || !LocateListInteger(FSubtasksView, focused, scId)) && !FSubtasks.isEmpty())
        LocateListInteger(FSubtasksView, FSubtasks.first().Id, scId);
    SetTabCaption(FSubtasksTab, FSubtasks.isEmpty()
                                    ? QStringLiteral("Podzadania")
                                    : Format(QStringLiteral("Podzadania (%d)"), {int(FSubtasks.size())}));
    UpdateChildCommands();
}

bool TfrmTask::AddSubtask()
{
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
    subtask.ParentId = FTask.Id;
    subtask.ProjectCode = FTask.ProjectCode;
    const bool saved = FTaskEditor && FTaskEditor(subtask);
    if (saved) {
        LoadSubtasks();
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
        TTask subtask = FSubtasks.at(index);
        saved = FTaskEditor(subtask);
    }
    LoadSubtasks();
    return saved;
}

void TfrmTask::LoadChecklist()
{
    const int focused = ListFocusedInteger(FChecklistView, ccId);
    FChecklist = FTask.Id != 0 ? FRepository->GetChecklist(FTask.Id) : TTaskChecklistArray();
    FChecklistView->setUpdatesEnabled(false);
    SetListRecordCount(FChecklistView, int(FChecklist.size()));
    for (int i = 0; i < FChecklist.size(); ++i) {
        const TTaskChecklistItem& item = FChecklist.at(i);
        SetListValue(FChecklistView, i, ccId, item.Id);
        SetListValue(FChecklistView, i, ccDone, item.Done);
        SetListValue(FChecklistView, i, ccText, item.Text);
    }
    FChecklistView->setUpdatesEnabled(true);
    if ((focused == 0 || !LocateListInteger(FChecklistView, focused, ccId)) && !FChecklist.isEmpty())
        LocateListInteger(FChecklistView, FChecklist.first().Id, ccId);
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
    if (!FConfirm || !FConfirm(Format(QStringLiteral("Usunąć punkt „%s” z listy kontrolnej?"), {item.Text})))
        return false;
    if (!RunStoreWrite(this, [&] { FRepository->DeleteChecklistItem(item.Id); }))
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
    item.Done = !item.Done;
    if (!RunStoreWrite(this, [&] { FRepository->SaveChecklistItem(item); }))
        return false;
    LoadChecklist();
    return true;
}

void TfrmTask::LoadHistory()
{
    FEvents = FTask.Id != 0 ? FRepository->GetEvents(FTask.Id) : TTaskEventArray();
    FEventsView->setUpdatesEnabled(false);
    SetListRecordCount(FEventsView, int(FEvents.size()));
    for (int i = 0; i < FEvents.size(); ++i) {
        const TTaskEvent& event = FEvents.at(i);
        SetListDate(FEventsView, i, hcTime, event.Time);
        SetListValue(FEventsView, i, hcUser, event.UserName);
        SetListValue(FEventsView, i, hcEvent,
                     event.Kind == tekComment ? QStringLiteral("Komentarz: ") + event.DisplayText()
                                              : event.DisplayText());
    }
    FEventsView->setUpdatesEnabled(true);
    UpdateChildCommands();
}

bool TfrmTask::AddComment()
{
    if (!CanEditChildren()) {
        SetStatus(QStringLiteral("Komentarz dodasz do zapisanego zadania (wymagane prawo zmian zadania)."),
                  true);
        return false;
    }
    if (!RunStoreWrite(this,
                       [&] { FRepository->AddComment(FTask.Id, FComment->toPlainText(), FAccess.UserName); }))
        return false;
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
    SetControlEnabled(FSubtaskEditButton, subtask);
    SetControlEnabled(FItemAddButton, editable);
    SetControlEnabled(FItemEditButton, item);
    SetControlEnabled(FItemDeleteButton, editable && item);
    SetControlEnabled(FItemToggleButton, editable && item);
    SetControlEnabled(FComment, editable);
    SetControlEnabled(FCommentButton, editable);
}

bool TfrmTask::EnterInGrid()
{
    const QWidget* focused = focusWidget();
    if (IsInside(focused, FSubtasksView)) {
        EditSubtask();
        return true;
    }
    if (IsInside(focused, FChecklistView)) {
        EditChecklistItem();
        return true;
    }
    return false;
}

bool TfrmTask::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Enter in a grid opens its focused row and never reaches "Zapisz", the default button.
    if ((AWatched == FSubtasksView || AWatched == FChecklistView) && AEvent->type() == QEvent::KeyPress &&
        IsPlainEnter(static_cast<QKeyEvent*>(AEvent))) {
        if (AWatched == FSubtasksView)
            EditSubtask();
        else
            EditChecklistItem();
        AEvent->accept();
        return true;
    }
    return TAppCodeForm::eventFilter(AWatched, AEvent);
}

void TfrmTask::keyPressEvent(QKeyEvent* AEvent)
{
    if (IsPlainEnter(AEvent) && EnterInGrid()) {
        AEvent->accept();
        return;
    }
    TAppCodeForm::keyPressEvent(AEvent);
}
