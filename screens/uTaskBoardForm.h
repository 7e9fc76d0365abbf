#pragma once
// The task board: a company's tasks on lanes, one lane per board column of one project, or four
// lanes by column kind over every current project. Cards move between and within lanes by drag
// and drop, by Ctrl+arrow keys and by the popup menu; tasks are added, opened, deleted and given
// to another assignee from here. A list mode shows the same tasks in a grid. The board reads and
// writes only through the project store, and every load builds a new board model (TTaskBoard)
// that decides the lanes, the card texts, where a drop goes and what a move warns about. The
// board reloads itself every 60 s while nothing is dragged and no modal window is open.
//
// The lanes read their own input and ask for moves, opening and the like (TBoardLaneView's
// signals); the board carries each request out as its command, with the rights, questions and
// warnings that go with it.
//
// The dialogs it opens are hooks a host may replace (the task editor, the yes/no question, the
// question about open subtasks; TTaskEditorFunc and the others come with the task editor); an
// empty editor hides "Dodaj zadanie" and "Otwórz".

#include "uTaskBoardLanes.h"
#include "uTaskForm.h"
#include "uTaskListModel.h"

#include "access/uCompany.h"
#include "access/uUser.h"
#include "projects/uProjectAccess.h"
#include "projects/uTaskBoard.h"
#include "ui/uAppCodeForm.h"
#include "ui/uAppModalResult.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QTimer;
class TProjectRepository;

class TfrmTaskBoard : public TAppCodeForm
{
    Q_OBJECT
public:
    // ARepository is borrowed (EArgumentNilException without one); AUsers are all users, passed
    // on to the editor; AProjectId 0 shows every current project; a null AToday means today.
    // Without the view right of the task board the board is not built (EProjectError).
    TfrmTaskBoard(QWidget* AOwner, TProjectRepository* ARepository, const TCompany& ACompany,
                  const TProjectAccess& AAccess, const TUserArray& AUsers, int AProjectId,
                  const QDate& AToday = QDate());
    ~TfrmTaskBoard() override;

    // Whether the user may open the board at all.
    static bool MayOpen(const TProjectAccess& AAccess);

    const TTaskBoard* Board() const { return FBoard.get(); }
    int ProjectId() const { return FProjectId; }
    // Shows the project (0 or a project that is not current: every current project), keeping the
    // other filters.
    void SwitchProject(int AProjectId);
    bool ListMode() const { return FListMode; }
    void SetListMode(bool AListMode);
    const QList<TBoardLaneControl>& Lanes() const { return FLanes; }
    TAppListView* ListView() const { return FListView; }
    TTaskListModel* ListModel() const { return FListModel; }
    QLineEdit* SearchEdit() const { return FSearch; }
    QCheckBox* SubtasksCheck() const { return FSubtasksCheck; }
    QCheckBox* ClosedCheck() const { return FClosedCheck; }
    QComboBox* ProjectCombo() const { return FProjectCombo; }
    QComboBox* AssigneeCombo() const { return FAssigneeCombo; }
    QPushButton* AddTaskButton() const { return FAddButton; }
    QPushButton* OpenButton() const { return FOpenButton; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QString SummaryText() const;
    QDate Today() const { return FToday; }
    void SetToday(const QDate& AToday);
    bool AutoRefresh() const;
    void SetAutoRefresh(bool AEnabled);

    TTaskEditorFunc Editor() const { return FEditor; }
    void SetEditor(TTaskEditorFunc AEditor);
    TTaskConfirmFunc ConfirmFunc() const { return FConfirm; }
    void SetConfirm(TTaskConfirmFunc AConfirm) { FConfirm = std::move(AConfirm); }
    TSubtaskQuestionFunc SubtaskQuestion() const { return FSubtaskQuestion; }
    void SetSubtaskQuestion(TSubtaskQuestionFunc AQuestion) { FSubtaskQuestion = std::move(AQuestion); }
    // Runs the drags of the lanes, now and after a reload.
    void SetDragRunner(TTaskDragRunner ARunner);

    // Reloads everything; 0 keeps the present selection.
    void LoadBoard(int ASelectTaskId = 0);
    int SelectedTaskId() const;
    bool SelectTask(int ATaskId);
    // 0 "Wszyscy", -1 "Nieprzypisane", the user's own id "Moje zadania", an offered assignee his
    // item; false for any other id.
    bool SetAssigneeFilter(int AUserId);
    // The assignee the filter asks for: 0 anyone, -1 nobody.
    int AssigneeFilterId() const;
    int ActiveLane() const { return FActiveLane; }
    // The task a lane is dragging, 0 when none is.
    int DragTaskId() const;

    // What the timer does every 60 s; true when it reloaded.
    bool AutoRefreshTick();
    // Fills the popup for the selected task, as before it pops up.
    void PreparePopup();

    // The commands. A Boolean result says whether the action was carried out.
    // Moves the task into the lane, before the card at APosition of it (INT_MAX: at the end).
    bool MoveCard(int ATaskId, int ALaneIndex, int APosition);
    bool MoveToLane(int ATaskId, int ADelta);
    bool MoveInLane(int ATaskId, int ADelta);
    bool AddTask();
    bool EditTask(int ATaskId = 0);
    bool DeleteTask(int ATaskId = 0);
    // AUserId 0: unassigned.
    bool AssignTask(int ATaskId, int AUserId);

protected:
    // A conflict with another user's change shows the board as that user left it, then the refusal.
    void ShowRefusal(const EAppException& AError) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void ThemeChanged() override;

private:
    // The lane the user works in, or the card it focuses, has changed.
    void LaneFocusMoved(int ALaneIndex);
    // Connects the lane's requests to the commands.
    void ConnectLane(TBoardLaneView* AView);

    void BuildControls();
    // False when the lanes there are fit the board (nothing was built).
    bool BuildLaneControls();
    void FreeLaneControls();
    // The lanes whose AFill is true (every lane beyond its end) get their cards again.
    // AChanged: the tasks a write or a filter changed, when the lanes show the board before it and
    // every other task as it is (see TBoardLaneModel::SetTasks); null fills them anew.
    void FillLanes(const QList<bool>& AFill = {}, const QSet<int>* AChanged = nullptr);
    // Lanes over their limit have the caption in the theme's warning colour.
    void ColourLaneCaptions();
    void FillList();
    void UpdateSummary();
    void UpdateCommands();
    void FilterChanged(QObject* ASender);
    // The filter the controls ask for.
    TTaskFilter CurrentFilter() const;
    // Builds the board from the tasks read, as the filters ask, and shows it. With AChangedTasks
    // (the tasks a write changed; none after a filter) only the lanes holding one of them or
    // other cards than before are filled again; without, every lane (a new read). AShownLanes:
    // the lanes shown before, when the board shown was let go of already.
    void ShowBoard(int ASelectTaskId, const std::optional<QSet<int>>& AChangedTasks = std::nullopt,
                   const TBoardLaneArray* AShownLanes = nullptr);
    // Puts what a write changed into the tasks read and shows the board: ATaskIds are read back
    // (one the store no longer has leaves), AColumnIds have their positions read back, ARemovedIds
    // leave. Ids 0 are passed over.
    void RefreshAfterWrite(int ASelectTaskId, const QList<int>& ATaskIds, const QList<int>& AColumnIds,
                           const QList<int>& ARemovedIds = {});
    void CountMyOverdue();
    void ShowPopup(QWidget* AControl, const QPoint& APoint);

    TProjectRepository* FRepository;
    TCompany FCompany;
    TProjectAccess FAccess;
    TUserArray FAllUsers;
    TUserArray FUsers;
    TProjectArray FProjects;
    int FProjectId = 0;
    QDate FToday;
    TBoardTaskSet FTasks;
    TProjectColumnArray FColumns;
    int FMyOverdue = 0; // the user's own overdue tasks, counted at each read and write
    std::unique_ptr<TTaskBoard> FBoard;
    QList<TBoardLaneControl> FLanes;
    QString FLaneSignature;
    int FActiveLane = -1;
    bool FListMode = false;
    bool FLoading = false;
    bool FListStale = true; // the list not filled from the present model
    QString FDragMark;      // tells this board's drags from any other drag carrying the MIME type

    QComboBox* FProjectCombo = nullptr;
    QComboBox* FAssigneeCombo = nullptr;
    QLineEdit* FSearch = nullptr;
    QCheckBox* FSubtasksCheck = nullptr;
    QCheckBox* FClosedCheck = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FOpenButton = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FModeButton = nullptr;
    TAppLayoutGroup* FLanesPanel = nullptr;
    QScrollArea* FLanesScroll = nullptr;
    QWidget* FLanesHost = nullptr;
    QHBoxLayout* FLanesLayout = nullptr;
    TAppLayoutGroup* FListPanel = nullptr;
    TAppListView* FListView = nullptr;
    TTaskListModel* FListModel = nullptr;
    QLabel* FSummary = nullptr;
    QMenu* FMenu = nullptr;
    QAction* FOpenItem = nullptr;
    QMenu* FMoveMenu = nullptr;
    QMenu* FAssignMenu = nullptr;
    QAction* FDeleteItem = nullptr;
    QTimer* FTimer = nullptr;
    QTimer* FSearchTimer = nullptr;

    TTaskEditorFunc FEditor;
    TTaskConfirmFunc FConfirm;
    TSubtaskQuestionFunc FSubtaskQuestion;
    TTaskDragRunner FDragRunner;
};
