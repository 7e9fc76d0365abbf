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
#include "ui/uAppFieldTable.h"
#include "ui/uAppListModel.h"

#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The subtasks of a task.
class TSubtaskListModel : public TAppRecordListModel<TTask>
{
public:
    explicit TSubtaskListModel(QObject* AParent);

protected:
    TAppCell Value(const TTask& ATask, int AColumn) const override;
};

// The points of a task's checklist.
class TChecklistListModel : public TAppRecordListModel<TTaskChecklistItem>
{
public:
    explicit TChecklistListModel(QObject* AParent);

protected:
    TAppCell Value(const TTaskChecklistItem& AItem, int AColumn) const override;
};

// A task's comments and history, newest first.
class TTaskEventListModel : public TAppRecordListModel<TTaskEvent>
{
public:
    explicit TTaskEventListModel(QObject* AParent);

protected:
    TAppCell Value(const TTaskEvent& AEvent, int AColumn) const override;
};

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

    // The caption and visibility of a tab as its tab bar shows them.
    QString TabCaption(TAppLayoutGroup* ATab) const;
    bool IsTabShown(TAppLayoutGroup* ATab) const;
    const TTaskArray& Subtasks() const { return FSubtasks; }
    const TTaskChecklistArray& Checklist() const { return FChecklist; }
    const TTaskEventArray& Events() const { return FEvents; }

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

private:
    void BuildControls();
    void BuildTaskTab();
    void BuildBillingTab();
    void BuildSubtasksTab();
    void BuildChecklistTab();
    void BuildHistoryTab();
    void ShowTask();
    void UpdateTitle();
    void UpdateBillingInfo();
    void UpdateChildCommands();
    void SetTabCaption(TAppLayoutGroup* ATab, const QString& ACaption);
    int SelectedSubtaskIndex() const;
    int SelectedItemIndex() const;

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
    TAppLayoutGroup* FSubtasksTab = nullptr;
    TAppLayoutGroup* FChecklistTab = nullptr;
    // The task's fields: shown, read, made read-only and focused on an error through the table.
    TAppFieldTable<TTask, TTaskField> FFields;
    QLineEdit* FTitle = nullptr;
    QLabel* FInfo = nullptr;
    QComboBox* FAssignee = nullptr;
    QCheckBox* FOnHold = nullptr;
    TProject FProject;
    TAppLayoutGroup* FRatesGroup = nullptr;
    QLabel* FBillingInfo = nullptr;
    TTaskArray FSubtasks;
    TAppListView* FSubtasksView = nullptr;
    TSubtaskListModel* FSubtasksModel = nullptr;
    QPushButton* FSubtaskAddButton = nullptr;
    QPushButton* FSubtaskEditButton = nullptr;
    TTaskChecklistArray FChecklist;
    TAppListView* FChecklistView = nullptr;
    TChecklistListModel* FChecklistModel = nullptr;
    QPushButton* FItemAddButton = nullptr;
    QPushButton* FItemEditButton = nullptr;
    QPushButton* FItemDeleteButton = nullptr;
    QPushButton* FItemToggleButton = nullptr;
    QPlainTextEdit* FComment = nullptr;
    QPushButton* FCommentButton = nullptr;
    TTaskEventArray FEvents;
    TAppListView* FEventsView = nullptr;
    TTaskEventListModel* FEventsModel = nullptr;
    QPushButton* FSaveButton = nullptr;
    TTaskEditorFunc FTaskEditor;
    TChecklistEditorFunc FChecklistEditor;
    TSubtaskQuestionFunc FSubtaskQuestion;
    TTaskConfirmFunc FConfirm;
};
