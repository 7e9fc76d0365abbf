#pragma once
// The vocabulary of projects and tasks: the records the project store, the board model and the
// project windows pass to each other by value, the enumerations with the numbers the database
// keeps for them and their captions, money and hours texts and rounding, VAT rates, small list
// routines, and the registration of the three program functions of the domain.
//
// Dates: a QDate field is a whole day, a QDateTime field a local date and time; a null value is
// "no date". Amounts, hours, rates and percentages are Currency values.
// A default-constructed record is cleared (every field zero or empty); the Init routines make a
// record ready as a new one.
//
// The rules over these records are in uProjectRules (validation, number texts, status), the
// billing arithmetic in uProjectBilling, costs and revenues in uProjectCosts.

#include "foundation/uAppException.h"
#include "foundation/uCurrency.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Validation and rule failures of the domain, with a Polish message for the user.
ORVELA_EXCEPTION(EProjectError, EAppException);
// A versioned row was changed by another user in the meantime.
ORVELA_EXCEPTION(EProjectConflictError, EProjectError);

// The program functions of the domain; a user's rights in them make the project access.
inline constexpr char ProjectsFunctionCode[] = "PROJECTS";
inline constexpr char ProjectTasksFunctionCode[] = "PROJECT_TASKS";
inline constexpr char ProjectBillingFunctionCode[] = "PROJECT_BILLING";

// ---- Enumerations ----
// Stored as ordinal + 1; an unknown stored number reads back as the fallback named at each
// FromDb routine. A caption of a value outside the enumeration is empty.

enum TProjectKind : int
{
    prkOrder,
    prkResearch,
    prkIpBox,
    prkGrant
};
enum TProjectState : int
{
    pstPlanned,
    pstActive,
    pstFinished,
    pstCancelled
};
enum TBillingBasis : int
{
    bbPlanned,
    bbActual
};
enum TBoardColumnKind : int
{
    bckToDo,
    bckInProgress,
    bckDone,
    bckCancelled
};
enum TTaskPriority : int
{
    tprLow,
    tprNormal,
    tprHigh,
    tprUrgent
};
enum TTaskEventKind : int
{
    tekComment,
    tekCreated,
    tekMoved,
    tekAssigned,
    tekDueDate,
    tekOnHold,
    tekResumed
};
// Worked out from a task (TTask::DisplayStatus), never stored.
enum TTaskDisplayStatus : int
{
    tdsOpen,
    tdsInProgress,
    tdsOnHold,
    tdsOverdue,
    tdsDone,
    tdsCancelled
};

int ProjectKindToDb(TProjectKind AKind);
TProjectKind ProjectKindFromDb(int AValue); // unknown: prkOrder
QString ProjectKindCaption(TProjectKind AKind);

int ProjectStateToDb(TProjectState AState);
TProjectState ProjectStateFromDb(int AValue); // unknown: pstActive
QString ProjectStateCaption(TProjectState AState);
bool IsClosedProjectState(TProjectState AState); // finished or cancelled

int BillingBasisToDb(TBillingBasis ABasis);
TBillingBasis BillingBasisFromDb(int AValue); // 1: bbPlanned, anything else bbActual
QString BillingBasisCaption(TBillingBasis ABasis);

int ColumnKindToDb(TBoardColumnKind AKind);
TBoardColumnKind ColumnKindFromDb(int AValue); // unknown: bckToDo
QString ColumnKindCaption(TBoardColumnKind AKind);
bool IsClosedColumnKind(TBoardColumnKind AKind); // done or cancelled

int TaskPriorityToDb(TTaskPriority APriority);
TTaskPriority TaskPriorityFromDb(int AValue); // unknown: tprNormal
QString TaskPriorityCaption(TTaskPriority APriority);

int TaskEventKindToDb(TTaskEventKind AKind);
TTaskEventKind TaskEventKindFromDb(int AValue); // unknown: tekComment
QString TaskEventKindCaption(TTaskEventKind AKind);

QString TaskStatusCaption(TTaskDisplayStatus AStatus);

// ---- Records ----

// The figures the store's project list sums for each project.
enum TProjectFigure
{
    pfPlannedHours = 0x01,
    pfActualHours = 0x02,
    pfPlannedCost = 0x04,
    pfActualCost = 0x08,
    pfBilled = 0x10,
    pfExternalCost = 0x20,
    pfInvoiced = 0x40
};

struct TProject
{
    // The longest texts, in characters: the columns' lengths, the rules' limits and the editor's.
    static constexpr int MaxCodeLength = 20;
    static constexpr int MaxNameLength = 200;
    static constexpr int MaxClientNameLength = 200;
    static constexpr int MaxClientNipLength = 20;
    static constexpr int MaxDescriptionLength = 1000;

    int Id = 0; // 0 = not stored yet
    int CompanyId = 0;
    QString Code; // at most 20: upper case, letters, digits, "." and "_"; prefix of task numbers
    QString Name; // at most 200
    TProjectKind Kind = prkOrder;
    TProjectState State = pstPlanned;
    bool Internal = false; // the firm's own project, outside sales invoices
    QString ClientName;    // at most 200
    QString ClientNip;     // at most 20, letters and digits
    QDate StartDate;
    QDate EndDate;
    Currency RevenueBudget;
    Currency CostBudget;     // planned labour cost
    Currency ExternalBudget; // planned external costs
    QString Description;     // at most 1000
    Currency ClientRate;     // hourly rate charged, for tasks without their own
    Currency InternalRate;   // internal cost of an hour, for tasks without their own
    QString VatRate;         // one of VatRates()
    TBillingBasis BillingBasis = bbPlanned;
    Currency CostMarkup; // per cent added to re-invoiced external costs, 0 to 1000
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0; // optimistic locking

    // Computed by the store's project list, zero elsewhere.
    int TaskCount = 0;
    int OpenTaskCount = 0;
    int OverdueTaskCount = 0;
    Currency PlannedHours;
    Currency ActualHours;
    Currency PlannedCost;
    Currency ActualCost;
    Currency ExternalCost;
    Currency BilledAmount;
    Currency InvoicedAmount;
    // The figures whose sum left the range of money (TProjectFigure flags): they hold zero, and
    // Figure and the results made of them raise ECurrencyOverflow, so that a list shows them as
    // out of range and names the project instead of refusing to load.
    int FiguresOutOfRange = 0;

    // The summed figure (PlannedHours for pfPlannedHours ...); ECurrencyOverflow when it left the
    // range of money.
    Currency Figure(TProjectFigure AFigure) const;
    // "WWW - Strona firmy", or the name alone without a code.
    QString DisplayName() const;
    Currency PlannedResult() const;      // RevenueBudget - CostBudget - ExternalBudget
    Currency Revenue() const;            // BilledAmount + InvoicedAmount
    Currency ActualResult() const;       // Revenue - ActualCost - ExternalCost
    Currency ExternalBudgetLeft() const; // ExternalBudget - ExternalCost
};
using TProjectArray = QList<TProject>;

// One column of a project's board.
struct TProjectColumn
{
    static constexpr int MaxNameLength = 50;

    int Id = 0;
    int ProjectId = 0;
    QString Name;     // at most 50, distinct within the board ignoring case
    int Position = 0; // 1 to n, left to right
    TBoardColumnKind Kind = bckToDo;
    int TaskLimit = 0; // 0 = no limit, at most 999; a limit only warns
};
using TProjectColumnArray = QList<TProjectColumn>;

struct TTask
{
    static constexpr int MaxTitleLength = 200;
    static constexpr int MaxDescriptionLength = 4000;
    static constexpr int MaxHoldReasonLength = 200;
    static constexpr int MaxClientDescriptionLength = 512;

    int Id = 0;
    int ProjectId = 0;
    int ColumnId = 0;    // the column's kind is the task's state
    int ParentId = 0;    // the parent of a subtask; 0 for a top-level task
    int Number = 0;      // within the project
    int Position = 0;    // within the column, 1 to n
    QString Title;       // at most 200
    QString Description; // at most 4000
    TTaskPriority Priority = tprLow;
    QDate DueDate;
    int AssigneeId = 0; // 0 = none
    int ReporterId = 0;
    bool OnHold = false;
    QString HoldReason;    // at most 200, empty unless OnHold
    QDateTime CompletedAt; // when the task entered a closed column; null while open
    Currency PlannedHours; // whole quarters, 0 to 9 999,75
    Currency ActualHours;
    bool Billable = false;
    Currency ClientRate; // 0 = the project's rate applies
    Currency InternalRate;
    QString ClientDescription; // at most 512; the invoice line's text when not empty
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;

    // Filled by the store when it reads tasks, never stored with the task.
    QString ProjectCode;
    QString ProjectName;
    QString ColumnName;
    TBoardColumnKind ColumnKind = bckToDo;
    QString AssigneeName;
    int ParentNumber = 0;
    QString ParentTitle;
    int BillingId = 0; // the client billing holding the task, 0 = none
    QString BillingNumber;
    int SubtaskCount = 0;
    int SubtaskDoneCount = 0;
    int ChecklistCount = 0;
    int ChecklistDoneCount = 0;
    int CommentCount = 0;

    // Rules (uProjectRules.cpp).
    QString NumberText() const;     // "WWW-7", or "7" without a project code
    QString NumberAndTitle() const; // "WWW-7 Projekt strony"
    bool IsClosed() const;          // in a done or cancelled column
    bool IsSubtask() const;
    // Open, with a due day before AToday (a task due today is not overdue).
    bool IsOverdue(const QDate& AToday) const;
    TTaskDisplayStatus DisplayStatus(const QDate& AToday) const;

    // Billing (uProjectBilling.cpp).
    // The hours billed on the basis, in whole quarters; a done task at least 0,25.
    Currency HoursToBill(TBillingBasis ABasis) const;
    Currency EffectiveClientRate(const TProject& AProject) const;
    Currency EffectiveInternalRate(const TProject& AProject) const;
    // HoursToBill times the internal rate, rounded to four decimals (ties to even) and then to
    // 0,01 (ties away from zero).
    Currency LabourCost(const TProject& AProject, TBillingBasis ABasis) const;
};
using TTaskArray = QList<TTask>;
using TTaskIds = QList<int>;

struct TTaskChecklistItem
{
    static constexpr int MaxTextLength = 200;

    int Id = 0;
    int TaskId = 0;
    int Position = 0;
    QString Text; // at most 200
    bool Done = false;
};
using TTaskChecklistArray = QList<TTaskChecklistItem>;

// One entry of a task's history.
struct TTaskEvent
{
    static constexpr int MaxTextLength = 1000; // a comment

    int Id = 0;
    int TaskId = 0;
    QString UserName;
    QDateTime Time;
    TTaskEventKind Kind = tekComment;
    QString Text; // a comment's text or a note
    QString OldValue;
    QString NewValue;

    // "Przeniesiono: Do zrobienia → W toku", "Utworzono: w kolumnie ...", a comment's text.
    QString DisplayText() const;
};
using TTaskEventArray = QList<TTaskEvent>;

// The question put to the store's task query.
struct TTaskFilter
{
    int CompanyId = 0;
    int ProjectId = 0;  // 0 = every project
    int AssigneeId = 0; // 0 = anybody, -1 = unassigned tasks only
    QString Search;
    bool IncludeSubtasks = false;
    QDate ClosedSince; // null = every closed task
    bool IncludeClosedProjects = false;
};

// ---- Records made ready for use ----

// Kind prkOrder, state pstActive, VAT rate "23", billed by actual hours.
void InitProject(TProject& AProject, int ACompanyId);
// Priority normal, billable.
void InitTask(TTask& ATask, int AProjectId, int AColumnId);
// Subtasks included.
void InitTaskFilter(TTaskFilter& AFilter, int ACompanyId);
TProjectColumn MakeProjectColumn(const QString& AName, TBoardColumnKind AKind, int ATaskLimit);

// ---- Money and hours ----

// "1 200,50 zł": two decimals (ties away from zero), blanks between thousands, decimal comma.
// The blanks are no-break spaces (U+00A0), so that a label that wraps its text never splits an
// amount across lines; Currency::Parse reads them back. Printed statements and exports format
// their own columns (FormatPrintAmount, ToText).
QString FormatMoney(Currency AAmount);
// "1,25 h", "9 999,75 h": blanks between thousands, as in the lists; every blank is a no-break
// space.
QString FormatHours(Currency AHours);
// Up to a whole quarter of an hour (0,26 gives 0,5); zero or less gives 0.
Currency RoundHoursUp(Currency AHours);
// RoundHoursUp, but never less than 0,25.
Currency RoundHoursUpMinQuarter(Currency AHours);
// To 0,01, ties away from zero (0,125 gives 0,13; -0,125 gives -0,13).
Currency RoundMoney(Currency AAmount);

// ---- VAT rates of invoice lines ----

// "23", "8", "5", "0 KR", "zw", "oo", "np I", "np II".
QStringList VatRates();
// One of VatRates, trimmed, ignoring ASCII case.
bool IsValidVatRate(const QString& AText);
// Trimmed; a rate of the list as the list writes it ("ZW" gives "zw").
QString NormalizeVatRate(const QString& AText);
// "23%" for a whole number, the text unchanged otherwise ("zw").
QString VatRateCaption(const QString& AText);

// ---- Lists ----
// Count and append are QList's size() and append(); these are the routines with a rule.

// Raises ERangeError "Indeks %d poza zakresem tablicy (0..%d)." unless 0 <= AIndex <= AHigh.
void CheckArrayIndex(int AIndex, int AHigh);
int ProjectArrayIndexOf(const TProjectArray& AProjects, int AId);
int ColumnArrayIndexOf(const TProjectColumnArray& AColumns, int AId);
void ColumnArrayDelete(TProjectColumnArray& AColumns, int AIndex);
int TaskIdsIndexOf(const TTaskIds& AIds, int AId);
void TaskIdsDelete(TTaskIds& AIds, int AIndex);
// At AIndex clamped into 0..count.
void TaskIdsInsert(TTaskIds& AIds, int AIndex, int AId);
int TaskArrayIndexOf(const TTaskArray& ATasks, int AId);
int ChecklistArrayIndexOf(const TTaskChecklistArray& AItems, int AId);
int ChecklistDoneCount(const TTaskChecklistArray& AItems);

// Registers "PROJECTS", "PROJECT_TASKS" and "PROJECT_BILLING" under AGroup, each offering view,
// add, edit, delete and print. Called once by the program's start.
void RegisterProjectFunctions(const QString& AGroup);
