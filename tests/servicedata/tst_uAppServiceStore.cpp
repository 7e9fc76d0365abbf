/*
 * Runs the same cases over three stores through a record of callables, so the test slots work on
 * the base type and leave the concrete repositories to that record. Each data slot puts a store's
 * name in a column; the case fetches the name and has Kind() build the record for it. Registration
 * with the global migrator comes first, because the cases later ask that same migrator which
 * version a module has reached. The literal SQL in the records serves twice: as the text the
 * current declarations must reproduce, and as the script that builds an old database. Cases that
 * write data each make a test database of their own.
 */
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppMessageRepository.h"
#include "servicedata/uAppQuestionRepository.h"

// What the three stores of the service channel share, run over each of them: how they are made,
// their tables, and their state row.

namespace {

// Local time on a day of April 2026, on the full hour: At(10, 12) is 10 April 2026, 12:00. The
// month is fixed, so a day outside 1 to 30 gives an invalid time instead of rolling into May.
QDateTime At(int ADay, int AHour)
{
    return QDateTime(QDate(2026, 4, ADay), QTime(AHour, 0));
}

// The message's own revision equals its number and is independent of the revision a download
// reaches: ApplyOne(store, 1, 7) stores message 1 with revision 1 in a download up to 7.
// Everything depends on AId alone, so two calls with the same number give equal messages, which
// lets a case apply one row twice.
TAppMessage Message(int AId)
{
    TAppMessage m;
    m.Id = AId;
    m.Revision = AId;
    m.Title = QStringLiteral("Tytuł %1").arg(AId);
    m.Content = QStringLiteral("Treść");
    m.PublishedAt = At(1, 9);
    return m;
}

// A thread with exactly one entry, the least that exercises both the thread table and the entry
// table. The thread's last entry time is the same hour as that entry's creation time, so the two
// agree; keep them in step when changing either.
TAppQuestionThread Thread(int AId)
{
    TAppQuestionThread t;
    t.Id = AId;
    t.Revision = AId;
    t.Subject = QStringLiteral("Pytanie %1").arg(AId);
    t.AuthorId = 7;
    t.CreatedAt = At(1, 8);
    t.LastEntryAt = At(1, 8);
    TAppQuestionEntry e;
    // Entry numbers are unique per product across threads (uq_pytanie_wpis_produkt), so they are
    // derived from the thread's number: thread 1 gets entry 10, thread 2 gets entry 20, and they
    // do not collide.
    e.Id = AId * 10;
    e.Content = QStringLiteral("Wpis");
    e.CreatedAt = At(1, 8);
    t.Entries << e;
    return t;
}

// One of the stores, as the cases use it.
struct TStoreKind
{
    QString Subject; // how its messages name its data
    // The key under which the store's schema steps are registered and its version is looked up.
    // The old-database case has to use the same key, or the global migrator would not see the
    // version recorded there.
    QString Module;
    // Counted directly in the database, to prove that repeated checks update a product's row and
    // do not add another.
    QString StateTable;
    std::function<void(TDbMigrator&)> Register;
    // Takes a raw connection pointer, which may be null in the creation case. The cases declare
    // the connection or database before the store, so the store is destroyed first.
    std::function<std::unique_ptr<TAppServiceStore>(TDbConnection*, const QString&)> Make;
    std::function<QStringList(const TDbConnection&)> TablesSql;
    // Applies a download of one new row (number AId) up to ARevision; answers the rows stored.
    std::function<int(TAppServiceStore&, int AId, qint64 ARevision)> ApplyOne;
    // The statements its schema step ran when the store was first written, on SQLite and on SQL
    // Server: databases made then must open unchanged, so the declarations must give them again.
    QStringList FirstSqlite;
    // Compared as text only; no case here runs these statements on a server.
    QStringList FirstSqlServer;
};

// Builds the record afresh on each call. The fields are filled by position, so their order must
// follow the declaration of TStoreKind; swapping two strings would still compile. Names are
// matched exactly, including case, and whatever is neither "FAQ" nor "messages" gets the questions
// store, without an error for an unknown name.
TStoreKind Kind(const QString& AName)
{
    if (AName == QStringLiteral("FAQ"))
        return {QStringLiteral("Pytania i odpowiedzi"),
                FaqSchemaModule,
                QStringLiteral("pytanie_odpowiedz_stan"),
                [](TDbMigrator& AMigrator) { RegisterFaqSchema(AMigrator); },
                [](TDbConnection* AConnection, const QString& AProduct) {
                    // The lambda returns a pointer to the concrete repository; the std::function's
                    // return type turns it into a pointer to the base store.
                    return std::make_unique<TAppFaqRepository>(AConnection, AProduct);
                },
                FaqTablesSql,
                [](TAppServiceStore& AStore, int AId, qint64 ARevision) {
                    // The downcast is unchecked, so ApplyOne may only be given a store that came
                    // from Make of the same record. A store of another kind would be undefined
                    // behaviour, not a failed test.
                    auto& store = static_cast<TAppFaqRepository&>(AStore);
                    // This store is fed the same TAppMessage type as the messages store, so one
                    // builder serves both.
                    store.Apply({Message(AId)}, ARevision);
                    return store.Count();
                },
                {"CREATE TABLE pytanie_odpowiedz (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, produkt "
                 "VARCHAR(50) NOT NULL, id_wiadomosci INTEGER NOT NULL, rewizja BIGINT NOT NULL, pytanie "
                 "VARCHAR(200) NOT NULL, kategoria VARCHAR(50) NOT NULL, opublikowano TIMESTAMP NOT NULL, "
                 "tresc TEXT NOT NULL, szukaj TEXT NOT NULL, pobrano TIMESTAMP NOT NULL, CONSTRAINT "
                 "uq_pytanie_odpowiedz_produkt UNIQUE (produkt, id_wiadomosci))",
                 "CREATE INDEX ix_pytanie_odpowiedz_kategoria ON pytanie_odpowiedz (produkt, kategoria)",
                 "CREATE TABLE pytanie_odpowiedz_stan (produkt VARCHAR(50) NOT NULL PRIMARY KEY, rewizja "
                 "BIGINT NOT NULL, sprawdzono TIMESTAMP)"},
                {"CREATE TABLE pytanie_odpowiedz (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, produkt "
                 "NVARCHAR(50) NOT NULL, id_wiadomosci INTEGER NOT NULL, rewizja BIGINT NOT NULL, pytanie "
                 "NVARCHAR(200) NOT NULL, kategoria NVARCHAR(50) NOT NULL, opublikowano DATETIME2 NOT "
                 "NULL, tresc NVARCHAR(MAX) NOT NULL, szukaj NVARCHAR(MAX) NOT NULL, pobrano DATETIME2 NOT "
                 "NULL, CONSTRAINT uq_pytanie_odpowiedz_produkt UNIQUE (produkt, id_wiadomosci))",
                 "CREATE INDEX ix_pytanie_odpowiedz_kategoria ON pytanie_odpowiedz (produkt, kategoria)",
                 "CREATE TABLE pytanie_odpowiedz_stan (produkt NVARCHAR(50) NOT NULL PRIMARY KEY, rewizja "
                 "BIGINT NOT NULL, sprawdzono DATETIME2)"}};
    if (AName == QStringLiteral("messages"))
        return {QStringLiteral("Wiadomości"),
                MessageSchemaModule,
                QStringLiteral("wiadomosc_stan"),
                [](TDbMigrator& AMigrator) { RegisterMessageSchema(AMigrator); },
                [](TDbConnection* AConnection, const QString& AProduct) {
                    return std::make_unique<TAppMessageRepository>(AConnection, AProduct);
                },
                MessageTablesSql,
                [](TAppServiceStore& AStore, int AId, qint64 ARevision) {
                    // Apply and Count are reached through the concrete type, as in the FAQ record,
                    // and the same condition holds: the store must come from this record's Make.
                    auto& store = static_cast<TAppMessageRepository&>(AStore);
                    store.Apply({Message(AId)}, ARevision);
                    return store.Count();
                },
                {"CREATE TABLE wiadomosc (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, produkt "
                 "VARCHAR(50) NOT NULL, id_wiadomosci INTEGER NOT NULL, rewizja BIGINT NOT NULL, tytul "
                 "VARCHAR(200) NOT NULL, kategoria VARCHAR(50) NOT NULL, wazna SMALLINT NOT NULL, "
                 "opublikowano TIMESTAMP NOT NULL, tresc TEXT NOT NULL, szukaj TEXT NOT NULL, pobrano "
                 "TIMESTAMP NOT NULL, CONSTRAINT uq_wiadomosc_produkt UNIQUE (produkt, id_wiadomosci), "
                 "CONSTRAINT ck_wiadomosc_wazna CHECK (wazna BETWEEN 0 AND 1))",
                 "CREATE INDEX ix_wiadomosc_opublikowano ON wiadomosc (produkt, opublikowano)",
                 "CREATE TABLE wiadomosc_przeczytana (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                 "produkt VARCHAR(50) NOT NULL, id_wiadomosci INTEGER NOT NULL, id_uzytkownik INTEGER NOT "
                 "NULL, przeczytano TIMESTAMP NOT NULL, CONSTRAINT uq_wiadomosc_przeczytana UNIQUE "
                 "(produkt, id_wiadomosci, id_uzytkownik))",
                 "CREATE TABLE wiadomosc_stan (produkt VARCHAR(50) NOT NULL PRIMARY KEY, rewizja BIGINT "
                 "NOT NULL, sprawdzono TIMESTAMP)"},
                {"CREATE TABLE wiadomosc (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, produkt NVARCHAR(50) "
                 "NOT NULL, id_wiadomosci INTEGER NOT NULL, rewizja BIGINT NOT NULL, tytul NVARCHAR(200) "
                 "NOT NULL, kategoria NVARCHAR(50) NOT NULL, wazna SMALLINT NOT NULL, opublikowano "
                 "DATETIME2 NOT NULL, tresc NVARCHAR(MAX) NOT NULL, szukaj NVARCHAR(MAX) NOT NULL, pobrano "
                 "DATETIME2 NOT NULL, CONSTRAINT uq_wiadomosc_produkt UNIQUE (produkt, id_wiadomosci), "
                 "CONSTRAINT ck_wiadomosc_wazna CHECK (wazna BETWEEN 0 AND 1))",
                 "CREATE INDEX ix_wiadomosc_opublikowano ON wiadomosc (produkt, opublikowano)",
                 "CREATE TABLE wiadomosc_przeczytana (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, produkt "
                 "NVARCHAR(50) NOT NULL, id_wiadomosci INTEGER NOT NULL, id_uzytkownik INTEGER NOT NULL, "
                 "przeczytano DATETIME2 NOT NULL, CONSTRAINT uq_wiadomosc_przeczytana UNIQUE (produkt, "
                 "id_wiadomosci, id_uzytkownik))",
                 "CREATE TABLE wiadomosc_stan (produkt NVARCHAR(50) NOT NULL PRIMARY KEY, rewizja BIGINT "
                 "NOT NULL, sprawdzono DATETIME2)"}};
    // Reached by falling through the two comparisons above. A new store needs its own branch
    // before this point as well as an entry in KindNames; with the entry alone its rows would run
    // the questions store under the new name and could pass.
    return {QStringLiteral("Pytania do Varno"),
            QuestionSchemaModule,
            QStringLiteral("pytanie_stan"),
            [](TDbMigrator& AMigrator) { RegisterQuestionSchema(AMigrator); },
            [](TDbConnection* AConnection, const QString& AProduct) {
                return std::make_unique<TAppQuestionRepository>(AConnection, AProduct);
            },
            QuestionTablesSql,
            [](TAppServiceStore& AStore, int AId, qint64 ARevision) {
                auto& store = static_cast<TAppQuestionRepository&>(AStore);
                // Apply takes two more arguments here than in the other stores: a
                // default-constructed limit and -1. The shared cases look only at the row count,
                // the revision and the check time, so they do not cover what these two arguments
                // do.
                store.Apply({Thread(AId)}, ARevision, TAppQuestionLimit(), -1);
                return store.Count();
            },
            {"CREATE TABLE pytanie_baza (id_bazy VARCHAR(36) NOT NULL PRIMARY KEY)",
             "CREATE TABLE pytanie (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, produkt VARCHAR(50) "
             "NOT NULL, id_pytania INTEGER NOT NULL, rewizja BIGINT NOT NULL, temat VARCHAR(150) NOT "
             "NULL, obszar VARCHAR(50) NOT NULL, status VARCHAR(20) NOT NULL, autor_id INTEGER, "
             "autor_nazwa VARCHAR(100), utworzono TIMESTAMP NOT NULL, ostatni_wpis TIMESTAMP NOT NULL, "
             "ostatni_od VARCHAR(10) NOT NULL, usuniecie TIMESTAMP, pobrano TIMESTAMP NOT NULL, "
             "CONSTRAINT uq_pytanie_produkt UNIQUE (produkt, id_pytania), CONSTRAINT ck_pytanie_status "
             "CHECK (status IN ('nowe', 'w_toku', 'odpowiedziano', 'zamkniete')), CONSTRAINT "
             "ck_pytanie_ostatni_od CHECK (ostatni_od IN ('klient', 'varno')))",
             "CREATE INDEX ix_pytanie_utworzono ON pytanie (produkt, utworzono)",
             "CREATE TABLE pytanie_wpis (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, produkt "
             "VARCHAR(50) NOT NULL, id_pytania INTEGER NOT NULL, id_wpisu INTEGER NOT NULL, od "
             "VARCHAR(10) NOT NULL, autor VARCHAR(100), tresc TEXT NOT NULL, utworzono TIMESTAMP NOT "
             "NULL, CONSTRAINT uq_pytanie_wpis_produkt UNIQUE (produkt, id_wpisu), CONSTRAINT "
             "ck_pytanie_wpis_od CHECK (od IN ('klient', 'varno')))",
             "CREATE INDEX ix_pytanie_wpis_pytanie ON pytanie_wpis (produkt, id_pytania)",
             "CREATE TABLE pytanie_przeczytane (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, produkt "
             "VARCHAR(50) NOT NULL, id_pytania INTEGER NOT NULL, id_uzytkownik INTEGER NOT NULL, "
             "rewizja BIGINT NOT NULL, CONSTRAINT uq_pytanie_przeczytane UNIQUE (produkt, id_pytania, "
             "id_uzytkownik))",
             "CREATE TABLE pytanie_stan (produkt VARCHAR(50) NOT NULL PRIMARY KEY, rewizja BIGINT NOT "
             "NULL, sprawdzono TIMESTAMP, limit_max INTEGER, limit_uzyte INTEGER, limit_nastepne "
             "TIMESTAMP, usuwanie_dni INTEGER)",
             "CREATE TABLE pytanie_informacja (id_uzytkownik INTEGER NOT NULL PRIMARY KEY, pokazano "
             "TIMESTAMP NOT NULL)"},
            {"CREATE TABLE pytanie_baza (id_bazy NVARCHAR(36) NOT NULL PRIMARY KEY)",
             "CREATE TABLE pytanie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, produkt NVARCHAR(50) "
             "NOT NULL, id_pytania INTEGER NOT NULL, rewizja BIGINT NOT NULL, temat NVARCHAR(150) NOT "
             "NULL, obszar NVARCHAR(50) NOT NULL, status NVARCHAR(20) NOT NULL, autor_id INTEGER, "
             "autor_nazwa NVARCHAR(100), utworzono DATETIME2 NOT NULL, ostatni_wpis DATETIME2 NOT "
             "NULL, ostatni_od NVARCHAR(10) NOT NULL, usuniecie DATETIME2, pobrano DATETIME2 NOT NULL, "
             "CONSTRAINT uq_pytanie_produkt UNIQUE (produkt, id_pytania), CONSTRAINT ck_pytanie_status "
             "CHECK (status IN ('nowe', 'w_toku', 'odpowiedziano', 'zamkniete')), CONSTRAINT "
             "ck_pytanie_ostatni_od CHECK (ostatni_od IN ('klient', 'varno')))",
             "CREATE INDEX ix_pytanie_utworzono ON pytanie (produkt, utworzono)",
             "CREATE TABLE pytanie_wpis (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, produkt "
             "NVARCHAR(50) NOT NULL, id_pytania INTEGER NOT NULL, id_wpisu INTEGER NOT NULL, od "
             "NVARCHAR(10) NOT NULL, autor NVARCHAR(100), tresc NVARCHAR(MAX) NOT NULL, utworzono "
             "DATETIME2 NOT NULL, CONSTRAINT uq_pytanie_wpis_produkt UNIQUE (produkt, id_wpisu), "
             "CONSTRAINT ck_pytanie_wpis_od CHECK (od IN ('klient', 'varno')))",
             "CREATE INDEX ix_pytanie_wpis_pytanie ON pytanie_wpis (produkt, id_pytania)",
             "CREATE TABLE pytanie_przeczytane (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, produkt "
             "NVARCHAR(50) NOT NULL, id_pytania INTEGER NOT NULL, id_uzytkownik INTEGER NOT NULL, "
             "rewizja BIGINT NOT NULL, CONSTRAINT uq_pytanie_przeczytane UNIQUE (produkt, id_pytania, "
             "id_uzytkownik))",
             "CREATE TABLE pytanie_stan (produkt NVARCHAR(50) NOT NULL PRIMARY KEY, rewizja BIGINT NOT "
             "NULL, sprawdzono DATETIME2, limit_max INTEGER, limit_uzyte INTEGER, limit_nastepne "
             "DATETIME2, usuwanie_dni INTEGER)",
             "CREATE TABLE pytanie_informacja (id_uzytkownik INTEGER NOT NULL PRIMARY KEY, pokazano "
             "DATETIME2 NOT NULL)"}};
}

// Drives both the registration and the data rows, so a store listed here is registered and tested
// together. The spelling must match the comparisons in Kind().
const QStringList KindNames = {QStringLiteral("FAQ"), QStringLiteral("messages"),
                               QStringLiteral("questions")};

// The name serves as both the row's label and its value, so a failure report shows which store was
// running.
void AddKindColumn()
{
    QTest::addColumn<QString>("kind");
    for (const QString& name : KindNames)
        QTest::newRow(qPrintable(name)) << name;
}

// The table names of CREATE TABLE statements.
QStringList CreatedTables(const QStringList& AStatements)
{
    // Splits on single blanks and takes the third field: "CREATE TABLE pytanie_stan (produkt ..."
    // gives CREATE, TABLE, pytanie_stan. This needs a blank between the name and the bracket;
    // without it the bracket and the first column would stick to the name. CREATE INDEX statements
    // are passed over.
    QStringList tables;
    for (const QString& statement : AStatements)
        if (statement.startsWith(QStringLiteral("CREATE TABLE ")))
            tables << statement.section(QLatin1Char(' '), 2, 2);
    return tables;
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row,
// so a case sees one store at a time.
class TestAppServiceStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once, before the first case. The global migrator lives for the whole
    // process, so registering in each case instead would add the same steps again and again.
    void initTestCase()
    {
        for (const QString& name : KindNames)
            Kind(name).Register(TDbMigrator::Global());
    }

    // Five rows for each of the three stores, 15 in all. The expected error is only the tail of
    // the sentence and starts with a blank, because the case puts the store's subject in front:
    // "Wiadomości" + " wymagają kodu programu."
    void creation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("provider"); // empty: no connection
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("error"); // after the store's subject; empty: made
        for (const QString& name : KindNames) {
            const QByteArray row = name.toLatin1() + ": ";
            // Product and provider are deliberately untidy in the two accepted rows: "
            // varno_orvela " must come back as VARNO_ORVELA, and "sql server" must be recognised
            // in lower case.
            QTest::newRow(row + "SQLite") << name << "SQLite"
                                          << " varno_orvela " << QString();
            QTest::newRow(row + "SQL Server") << name << "sql server"
                                              << "VARNO_ORVELA" << QString();
            QTest::newRow(row + "other provider")
                << name << "MySQL"
                << "VARNO_ORVELA"
                << " są obsługiwane w bazach SQL Server i SQLite (wybrano: MySQL).";
            // A blank and a tab, not an empty string: the check has to hold after white space is
            // removed.
            QTest::newRow(row + "blank product") << name << "SQLite"
                                                 << " \t"
                                                 << " wymagają kodu programu.";
            QTest::newRow(row + "no connection") << name << QString() << "VARNO_ORVELA"
                                                 << " wymagają połączenia z bazą danych.";
        }
    }
    void creation()
    {
        QFETCH(QString, kind);
        QFETCH(QString, provider);
        QFETCH(QString, product);
        QFETCH(QString, error);
        const TStoreKind store = Kind(kind);
        // An empty provider leaves a null pointer, which reaches the store as a null connection.
        auto connection = provider.isEmpty() ? nullptr : UnconnectedConnection(provider);
        std::unique_ptr<TAppServiceStore> made;
        // An empty message means nothing was thrown, so one comparison covers both outcomes. When
        // Make throws, the assignment never happens and the pointer stays null, which is why the
        // product is checked only under the condition below.
        QCOMPARE(ExceptionMessage([&] { made = store.Make(connection.get(), product); }),
                 error.isEmpty() ? QString() : store.Subject + error);
        if (made)
            QCOMPARE(made->Product(), QStringLiteral("VARNO_ORVELA"));
    }

    void schema_data() { AddKindColumn(); }
    void schema()
    {
        QFETCH(QString, kind);
        const TStoreKind store = Kind(kind);
        // Whole lists are compared, so the order of the statements, their spacing and the
        // constraint names all count. A change of a declaration fails here even if the resulting
        // table would be equivalent. The connection only selects the dialect and need not be open.
        QCOMPARE(store.TablesSql(*UnconnectedConnection(QStringLiteral("SQLite"))), store.FirstSqlite);
        QCOMPARE(store.TablesSql(*UnconnectedConnection(QStringLiteral("SQL Server"))), store.FirstSqlServer);

        TTestDatabase db;
        const auto made = store.Make(&db.Connection(), QStringLiteral("VARNO_ORVELA"));
        made->CreateSchema();
        for (const QString& table : CreatedTables(store.FirstSqlite))
            QVERIFY2(TableExists(&db.Connection(), table), qPrintable(table));
        made->CreateSchema(); // nothing left to do
        // The expected version is written out here and in the old-database case; a second schema
        // step for a module would have to change both.
        QCOMPARE(TDbMigrator::Global().CurrentVersion(db.Connection(), store.Module), 1);
    }

    // A database whose tables the first release made opens without a step and takes downloads.
    void firstReleaseDatabaseOpens_data() { AddKindColumn(); }
    // A separate migrator runs the literal statements under the store's real module name as
    // version 1. The database then carries that version, and the global migrator finds its own
    // step 1 already done.
    void firstReleaseDatabaseOpens()
    {
        QFETCH(QString, kind);
        const TStoreKind store = Kind(kind);
        TTestDatabase db;
        TDbMigrator first;
        first.AddProc(store.Module, 1, QStringLiteral("Pierwsze wydanie"), [&](TDbConnection& AConnection) {
            ExecuteStatements(AConnection, store.FirstSqlite);
            // The literal list holds only CREATE statements, so the questions database gets its
            // identifier row separately, with a new identifier each time.
            if (store.Module == QuestionSchemaModule)
                AConnection.Execute(QStringLiteral("INSERT INTO pytanie_baza (id_bazy) VALUES (:id_bazy)"),
                                    {DbParam("id_bazy", NewQuestionDatabaseId())});
        });
        QString error;
        QVERIFY2(first.MigrateModule(&db.Connection(), store.Module, error), qPrintable(error));

        // Running the step again could not go unnoticed: the statements have no IF NOT EXISTS, so
        // creating a table that is already there would fail.
        const auto made = store.Make(&db.Connection(), QStringLiteral("VARNO_ORVELA"));
        made->CreateSchema(); // the step is not run again
        QCOMPARE(TDbMigrator::Global().CurrentVersion(db.Connection(), store.Module), 1);
        // The same number is applied at revisions 4 and 5. The count stays 1 both times because a
        // product and number pair is unique, and the store then reports 5, the revision of the
        // later download, although the row's own revision is 1 in both.
        QCOMPARE(store.ApplyOne(*made, 1, 4), 1);
        QCOMPARE(store.ApplyOne(*made, 1, 5), 1); // the same row, updated
        QCOMPARE(made->Revision(), qint64(5));
    }

    void stateRow_data() { AddKindColumn(); }
    void stateRow()
    {
        QFETCH(QString, kind);
        const TStoreKind store = Kind(kind);
        TTestDatabase db;
        QDateTime clock = At(10, 12);
        const auto made = store.Make(&db.Connection(), QStringLiteral("VARNO_ORVELA"));
        made->CreateSchema();
        // The lambda holds the variable by reference, so each later assignment to clock moves the
        // store's time. The variable is declared before the store and so outlives it.
        made->SetClock([&] { return clock; });
        // With no state row yet, the store must answer 0 and a null time, not fail.
        QCOMPARE(made->Revision(), qint64(0));
        QVERIFY(made->LastCheck().isNull());

        // A check before any download: the row with revision 0.
        made->MarkChecked();
        QCOMPARE(db.Count(store.StateTable), 1);
        QCOMPARE(made->Revision(), qint64(0));
        QCOMPARE(made->LastCheck(), clock);

        clock = At(10, 13);
        // No MarkChecked follows: the download itself must record both the revision 7 and the time
        // 13:00.
        store.ApplyOne(*made, 1, 7);
        QCOMPARE(made->Revision(), qint64(7));
        QCOMPARE(made->LastCheck(), At(10, 13));
        clock = At(10, 14);
        made->MarkChecked(); // keeps the revision
        QCOMPARE(made->Revision(), qint64(7));
        QCOMPARE(made->LastCheck(), At(10, 14));
        // Three writes, at 12:00, 13:00 and 14:00, have gone to one row.
        QCOMPARE(db.Count(store.StateTable), 1);

        // Another program in the same database has a row of its own.
        const auto other = store.Make(&db.Connection(), QStringLiteral("VARNO_INNY"));
        // This store needs no CreateSchema, since the tables are shared, and it must not see the
        // first product's revision 7.
        QCOMPARE(other->Revision(), qint64(0));
        QVERIFY(other->LastCheck().isNull());
        // No clock was set on this store, so only the number of rows is checked afterwards, not
        // the recorded time.
        other->MarkChecked();
        QCOMPARE(db.Count(store.StateTable), 2);
        QCOMPARE(made->Revision(), qint64(7));
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated moc code has to be
// included after it.
ORVELA_TEST_MAIN(TestAppServiceStore)
#include "tst_uAppServiceStore.moc"
