#pragma once
// The tasks of the projects with their moves over the board, checklists, comments and history:
// the part of the project store for the aggregate "task" (see uProjectStoreFrame.h for the rules
// every operation keeps).

#include "uProjectTypes.h"

#include <QDate>
#include <QDateTime>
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
    // Puts the task read as ATask into ATarget under its version, with the completion time and
    // the history entry of a change of column; the column it left is numbered 1..n again.
    void MoveToColumn(const TTask& ATask, const TProjectColumn& ATarget, const QString& AUser,
                      const QDateTime& ATime);
    // Numbers the tasks of the column 1..n in their order (position, then number), with the task
    // APlacedTaskId, when given, placed before ABeforeTaskId, or last when that is 0, the task
    // itself or not in the column.
    void NumberColumn(int AColumnId, int APlacedTaskId = 0, int ABeforeTaskId = 0);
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
