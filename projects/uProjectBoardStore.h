#pragma once
// The projects of a company with their figures, and each project's board columns: the part of
// the project store for the aggregate "project" (see uProjectRepository.h for the rules every
// operation keeps).

#include "uProjectTypes.h"

#include <QDate>

class TProjectStoreFrame;

class TProjectBoardStore
{
public:
    explicit TProjectBoardStore(TProjectStoreFrame& AFrame) : FFrame(AFrame) {}

    TProjectArray GetProjects(int ACompanyId, bool AIncludeClosed, const QDate& AToday);
    TProjectArray GetProjectList(int ACompanyId, bool AIncludeClosed);
    bool FindProject(int AId, TProject& AProject);
    void SaveProject(TProject& AProject, const QString& AUser);
    void DeleteProject(int AId);

    TProjectColumnArray GetColumns(int AProjectId);
    TProjectColumnArray GetCompanyColumns(int ACompanyId);
    bool FindColumn(int AId, TProjectColumn& AColumn);
    int ColumnTaskCount(int AColumnId);
    void SaveColumn(TProjectColumn& AColumn);
    void DeleteColumn(int AId);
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
