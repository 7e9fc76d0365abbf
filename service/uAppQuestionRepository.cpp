/*
 * Keeps the question threads downloaded for one program in the local database, together with the
 * entries, each user's read mark and the state of the last download. Apply takes a downloaded
 * batch and writes threads, entries and the new revision in one transaction; List, Find and
 * UnreadAnswers read them back, limited to the user's own threads unless he is an administrator.
 * Unread is not stored as a flag: it follows from comparing a thread's revision with the revision
 * the user last read. Rows are separated by product code, except the database identifier and the
 * privacy marks, which hold for the whole database. The tables come from a migration step that has
 * to be registered before CreateSchema runs.
 */
#include "uAppQuestionRepository.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

// Registration and CreateSchema must use the same name, or the migrator would be asked for a
// module it does not have.
const QString QuestionSchemaModule = QStringLiteral("Pytania");

namespace {

// A limit read back from the store: the period has no column.
constexpr int StoredLimitDays = 7;
// The retention the service applies until it names its own.
constexpr int DefaultRetentionDays = 90;

// ---- Every statement of the store ----

const QString SelectDatabaseIdSql = QStringLiteral("SELECT MIN(id_bazy) FROM pytanie_baza");
// Runs together with the insert below inside one transaction in DatabaseId.
const QString DeleteDatabaseIdsSql = QStringLiteral("DELETE FROM pytanie_baza");
const QString InsertDatabaseIdSql = QStringLiteral("INSERT INTO pytanie_baza (id_bazy) VALUES (:id_bazy)");

// Without a state row the query yields no value, which Revision turns into 0.
const QString RevisionSql = QStringLiteral("SELECT rewizja FROM pytanie_stan WHERE produkt = :produkt");
const QString SelectStateSql =
    QStringLiteral("SELECT rewizja, sprawdzono, limit_max, limit_uzyte, limit_nastepne, usuwanie_dni "
                   "FROM pytanie_stan WHERE produkt = :produkt");
// Tells SaveState whether the product's row still has to be inserted.
const QString StateCountSql = QStringLiteral("SELECT COUNT(*) FROM pytanie_stan WHERE produkt = :produkt");
// Fills just the columns that may not be null. The rest stay NULL, which the readers take as not
// known yet: no limit, default retention.
const QString InsertStateSql =
    QStringLiteral("INSERT INTO pytanie_stan (produkt, rewizja) VALUES (:produkt, :rewizja)");
// The update names only what the call changes; the fragments are fixed texts.
const QString UpdateStateSql = QStringLiteral("UPDATE pytanie_stan SET rewizja = :rewizja");
// The optional fragments start with a comma because they follow the revision, which every update
// sets. The WHERE text has to be appended last.
const QString CheckedSetSql = QStringLiteral(", sprawdzono = :sprawdzono");
const QString LimitSetSql =
    QStringLiteral(", limit_max = :limit_max, limit_uzyte = :limit_uzyte, limit_nastepne = :limit_nastepne");
const QString RetentionSetSql = QStringLiteral(", usuwanie_dni = :usuwanie_dni");
const QString StateWhereSql = QStringLiteral(" WHERE produkt = :produkt");

// Chooses between the update and the insert below, one row per product and question number.
const QString ThreadExistsSql =
    QStringLiteral("SELECT COUNT(*) FROM pytanie WHERE produkt = :produkt AND id_pytania = :id");
// Uses the same parameter names as the insert below, which lets SaveThread bind one list to either
// statement. A column added to one belongs in the other too.
const QString UpdateThreadSql = QStringLiteral(
    "UPDATE pytanie SET rewizja = :rewizja, temat = :temat, obszar = :obszar, status = :status, "
    "autor_id = :autor_id, autor_nazwa = :autor_nazwa, utworzono = :utworzono, ostatni_wpis = :ostatni_wpis, "
    "ostatni_od = :ostatni_od, usuniecie = :usuniecie, pobrano = :pobrano "
    "WHERE produkt = :produkt AND id_pytania = :id");
const QString InsertThreadSql = QStringLiteral(
    "INSERT INTO pytanie (produkt, id_pytania, rewizja, temat, obszar, status, autor_id, autor_nazwa, "
    "utworzono, ostatni_wpis, ostatni_od, usuniecie, pobrano) VALUES (:produkt, :id, :rewizja, :temat, "
    ":obszar, :status, :autor_id, :autor_nazwa, :utworzono, :ostatni_wpis, :ostatni_od, :usuniecie, "
    ":pobrano)");
const QString DeleteEntriesSql =
    QStringLiteral("DELETE FROM pytanie_wpis WHERE produkt = :produkt AND id_pytania = :id");
const QString InsertEntrySql = QStringLiteral(
    "INSERT INTO pytanie_wpis (produkt, id_pytania, id_wpisu, od, autor, tresc, utworzono) VALUES "
    "(:produkt, :id, :id_wpisu, :od, :autor, :tresc, :utworzono)");
// Removes the marks of all users, unlike DeleteUserReadSql, which removes one user's mark.
const QString DeleteReadRowsSql =
    QStringLiteral("DELETE FROM pytanie_przeczytane WHERE produkt = :produkt AND id_pytania = :id");
const QString DeleteThreadSql =
    QStringLiteral("DELETE FROM pytanie WHERE produkt = :produkt AND id_pytania = :id");
// A thread without a deletion time does not expire, and one whose time equals the given moment
// stays until a later call.
const QString ExpiredSql = QStringLiteral("SELECT id_pytania FROM pytanie WHERE produkt = :produkt AND "
                                          "usuniecie IS NOT NULL AND usuniecie < :teraz");

// The read revision of the thread for the user: his one row, 0 without it.
const QString ReadRevisionSql = QStringLiteral(
    "COALESCE((SELECT MAX(r.rewizja) FROM pytanie_przeczytane r WHERE r.produkt = p.produkt AND "
    "r.id_pytania = p.id_pytania AND r.id_uzytkownik = :czytelnik), 0)");
// The %1 is filled with ReadRevisionSql, which refers to the alias p, as do the conditions
// appended later. Each use therefore has to bind the reader as well as the product.
const QString SelectThreadsSql = QStringLiteral(
    "SELECT p.id_pytania, p.rewizja, p.temat, p.obszar, p.status, p.autor_id, p.autor_nazwa, p.utworzono, "
    "p.ostatni_wpis, p.ostatni_od, p.usuniecie, %1 AS przeczytana FROM pytanie p WHERE p.produkt = :produkt");
// Threads stored without an author have NULL here and match no user, so they appear to
// administrators alone.
const QString AuthorConditionSql = QStringLiteral(" AND p.autor_id = :autor");
// The thread number settles the order of threads whose last entries have the same time.
const QString ListOrderSql = QStringLiteral(" ORDER BY p.ostatni_wpis DESC, p.id_pytania DESC");
const QString SelectEntriesSql = QStringLiteral(
    "SELECT id_wpisu, od, autor, tresc, utworzono FROM pytanie_wpis WHERE produkt = :produkt AND "
    "id_pytania = :id ORDER BY id_wpisu");
// Counts threads whose last entry came from the maker and whose revision is above the one read.
// Revision 12 with read revision 9 counts; after MarkRead it is 12 against 12 and no longer does.
// Without a read row the comparison is with 0.
const QString UnreadAnswersSql = QStringLiteral("SELECT COUNT(*) FROM pytanie p WHERE p.produkt = :produkt "
                                                "AND p.ostatni_od = 'varno' AND p.rewizja > %1");

// Gives MarkRead the revision to store, and by an empty result tells it that the thread is not
// there.
const QString ThreadRevisionSql =
    QStringLiteral("SELECT rewizja FROM pytanie WHERE produkt = :produkt AND id_pytania = :id");
const QString DeleteUserReadSql = QStringLiteral(
    "DELETE FROM pytanie_przeczytane WHERE produkt = :produkt AND id_pytania = :id AND id_uzytkownik = "
    ":uzytkownik");
const QString InsertUserReadSql = QStringLiteral(
    "INSERT INTO pytanie_przeczytane (produkt, id_pytania, id_uzytkownik, rewizja) VALUES (:produkt, :id, "
    ":uzytkownik, :rewizja)");

// The two states in which a question still waits for an answer; they must be spelled as in the
// CHECK constraint of the table.
const QString WaitingSql =
    QStringLiteral("SELECT COUNT(*) FROM pytanie WHERE produkt = :produkt AND status IN ('nowe', 'w_toku')");
const QString CountSql = QStringLiteral("SELECT COUNT(*) FROM pytanie WHERE produkt = :produkt");
const QString PrivacyCountSql =
    QStringLiteral("SELECT COUNT(*) FROM pytanie_informacja WHERE id_uzytkownik = :uzytkownik");
const QString InsertPrivacySql = QStringLiteral(
    "INSERT INTO pytanie_informacja (id_uzytkownik, pokazano) VALUES (:uzytkownik, :pokazano)");

// ---- Schema ----

QString ProviderText(const QString& AProvider)
{
    return Format(
        QStringLiteral("Pytania do Varno są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
        {AProvider});
}

// The migration step. It relies on the table of the identifier being the first statement of the
// list: that one is run, its single row is inserted, and the loop creates the rest from index 1.
// An unsupported provider is refused before anything is created.
void CreateQuestionTables(TDbConnection& AConnection)
{
    if (!TAppQuestionRepository::IsSupportedProvider(AConnection.ProviderName()))
        throw EAppQuestionError(ProviderText(AConnection.ProviderName()));
    const QStringList statements = QuestionTablesSql(AConnection);
    AConnection.ExecuteDirect(statements.first());
    AConnection.Execute(InsertDatabaseIdSql, {DbParam("id_bazy", NewQuestionDatabaseId())});
    for (qsizetype i = 1; i < statements.size(); ++i)
        AConnection.ExecuteDirect(statements[i]);
}

// Stores 0 as NULL, so a thread without a known author cannot match the author condition, not even
// for user id 0.
QVariant IntOrNull(int AValue)
{
    return AValue == 0 ? DbNull(QMetaType::Int) : QVariant(AValue);
}

// Expects a row of SelectThreadsSql, because the read revision exists there as a computed column.
// The entries are left empty; Find adds them.
TAppQuestionThread ReadThread(const TDbRow& ARow)
{
    TAppQuestionThread t;
    t.Id = ARow.Int(QStringLiteral("id_pytania"));
    t.Revision = ARow.Int64(QStringLiteral("rewizja"));
    t.Subject = ARow.Text(QStringLiteral("temat"));
    t.Area = ARow.Text(QStringLiteral("obszar"));
    TryQuestionStatusFromDb(ARow.Text(QStringLiteral("status")), t.Status);
    t.AuthorId = ARow.Int(QStringLiteral("autor_id"));
    t.AuthorName = ARow.Text(QStringLiteral("autor_nazwa"));
    t.CreatedAt = ARow.DateTime(QStringLiteral("utworzono"));
    t.LastEntryAt = ARow.DateTime(QStringLiteral("ostatni_wpis"));
    TryQuestionSenderFromDb(ARow.Text(QStringLiteral("ostatni_od")), t.LastFrom);
    t.DeleteAt = ARow.DateTime(QStringLiteral("usuniecie"));
    t.ReadRevision = ARow.Int64(QStringLiteral("przeczytana"));
    return t;
}

} // namespace

// Texts for all tables and indexes, with column types taken from the connection's dialect. The
// order matters: CreateQuestionTables treats the first statement specially. There are no foreign
// keys, so deleting a thread has to clear its entries and read marks itself.
QStringList QuestionTablesSql(const TDbConnection& AConnection)
{
    // A local row number. The service's own number is id_pytania, which is unique per product and
    // is the one the other tables refer to.
    const QString id = SqlIdentityPrimaryKey(AConnection);
    const QString integer = SqlIntegerType(AConnection);
    const QString product = SqlTextType(AConnection, 50) + QStringLiteral(" NOT NULL");
    const QString dateTime = SqlDateTimeType(AConnection);
    // The lengths have to stay in step with the limits to which SaveThread and SaveEntries cut
    // their texts.
    const auto text = [&](int ALength) { return SqlTextType(AConnection, ALength); };
    // The CHECK lists name the accepted states and senders, so a new value needs a change here
    // before it can be stored. An entry number is unique within the product, not just within its
    // thread. The read marks allow one row per thread and user, which MarkRead keeps to.
    return {
        QStringLiteral("CREATE TABLE pytanie_baza (id_bazy %1 NOT NULL PRIMARY KEY)").arg(text(36)),
        QStringLiteral(
            "CREATE TABLE pytanie (id %1, produkt %2, id_pytania %3 NOT NULL, rewizja BIGINT NOT NULL, "
            "temat %4 NOT NULL, obszar %5 NOT NULL, status %6 NOT NULL, autor_id %3, "
            "autor_nazwa %7, utworzono %8 NOT NULL, ostatni_wpis %8 NOT NULL, ostatni_od %9 NOT NULL, "
            "usuniecie %8, pobrano %8 NOT NULL, "
            "CONSTRAINT uq_pytanie_produkt UNIQUE (produkt, id_pytania), "
            "CONSTRAINT ck_pytanie_status CHECK (status IN ('nowe', 'w_toku', 'odpowiedziano', "
            "'zamkniete')), "
            "CONSTRAINT ck_pytanie_ostatni_od CHECK (ostatni_od IN ('klient', 'varno')))")
            .arg(id, product, integer, text(150), text(50), text(20), text(100), dateTime, text(10)),
        CreateIndexSql(QStringLiteral("ix_pytanie_utworzono"), QStringLiteral("pytanie"),
                       QStringLiteral("produkt, utworzono")),
        QStringLiteral(
            "CREATE TABLE pytanie_wpis (id %1, produkt %2, id_pytania %3 NOT NULL, id_wpisu %3 NOT NULL, "
            "od %4 NOT NULL, autor %5, tresc %6 NOT NULL, utworzono %7 NOT NULL, "
            "CONSTRAINT uq_pytanie_wpis_produkt UNIQUE (produkt, id_wpisu), "
            "CONSTRAINT ck_pytanie_wpis_od CHECK (od IN ('klient', 'varno')))")
            .arg(id, product, integer, text(10), text(100), SqlLongTextType(AConnection), dateTime),
        CreateIndexSql(QStringLiteral("ix_pytanie_wpis_pytanie"), QStringLiteral("pytanie_wpis"),
                       QStringLiteral("produkt, id_pytania")),
        QStringLiteral("CREATE TABLE pytanie_przeczytane (id %1, produkt %2, id_pytania %3 NOT NULL, "
                       "id_uzytkownik %3 NOT NULL, rewizja BIGINT NOT NULL, "
                       "CONSTRAINT uq_pytanie_przeczytane UNIQUE (produkt, id_pytania, id_uzytkownik))")
            .arg(id, product, integer),
        QStringLiteral(
            "CREATE TABLE pytanie_stan (produkt %1 PRIMARY KEY, rewizja BIGINT NOT NULL, sprawdzono %2, "
            "limit_max %3, limit_uzyte %3, limit_nastepne %2, usuwanie_dni %3)")
            .arg(product, dateTime, integer),
        QStringLiteral(
            "CREATE TABLE pytanie_informacja (id_uzytkownik %1 NOT NULL PRIMARY KEY, pokazano %2 NOT NULL)")
            .arg(integer, dateTime),
    };
}

// Adds version 1 of the module; CreateQuestionTables does the work when the migrator reaches it.
void RegisterQuestionSchema(TDbMigrator& AMigrator)
{
    AMigrator.AddProc(QuestionSchemaModule, 1,
                      QStringLiteral("Pytania do Varno (wątki, wpisy, identyfikator bazy)"),
                      &CreateQuestionTables);
}

// Uses the global migrator because CreateSchema migrates through that one.
void RegisterQuestionSchema()
{
    RegisterQuestionSchema(TDbMigrator::Global());
}

// ---------------------------------------------------------------------------------------------

bool TAppQuestionRepository::IsSupportedProvider(const QString& AProvider)
{
    // Both the constructor and the migration step ask here, so a further provider has to be added
    // in this one place.
    return SameTextAscii(AProvider, QStringLiteral("SQL Server")) ||
           SameTextAscii(AProvider, QStringLiteral("SQLite"));
}

TAppQuestionRepository::TAppQuestionRepository(TDbConnection* AConnection, const QString& AProduct)
    : FConnection(AConnection)
{
    // Checked before the provider name is read through the pointer.
    if (!AConnection)
        throw EArgumentNilException(QStringLiteral("Pytania do Varno wymagają połączenia z bazą danych."));
    if (!IsSupportedProvider(AConnection->ProviderName()))
        throw EAppQuestionError(ProviderText(AConnection->ProviderName()));
    // The code is trimmed and put in upper case once, so " abc " and "ABC" work on the same rows.
    // All later statements bind this form.
    FProduct = UpperLocale(TrimText(AProduct));
    if (FProduct.isEmpty())
        throw EArgumentException(QStringLiteral("Pytania do Varno wymagają kodu programu."));
}

void TAppQuestionRepository::SetClock(TClock AClock)
{
    FClock = std::move(AClock);
}

// Local system time unless a clock was set. It stamps checks, downloads and privacy marks and
// decides what has expired in Apply.
QDateTime TAppQuestionRepository::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

void TAppQuestionRepository::CreateSchema()
{
    // The migrator reports a failure as text, which is turned into an exception here.
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, QuestionSchemaModule, error))
        throw EAppQuestionError(error);
}

QString TAppQuestionRepository::DatabaseId()
{
    // Read from the database once; later calls return the remembered value, even if the row has
    // changed since.
    if (!FDatabaseId.isEmpty())
        return FDatabaseId;
    // The smallest value makes every workstation pick the same identifier should the table hold
    // more than one row.
    QString id = LowerAscii(TrimText(FConnection->Value(SelectDatabaseIdSql).toString()));
    if (!IsQuestionDatabaseId(id)) {
        // One row with a new identifier in place of whatever was there, in one go: another
        // workstation never sees the table empty.
        TDbTransaction transaction(*FConnection);
        // Delete and insert belong together: without the transaction a failed insert would leave
        // the database with no identifier at all.
        FConnection->Execute(DeleteDatabaseIdsSql);
        FConnection->Execute(InsertDatabaseIdSql, {DbParam("id_bazy", NewQuestionDatabaseId())});
        transaction.Commit();
        // Two workstations mending at once: both keep the one row that stayed.
        id = LowerAscii(TrimText(FConnection->Value(SelectDatabaseIdSql).toString()));
    }
    // Remembers what was read back, not what was generated above, since another workstation's row
    // may be the one that stayed.
    FDatabaseId = id;
    return FDatabaseId;
}

qint64 TAppQuestionRepository::Revision()
{
    // Gives 0 when the product has no state row yet.
    return FConnection->Value(RevisionSql, {DbParam("produkt", FProduct)}).toLongLong();
}

QDateTime TAppQuestionRepository::LastCheck()
{
    const TDbRows rows = FConnection->Query(SelectStateSql, {DbParam("produkt", FProduct)});
    // A null time means no check so far, as when the product has no state row.
    return rows.IsEmpty() ? QDateTime() : rows.First().DateTime(QStringLiteral("sprawdzono"));
}

TAppQuestionLimit TAppQuestionRepository::Limit()
{
    TAppQuestionLimit limit;
    const TDbRows rows = FConnection->Query(SelectStateSql, {DbParam("produkt", FProduct)});
    // The state row can exist without a limit, for instance after MarkChecked alone, so the column
    // is tested too. The caller then gets a default limit.
    if (rows.IsEmpty() || rows.First().IsNull(QStringLiteral("limit_max")))
        return limit;
    const TDbRow& row = rows.First();
    limit.Max = row.Int(QStringLiteral("limit_max"));
    // The stored limit has no period, so the fixed number of days is put in.
    limit.Days = StoredLimitDays;
    limit.Used = row.Int(QStringLiteral("limit_uzyte"));
    limit.NextAt = row.DateTime(QStringLiteral("limit_nastepne"));
    return limit;
}

int TAppQuestionRepository::RetentionDays()
{
    const TDbRows rows = FConnection->Query(SelectStateSql, {DbParam("produkt", FProduct)});
    // The test is for NULL and not for 0, so a stored 0 is returned as it is and not replaced by
    // the default.
    if (rows.IsEmpty() || rows.First().IsNull(QStringLiteral("usuwanie_dni")))
        return DefaultRetentionDays;
    return rows.First().Int(QStringLiteral("usuwanie_dni"));
}

// Writes the revision and, of the rest, just what the arguments carry: the check time with
// AChecked, the limit when it is known, the retention from 0 up. Passing false, an unknown limit
// or -1 keeps the stored column.
void TAppQuestionRepository::SaveState(qint64 ARevision, bool AChecked, const TAppQuestionLimit& ALimit,
                                       int ARetentionDays)
{
    TDbTransaction transaction(*FConnection);
    const TDbParam product = DbParam("produkt", FProduct);
    // Makes sure the row exists, so the update below is enough for a new product as well as for a
    // known one.
    if (FConnection->Value(StateCountSql, {product}).toInt() == 0)
        FConnection->Execute(InsertStateSql, {product, DbParam("rewizja", ARevision)});
    QString sql = UpdateStateSql;
    // The list grows together with the statement: each appended fragment adds exactly the
    // parameters it names.
    TDbParams params = {product, DbParam("rewizja", ARevision)};
    if (AChecked) {
        sql += CheckedSetSql;
        params << DbParam("sprawdzono", Now());
    }
    if (ALimit.Known()) {
        sql += LimitSetSql;
        params << DbParam("limit_max", ALimit.Max) << DbParam("limit_uzyte", ALimit.Used)
               << DbParam("limit_nastepne", ALimit.NextAt);
    }
    // 0 is a value to store; a negative number means that none was given.
    if (ARetentionDays >= 0) {
        sql += RetentionSetSql;
        params << DbParam("usuwanie_dni", ARetentionDays);
    }
    FConnection->Execute(sql + StateWhereSql, params);
    transaction.Commit();
}

void TAppQuestionRepository::MarkChecked()
{
    // The stored revision is written back unchanged, so just the check time moves.
    SaveState(Revision(), true, TAppQuestionLimit(), -1);
}

void TAppQuestionRepository::SaveLimit(const TAppQuestionLimit& ALimit)
{
    // An unknown limit causes no write at all. A known one is saved without touching the check
    // time, because sending a question is not a download.
    if (ALimit.Known())
        SaveState(Revision(), false, ALimit, -1);
}

bool TAppQuestionRepository::ThreadExists(int AId)
{
    return FConnection->Value(ThreadExistsSql, {DbParam("produkt", FProduct), DbParam("id", AId)}).toInt() >
           0;
}

// AExists has to match the table: an update of a missing thread would change no row without an
// error, and an insert of a stored one would break the unique constraint. Apply finds it out just
// before the call.
void TAppQuestionRepository::SaveThread(const TAppQuestionThread& AThread, bool AExists)
{
    FConnection->Execute(
        AExists ? UpdateThreadSql : InsertThreadSql,
        {DbParam("produkt", FProduct), DbParam("id", AThread.Id), DbParam("rewizja", AThread.Revision),
         DbParam("temat", CutQuestionText(AThread.Subject, MaxQuestionSubject)),
         DbParam("obszar", CutQuestionText(AThread.Area, MaxQuestionArea)),
         DbParam("status", QuestionStatusToDb(AThread.Status)),
         DbParam("autor_id", IntOrNull(AThread.AuthorId)),
         DbParam("autor_nazwa", CutQuestionText(AThread.AuthorName, MaxQuestionAuthor)),
         DbParam("utworzono", AThread.CreatedAt), DbParam("ostatni_wpis", AThread.LastEntryAt),
         DbParam("ostatni_od", QuestionSenderToDb(AThread.LastFrom)), DbParam("usuniecie", AThread.DeleteAt),
         DbParam("pobrano", Now())});
}

// Replaces all entries of the thread, so entries changed or dropped by the service leave no old
// rows. Has to run inside the caller's transaction, or a failure between delete and insert would
// lose the entries.
void TAppQuestionRepository::SaveEntries(const TAppQuestionThread& AThread)
{
    const TDbParams key = {DbParam("produkt", FProduct), DbParam("id", AThread.Id)};
    FConnection->Execute(DeleteEntriesSql, key);
    for (const TAppQuestionEntry& e : AThread.Entries)
        FConnection->Execute(InsertEntrySql,
                             TDbParams(key)
                                 << DbParam("id_wpisu", e.Id) << DbParam("od", QuestionSenderToDb(e.From))
                                 << DbParam("autor", CutQuestionText(e.Author, MaxQuestionAuthor))
                                 << DbParam("tresc", e.Content) << DbParam("utworzono", e.CreatedAt));
}

// Clears the dependent rows by hand, as the tables have no foreign keys. A read mark left behind
// would count again if the same number were ever stored anew. Opens no transaction; both callers
// have one.
void TAppQuestionRepository::DeleteThread(int AId)
{
    const TDbParams key = {DbParam("produkt", FProduct), DbParam("id", AId)};
    FConnection->Execute(DeleteEntriesSql, key);
    FConnection->Execute(DeleteReadRowsSql, key);
    FConnection->Execute(DeleteThreadSql, key);
}

// Writes a batch as a whole: a faulty thread throws before the revision is saved and before the
// commit. With threads 5 and 8 stored, a batch of 5 changed, 8 deleted and 9 new gives one
// updated, one removed and one added.
TAppQuestionApplyResult TAppQuestionRepository::Apply(const TAppQuestionThreads& AThreads, qint64 ARevision,
                                                      const TAppQuestionLimit& ALimit, int ARetentionDays)
{
    TAppQuestionApplyResult result;
    TDbTransaction transaction(*FConnection);
    for (const TAppQuestionThread& thread : AThreads) {
        if (thread.Id < 1)
            throw EAppQuestionError(QStringLiteral("Nieprawidłowy numer pytania z serwera."));
        const bool exists = ThreadExists(thread.Id);
        // Tested before the subject, so a deletion may arrive without any text. A deletion of a
        // thread that was not stored is skipped and not counted.
        if (thread.Deleted) {
            if (exists) {
                DeleteThread(thread.Id);
                ++result.Removed;
            }
            continue;
        }
        if (TrimText(thread.Subject).isEmpty())
            throw EAppQuestionError(
                Format(QStringLiteral("Pytanie %d z serwera nie ma tematu."), {thread.Id}));
        SaveThread(thread, exists);
        SaveEntries(thread);
        // Both counters must have the same type for the conditional to yield the counter itself
        // and not a copy.
        ++(exists ? result.Updated : result.Added);
    }
    // Runs for an empty batch as well, so a download that brought nothing still records the check
    // and the revision.
    SaveState(ARevision, true, ALimit, ARetentionDays);
    // After the batch, so a thread that arrives already past its deletion time goes at once; it is
    // then counted as added or updated and also as removed.
    result.Removed += RemoveExpired(Now());
    transaction.Commit();
    return result;
}

// The numbers are collected first, and when there are none the method returns without opening a
// transaction. Called from Apply, its transaction runs inside the outer one.
int TAppQuestionRepository::RemoveExpired(const QDateTime& ANow)
{
    QList<int> ids;
    for (const TDbRow& row :
         FConnection->Query(ExpiredSql, {DbParam("produkt", FProduct), DbParam("teraz", ANow)}))
        ids << row.Int(QStringLiteral("id_pytania"));
    if (ids.isEmpty())
        return 0;
    TDbTransaction transaction(*FConnection);
    for (int id : ids)
        DeleteThread(id);
    transaction.Commit();
    return int(ids.size());
}

// AWhere is put behind an existing WHERE, so a condition has to begin with AND and use the alias
// p; an ORDER BY must come last in it. The user id serves twice, as the reader for the read
// revision and as the author filter. An administrator skips the filter but still gets his own read
// revisions.
TAppQuestionThreads TAppQuestionRepository::QueryThreads(const QString& AWhere, const TDbParams& AParams,
                                                         int AUserId, bool AIsAdmin)
{
    TDbParams params = AParams;
    params << DbParam("produkt", FProduct) << DbParam("czytelnik", AUserId);
    QString sql = SelectThreadsSql.arg(ReadRevisionSql);
    if (!AIsAdmin) {
        sql += AuthorConditionSql;
        params << DbParam("autor", AUserId);
    }
    TAppQuestionThreads threads;
    for (const TDbRow& row : FConnection->Query(sql + AWhere, params))
        threads.append(ReadThread(row));
    return threads;
}

// Both dates are included and an invalid one leaves its side open. From 1 to 3 March means created
// at or after 1 March 00:00 and before 4 March 00:00, so an evening question of 3 March is found.
// The threads come without entries.
TAppQuestionThreads TAppQuestionRepository::List(const TAppQuestionFilter& AFilter, int AUserId,
                                                 bool AIsAdmin)
{
    QString where;
    TDbParams params;
    if (AFilter.DateFrom.isValid()) {
        where += QStringLiteral(" AND p.utworzono >= :od");
        params << DbParam("od", AFilter.DateFrom.startOfDay());
    }
    if (AFilter.DateTo.isValid()) {
        where += QStringLiteral(" AND p.utworzono < :do");
        params << DbParam("do", AFilter.DateTo.addDays(1).startOfDay());
    }
    return QueryThreads(where + ListOrderSql, params, AUserId, AIsAdmin);
}

// Does not check whose thread it is; Find calls it after the author condition has let the thread
// through.
TAppQuestionEntries TAppQuestionRepository::ReadEntries(int AId)
{
    TAppQuestionEntries entries;
    for (const TDbRow& row :
         FConnection->Query(SelectEntriesSql, {DbParam("produkt", FProduct), DbParam("id", AId)})) {
        TAppQuestionEntry e;
        e.Id = row.Int(QStringLiteral("id_wpisu"));
        TryQuestionSenderFromDb(row.Text(QStringLiteral("od")), e.From);
        e.Author = row.Text(QStringLiteral("autor"));
        e.Content = row.Text(QStringLiteral("tresc"));
        e.CreatedAt = row.DateTime(QStringLiteral("utworzono"));
        entries.append(e);
    }
    return entries;
}

// AThread is reset first, so a false result leaves no data of an earlier thread. A thread of
// another user is reported as not found, just like a missing one.
bool TAppQuestionRepository::Find(int AId, int AUserId, bool AIsAdmin, TAppQuestionThread& AThread)
{
    AThread = TAppQuestionThread();
    const TAppQuestionThreads found =
        QueryThreads(QStringLiteral(" AND p.id_pytania = :id"), {DbParam("id", AId)}, AUserId, AIsAdmin);
    if (found.isEmpty())
        return false;
    AThread = found.first();
    AThread.Entries = ReadEntries(AId);
    return true;
}

// Uses the same author condition as List, so the number covers threads the user can open.
int TAppQuestionRepository::UnreadAnswers(int AUserId, bool AIsAdmin)
{
    QString sql = UnreadAnswersSql.arg(ReadRevisionSql);
    TDbParams params = {DbParam("produkt", FProduct), DbParam("czytelnik", AUserId)};
    if (!AIsAdmin) {
        sql += AuthorConditionSql;
        params << DbParam("autor", AUserId);
    }
    return FConnection->Value(sql, params).toInt();
}

// Remembers the revision the thread has now; a later download with a higher one can make it unread
// again.
void TAppQuestionRepository::MarkRead(int AId, int AUserId)
{
    const TDbParams key = {DbParam("produkt", FProduct), DbParam("id", AId)};
    const QVariant revision = FConnection->Value(ThreadRevisionSql, key);
    // The thread may have been removed in the meantime; stopping here avoids a read mark that
    // belongs to nothing.
    if (!revision.isValid() || revision.isNull())
        return;
    const TDbParams user = TDbParams(key) << DbParam("uzytkownik", AUserId);
    TDbTransaction transaction(*FConnection);
    // Deleting before inserting keeps one row per user and thread, as the unique constraint
    // demands, and works for the first reading too.
    FConnection->Execute(DeleteUserReadSql, user);
    FConnection->Execute(InsertUserReadSql, TDbParams(user) << DbParam("rewizja", revision.toLongLong()));
    transaction.Commit();
}

bool TAppQuestionRepository::HasWaiting()
{
    // Looks at the threads of all users of the product, not at those of one author.
    return FConnection->Value(WaitingSql, {DbParam("produkt", FProduct)}).toInt() > 0;
}

int TAppQuestionRepository::Count()
{
    return FConnection->Value(CountSql, {DbParam("produkt", FProduct)}).toInt();
}

bool TAppQuestionRepository::PrivacyShown(int AUserId)
{
    // The mark belongs to the user and not to the product, so programs sharing the database share
    // it too.
    return FConnection->Value(PrivacyCountSql, {DbParam("uzytkownik", AUserId)}).toInt() > 0;
}

void TAppQuestionRepository::SetPrivacyShown(int AUserId)
{
    // The user id is the primary key, so a second insert would fail; the check also keeps the time
    // of the first showing.
    if (!PrivacyShown(AUserId))
        FConnection->Execute(InsertPrivacySql, {DbParam("uzytkownik", AUserId), DbParam("pokazano", Now())});
}
