/*
 * Stores companies in the table firma and defines the schema steps that build it. One record map,
 * CompanyMap, supplies the column list of the reads and the values of the writes, so both follow
 * the same description. Save normalises and validates a copy, then looks up the old row, checks
 * for duplicates and writes inside one transaction before it hands the stored row back. The schema
 * steps are registered with a migrator under ModuleName, and CreateSchema asks the global migrator
 * to run that module, so registration has to come first.
 */
#include "uCompanyRepository.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "foundation/uDbStore.h"

#include <algorithm>

namespace {

// Registration and CreateSchema must use the same name, or the migrator would be asked for a
// module without these steps.
const QString ModuleName = QStringLiteral("Firmy");

QString NotFoundMessage(int AId)
{
    return Format(QStringLiteral("Firma o identyfikatorze %d nie istnieje - mogła zostać usunięta."), {AId});
}

// Called by the constructor and again by schema step 1, whose connection comes from the migrator
// and not from a repository.
void CheckProvider(const TDbConnection& AConnection)
{
    if (!IsSupportedConnection(AConnection))
        throw ECompanyError(
            Format(QStringLiteral("Firmy są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
                   {AConnection.ProviderName()}));
}

// How a company is stored: every column read, the creation time written only when the row is
// inserted.
const TDbRecordMap<TCompany>& CompanyMap()
{
    using T = TCompany;
    // Built on the first call and shared afterwards. The id is never written as a column because
    // the database assigns it; CompanyRecord adds it as a parameter. A new field of TCompany needs
    // an entry here as well as a column in CompanyTable.
    static const auto map = TDbRecordMap<T>()
                                .Int("id", &T::Id, dbwNever)
                                .Field(
                                    "rodzaj",
                                    [](T& A, const TDbRow& ARow, const QString& AName) {
                                        // An unknown kind number raises an error here, so one such
                                        // row makes the whole of GetCompanies fail instead of
                                        // being listed under a wrong kind.
                                        A.Kind = CompanyKindFromValue(ARow.Int(AName));
                                    },
                                    [](const T& A) { return QVariant(CompanyKindValue(A.Kind)); })
                                .TextOrNull("nazwa_skrocona", &T::ShortName)
                                .TextOrNull("nazwa", &T::Name)
                                .TextOrNull("nip", &T::Nip)
                                .TextOrNull("email", &T::Email)
                                .TextOrNull("imie", &T::FirstName)
                                .TextOrNull("nazwisko", &T::LastName)
                                .DateTime("data_urodzenia", &T::BirthDate) // a null date binds NULL
                                .TextOrNull("telefon", &T::Phone)
                                .TextOrNull("adres_linia1", &T::AddressLine1)
                                .TextOrNull("adres_linia2", &T::AddressLine2)
                                .DateTime("data_utworzenia", &T::CreatedAt, dbwOnInsert)
                                .DateTime("data_modyfikacji", &T::ModifiedAt)
                                .TextOrNull("regon", &T::Regon)
                                .Field(
                                    "data_rozpoczecia",
                                    [](T& A, const TDbRow& ARow, const QString& AName) {
                                        // The start date goes through StartOfDay when read as well
                                        // as when written, so a time of day already in the row
                                        // does not reach the record.
                                        A.StartDate = StartOfDay(ARow.DateTime(AName));
                                    },
                                    [](const T& A) { return QVariant(StartOfDay(A.StartDate)); })
                                .TextOrNull("bdo", &T::Bdo)
                                .TextOrNull("koresp_adres_linia1", &T::CorrAddressLine1)
                                .TextOrNull("koresp_adres_linia2", &T::CorrAddressLine2)
                                .TextOrNull("wojewodztwo", &T::Voivodeship)
                                .TextOrNull("powiat", &T::County)
                                .TextOrNull("gmina", &T::Commune)
                                .TextOrNull("nazwa_skrocona_zus", &T::ZusShortName);
    return map;
}

// Every read selects the mapped columns in the mapped order.
QString SelectSql()
{
    // Ends after the table name, so a condition added to it must begin with a blank.
    return QStringLiteral("SELECT ") + CompanyMap().SelectList() + QStringLiteral(" FROM firma");
}

// A plain function, so that FindById and FindByNip can hand it to ReadFirst as the row reader.
TCompany ReadCompany(const TDbRow& ARow)
{
    return CompanyMap().Read(ARow);
}

// The map leaves id out of the written columns, so it is bound here for the condition ById of the
// UPDATE.
TDbRecord CompanyRecord(const TCompany& C)
{
    return CompanyMap().Write(C).Param("id", C.Id);
}

const QString CompanyTableName = QStringLiteral("firma");
// The parameter name must stay the one CompanyRecord binds.
const QString ById = QStringLiteral("id = :id");

} // namespace

// ---------------------------------------------------------------------------------------------

TCompanyRepository::TCompanyRepository(TDbConnection* AConnection)
    : TDbStore(AConnection, QStringLiteral("Repozytorium firm wymaga połączenia z bazą danych."))
{
    // The base constructor runs first and receives the message for a missing connection, so it has
    // to deal with a null pointer before this line dereferences it.
    CheckProvider(*AConnection);
}

bool TCompanyRepository::SchemaExists()
{
    return TableExists(&Connection(), QStringLiteral("firma"));
}

// The migrator reports failure by its result and a text; callers of the repository get an
// exception instead.
void TCompanyRepository::CreateSchema()
{
    QString error;
    if (!TDbMigrator::Global().MigrateModule(&Connection(), ModuleName, error))
        throw ECompanyError(error);
}

TCompanies TCompanyRepository::GetCompanies()
{
    TCompanies list;
    for (const TDbRow& row : Connection().Query(SelectSql()))
        list.append(ReadCompany(row));
    // Sorted here and not by the query, so the order does not depend on the database's collation.
    // Of two companies whose names compare equal, with ids 7 and 3, the one with id 3 comes first.
    std::stable_sort(list.begin(), list.end(), [](const TCompany& A, const TCompany& B) {
        const int order = CompareTextLocale(A.ShortName, B.ShortName);
        return order != 0 ? order < 0 : A.Id < B.Id;
    });
    return list;
}

bool TCompanyRepository::FindById(int AId, TCompany& ACompany)
{
    return ReadFirst(SelectSql() + QStringLiteral(" WHERE id = :id"), {DbParam("id", AId)}, ACompany,
                     ReadCompany);
}

bool TCompanyRepository::FindByNip(const QString& ANip, TCompany& ACompany)
{
    // Cleared here because the early return below never reaches ReadFirst.
    ACompany = TCompany();
    // Save stores the NIP as bare digits, so "123-456-32-18" must be reduced to "1234563218" for
    // the equality in the query to match.
    const QString nip = DigitsOnly(ANip);
    if (nip.isEmpty())
        return false;
    return ReadFirst(SelectSql() + QStringLiteral(" WHERE nip = :nip"), {DbParam("nip", nip)}, ACompany,
                     ReadCompany);
}

int TCompanyRepository::CompanyCount()
{
    return ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM firma"));
}

// The 1 in the query is CompanyKindValue(ckBusiness). Revenue records are left out even when they
// have a NIP.
QStringList TCompanyRepository::GetNips()
{
    QStringList nips;
    for (const TDbRow& row : Connection().Query(
             QStringLiteral("SELECT nip FROM firma WHERE rodzaj = 1 AND nip IS NOT NULL ORDER BY nip")))
        nips << row.Text(QStringLiteral("nip"));
    return nips;
}

// An empty company is enough to build the statement from the same map Save uses; no connection is
// needed.
QString TCompanyRepository::InsertSql(bool ASqlServer)
{
    return CompanyRecord(TCompany()).InsertSql(CompanyTableName, ASqlServer);
}

QString TCompanyRepository::UpdateSql()
{
    return CompanyRecord(TCompany()).UpdateSql(CompanyTableName, ById);
}

// All work is done on the copy n, and ACompany is assigned only in the last line. An exception
// from the validation, the checks or the write therefore leaves the caller's record as it was.
void TCompanyRepository::Save(TCompany& ACompany)
{
    TCompany n = NormalizeCompany(ACompany);
    const TCompanyValidationResult validation = ValidateCompany(n);
    if (validation.HasError())
        throw ECompanyError(validation.Message);
    // Taken before the write because Insert later puts a new id into n. The duplicate check
    // compares with this original id; 0 means the company is not stored yet.
    const int id = n.Id;
    // Skips the company's own row, so saving it again with the same NIP is no conflict. The
    // function is used twice: as a step of the write and as the second argument of
    // RunInTransaction, so it must only read and throw.
    auto checkDuplicates = [&] {
        for (const TCompany& other : GetCompanies()) {
            if (other.Id == id)
                continue;
            // NIPs are compared across both kinds, as in the index uq_firma_nip. Companies without
            // a NIP do not collide with each other.
            if (!n.Nip.isEmpty() && other.Nip == n.Nip)
                throw ECompanyError(Format(QStringLiteral("Firma z NIP %s już istnieje (%s)."),
                                           {n.FormattedNip(), other.ShortName}));
            // E-mail addresses must differ only among revenue records: a business may use the
            // address of a revenue-records company or of another business.
            if (n.Kind == ckRevenueRecords && other.Kind == ckRevenueRecords &&
                SameTextAscii(n.Email, other.Email))
                throw ECompanyError(
                    Format(QStringLiteral("Ewidencja przychodów dla adresu %s już istnieje (%s)."),
                           {n.Email, other.ShortName}));
        }
    };

    // The NIP and the e-mail address are checked inside the write's transaction: a company
    // another user saved a moment ago counts.
    RunInTransaction(
        [&] {
            TCompany stored;
            // A new company skips the query and leaves found false, which later selects the
            // current time as its creation time.
            const bool found = n.HasId() && FindById(n.Id, stored);
            if (n.HasId()) {
                if (!found)
                    throw ECompanyError(NotFoundMessage(n.Id));
                // The kind decides which identifier is required and must be unique, so it stays
                // fixed once the row exists.
                if (stored.Kind != n.Kind)
                    throw ECompanyError(Format(QStringLiteral("Nie można zmienić rodzaju firmy %s (%s)."),
                                               {stored.ShortName, CompanyKindText(stored.Kind)}));
            }
            // Runs after the two tests above, so a deleted company or a changed kind is reported
            // before a duplicate.
            checkDuplicates();

            // One reading of the clock serves both fields, so a new row has equal creation and
            // modification times. For an existing row the creation time comes from the database,
            // not from the caller.
            const QDateTime now = Now();
            n.CreatedAt = found ? stored.CreatedAt : now;
            n.ModifiedAt = now;
            // The id decides between insert and update. An update that touches no row means the
            // company disappeared after the lookup above, and throwing here stops the save from
            // passing as done.
            if (!n.HasId())
                n.Id = Insert(CompanyTableName, CompanyRecord(n));
            else if (Update(CompanyTableName, CompanyRecord(n), ById) == 0)
                throw ECompanyError(NotFoundMessage(n.Id));
        },
        checkDuplicates);

    // Read back so that the caller holds the values as the database and the map return them. If
    // the row is already gone, the written copy is returned instead.
    TCompany reread;
    ACompany = FindById(n.Id, reread) ? reread : n;
}

void TCompanyRepository::RaiseDuplicate(const EDatabaseError&)
{
    throw ECompanyError(DuplicateDataText());
}

void TCompanyRepository::Delete(int AId)
{
    TCompany company;
    // The lookup gives a missing company its own message and supplies the short name for the log
    // entry below.
    if (!FindById(AId, company))
        throw ECompanyError(Format(QStringLiteral("Firma o identyfikatorze %d nie istnieje."), {AId}));
    try {
        // Only database errors are turned into ECompanyError; other exceptions pass through
        // unchanged.
        Connection().Execute(QStringLiteral("DELETE FROM firma WHERE id = :id"),
                             {{QStringLiteral("id"), AId}});
    } catch (const EDatabaseError& e) {
        // The error the user reads is the company's; the database's own words are for the log.
        LogWarningFmt(QStringLiteral("Baza danych odrzuciła usunięcie firmy %s: %s"),
                      {company.ShortName, ExceptionLogText(e)});
        throw ECompanyError(
            QStringLiteral("Nie można usunąć firmy, która ma dane w programie (np. ustawienia podatkowe). ") +
            e.Message());
    }
}

// ---------------------------------------------------------------------------------------------
// Schema module "Firmy"

namespace {

// The table firma as it stands after the last step; regon and the columns after it came later.
TDbTable CompanyTable(const TDbConnection& AConnection)
{
    // The number in DbSince is the schema step that adds the column, matching versions 2 to 7 in
    // RegisterCompanySchema. A further column needs the next number here, a longer loop and
    // description there, and an entry in CompanyMap. The first check limits the kind to 1 or 2;
    // the second requires a NIP for kind 1 and an e-mail address for kind 2.
    return TDbTable(AConnection, "firma")
        .IdentityKey()
        .SmallInt("rodzaj", DbDefault(1))
        .Text("nazwa_skrocona", 100, DbNotNull())
        .Text("nazwa", 512, DbNotNull())
        .Text("nip", 10)
        .Text("email", 255)
        .Text("imie", 100)
        .Text("nazwisko", 100)
        .DateTime("data_urodzenia")
        .Text("telefon", 16)
        .Text("adres_linia1", 512)
        .Text("adres_linia2", 512)
        .DateTime("data_utworzenia")
        .DateTime("data_modyfikacji")
        .Text("regon", 14, DbSince(2))
        .DateTime("data_rozpoczecia", DbSince(3))
        .Text("bdo", 9, DbSince(4))
        .Text("koresp_adres_linia1", 512, DbSince(5))
        .Text("koresp_adres_linia2", 512, DbSince(5))
        .Text("wojewodztwo", 36, DbSince(6))
        .Text("powiat", 36, DbSince(6))
        .Text("gmina", 36, DbSince(6))
        .Text("nazwa_skrocona_zus", 31, DbSince(7))
        .Check("ck_firma_rodzaj", "rodzaj BETWEEN 1 AND 2")
        .Check("ck_firma_identyfikator",
               "(rodzaj = 1 AND nip IS NOT NULL) OR (rodzaj = 2 AND email IS NOT NULL)");
}

} // namespace

// The table comes first because the indexes refer to it. The filter on nip matters on SQL Server,
// where a plain unique index accepts only one NULL: a second company without a NIP would be
// refused.
QStringList CompanyTableSql(const TDbConnection& AConnection)
{
    // Filtered unique indexes: a NIP once among businesses, an e-mail address once among
    // revenue records.
    return {CompanyTable(AConnection).CreateSql(),
            QStringLiteral("CREATE UNIQUE INDEX uq_firma_nip ON firma (nip) WHERE nip IS NOT NULL"),
            QStringLiteral("CREATE UNIQUE INDEX uq_firma_email ON firma (email) WHERE rodzaj = 2")};
}

// One step may add several columns: version 2 adds regon alone, version 6 the three columns
// wojewodztwo, powiat and gmina.
QStringList CompanyColumnsSql(const TDbConnection& AConnection, int AVersion)
{
    return CompanyTable(AConnection).AddColumnsSql(AVersion);
}

void RegisterCompanySchema(TDbMigrator& AMigrator)
{
    // The provider is checked before the first statement, so an unsupported database is refused
    // without a change.
    AMigrator.AddProc(ModuleName, 1, QStringLiteral("Tabela firm"), [](TDbConnection& AConnection) {
        CheckProvider(AConnection);
        ExecuteStatements(AConnection, CompanyTableSql(AConnection));
    });
    const char* descriptions[] = {"REGON firmy",
                                  "Data rozpoczęcia działalności firmy",
                                  "Numer rejestrowy BDO firmy",
                                  "Adres do korespondencji firmy",
                                  "Województwo, powiat i gmina firmy",
                                  "Nazwa skrócona płatnika w ZUS"};
    // Descriptions start at step 2, so version 2 takes index 0 and version 7 index 5; the array
    // and the loop bound must grow together. The version is captured by value because each step
    // needs its own number when it runs after the loop.
    for (int version = 2; version <= 7; ++version)
        AMigrator.AddProc(ModuleName, version, QString::fromUtf8(descriptions[version - 2]),
                          [version](TDbConnection& AConnection) {
                              ExecuteStatements(AConnection, CompanyColumnsSql(AConnection, version));
                          });
}

// Fills the same global migrator that CreateSchema uses.
void RegisterCompanySchema()
{
    RegisterCompanySchema(TDbMigrator::Global());
}

// Keeps the order of GetCompanies. A business with NIP 1234563218 is shown as "NIP 123-456-32-18".
TUserCompanyInfoArray TCompanyRepository::UserCompanyInfos()
{
    TUserCompanyInfoArray infos;
    for (const TCompany& company : GetCompanies())
        infos.append(
            {company.Id, company.ShortName,
             company.Kind == ckBusiness ? QStringLiteral("NIP ") + company.FormattedNip() : company.Email});
    return infos;
}

// The columns come from the map itself, so a field added there is reported without a change here.
QList<TDbMappedTable> CompanyMappedTables()
{
    return {{QStringLiteral("firma"), CompanyMap().Columns(), {}}};
}
