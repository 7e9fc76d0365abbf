#pragma once
// The mover of the concurrent-move soak, run by the test program and by its second process
// (uTaskMoveWorker.cpp) against one SQLite file. Like a board window it reloads the board after
// every move and moves a task it shows with the version it shows, so the other process's moves
// make some of its moves stale.

#include "projects/uProjectRepository.h"

#include <QRandomGenerator>
#include <QTextStream>

struct TMoveSoakResult
{
    int Moves = 0;         // moves that went through
    int ColumnChanges = 0; // of them, moves into another column
    int Conflicts = 0;     // moves refused as stale
    QString Failure;       // any other error: the soak has failed

    QString ToText() const { return QStringLiteral("%1 %2 %3").arg(Moves).arg(ColumnChanges).arg(Conflicts); }
    static TMoveSoakResult FromText(const QString& AText)
    {
        const QStringList parts = AText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        TMoveSoakResult result;
        if (parts.size() != 3) {
            result.Failure = QStringLiteral("unreadable result: ") + AText;
            return result;
        }
        result.Moves = parts[0].toInt();
        result.ColumnChanges = parts[1].toInt();
        result.Conflicts = parts[2].toInt();
        return result;
    }
};

inline TMoveSoakResult RunMoveSoak(TProjectRepository& AStore, int AProjectId, quint32 ASeed, int AAttempts)
{
    TMoveSoakResult result;
    QRandomGenerator random(ASeed);
    try {
        TProject project;
        if (!AStore.Board().FindProject(AProjectId, project))
            throw EProjectError(QStringLiteral("no project"));
        const TProjectColumnArray columns = AStore.Board().GetColumns(AProjectId);
        TTaskFilter filter;
        InitTaskFilter(filter, project.CompanyId);
        filter.ProjectId = AProjectId;
        TTaskArray board = AStore.Tasks().GetTasks(filter);
        for (int attempt = 0; attempt < AAttempts; ++attempt) {
            const TTask& task = board[int(random.bounded(qint64(board.size())))];
            const TProjectColumn& target = columns[int(random.bounded(qint64(columns.size())))];
            int before = 0;
            TTaskArray lane;
            for (const TTask& other : std::as_const(board))
                if (other.ColumnId == target.Id)
                    lane.append(other);
            if (!lane.isEmpty() && random.bounded(3) != 0)
                before = lane[int(random.bounded(qint64(lane.size())))].Id;
            try {
                AStore.Tasks().MoveTask(task.Id, target.Id, before, task.Version, QStringLiteral("soak"),
                                        false);
                ++result.Moves;
                if (target.Id != task.ColumnId)
                    ++result.ColumnChanges;
            } catch (const EProjectConflictError&) {
                ++result.Conflicts;
            }
            board = AStore.Tasks().GetTasks(filter);
        }
    } catch (const EAppException& e) {
        result.Failure = e.Message();
    }
    return result;
}
