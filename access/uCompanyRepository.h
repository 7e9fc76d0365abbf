#pragma once
// The companies of a database: the table firma, its schema module "Firmy", listing, finding,
// saving and deleting companies, on SQL Server and SQLite.
//
// The store borrows its connection and keeps no cache: every call reads the database afresh.
// Save runs without a transaction of its own (it joins the caller's when one is open); the
// unique indexes on the NIP and on the e-mail address of revenue-records companies are the last
// guard when two workstations store the same identifier at once.

#include "uCompany.h"
#include "uUser.h"

#include "foundation/uDbStore.h"

#include <QString>
#include <QStringList>

class TDbMigrator;

class TCompanyRepository : public TDbStore
{
public:
    // Raises EArgumentNilException without a connection and ECompanyError for a provider other
    // than SQL Server and SQLite. Neither connects nor touches the schema.
    explicit TCompanyRepository(TDbConnection* AConnection);

    bool SchemaExists();
    // Runs the missing steps of "Firmy"; raises ECompanyError with the migrator's message.
    void CreateSchema();

    // Every company, by short name (Polish, ignoring case), then by id.
    TCompanies GetCompanies();
    // The companies as the user windows list them: the short name, and "NIP" with the formatted
    // tax number of a business or the e-mail address of a company of the other kind.
    TUserCompanyInfoArray UserCompanyInfos();
    // False and a cleared record when there is none.
    bool FindById(int AId, TCompany& ACompany);
    // By the digits of ANip; false without a query when it holds no digit.
    bool FindByNip(const QString& ANip, TCompany& ACompany);
    int CompanyCount();
    // The NIPs of the businesses, in order.
    QStringList GetNips();
    // Normalises, validates and writes one company, then returns the stored row in ACompany.
    // Raises ECompanyError for invalid data, a changed kind, a duplicate NIP or e-mail address and
    // a company deleted meanwhile; ACompany is unchanged then. The checks run in the write's
    // transaction (joining the caller's). The creation and modification
    // times come from the store's clock.
    void Save(TCompany& ACompany);
    // Raises ECompanyError for a missing company and when the database refuses the delete (rows
    // of other tables refer to it).
    void Delete(int AId);

    // The statements of Save, open for tests of the SQL Server text.
    static QString InsertSql(bool ASqlServer);
    static QString UpdateSql();

protected:
    // A duplicate no check explained: a refusal in the store's own words.
    void RaiseDuplicate(const EDatabaseError& AError) override;
};

// The schema module "Firmy": its statements for a connection's database, and its registration
// with the migrator (an explicit call from the program's start).
QStringList CompanyTableSql(const TDbConnection& AConnection); // step 1: the table and two indexes
// Steps 2 to 7: the ALTER TABLE statements of one step.
QStringList CompanyColumnsSql(const TDbConnection& AConnection, int AVersion);
void RegisterCompanySchema(TDbMigrator& AMigrator);
void RegisterCompanySchema();

// The tables of this store's records and the columns its record maps name (the schema test
// holds them against the tables the schema steps create).
QList<TDbMappedTable> CompanyMappedTables();
