#pragma once
// The tasks of the projects with their moves over the board, checklists, comments and history:
// the part of the project store for the aggregate "task" (see uProjectRepository.h for the rules
// every operation keeps).

#include "uProjectTypes.h"

#include <QDate>
#include <QDateTime>

class TProjectBoardStore;
class TProjectStoreFrame;

class TProjectTaskStore
{
public:
    TProjectTaskStore(TProjectStoreFrame& AFrame, TProjectBoardStore& ABoard) : FFrame(AFrame), FBoard(ABoard)
    {
    }

    TTaskArray GetTasks(const TTaskFilter& AFilter);
    bool FindTask(int AId, TTask& ATask);
    TTaskArray GetSubtasks(int AParentId);
    int OpenSubtaskCount(int ATaskId);
    TTaskArray GetUnbilledTasks(int ACompanyId, int AProjectId);
    int OverdueTaskCount(int ACompanyId, int AUserId, const QDate& AToday);
    int UserTaskCount(int AUserId);
    // The task as the writes check it: every stored and joined field, no counts.
    bool ReadTaskForWrite(int AId, TTask& ATask);

    void MoveTask(int ATaskId, int ATargetColumnId, int ABeforeTaskId, int AExpectedVersion,
                  const QString& AUser, bool ACloseSubtasks);
    void SaveTask(TTask& ATask, const QString& AUser, bool ACloseSubtasks);
    void DeleteTask(int AId);

    TTaskChecklistArray GetChecklist(int ATaskId);
    void SaveChecklistItem(TTaskChecklistItem& AItem);
    void DeleteChecklistItem(int AId);
    TTaskEventArray GetEvents(int ATaskId);
    void AddComment(int ATaskId, const QString& AText, const QString& AUser);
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
