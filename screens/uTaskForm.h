#pragma once
// The editor of one task or subtask: its data, hours and client billing settings, subtasks,
// checklist, comments and history. The board opens it to add or open a task, and it opens itself
// again for a subtask. It reads and writes only through the project store and lets the user
// change what the user's rights allow.
//
//   TTask task;
//   InitTask(task, project.Id, columns.first().Id);
//   task.ProjectCode = project.Code;
//   if (TfrmTask::Execute(&store, task, access, users))
//       ...; // task is the stored record, with its id and number

#include "projects/uProjectAccess.h"
#include "projects/uProjectRepository.h"
#include "projects/uProjectRules.h"
#include "ui/uAppCodeForm.h"

#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Opens the editor of a task; true when it was saved, the record then holding the saved task.
using TTaskEditorFunc = std::function<bool(TTask& ATask)>;
// Opens the editor of a checklist point; true when it was saved, the record then holding it.
using TChecklistEditorFunc = std::function<bool(TTaskChecklistItem& AItem)>;
// A yes/no question; true for yes.
using TTaskConfirmFunc = std::function<bool(const QString& AMessage)>;
// Whether a task with open subtasks closes them too: mrYes closes them, mrNo only the task,
// anything else cancels.
using TSubtaskQuestionFunc = std::function<TModalResult(const TTask& ATask, int AOpenSubtasks)>;

class TfrmTask : public TAppCodeForm
{
    Q_OBJECT
public:
    // ATask is a stored task, or a new one prepared with InitTask (project and column set, the
    // project code filled, ParentId for a subtask). Raises EArgumentNilException without a store.
    TfrmTask(QWidget* AOwner, TProjectRepository* ARepository, const TTask& ATask,
             const TProjectAccess& AAccess, const TUserArray& AUsers);

    // Shows the editor modally; true when the task was saved, ATask then holding the saved task.
    static bool Execute(TProjectRepository* ARepository, TTask& ATask, const TProjectAccess& AAccess,
                        const TUserArray& AUsers);
    // The question about open subtasks of a task entering a closed column (mrYes, mrNo, mrCancel).
    static TModalResult AskCloseSubtasks(const TTask& ATask, int AOpenSubtasks);

    // The task as the controls show it, normalised.
    TTask EditedTask() const;
    // Validates and saves; a refusal goes to the status line and leaves the window open.
    bool Save();
    // 0 selects "(nieprzypisane)"; false for a user not offered.
    bool SelectAssignee(int AUserId);
    int AssigneeId() const;

    void LoadSubtasks();
    bool AddSubtask();
    bool EditSubtask();
    void LoadChecklist();
    bool AddChecklistItem();
    bool EditChecklistItem();
    bool DeleteChecklistItem();
    bool ToggleChecklistItem();
    void LoadHistory();
    bool AddComment();

    const TTask& Task() const { return FTask; }
    bool WasSaved() const { return FWasSaved; }
    bool CanEdit() const { return FCanEdit; }
    bool CanEditChildren() const { return FCanEdit && FTask.Id != 0; }

    TAppLayoutGroup* Tabs() const { return FTabs; }
    TAppLayoutGroup* TaskTab() const { return FTaskTab; }
    TAppLayoutGroup* BillingTab() const { return FBillingTab; }
    TAppLayoutGroup* SubtasksTab() const { return FSubtasksTab; }
    TAppLayoutGroup* ChecklistTab() const { return FChecklistTab; }
    TAppLayoutGroup* HistoryTab() const { return FHistoryTab; }
    // The caption and visibility of a tab as its tab bar shows them.
    QString TabCaption(TAppLayoutGroup* ATab) const;
    bool IsTabShown(TAppLayoutGroup* ATab) const;

    QLineEdit* TitleEdit() const { return FTitle; }
    QLabel* InfoLabel() const { return FInfo; }
    QComboBox* ColumnCombo() const { return FColumn; }
    QComboBox* AssigneeCombo() const { return FAssignee; }
    QComboBox* PriorityCombo() const { return FPriority; }
    TAppDateEdit* DueDateEdit() const { return FDueDate; }
    QCheckBox* OnHoldCheck() const { return FOnHold; }
    QLineEdit* HoldReasonEdit() const { return FHoldReason; }
    QPlainTextEdit* DescriptionMemo() const { return FDescription; }
    TAppMoneyEdit* PlannedHoursEdit() const { return FPlannedHours; }
    TAppMoneyEdit* ActualHoursEdit() const { return FActualHours; }
    QCheckBox* BillableCheck() const { return FBillable; }
    QLineEdit* ClientDescriptionEdit() const { return FClientDescription; }
    TAppLayoutGroup* RatesGroup() const { return FRatesGroup; }
    TAppMoneyEdit* ClientRateEdit() const { return FClientRate; }
    TAppMoneyEdit* InternalRateEdit() const { return FInternalRate; }
    QLabel* BillingInfoLabel() const { return FBillingInfo; }
    const TTaskArray& Subtasks() const { return FSubtasks; }
    TAppListView* SubtasksView() const { return FSubtasksView; }
    QPushButton* SubtaskAddButton() const { return FSubtaskAddButton; }
    QPushButton* SubtaskEditButton() const { return FSubtaskEditButton; }
    const TTaskChecklistArray& Checklist() const { return FChecklist; }
    TAppListView* ChecklistView() const { return FChecklistView; }
    QPushButton* ItemAddButton() const { return FItemAddButton; }
    QPushButton* ItemEditButton() const { return FItemEditButton; }
    QPushButton* ItemDeleteButton() const { return FItemDeleteButton; }
    QPushButton* ItemToggleButton() const { return FItemToggleButton; }
    QPlainTextEdit* CommentMemo() const { return FComment; }
    QPushButton* CommentButton() const { return FCommentButton; }
    const TTaskEventArray& Events() const { return FEvents; }
    TAppListView* EventsView() const { return FEventsView; }
    QPushButton* SaveButton() const { return FSaveButton; }

    // A host may replace the windows the editor opens and the questions it asks.
    TTaskEditorFunc TaskEditor() const { return FTaskEditor; }
    void SetTaskEditor(TTaskEditorFunc AEditor) { FTaskEditor = std::move(AEditor); }
    TChecklistEditorFunc ChecklistEditor() const { return FChecklistEditor; }
    void SetChecklistEditor(TChecklistEditorFunc AEditor) { FChecklistEditor = std::move(AEditor); }
    TSubtaskQuestionFunc SubtaskQuestion() const { return FSubtaskQuestion; }
    void SetSubtaskQuestion(TSubtaskQuestionFunc AQuestion) { FSubtaskQuestion = std::move(AQuestion); }
    TTaskConfirmFunc ConfirmFunc() const { return FConfirm; }
    void SetConfirm(TTaskConfirmFunc AConfirm) { FConfirm = std::move(AConfirm); }

protected:
    QWidget* InitialFocusControl() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void BuildControls();
    void BuildTaskTab();
    void BuildBillingTab();
    void BuildSubtasksTab();
    void BuildChecklistTab();
    void BuildHistoryTab();
    void ShowTask();
    void UpdateTitle();
    void UpdateEnabled();
    void UpdateHoldReason();
    void UpdateBillingInfo();
    void UpdateChildCommands();
    void SetTabCaption(TAppLayoutGroup* ATab, const QString& ACaption);
    // Runs the Enter of a grid holding the focus; false when the focus is in neither grid.
    bool EnterInGrid();
    int SelectedSubtaskIndex() const;
    int SelectedItemIndex() const;
    QWidget* ControlOfField(TTaskField AField) const;
    TAppLayoutGroup* TabOfField(TTaskField AField) const;

    TProjectRepository* FRepository = nullptr;
    TTask FTask;
    TProjectAccess FAccess;
    TUserArray FAllUsers;
    TUserArray FUsers;
    TProjectColumnArray FColumns;
    bool FCanEdit = false;
    bool FWasSaved = false;
    TAppLayoutGroup* FTabs = nullptr;
    TAppLayoutGroup* FTaskTab = nullptr;
    TAppLayoutGroup* FBillingTab = nullptr;
    TAppLayoutGroup* FSubtasksTab = nullptr;
    TAppLayoutGroup* FChecklistTab = nullptr;
    TAppLayoutGroup* FHistoryTab = nullptr;
    QLineEdit* FTitle = nullptr;
    QLabel* FInfo = nullptr;
    QComboBox* FColumn = nullptr;
    QComboBox* FAssignee = nullptr;
    QComboBox* FPriority = nullptr;
    TAppDateEdit* FDueDate = nullptr;
    QCheckBox* FOnHold = nullptr;
    QLineEdit* FHoldReason = nullptr;
    QPlainTextEdit* FDescription = nullptr;
    TProject FProject;
    TAppMoneyEdit* FPlannedHours = nullptr;
    TAppMoneyEdit* FActualHours = nullptr;
    QCheckBox* FBillable = nullptr;
    QLineEdit* FClientDescription = nullptr;
    TAppLayoutGroup* FRatesGroup = nullptr;
    TAppMoneyEdit* FClientRate = nullptr;
    TAppMoneyEdit* FInternalRate = nullptr;
    QLabel* FBillingInfo = nullptr;
    TTaskArray FSubtasks;
    TAppListView* FSubtasksView = nullptr;
    QPushButton* FSubtaskAddButton = nullptr;
    QPushButton* FSubtaskEditButton = nullptr;
    TTaskChecklistArray FChecklist;
    TAppListView* FChecklistView = nullptr;
    QPushButton* FItemAddButton = nullptr;
    QPushButton* FItemEditButton = nullptr;
    QPushButton* FItemDeleteButton = nullptr;
    QPushButton* FItemToggleButton = nullptr;
    QPlainTextEdit* FComment = nullptr;
    QPushButton* FCommentButton = nullptr;
    TTaskEventArray FEvents;
    TAppListView* FEventsView = nullptr;
    QPushButton* FSaveButton = nullptr;
    TTaskEditorFunc FTaskEditor;
    TChecklistEditorFunc FChecklistEditor;
    TSubtaskQuestionFunc FSubtaskQuestion;
    TTaskConfirmFunc FConfirm;
};
