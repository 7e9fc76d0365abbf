#pragma once
// The rules every writer of projects, board columns and tasks applies before anything is stored:
// text normalisation, search keys, validation with the field at fault and the message, the
// default board of a new project and the ordering of columns. The project store checks again
// inside its transactions; the editors call the same functions to show the first error next to
// its field. Nothing here raises.

#include "uProjectTypes.h"

// The largest budget or hourly rate, 9 999 999 999,99; the largest hours of a task, 9 999,75.
inline constexpr Currency MaxProjectAmount = Currency::FromRaw(99999999999900);
inline constexpr Currency MaxTaskHours = Currency::FromRaw(99997500);

// ---- Texts ----

// The key of searches that ignore case and Polish diacritics: "Łódź" gives "LODZ"; letters outside
// ASCII that are not Polish stay as they are.
QString FoldSearchText(const QString& AText);

// ---- Projects ----

enum TProjectField : int
{
    pjfNone,
    pjfCode,
    pjfName,
    pjfClient,
    pjfDates,
    pjfBudget,
    pjfDescription,
    pjfRates,
    pjfMarkup
};

struct TProjectValidationResult
{
    TProjectField Field = pjfNone;
    QString Message; // empty = valid
    bool IsValid() const { return Message.isEmpty(); }
};
TProjectValidationResult MakeProjectValidationResult(TProjectField AField, const QString& AMessage);

// Code collapsed and upper-cased, names collapsed, the client's NIP reduced to its letters and
// digits (upper case), the description trimmed, the VAT rate as the list writes it.
TProject NormalizeProject(const TProject& AProject);
// The first failing rule of the normalised project. Uniqueness of the code is the store's.
TProjectValidationResult ValidateProject(const TProject& AProject);

// ---- Board columns ----

// "Do zrobienia", "W toku", "Do sprawdzenia", "Zrobione", "Anulowane" at positions 1 to 5.
TProjectColumnArray DefaultColumns();
// The first error of one column, or empty.
QString ValidateColumn(const TProjectColumn& AColumn);
// The first error of a board's whole set of columns, or empty: each column valid, names distinct
// ignoring case, at least one to-do column and one done column.
QString ValidateColumns(const TProjectColumnArray& AColumns);
// The columns of one project by Position; equal positions keep their input order.
TProjectColumnArray ColumnsOfProject(const TProjectColumnArray& AColumns, int AProjectId);
// The index in AColumns of the kind's column with the lowest Position (the earliest among equal
// ones), or -1.
int FirstColumnOfKind(const TProjectColumnArray& AColumns, TBoardColumnKind AKind);

// ---- Tasks ----

enum TTaskField : int
{
    tkfNone,
    tkfTitle,
    tkfProject,
    tkfColumn,
    tkfParent,
    tkfDescription,
    tkfHoldReason,
    tkfHours,
    tkfRates
};

struct TTaskValidationResult
{
    TTaskField Field = tkfNone;
    QString Message; // empty = valid
    bool IsValid() const { return Message.isEmpty(); }
};
TTaskValidationResult MakeTaskValidationResult(TTaskField AField, const QString& AMessage);

// Title and client description collapsed, description trimmed, the hold reason collapsed (emptied
// when the task is not on hold), hours up to whole quarters.
TTask NormalizeTask(const TTask& ATask);
// The first failing rule of the normalised task (hours below zero are judged as given).
TTaskValidationResult ValidateTask(const TTask& ATask);

// What a search of tasks looks through, folded as FoldSearchText folds: the task's number, title,
// description and assignee.
QString TaskSearchKey(const TTask& ATask);
// Whether the task passes the filter's own conditions on a task: project, assignee, subtasks and
// the day closed tasks are shown from. The company and the project's state are the read's (the
// task carries neither), the search is the caller's (see TaskSearchKey).
bool TaskPassesFilter(const TTask& ATask, const TTaskFilter& AFilter);
