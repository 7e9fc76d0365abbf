#pragma once
// The program's SQL function for the task figures of the project list on SQLite.
//
// ORVELA_TASK_FIGURES(column kind, planned hours, actual hours, task rate, project rate) is an
// aggregate over a project's tasks: it rounds each task's hours and labour cost by the rules of
// the task record itself (TaskHoursToBill, TaskRate, BilledProduct), with each value read as the
// task read reads it (DbDecimalUnits), and sums them exactly. The figures come back as one text
// that TaskFigureSums reads. SQLite would otherwise work the same rules out in SQL expressions,
// task by task, in its interpreter: several times the cost of reading the tasks.
//
// Cancelled tasks count in the actual figures only. A sum outside the range of money, or any task
// whose hours or cost alone do not fit, marks that figure as out of range (never wrapped); a
// figure without such a task stays exact. A value that is not a number at all fails the query,
// as the task read fails on it.

#include "foundation/uCurrency.h"

#include <QVariant>

// Installs the function on a SQLite connection (TDbConnection::UseSQLiteFunctions); raises
// EDatabaseError when SQLite refuses.
void InstallTaskFiguresFunction(void* ASQLiteHandle);

// The four sums of one project, and which of them are out of range (TProjectFigure flags; such
// a figure holds zero).
struct TTaskFigureSums
{
    Currency PlannedHours;
    Currency ActualHours;
    Currency PlannedCost;
    Currency ActualCost;
    int OutOfRange = 0;
};

// The function's result as the query returned it; raises EDatabaseError for anything else.
TTaskFigureSums TaskFigureSums(const QVariant& AValue);
