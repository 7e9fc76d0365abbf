#pragma once
// The project store: the only path from the projects domain to the database. Projects with
// their figures, board columns, tasks with their moves, checklists and history, client billings
// numbered per company and year, and the costs and sales invoices a host program may hand over
// through two hooks. SQL Server and SQLite only.
//
// Rules every operation keeps:
// - Reads raise nothing but database errors (EDatabaseError); writes judge the caller's values
//   first, then check them against the stored data and raise EProjectError (EProjectConflictError
//   for a row another user changed meanwhile) before they write anything.
// - Every write runs in one transaction, joining the caller's transaction when one is open, and
//   its checks against the stored data (a unique code, a task not yet billed, a version) run in
//   that transaction: two users saving at the same moment are checked one after the other, and
//   the second gets the check's refusal. A duplicate the database still refuses (SQL Server runs
//   two users' checks side by side) is checked again after the rollback and answered with the
//   same refusal, or with a conflict; the database's own words go to the log. When the store's
//   own transaction cannot start or finish because another workstation holds the database file
//   (SQLite busy or locked), the write is rolled back and reported as a conflict: nothing was
//   written and the user may simply try again.
// - Versioned rows (projekt, zadanie, projekt_rozliczenie) are updated with
//   "wersja = wersja + 1 ... WHERE id = :id AND wersja = :wersja"; no row updated is a conflict.
// - Optional references of 0, empty texts and null dates are stored as NULL; versions,
//   positions, flags and counters are always bound as the numbers they are. Amounts go in at
//   their column's scale (two decimals, half away from zero) and are read back exactly.
// - Every audit time and the default "today" come from the store's clock.
//
// The store is a front over one part per aggregate, each in its own unit: projects and their
// board columns (TProjectBoardStore), tasks with checklists, comments and history
// (TProjectTaskStore), billings and the host's costs (TProjectBillingStore), all on one frame
// (TProjectStoreFrame: the connection, the clock, the company store and the hooks).
//
// The session owns one store on the main connection; windows borrow it. The store borrows the
// connection and owns a company store on it.

#include "uProjectBillingStore.h"
#include "uProjectBoardStore.h"
#include "uProjectStoreFrame.h"
#include "uProjectTaskStore.h"

#include <QDate>
#include <QString>
#include <memory>

class TProjectRepository
{
public:
    // "SQL Server" or "SQLite", ignoring the case of letters.
    static bool IsSupportedProvider(const QString& AProvider)
    {
        return TDbStore::IsSupportedProvider(AProvider);
    }

    // Raises EArgumentNilException without a connection and EProjectError for another provider.
    // Neither connects nor touches the schema.
    explicit TProjectRepository(TDbConnection* AConnection);
    ~TProjectRepository();
    TProjectRepository(const TProjectRepository&) = delete;
    TProjectRepository& operator=(const TProjectRepository&) = delete;

    TDbConnection& Connection() const { return FFrame->Connection(); }
    TCompanyRepository& Companies() const { return FFrame->Companies(); }
    // The host's costs and sales invoices; none by default, and then every list of them is empty.
    void SetCosts(std::shared_ptr<IProjectCosts> ACosts) { FFrame->SetCosts(std::move(ACosts)); }
    // The host's cost source; none unless set.
    IProjectCosts* Costs() const { return FFrame->Costs(); }
    void SetRevenues(std::shared_ptr<IProjectRevenues> ARevenues)
    {
        FFrame->SetRevenues(std::move(ARevenues));
    }
    // The host's sales-invoice source; none unless set.
    IProjectRevenues* Revenues() const { return FFrame->Revenues(); }
    // The source of every audit time and of the default "today": the current local time unless
    // set; an empty function restores the current time.
    void SetClock(TDbStore::TClock AClock) { FFrame->SetClock(std::move(AClock)); }

    // ---- Schema ----
    // The table zadanie exists.
    bool SchemaExists() { return FFrame->SchemaExists(); }
    // Runs the missing steps of "Firmy" (ECompanyError), "Uzytkownicy" and "Projekty"
    // (EProjectError with the migrator's message; "Projekty" is not tried after a failure).
    void CreateSchema() { FFrame->CreateSchema(); }

    // ---- Projects ----
    // The company's projects by code, with task counts, hours, labour costs, billed amounts and
    // the host's external costs and invoiced amounts. AIncludeClosed false leaves out finished
    // and cancelled projects; a null AToday means the clock's day.
    TProjectArray GetProjects(int ACompanyId, bool AIncludeClosed, const QDate& AToday)
    {
        return FBoard->GetProjects(ACompanyId, AIncludeClosed, AToday);
    }
    // The same projects in the same order, figures zero.
    TProjectArray GetProjectList(int ACompanyId, bool AIncludeClosed)
    {
        return FBoard->GetProjectList(ACompanyId, AIncludeClosed);
    }
    // False and a cleared record when there is none.
    bool FindProject(int AId, TProject& AProject) { return FBoard->FindProject(AId, AProject); }
    // Inserts (Id 0; with the default board columns) or updates under optimistic locking; on
    // return AProject holds the stored row. AUser is recorded as the author.
    void SaveProject(TProject& AProject, const QString& AUser) { FBoard->SaveProject(AProject, AUser); }
    // Deletes the project and its columns; refused while it has tasks, host costs or sales
    // invoices; nothing happens for an id that does not exist.
    void DeleteProject(int AId) { FBoard->DeleteProject(AId); }

    // ---- Board columns ----
    // By position, then id.
    TProjectColumnArray GetColumns(int AProjectId) { return FBoard->GetColumns(AProjectId); }
    // Project by project.
    TProjectColumnArray GetCompanyColumns(int ACompanyId) { return FBoard->GetCompanyColumns(ACompanyId); }
    bool FindColumn(int AId, TProjectColumn& AColumn) { return FBoard->FindColumn(AId, AColumn); }
    // Subtasks included.
    int ColumnTaskCount(int AColumnId) { return FBoard->ColumnTaskCount(AColumnId); }
    // Inserts (Id 0; after the last column) or updates name, kind and limit under the board
    // rules; the caller's Position is ignored. On return AColumn holds the stored values.
    void SaveColumn(TProjectColumn& AColumn) { FBoard->SaveColumn(AColumn); }
    // Deletes an empty column and renumbers the rest; nothing for an id that does not exist.
    void DeleteColumn(int AId) { FBoard->DeleteColumn(AId); }
    // Moves a column ADelta places (negative: left) and renumbers; nothing when it would leave
    // the board or the column does not exist.
    void MoveColumn(int AId, int ADelta) { FBoard->MoveColumn(AId, ADelta); }

    // ---- Tasks ----
    // Tasks by filter, in board order (project code, column, position, number), with their joined
    // names, billing and counts; the search ignores case and Polish letters.
    TTaskArray GetTasks(const TTaskFilter& AFilter) { return FTasks->GetTasks(AFilter); }
    // False and a cleared record when there is none.
    bool FindTask(int AId, TTask& ATask) { return FTasks->FindTask(AId, ATask); }
    TTaskArray GetSubtasks(int AParentId) { return FTasks->GetSubtasks(AParentId); }
    // Subtasks in to-do and in-progress columns.
    int OpenSubtaskCount(int ATaskId) { return FTasks->OpenSubtaskCount(ATaskId); }
    // Done, billable tasks that no billing names (AProjectId 0: every project of the company).
    TTaskArray GetUnbilledTasks(int ACompanyId, int AProjectId)
    {
        return FTasks->GetUnbilledTasks(ACompanyId, AProjectId);
    }
    // Open tasks of the user whose due day is before AToday (null: the clock's day), in every
    // project state.
    int OverdueTaskCount(int ACompanyId, int AUserId, const QDate& AToday)
    {
        return FTasks->OverdueTaskCount(ACompanyId, AUserId, AToday);
    }
    // As assignee or reporter, every company.
    int UserTaskCount(int AUserId) { return FTasks->UserTaskCount(AUserId); }

    // Moves the task into the column ATargetColumnId of its project, before the task
    // ABeforeTaskId of that column (0, a task of another column or the task itself: at the
    // end), and numbers both columns 1..n. AExpectedVersion is the version the caller shows (a
    // negative value skips that comparison; the stored version is checked in any case). Entering
    // a done or cancelled column from an open one sets the completion time, an open column
    // clears it; a change of column is written to the history, a reorder within the column only
    // raises the version. ACloseSubtasks moves the open subtasks along into a closed column. A
    // billed task stays among the done columns. AUser is the display name of the signed-in user.
    void MoveTask(int ATaskId, int ATargetColumnId, int ABeforeTaskId, int AExpectedVersion,
                  const QString& AUser, bool ACloseSubtasks)
    {
        FTasks->MoveTask(ATaskId, ATargetColumnId, ABeforeTaskId, AExpectedVersion, AUser, ACloseSubtasks);
    }
    // Inserts (Id 0: the project's next number, last in its column, with its first history
    // entries) or updates under optimistic locking (a column change is made as a move to the end
    // of the new column; assignee, due date and hold changes go to the history). A billed task
    // keeps its hours, rates, billable flag and client description. On return ATask holds the
    // task as stored, re-read with its joined names and counts.
    void SaveTask(TTask& ATask, const QString& AUser, bool ACloseSubtasks)
    {
        FTasks->SaveTask(ATask, AUser, ACloseSubtasks);
    }
    // Deletes the task and its subtasks with their checklists and history; refused while any of
    // them is billed; nothing happens for an id that does not exist.
    void DeleteTask(int AId) { FTasks->DeleteTask(AId); }

    // ---- Checklist, comments and history ----
    // By position, then id.
    TTaskChecklistArray GetChecklist(int ATaskId) { return FTasks->GetChecklist(ATaskId); }
    // Inserts (Id 0; after the highest position) or updates text and done flag; on return AItem
    // holds the collapsed text, and for a new item its id and position.
    void SaveChecklistItem(TTaskChecklistItem& AItem) { FTasks->SaveChecklistItem(AItem); }
    // Nothing for an id that does not exist.
    void DeleteChecklistItem(int AId) { FTasks->DeleteChecklistItem(AId); }
    // Newest first.
    TTaskEventArray GetEvents(int ATaskId) { return FTasks->GetEvents(ATaskId); }
    // AUser is the display name of the signed-in user.
    void AddComment(int ATaskId, const QString& AText, const QString& AUser)
    {
        FTasks->AddComment(ATaskId, AText, AUser);
    }
    // Records one history entry at the clock's time, its texts cut to the column lengths; joins
    // the caller's transaction. The task writes record theirs with it.
    void AddEvent(int ATaskId, TTaskEventKind AKind, const QString& AUser, const QString& AText,
                  const QString& AOldValue = QString(), const QString& ANewValue = QString())
    {
        FTasks->AddEvent(ATaskId, AKind, AUser, AText, AOldValue, ANewValue);
    }

    // ---- Costs and sales invoices of the host ----
    // The host's costs, each labelled with the billing that re-invoices it, by date, document
    // number and line.
    TProjectCostArray GetCosts(int ACompanyId, int AProjectId)
    {
        return FBillings->GetCosts(ACompanyId, AProjectId);
    }
    // Still re-invoiceable.
    TProjectCostArray GetUnbilledCosts(int ACompanyId, int AProjectId)
    {
        return FBillings->GetUnbilledCosts(ACompanyId, AProjectId);
    }
    // By date, document number.
    TProjectRevenueArray GetRevenues(int ACompanyId, int AProjectId)
    {
        return FBillings->GetRevenues(ACompanyId, AProjectId);
    }
    // "1/2026, 3/2026": the billings re-invoicing lines of one cost document.
    QString BilledCostNumbers(TProjectCostSource ASource, int ASourceId)
    {
        return FBillings->BilledCostNumbers(ASource, ASourceId);
    }

    // ---- Client billings ----
    // The company's billings with their task lines and cost lines, newest first.
    TProjectBillingArray GetBillings(int ACompanyId) { return FBillings->GetBillings(ACompanyId); }
    // False and a cleared record when there is none.
    bool FindBilling(int AId, TProjectBilling& ABilling) { return FBillings->FindBilling(AId, ABilling); }
    // Recalculates the lines and the client from the current tasks, projects and host costs (only
    // the task ids and cost keys of the caller's lines count), validates and stores the billing
    // as prepared. A new billing takes the next number of its company and the year of its date;
    // an update keeps its number and must be prepared and of the version the caller read. On
    // return ABilling holds the billing as stored.
    void SaveBilling(TProjectBilling& ABilling, const QString& AUser)
    {
        FBillings->SaveBilling(ABilling, AUser);
    }
    // Deletes a prepared billing, freeing its tasks and costs; an invoiced one is refused, also
    // when its invoice was linked after the caller looked. Nothing happens for a missing id.
    void DeleteBilling(int AId) { FBillings->DeleteBilling(AId); }
    // Links a sales invoice (an id of the host's invoice, or 0 with the number of an invoice made
    // elsewhere) and freezes the billing. AExpectedVersion as in MoveTask.
    void SetBillingInvoice(int AId, int AExpectedVersion, int AInvoiceId, const QString& AInvoiceNumber,
                           const QString& AUser)
    {
        FBillings->SetBillingInvoice(AId, AExpectedVersion, AInvoiceId, AInvoiceNumber, AUser);
    }
    // Unlinks the invoice; a prepared billing stays as it is.
    void ClearBillingInvoice(int AId, int AExpectedVersion, const QString& AUser)
    {
        FBillings->ClearBillingInvoice(AId, AExpectedVersion, AUser);
    }

private:
    std::unique_ptr<TProjectStoreFrame> FFrame;
    std::unique_ptr<TProjectBoardStore> FBoard;
    std::unique_ptr<TProjectTaskStore> FTasks;
    std::unique_ptr<TProjectBillingStore> FBillings;
};
