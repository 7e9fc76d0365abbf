#pragma once
// The tasks of the projects with their moves over the board, checklists, comments and history:
// the part of the project store for the aggregate "task" (see uProjectStoreFrame.h for the rules
// every operation keeps).

#include "uProjectTypes.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>

class TProjectBoardStore;
class TProjectStoreFrame;

class TProjectTaskStore
{
public:
    TProjectTaskStore(TProjectStoreFrame& AFrame, TProjectBoardStore& ABoard) : FFrame(AFrame), FBoard(ABoard)
    {
    }

    // Tasks by filter, in board order (project code, column, position, number), with their joined
    // names, billing and counts; the search ignores case and Polish letters.
    TTaskArray GetTasks(const TTaskFilter& AFilter);
    // False and a cleared record when there is none.
    bool FindTask(int AId, TTask& ATask);
    // The position of every task of the column by task id: what a move renumbered, read back
    // without the tasks themselves.
    QHash<int, int> GetTaskPositions(int AColumnId);
    TTaskArray GetSubtasks(int AParentId);
    // Subtasks in to-do and in-progress columns.
    int OpenSubtaskCount(int ATaskId);
    // Done, billable tasks that no billing names (AProjectId 0: every project of the company).
    TTaskArray GetUnbilledTasks(int ACompanyId, int AProjectId);
    // Open tasks of the user whose due day is before AToday (null: the clock's day), in every
    // project state.
    int OverdueTaskCount(int ACompanyId, int AUserId, const QDate& AToday);
    // As assignee or reporter, every company.
    int UserTaskCount(int AUserId);
    // The task as the writes check it: every stored and joined field, no counts.
    bool ReadTaskForWrite(int AId, TTask& ATask);

    // Moves the task into the column ATargetColumnId of its project, before the task
    // ABeforeTaskId of that column (0, a task of another column or the task itself: at the
    // end), and numbers both columns 1..n. AExpectedVersion is the version the caller shows (a
    // negative value skips that comparison; the stored version is checked in any case). Entering
    // a done or cancelled column from an open one sets the completion time, an open column
    // clears it; a change of column is written to the history, a reorder within the column only
    // raises the version. ACloseSubtasks moves the open subtasks along into a closed column. A
    // billed task stays among the done columns. AUser is the display name of the signed-in user.
    void MoveTask(int ATaskId, int ATargetColumnId, int ABeforeTaskId, int AExpectedVersion,
                  const QString& AUser, bool ACloseSubtasks);
    // Inserts (Id 0: the project's next number, last in its column, with its first history
    // entries) or updates under optimistic locking (a column change is made as a move to the end
    // of the new column; assignee, due date and hold changes go to the history). A billed task
    // keeps its hours, rates, billable flag and client description. On return ATask holds the
    // task as stored, re-read with its joined names and counts.
    void SaveTask(TTask& ATask, const QString& AUser, bool ACloseSubtasks);
    // Deletes the task and its subtasks with their checklists and history; refused while any of
    // them is billed; nothing happens for an id that does not exist.
    void DeleteTask(int AId);

    // By position, then id.
    TTaskChecklistArray GetChecklist(int ATaskId);
    // Inserts (Id 0; after the highest position) or updates text and done flag; on return AItem
    // holds the collapsed text, and for a new item its id and position.
    void SaveChecklistItem(TTaskChecklistItem& AItem);
    // Nothing for an id that does not exist.
    void DeleteChecklistItem(int AId);
    // Newest first.
    TTaskEventArray GetEvents(int ATaskId);
    // AUser is the display name of the signed-in user.
    void AddComment(int ATaskId, const QString& AText, const QString& AUser);
    // Records one history entry at the clock's time, its texts cut to the column lengths; joins
    // the caller's transaction. The task writes record theirs with it.
    void AddEvent(int ATaskId, TTaskEventKind AKind, const QString& AUser, const QString& AText,
                  const QString& AOldValue = QString(), const QString& ANewValue = QString());

private:
    // Which of the five counts (subtasks, checklist, comments) a task query reads: none (the
    // writes check tasks without them), those of every task of the company (the lists), or only
    // those of the tasks the condition names by :id, one task or the subtasks of one parent, so
    // that reading a single task does not count the whole company.
    enum TTaskCounts
    {
        tcNone,
        tcCompany,
        tcTask,
        tcSubtasksOf
    };
    // The one task query: the fixed select list and joins, ACondition, the board order. The
    // filter and AId feed the parameters the condition names (:id, :id_firma, :id_projekt,
    // :id_uzytkownik_wykonawca, :data_od).
    TTaskArray QueryTasks(const QString& ACondition, const TTaskFilter& AFilter, int AId = 0,
                          TTaskCounts ACounts = tcCompany);
    void LoadTaskCounts(TTaskArray& ATasks, TTaskCounts ACounts, int AId, int ACompanyId, int AProjectId);

    // The steps of a move, shared by MoveTask and SaveTask (all inside the caller's transaction).
    // Where a task goes in a column, from the figures of the column's other tasks.
    struct TColumnPlace
    {
        int ColumnId = 0;
        int TaskId = 0;        // the task moving in or out, never among the others
        bool Placed = false;   // the task goes into this column (else it leaves it)
        int BeforeTaskId = 0;  // the task it goes before, 0: the end
        bool Numbered = false; // the others hold distinct positions within 1..count + 1
        qint64 Gap = 0;        // the free one of those positions (count + 1: none)
        qint64 Place = 0;      // the task's position; count + 1 when it leaves
    };
    TColumnPlace PlaceInColumn(int AColumnId, int ATaskId, bool APlaced, int ABeforeTaskId);
    // Numbers the column 1..n in its order (position, then number) around the task measured: a
    // numbered column in one shift of the tasks between the free place and the task's place,
    // any other in one statement over the whole column, the placed task before the task it goes
    // before, or last when that is 0, the task itself or not in the column.
    void NumberColumn(const TColumnPlace& APlace);
    // Puts the task read as ATask into ATarget before ABeforeTaskId under its version, with the
    // completion time and the history entry of a change of column; both columns keep 1..n.
    void PlaceTask(const TTask& ATask, const TProjectColumn& ATarget, int ABeforeTaskId, const QString& AUser,
                   const QDateTime& ATime);
    // The open subtasks follow their parent into the closed column ATarget, each to its end.
    void MoveOpenSubtasks(int AParentId, const TProjectColumn& ATarget, const QString& AUser,
                          const QDateTime& ATime);

    TProjectStoreFrame& FFrame;
    TProjectBoardStore& FBoard;
};

struct TDbMappedTable;

// The tables of this store's records and the columns its record maps name (the schema test
// holds them against the tables the schema steps create).
QList<TDbMappedTable> TaskMappedTables();
