#pragma once
// The project store: the only path from the projects domain to the database. Projects with
// their figures, board columns, tasks with their moves, checklists and history, client billings
// numbered per company and year, and the costs and sales invoices a host program may hand over
// through two hooks. SQL Server and SQLite only.
//
// Rules every operation keeps:
// - Reads raise nothing but database errors (EDatabaseError); writes check everything they can
//   from the data first and raise EProjectError (EProjectConflictError for a row another user
//   changed meanwhile) before they touch the database.
// - A write of several statements runs in one transaction, joining the caller's transaction when
//   one is open (RunInTransaction); a single-statement write (a column, a checklist item, a
//   comment, linking or unlinking an invoice) runs without one of its own. When the store's own
//   transaction cannot start or finish because another workstation holds the database file
//   (SQLite busy or locked), the write is rolled back and reported as a conflict: nothing was
//   written and the user may simply try again.
// - Versioned rows (projekt, zadanie, projekt_rozliczenie) are updated with
//   "wersja = wersja + 1 ... WHERE id = :id AND wersja = :wersja"; no row updated is a conflict.
// - Optional references of 0, empty texts and null dates are stored as NULL; versions,
//   positions, flags and counters are always bound as the numbers they are. Amounts go in at
//   their column's scale (two decimals, half away from zero) and are read back exactly.
// - Every audit time and the default "today" come from the store's clock.
//
// The session owns one store on the main connection; windows borrow it. The store borrows the
// connection and owns a company store on it.

#include "uProjectBilling.h"
#include "uProjectCosts.h"
#include "uProjectTypes.h"

#include "access/uCompanyRepository.h"
#include "foundation/uDbConnection.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

// "7/2025" of a sequence and a year; empty for a sequence of 0 or less.
QString FormatBillingNumber(int ASequence, int AYear);
// 1 or 0 for the small-integer flag columns.
int BoolToDb(bool AValue);
// How history and task lists name a user: "Full Name (login)", or whichever of the two is given.
QString UserDisplayText(const QString& ALogin, const QString& AFullName);
// "2025-12-31" whatever the locale; empty for no date.
QString IsoDateText(const QDate& ADate);

class TProjectRepository
{
public:
    using TClock = std::function<QDateTime()>;

    // "SQL Server" or "SQLite", ignoring the case of letters.
    static bool IsSupportedProvider(const QString& AProvider);

    // Raises EArgumentNilException without a connection and EProjectError for another provider.
    // Neither connects nor touches the schema.
    explicit TProjectRepository(TDbConnection* AConnection);
    ~TProjectRepository();
    TProjectRepository(const TProjectRepository&) = delete;
    TProjectRepository& operator=(const TProjectRepository&) = delete;

    TDbConnection& Connection() const { return *FConnection; }
    TCompanyRepository& Companies() const { return *FCompanies; }
    // The host's costs and sales invoices; none by default, and then every list of them is empty.
    const std::shared_ptr<IProjectCosts>& Costs() const { return FCosts; }
    void SetCosts(std::shared_ptr<IProjectCosts> ACosts) { FCosts = std::move(ACosts); }
    const std::shared_ptr<IProjectRevenues>& Revenues() const { return FRevenues; }
    void SetRevenues(std::shared_ptr<IProjectRevenues> ARevenues) { FRevenues = std::move(ARevenues); }
    // The source of every audit time and of the default "today": the current local time unless
    // set; an empty function restores the current time.
    const TClock& Clock() const { return FClock; }
    void SetClock(TClock AClock);

    // ---- Schema ----
    bool SchemaExists(); // the table zadanie exists
    // Runs the missing steps of "Firmy" (ECompanyError), "Uzytkownicy" and "Projekty"
    // (EProjectError with the migrator's message; "Projekty" is not tried after a failure).
    void CreateSchema();
    // The conversion of schema step 4; answers the number of values rewritten.
    static int ConvertLegacyDueDateEvents(TDbConnection& AConnection);

    // ---- Projects ----
    // The company's projects by code, with task counts, hours, labour costs, billed amounts and
    // the host's external costs and invoiced amounts. AIncludeClosed false leaves out finished
    // and cancelled projects; a null AToday means the clock's day.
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

    // ---- Board columns ----
    TProjectColumnArray GetColumns(int AProjectId);        // by position, then id
    TProjectColumnArray GetCompanyColumns(int ACompanyId); // project by project
    bool FindColumn(int AId, TProjectColumn& AColumn);
    int ColumnTaskCount(int AColumnId); // subtasks included
    // Inserts (Id 0; after the last column) or updates name, kind and limit under the board
    // rules; the caller's Position is ignored. On return AColumn holds the stored values.
    void SaveColumn(TProjectColumn& AColumn);
    // Deletes an empty column and renumbers the rest; nothing for an id that does not exist.
    void DeleteColumn(int AId);
    // Moves a column ADelta places (negative: left) and renumbers; nothing when it would leave
    // the board or the column does not exist.
    void MoveColumn(int AId, int ADelta);

    // ---- Tasks ----
    // Tasks by filter, in board order (project code, column, position, number), with their joined
    // names, billing and counts; the search ignores case and Polish letters.
    TTaskArray GetTasks(const TTaskFilter& AFilter);
    // False and a cleared record when there is none.
    bool FindTask(int AId, TTask& ATask);
    TTaskArray GetSubtasks(int AParentId);
    int OpenSubtaskCount(int ATaskId); // subtasks in to-do and in-progress columns
    // Done, billable tasks that no billing names (AProjectId 0: every project of the company).
    TTaskArray GetUnbilledTasks(int ACompanyId, int AProjectId);
    // Open tasks of the user whose due day is before AToday (null: the clock's day), in every
    // project state.
    int OverdueTaskCount(int ACompanyId, int AUserId, const QDate& AToday);
    int UserTaskCount(int AUserId); // as assignee or reporter, every company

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

    // ---- Checklist, comments and history ----
    TTaskChecklistArray GetChecklist(int ATaskId); // by position, then id
    // Inserts (Id 0; after the highest position) or updates text and done flag; on return AItem
    // holds the collapsed text, and for a new item its id and position.
    void SaveChecklistItem(TTaskChecklistItem& AItem);
    void DeleteChecklistItem(int AId);      // nothing for an id that does not exist
    TTaskEventArray GetEvents(int ATaskId); // newest first
    // AUser is the display name of the signed-in user.
    void AddComment(int ATaskId, const QString& AText, const QString& AUser);

    // ---- Costs and sales invoices of the host ----
    // The host's costs, each labelled with the billing that re-invoices it, by date, document
    // number and line.
    TProjectCostArray GetCosts(int ACompanyId, int AProjectId);
    TProjectCostArray GetUnbilledCosts(int ACompanyId, int AProjectId); // still re-invoiceable
    TProjectRevenueArray GetRevenues(int ACompanyId, int AProjectId);   // by date, document number
    // "1/2026, 3/2026": the billings re-invoicing lines of one cost document.
    QString BilledCostNumbers(TProjectCostSource ASource, int ASourceId);

    // ---- Client billings ----
    // The company's billings with their task lines and cost lines, newest first.
    TProjectBillingArray GetBillings(int ACompanyId);
    // False and a cleared record when there is none.
    bool FindBilling(int AId, TProjectBilling& ABilling);
    // Recalculates the lines and the client from the current tasks, projects and host costs (only
    // the task ids and cost keys of the caller's lines count), validates and stores the billing
    // as prepared. A new billing takes the next number of its company and the year of its date;
    // an update keeps its number and must be prepared and of the version the caller read. On
    // return ABilling holds the billing as stored.
    void SaveBilling(TProjectBilling& ABilling, const QString& AUser);
    // Deletes a prepared billing, freeing its tasks and costs; an invoiced one is refused, also
    // when its invoice was linked after the caller looked. Nothing happens for a missing id.
    void DeleteBilling(int AId);
    // Links a sales invoice (an id of the host's invoice, or 0 with the number of an invoice made
    // elsewhere) and freezes the billing. AExpectedVersion as in MoveTask.
    void SetBillingInvoice(int AId, int AExpectedVersion, int AInvoiceId, const QString& AInvoiceNumber,
                           const QString& AUser);
    // Unlinks the invoice; a prepared billing stays as it is.
    void ClearBillingInvoice(int AId, int AExpectedVersion, const QString& AUser);

    // ---- The frame the operations are built on ----
    // Runs AWork in a transaction: its own one (committed, or rolled back when AWork or the
    // commit raises), or the caller's open one, which it joins without committing. Its own
    // transaction failing on a SQLite file that another connection holds (busy, locked) is
    // rolled back and raised as EProjectConflictError.
    void RunInTransaction(const std::function<void()>& AWork);
    // Every write checks that its company exists (EProjectError "Nie znaleziono firmy ...").
    void RequireEditable(int ACompanyId);
    // The company of an existing project; EProjectError when the project does not exist.
    int ProjectCompanyId(int AProjectId);
    // The display name of a user for history texts; empty for 0 (without a query) and for a
    // user that does not exist.
    QString UserDisplayName(int AUserId);
    QDateTime Now() const;

    // "INSERT INTO t (a, b)" + " OUTPUT INSERTED.id" on SQL Server + " VALUES (:a, :b)".
    static QString InsertStatement(bool ASqlServer, const QString& AInsertHead, const QString& AValues);

    // Parameter values by the kind of column (texts: DbTextOrNull), and amounts read back.
    static QVariant MoneyParam(Currency AValue);            // DECIMAL(18,2) and DECIMAL(9,2)
    static QVariant DateTimeParam(const QDateTime& AValue); // null: NULL
    static QVariant DateParam(const QDate& AValue);         // a whole day; null: NULL
    static QVariant RefParam(int AId);                      // a reference: 0 is NULL
    static Currency MoneyField(const TDbRow& ARow, const QString& AColumn);

protected:
    // Moving, saving and deleting tasks and the billings are built on these as well.

    // An INSERT made by InsertStatement for this connection; answers the new id (from the
    // statement's own output on SQL Server, last_insert_rowid() of this connection on SQLite).
    int ExecuteInsert(const QString& AInsertHead, const QString& AValues, const TDbParams& AParams);
    // The first column of the first row as an integer; 0 for no row and for NULL.
    int ScalarInteger(const QString& ASql, const TDbParams& AParams = {});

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
    // Inserts one history entry (texts cut to the column lengths); joins the caller's transaction.
    void AddEvent(int ATaskId, TTaskEventKind AKind, const QString& AUser, const QString& AText,
                  const QString& AOldValue = QString(), const QString& ANewValue = QString());
    // Inserts one board column and stores the new id in it; checks nothing.
    void InsertColumn(TProjectColumn& AColumn);
    // The hook's costs labelled with the billing that re-invoices each, unsorted.
    TProjectCostArray CostsWithBillings(int ACompanyId, int AProjectId);
    // Rebuilds the lines, the cost lines and the client of a billing from the current data:
    // the task of each line must still be done, billable and in no other billing, the cost of
    // each cost line still assigned and not re-invoiced elsewhere, every project of the
    // billing's company with one and the same client. Raises EProjectError otherwise.
    void CalculateBilling(TProjectBilling& ABilling);

private:
    TProjectArray ReadProjects(int ACompanyId, bool AIncludeClosed);
    // The task as the writes check it: every stored and joined field, no counts.
    bool ReadTaskForWrite(int AId, TTask& ATask);

    // The steps of a move, shared by MoveTask and SaveTask (all inside the caller's transaction).
    // Puts the task read as ATask into ATarget under its version, with the completion time and
    // the history entry of a change of column; the column it left is numbered 1..n again.
    void MoveToColumn(const TTask& ATask, const TProjectColumn& ATarget, const QString& AUser,
                      const QDateTime& ATime);
    // The tasks of a column in their order, without AExceptTaskId.
    TTaskIds ColumnTaskIds(int AColumnId, int AExceptTaskId);
    void WriteTaskPositions(const TTaskIds& AIds); // 1..n in the order of the list
    // The open subtasks follow their parent into the closed column ATarget, each to its end.
    void MoveOpenSubtasks(int AParentId, const TProjectColumn& ATarget, const QString& AUser,
                          const QDateTime& ATime);
    // A billed task goes only into done columns.
    static void CheckBilledTaskMove(const TTask& ATask, const TProjectColumn& ATarget);
    // The six billing values of a task for its INSERT and UPDATE.
    static void SetTaskBillingParams(TDbParams& AParams, const TTask& ATask);

    // Billings by a condition on r naming one parameter, with their lines and cost lines.
    TProjectBillingArray QueryBillings(const QString& ACondition, const QString& AParam, int AValue);
    // FindBilling that raises EProjectError for a billing that is gone.
    TProjectBilling RequireBilling(int AId);
    void UpdateBillingInvoice(const TProjectBilling& AStored, int AExpectedVersion, TBillingState AState,
                              int AInvoiceId, const QString& AInvoiceNumber, const QString& AUser);

    void LoadTaskCounts(TTaskArray& ATasks, TTaskCounts ACounts, int AId, int ACompanyId);
    // The first task of the column that a billing names, for the refusal of a kind change.
    bool FindBilledTaskInColumn(int AColumnId, TTask& ATask);
    void WriteColumnPositions(const TProjectColumnArray& AColumns);

    TDbConnection* FConnection;
    bool FIsSqlServer = false;
    std::unique_ptr<TCompanyRepository> FCompanies;
    std::shared_ptr<IProjectCosts> FCosts;
    std::shared_ptr<IProjectRevenues> FRevenues;
    TClock FClock;
};
