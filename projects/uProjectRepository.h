#pragma once
// The project store: the only path from the projects domain to the database. Projects with
// their figures, board columns, tasks with their moves, checklists and history, client billings
// numbered per company and year, and the costs and sales invoices a host program may hand over
// through two hooks. SQL Server and SQLite only.
//
// The store is a front over one part per aggregate, each in its own unit: projects and their
// board columns (TProjectBoardStore), tasks with checklists, comments and history
// (TProjectTaskStore), billings and the host's costs (TProjectBillingStore), all on one frame
// (TProjectStoreFrame: the connection, the clock, the company store and the hooks). The rules
// every operation keeps stand in uProjectStoreFrame.h, and each operation's own at its
// declaration in the part that does the work: the front only forwards.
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
    bool SchemaExists() { return FFrame->SchemaExists(); }
    void CreateSchema() { FFrame->CreateSchema(); }

    // ---- Projects ----
    TProjectArray GetProjects(int ACompanyId, bool AIncludeClosed, const QDate& AToday)
    {
        return FBoard->GetProjects(ACompanyId, AIncludeClosed, AToday);
    }
    TProjectArray GetProjectList(int ACompanyId, bool AIncludeClosed)
    {
        return FBoard->GetProjectList(ACompanyId, AIncludeClosed);
    }
    bool FindProject(int AId, TProject& AProject) { return FBoard->FindProject(AId, AProject); }
    void SaveProject(TProject& AProject, const QString& AUser) { FBoard->SaveProject(AProject, AUser); }
    void DeleteProject(int AId) { FBoard->DeleteProject(AId); }

    // ---- Board columns ----
    TProjectColumnArray GetColumns(int AProjectId) { return FBoard->GetColumns(AProjectId); }
    TProjectColumnArray GetCompanyColumns(int ACompanyId) { return FBoard->GetCompanyColumns(ACompanyId); }
    bool FindColumn(int AId, TProjectColumn& AColumn) { return FBoard->FindColumn(AId, AColumn); }
    int ColumnTaskCount(int AColumnId) { return FBoard->ColumnTaskCount(AColumnId); }
    void SaveColumn(TProjectColumn& AColumn) { FBoard->SaveColumn(AColumn); }
    void DeleteColumn(int AId) { FBoard->DeleteColumn(AId); }
    void MoveColumn(int AId, int ADelta) { FBoard->MoveColumn(AId, ADelta); }

    // ---- Tasks ----
    TTaskArray GetTasks(const TTaskFilter& AFilter) { return FTasks->GetTasks(AFilter); }
    bool FindTask(int AId, TTask& ATask) { return FTasks->FindTask(AId, ATask); }
    QHash<int, int> GetTaskPositions(int AColumnId) { return FTasks->GetTaskPositions(AColumnId); }
    TTaskArray GetSubtasks(int AParentId) { return FTasks->GetSubtasks(AParentId); }
    int OpenSubtaskCount(int ATaskId) { return FTasks->OpenSubtaskCount(ATaskId); }
    TTaskArray GetUnbilledTasks(int ACompanyId, int AProjectId)
    {
        return FTasks->GetUnbilledTasks(ACompanyId, AProjectId);
    }
    int OverdueTaskCount(int ACompanyId, int AUserId, const QDate& AToday)
    {
        return FTasks->OverdueTaskCount(ACompanyId, AUserId, AToday);
    }
    int UserTaskCount(int AUserId) { return FTasks->UserTaskCount(AUserId); }

    void MoveTask(int ATaskId, int ATargetColumnId, int ABeforeTaskId, int AExpectedVersion,
                  const QString& AUser, bool ACloseSubtasks)
    {
        FTasks->MoveTask(ATaskId, ATargetColumnId, ABeforeTaskId, AExpectedVersion, AUser, ACloseSubtasks);
    }
    void SaveTask(TTask& ATask, const QString& AUser, bool ACloseSubtasks)
    {
        FTasks->SaveTask(ATask, AUser, ACloseSubtasks);
    }
    void DeleteTask(int AId) { FTasks->DeleteTask(AId); }

    // ---- Checklist, comments and history ----
    TTaskChecklistArray GetChecklist(int ATaskId) { return FTasks->GetChecklist(ATaskId); }
    void SaveChecklistItem(TTaskChecklistItem& AItem) { FTasks->SaveChecklistItem(AItem); }
    void DeleteChecklistItem(int AId) { FTasks->DeleteChecklistItem(AId); }
    TTaskEventArray GetEvents(int ATaskId) { return FTasks->GetEvents(ATaskId); }
    void AddComment(int ATaskId, const QString& AText, const QString& AUser)
    {
        FTasks->AddComment(ATaskId, AText, AUser);
    }
    void AddEvent(int ATaskId, TTaskEventKind AKind, const QString& AUser, const QString& AText,
                  const QString& AOldValue = QString(), const QString& ANewValue = QString())
    {
        FTasks->AddEvent(ATaskId, AKind, AUser, AText, AOldValue, ANewValue);
    }

    // ---- Costs and sales invoices of the host ----
    TProjectCostArray GetCosts(int ACompanyId, int AProjectId)
    {
        return FBillings->GetCosts(ACompanyId, AProjectId);
    }
    TProjectCostArray GetUnbilledCosts(int ACompanyId, int AProjectId)
    {
        return FBillings->GetUnbilledCosts(ACompanyId, AProjectId);
    }
    TProjectRevenueArray GetRevenues(int ACompanyId, int AProjectId)
    {
        return FBillings->GetRevenues(ACompanyId, AProjectId);
    }
    QString BilledCostNumbers(TProjectCostSource ASource, int ASourceId)
    {
        return FBillings->BilledCostNumbers(ASource, ASourceId);
    }

    // ---- Client billings ----
    TProjectBillingArray GetBillings(int ACompanyId) { return FBillings->GetBillings(ACompanyId); }
    bool FindBilling(int AId, TProjectBilling& ABilling) { return FBillings->FindBilling(AId, ABilling); }
    void SaveBilling(TProjectBilling& ABilling, const QString& AUser)
    {
        FBillings->SaveBilling(ABilling, AUser);
    }
    void DeleteBilling(int AId) { FBillings->DeleteBilling(AId); }
    void SetBillingInvoice(int AId, int AExpectedVersion, int AInvoiceId, const QString& AInvoiceNumber,
                           const QString& AUser)
    {
        FBillings->SetBillingInvoice(AId, AExpectedVersion, AInvoiceId, AInvoiceNumber, AUser);
    }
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
