#pragma once
// What the parts of the project store share: the connection with the store base's helpers, the
// clock, the company store, the host's hooks for costs and sales invoices, and the look-ups
// every write makes. The parts (uProjectBoardStore, uProjectTaskStore, uProjectBillingStore)
// hold it by reference; TProjectRepository owns it.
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

#include "uProjectCosts.h"
#include "uProjectTypes.h"

#include "access/uCompanyRepository.h"
#include "foundation/uDbStore.h"

#include <QString>
#include <memory>

// "7/2025" of a sequence and a year; empty for a sequence of 0 or less.
QString FormatBillingNumber(int ASequence, int AYear);
// How history and task lists name a user: "Full Name (login)", or whichever of the two is given.
QString UserDisplayText(const QString& ALogin, const QString& AFullName);
// "2025-12-31" whatever the locale; empty for no date.
QString IsoDateText(const QDate& ADate);

class TProjectStoreFrame : public TDbStore
{
public:
    // Raises EArgumentNilException without a connection and EProjectError for a provider other
    // than SQL Server and SQLite. Neither connects nor touches the schema.
    explicit TProjectStoreFrame(TDbConnection* AConnection);
    ~TProjectStoreFrame() override;

    // The parts write through the base's helpers.
    using TDbStore::Insert;
    using TDbStore::InsertRow;
    using TDbStore::Now;
    using TDbStore::ReadFirst;
    using TDbStore::RunInTransaction;
    using TDbStore::ScalarInteger;
    using TDbStore::Update;

    TCompanyRepository& Companies() const { return *FCompanies; }
    // The host's costs and sales invoices; none by default.
    IProjectCosts* Costs() const { return FCosts.get(); }
    IProjectRevenues* Revenues() const { return FRevenues.get(); }
    void SetCosts(std::shared_ptr<IProjectCosts> ACosts) { FCosts = std::move(ACosts); }
    void SetRevenues(std::shared_ptr<IProjectRevenues> ARevenues) { FRevenues = std::move(ARevenues); }

    bool SchemaExists(); // the table zadanie exists
    // Runs the missing steps of "Firmy" (ECompanyError), "Uzytkownicy" and "Projekty"
    // (EProjectError with the migrator's message; "Projekty" is not tried after a failure).
    void CreateSchema();

    // Every write checks that its company exists (EProjectError "Nie znaleziono firmy ...").
    void RequireEditable(int ACompanyId);
    // The company of an existing project; EProjectError when the project does not exist.
    int ProjectCompanyId(int AProjectId);
    // The display name of a user for history texts; empty for 0 (without a query) and for a
    // user that does not exist.
    QString UserDisplayName(int AUserId);
    // Run inside a write's transaction, after its statements, by every write that may raise the
    // labour cost of a project's tasks (hours, rates, a task counted again or done): raises
    // EProjectError naming the project when the costs summed as the project list sums them,
    // planned or actual, would no longer fit a money value, so that the write is rolled back
    // instead of leaving a figure no list can show.
    void RequireProjectCostsFit(int AProjectId);
    // RequireProjectCostsFit for a write of one task (ATaskId, as just written): the whole project
    // is summed only when the task's own cost could come near the money range. A task costing less
    // than a hundred million zł can pass the range only beside millions of others, and the project
    // list shows such a sum as out of range and names its project; so a task saved in a project of
    // thousands stays one row's work.
    void RequireTaskCostsFit(int ATaskId);

protected:
    // The store's own transaction failing on a SQLite file that another connection holds (busy,
    // locked) is a conflict: nothing was written and the user may simply try again.
    void RaiseBusy(const EDatabaseError& AError) override;
    // A duplicate no check explained: another user saved the same data at the same moment.
    void RaiseDuplicate(const EDatabaseError& AError) override;

private:
    std::unique_ptr<TCompanyRepository> FCompanies;
    std::shared_ptr<IProjectCosts> FCosts;
    std::shared_ptr<IProjectRevenues> FRevenues;
};
