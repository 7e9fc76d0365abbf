#pragma once
// The projects of a company with their figures, and each project's board columns: the part of
// the project store for the aggregate "project" (see uProjectStoreFrame.h for the rules every
// operation keeps).

#include "uProjectTypes.h"

#include <QDate>
#include <QList>

class TDbConnection;
class TProjectStoreFrame;

class TProjectBoardStore
{
public:
    explicit TProjectBoardStore(TProjectStoreFrame& AFrame) : FFrame(AFrame) {}

    // The company's projects by code, with task counts, hours, labour costs, billed amounts and
    // the host's external costs and invoiced amounts. AIncludeClosed false leaves out finished
    // and cancelled projects; a null AToday means the clock's day. A figure whose sum leaves the
    // range of money is marked in its project (TProject::FiguresOutOfRange), never refused.
    TProjectArray GetProjects(int ACompanyId, bool AIncludeClosed, const QDate& AToday);
    // The same projects in the same order, figures zero.
    TProjectArray GetProjectList(int ACompanyId, bool AIncludeClosed);
    // False and a cleared record when there is none.
    bool FindProject(int AId, TProject& AProject);
    // Inserts (Id 0; with the default board columns) or updates under optimistic locking; on
    // return AProject holds the stored row. AUser is recorded as the author.
    void SaveProject(TProject& AProject, const QString& AUser);
    // Deletes the project and its columns; refused while it has tasks, host costs or sales
    // invoices; nothing happens for an id that does not exist.
    void DeleteProject(int AId);

    // By position, then id.
    TProjectColumnArray GetColumns(int AProjectId);
    // Project by project.
    TProjectColumnArray GetCompanyColumns(int ACompanyId);
    bool FindColumn(int AId, TProjectColumn& AColumn);
    // Subtasks included.
    int ColumnTaskCount(int AColumnId);
    // Inserts (Id 0; after the last column) or updates name, kind and limit under the board
    // rules; the caller's Position is ignored. On return AColumn holds the stored values.
    void SaveColumn(TProjectColumn& AColumn);
    // Deletes an empty column and renumbers the rest; nothing for an id that does not exist.
    void DeleteColumn(int AId);
    // Moves a column ADelta places (negative: left) and renumbers; nothing when it would leave
    // the board or the column does not exist.
    void MoveColumn(int AId, int ADelta);

private:
    TProjectArray ReadProjects(int ACompanyId, bool AIncludeClosed);
    // Inserts one board column and stores the new id in it; checks nothing.
    void InsertColumn(TProjectColumn& AColumn);
    // The first task of the column that a billing names, for the refusal of a kind change.
    bool FindBilledTaskInColumn(int AColumnId, TTask& ATask);
    void WriteColumnPositions(const TProjectColumnArray& AColumns);

    TProjectStoreFrame& FFrame;
};

// How ReadTaskFigures sums the tasks: tfqFastest by the program's own SQL function on SQLite
// (uProjectTaskFigures.h) and by the portable query elsewhere; tfqPortable by the portable query,
// which every database runs and which rounds each task in SQL expressions. Both give the same
// figures.
enum TTaskFiguresQuery
{
    tfqFastest,
    tfqPortable
};

// The task figures of the project list set in those of AProjects (projects of the company) that
// have tasks: counts of tasks, of open and of overdue ones (due before AToday), and the hours and
// labour costs on both bases, a sum outside the range of money marked in FiguresOutOfRange.
// TProjectBoardStore::GetProjects reads its task figures so.
void ReadTaskFigures(TDbConnection& AConnection, int ACompanyId, const QDate& AToday,
                     TProjectArray& AProjects, TTaskFiguresQuery AQuery = tfqFastest);

struct TDbMappedTable;

// The tables of this store's records and the columns its record maps name (the schema test
// holds them against the tables the schema steps create).
QList<TDbMappedTable> BoardMappedTables();
