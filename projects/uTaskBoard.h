#pragma once
// The board of tasks without any controls. Given the board columns and the tasks the project
// store returned, it lays the tasks out in lanes, says where a dropped card goes and which task it
// lands before, warns about a move without forbidding it, decides whether a move needs the
// question about open subtasks, and writes the texts of a card. The board window builds a new
// board whenever what it shows changes; a board never changes after it is built. What the board
// was built from is kept in a TBoardTaskSet (below), which answers the filters in memory.
//
// Project mode (a project id other than 0): one lane per board column of that project.
// All-projects mode (project id 0): four lanes, one per column kind, each task in the lane of its
// column's kind; a lane then mixes the columns of that kind of every project.

#include "uProjectTypes.h"

#include <QHash>

struct TBoardLane
{
    QString Caption;
    TBoardColumnKind Kind = bckToDo;
    int ColumnId = 0;  // the lane's column in project mode, 0 in all-projects mode
    int TaskLimit = 0; // the column's limit in project mode; 0 = no limit
    TTaskArray Tasks;  // in display order

    bool IsOverLimit() const;
    // "W toku (3)", or "W toku (3/2)" with a limit.
    QString DisplayCaption() const;
    int IndexOfTask(int ATaskId) const;
};
using TBoardLaneArray = QList<TBoardLane>;

class TTaskBoard
{
public:
    // Keeps copies of the columns (in all-projects mode those of every project of the company)
    // and of the tasks, and builds the lanes. AToday is the day overdue and due texts count from.
    TTaskBoard(int AProjectId, const TProjectColumnArray& AColumns, const TTaskArray& ATasks,
               const QDate& AToday);
    // The same, after a write or a filter on a board that showed AShownLanes: a lane with the
    // very tasks it showed, at the same places and none of them in AChanged, keeps its list of
    // them rather than a copy of every task.
    TTaskBoard(int AProjectId, const TProjectColumnArray& AColumns, const TTaskArray& ATasks,
               const QDate& AToday, const TBoardLaneArray& AShownLanes, const QSet<int>& AChanged);

    int ProjectId() const { return FProjectId; }
    bool ProjectMode() const { return FProjectId != 0; }
    const TProjectColumnArray& Columns() const { return FColumns; }
    const TTaskArray& Tasks() const { return FTasks; }
    const TBoardLaneArray& Lanes() const { return FLanes; }
    const QDate& Today() const { return FToday; }
    // Whether the lane kept the list it had on the board shown before (the second constructor):
    // its cards are the very ones it showed.
    bool LaneKept(int ALaneIndex) const { return IsLaneIndex(ALaneIndex) && FKept.at(ALaneIndex); }

    // The index of the first lane holding the task, or -1.
    int LaneOfTask(int ATaskId) const;
    // Any task passed in, also one standing in no lane; False and a cleared record when absent.
    bool FindTask(int ATaskId, TTask& ATask) const;
    // The column of the task's own project that a drop of the task on the lane means: the lane's
    // column in project mode; in all-projects mode the task's own column for a drop on the lane of
    // its own kind, else the first column of the lane's kind of that project.
    bool TargetColumn(const TTask& ATask, int ALaneIndex, TProjectColumn& AColumn) const;
    // The id of the task the moving task is placed before when dropped at position AIndex of the
    // lane, 0 = at the end of its target column. Only a task of the moving task's target column
    // is named: in all-projects mode the cards after the drop point may belong to other columns.
    int BeforeTaskId(int ALaneIndex, int AIndex, int AMovingTaskId) const;
    // The exceeded task limit of the lane and a closed parent of a subtask moved to an open lane;
    // empty when there is nothing to say. The move is still made.
    QString MoveWarning(const TTask& ATask, int ALaneIndex) const;
    // Moving an open task with open subtasks into a closed lane asks whether they go along.
    bool NeedsSubtaskQuestion(const TTask& ATask, int ALaneIndex) const;

    // Card texts.
    static QString CardTitle(const TTask& ATask); // "WWW-1 Projekt strony"
    // Project name (when AShowProject), assignee or "(nieprzypisane)", the parent of a subtask.
    static QString CardInfo(const TTask& ATask, bool AShowProject);
    // "po terminie 2 dni", "dziś", "jutro", "za 3 dni".
    static QString DueText(const QDate& ADueDate, const QDate& AToday);
    static QString CardDetails(const TTask& ATask, const QDate& AToday);

private:
    void BuildLanes(const TBoardLaneArray* AShownLanes = nullptr, const QSet<int>* AChanged = nullptr);
    bool IsLaneIndex(int ALaneIndex) const { return ALaneIndex >= 0 && ALaneIndex < FLanes.size(); }

    int FProjectId = 0;
    TProjectColumnArray FColumns;
    TTaskArray FTasks;
    TBoardLaneArray FLanes;
    QList<bool> FKept; // per lane: LaneKept
    QDate FToday;
};

// The tasks one read of the store brought for the board, and the part of them a filter shows.
// The board reads the widest set its project and its closed tasks ask for (every assignee,
// subtasks, no search) and narrows it here as the person types or picks a filter: only a filter
// the read cannot answer (another company or project, closed tasks older than those read) needs
// the store again. After a write the board puts in what it read back (the tasks written, the
// positions renumbered), so the set stays what a new read would bring, in the same order.
class TBoardTaskSet
{
public:
    TBoardTaskSet() = default;
    // ATasks as the store read them with AFilter widened by ReadFilter, in the store's order.
    TBoardTaskSet(const TTaskFilter& AFilter, const TTaskArray& ATasks);

    // What the board reads for AFilter: the same company, project, closed projects and closed
    // day, any assignee, with subtasks, no search.
    static TTaskFilter ReadFilter(const TTaskFilter& AFilter);

    bool IsRead() const { return FRead; }
    const TTaskFilter& Filter() const { return FFilter; }
    const TTaskArray& Tasks() const { return FTasks; }
    // Whether every task AFilter shows is in the set.
    bool Answers(const TTaskFilter& AFilter) const;
    // The tasks AFilter shows, in the set's order (the store's search and conditions, in memory).
    TTaskArray Filtered(const TTaskFilter& AFilter) const;

    // A task read back after a write takes the place of the one with its id, or joins the set;
    // a task the read would not bring (another project, closed before the read's day) leaves it.
    void Put(const TTask& ATask);
    void Remove(int ATaskId);
    // Positions read back from the store, by task id; tasks not named keep theirs.
    void SetPositions(const QHash<int, int>& APositions);
    // Puts the tasks in the store's order again after Put and SetPositions: project code, the
    // column's place on the board (AColumns: those of the set's projects), position, number.
    void Sort(const TProjectColumnArray& AColumns);

private:
    bool FRead = false;
    TTaskFilter FFilter;
    TTaskArray FTasks;
    // The folded search text of each task by id, made on the first search and kept up to date by
    // the writes put in, so that a key typed on a large board folds nothing again.
    mutable QHash<int, QString> FSearchKeys;
};
