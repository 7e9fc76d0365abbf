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
// declaration in the part that does the work: the front hands the parts out (Board, Tasks,
// Billings) and keeps the frame's settings and the schema.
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

    // ---- The parts ----
    // Projects and their board columns; tasks with their moves, checklists, comments and
    // history; the host's costs and sales invoices with the client billings. Each part states
    // the rules of its operations at their declarations.
    TProjectBoardStore& Board() const { return *FBoard; }
    TProjectTaskStore& Tasks() const { return *FTasks; }
    TProjectBillingStore& Billings() const { return *FBillings; }

private:
    std::unique_ptr<TProjectStoreFrame> FFrame;
    std::unique_ptr<TProjectBoardStore> FBoard;
    std::unique_ptr<TProjectTaskStore> FTasks;
    std::unique_ptr<TProjectBillingStore> FBillings;
};
