/*
 * Runs the schema migrator against SQLite test databases and checks what it leaves behind: rows in
 * wersja_bazy, tables made by the steps, the error text and the program log. A typical case
 * registers steps on a local TDbMigrator, calls Migrate or MigrateModule, and reads the outcome
 * back through the connection it handed over. Steps must be registered before the run that should
 * see them. Messages are compared word for word, so a changed wording in the migrator has to be
 * repeated here. Other cases compare generated SQL text or the choice of a statement list and need
 * no database.
 */
#include "uTestSupport.h"

#include "foundation/uAppEnvironment.h"
#include "foundation/uAppLog.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "foundation/uProgramParameters.h"
#include "uTestDatabase.h"

#include <pwd.h>
#include <unistd.h>

namespace {

// Opens the file anew on each call, so text logged since the last call is seen. A file that cannot
// be opened gives an empty string, and a contains() check on it then fails in the ordinary way.
// QIODevice::Text is left out, so the \r\n at the end of a log line survives for comparison.
QString LogText()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Turns each recorded step into "module version description", for example "Log 1 Tabela logu
// programu". Sorting by id makes a comparison cover the order in which the steps were recorded,
// not just which ones are there.
QStringList Steps(TDbConnection& AConnection)
{
    QStringList steps;
    for (const TDbRow& row :
         AConnection.Query(QStringLiteral("SELECT modul, wersja, opis FROM wersja_bazy ORDER BY id")))
        steps << row.Text(QStringLiteral("modul")) + QLatin1Char(' ') + row.Text(QStringLiteral("wersja")) +
                     QLatin1Char(' ') + row.Text(QStringLiteral("opis"));
    return steps;
}

} // namespace

// Qt Test runs every private slot as a case of its own, except that a slot ending in _data only
// supplies rows: the slot with the same name before the suffix is then run once per row, and
// QFETCH picks the row's values by column name.
class TestDbMigrator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void registrationIsChecked_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("message");
        // A name of blanks counts as no name at all.
        QTest::newRow("blank module")
            << "  " << 1 << QStringList{"SELECT 1"} << "Podaj nazwę modułu kroku migracji.";
        // The bar also separates the parts of the done keys used in tst_uDbSchema.cpp, such as
        // m1|3|LOG, so a module name must not bring one of its own.
        QTest::newRow("vertical bar")
            << "A|B" << 1 << QStringList{"SELECT 1"} << "Nazwa modułu \"A|B\" nie może zawierać znaku \"|\".";
        QTest::newRow("version 0") << "Log" << 0 << QStringList{"SELECT 1"}
                                   << "Moduł Log: numer wersji kroku musi być większy od zera (podano 0).";
        // RegisterLogSchema has already taken version 1 of "Log". The row passes only if names are
        // compared without outer blanks and without regard to case; the message shows the trimmed
        // name in the caller's spelling.
        QTest::newRow("registered twice") << " log " << 1 << QStringList{"SELECT 1"}
                                          << "Moduł log: krok w wersji 1 jest już zarejestrowany.";
        // Empty strings and pure whitespace do not count as statements, so this list of two
        // entries is treated like an empty one.
        QTest::newRow("only blank statements")
            << "Inny" << 2 << QStringList{"", "  \n"} << "Moduł Inny v2: krok nie zawiera instrukcji.";
    }
    void registrationIsChecked()
    {
        QFETCH(QString, module);
        QFETCH(int, version);
        QFETCH(QStringList, statements);
        QFETCH(QString, message);
        TDbMigrator migrator;
        RegisterLogSchema(migrator);
        try {
            migrator.AddCommon(module, version, QStringLiteral("opis"), statements);
            // Reached only when AddCommon did not throw; QFAIL records the failure and leaves the
            // function.
            QFAIL("registered");
        } catch (const EDbMigration& e) {
            QCOMPARE(e.Message(), message);
        }
        // The one step left is the log step registered before the try. A refused registration must
        // not leave a half-added step behind.
        QCOMPARE(migrator.Count(), 1);
    }

    void freshDatabaseIsBroughtUpToDateOnce()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        TDbMigrator migrator;
        RegisterLogSchema(migrator);
        RegisterProgramParametersSchema(migrator);
        QString error;
        QVERIFY2(migrator.Migrate(&c, error), qPrintable(error));
        // Here the alphabetical order of the modules is also the order of registration;
        // stepsRunByModuleThenVersion is the case that tells the two apart.
        QCOMPARE(Steps(c), (QStringList{"Log 1 Tabela logu programu",
                                        "ParametryProgramu 1 Tabela parametrów programu"}));
        QVERIFY(LogText().contains(
            QStringLiteral("[INFORMACJA] Zaktualizowano strukturę bazy danych: Log v1 - Tabela "
                           "logu programu\r\n")));
        QVERIFY(TableExists(&c, QStringLiteral("dziennik")));
        QVERIFY(TableExists(&c, QStringLiteral("parametr_programu")));
        // There is no ORDER BY, and none is needed: both rows come from the same run, so the time
        // and the user must fit whichever is read first.
        const TDbRow row = c.Query(QStringLiteral("SELECT data_wykonania, wykonal FROM wersja_bazy")).First();
        // The row was stamped a moment before the clock is read again, so the times cannot be
        // compared for equality. Up to a minute's difference in either direction is accepted.
        QVERIFY(qAbs(row.DateTime(QStringLiteral("data_wykonania")).secsTo(QDateTime::currentDateTime())) <
                60);
        QCOMPARE(row.Text(QStringLiteral("wykonal")), UserDomain() + QLatin1Char('\\') + WindowsUserName());

        // A second run on the finished database must succeed and record nothing: the count stays
        // at the 2 rows of the first run.
        QVERIFY(migrator.Migrate(&c, error));
        QCOMPARE(db.Count(QStringLiteral("wersja_bazy")), 2);
        // The module name is trimmed before the lookup. A module with no recorded step answers 0,
        // which is below the lowest version a step may have, so it cannot be mistaken for a
        // finished step.
        QCOMPARE(migrator.CurrentVersion(c, QStringLiteral(" Log ")), 1);
        QCOMPARE(migrator.CurrentVersion(c, QStringLiteral("Projekty")), 0);
        QCOMPARE(migrator.GetPending(c), QStringList());
    }

    // Started without USER (a service, cron, a container): who ran the step is still recorded,
    // as the account of the process.
    void whoRanAStepWithoutUserInTheEnvironment()
    {
        // qgetenv gives a null array for an unset variable and an empty but non-null one for a
        // variable set to nothing. The isNull checks at the end rely on that to put back just what
        // was there before.
        const QByteArray user = qgetenv("USER");
        const QByteArray userName = qgetenv("USERNAME");
        qunsetenv("USER");
        qunsetenv("USERNAME");
        const passwd* account = ::getpwuid(::geteuid());
        QVERIFY(account);
        // getpwuid returns a pointer to static storage that a later call may overwrite, so the
        // name is copied into a QString before anything else is asked for.
        const QString expected = QString::fromLocal8Bit(account->pw_name);
        // Checked by itself first, so that a wrong account name shows up here and not as a
        // puzzling difference in the recorded row.
        QCOMPARE(WindowsUserName(), expected);
        TTestDatabase db;
        TDbMigrator migrator;
        RegisterLogSchema(migrator);
        QString error;
        QVERIFY2(migrator.Migrate(&db.Connection(), error), qPrintable(error));
        QCOMPARE(db.Connection().Value(QStringLiteral("SELECT wykonal FROM wersja_bazy")).toString(),
                 UserDomain() + QLatin1Char('\\') + expected);
        if (!user.isNull())
            qputenv("USER", user);
        if (!userName.isNull())
            qputenv("USERNAME", userName);
    }

    void stepsRunByModuleThenVersion()
    {
        TTestDatabase db;
        TDbMigrator migrator;
        QStringList ran;
        // Makes a step procedure that appends its name to the list. The name is captured by value
        // because the returned procedure outlives the call that made it; the list is captured by
        // reference so that all the steps write to the same one.
        auto step = [&ran](const QString& AName) { return [&ran, AName](TDbConnection&) { ran << AName; }; };
        // Registered out of order, with a gap between versions 1 and 3 and with one module written
        // both "A" and "a". Versions need not be consecutive, and the two spellings must sort as
        // one module.
        migrator.AddProc(QStringLiteral("A"), 3, QStringLiteral("trzeci"), step(QStringLiteral("A3")));
        migrator.AddProc(QStringLiteral("B"), 1, QStringLiteral("pierwszy"), step(QStringLiteral("B1")));
        migrator.AddProc(QStringLiteral("a"), 1, QStringLiteral("pierwszy"), step(QStringLiteral("A1")));
        // Asked before the first run, when nothing has been recorded. Each entry keeps the
        // spelling its step was registered with, hence "a v1" next to "A v3". Listing runs no
        // procedure, or the names in ran would appear twice below.
        QCOMPARE(migrator.GetPending(db.Connection()),
                 (QStringList{"a v1 - pierwszy", "A v3 - trzeci", "B v1 - pierwszy"}));
        QString error;
        QVERIFY2(migrator.Migrate(&db.Connection(), error), qPrintable(error));
        QCOMPARE(ran, (QStringList{"A1", "A3", "B1"}));
    }

    void failingStepStopsTheRun()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        TDbMigrator migrator;
        for (int version = 1; version <= 5; ++version) {
            QStringList statements{QStringLiteral("CREATE TABLE t%1 (id INTEGER)").arg(version)};
            // Step 3 first creates t3 and then fails on a table that does not exist. Because its
            // first statement works, the missing t3 further down shows that a failed step is
            // undone as a whole.
            if (version == 3)
                statements << QStringLiteral("INSERT INTO brak VALUES (1)");
            migrator.AddCommon(QStringLiteral("M"), version, QStringLiteral("krok %1").arg(version),
                               statements);
        }
        QString error;
        for (int run = 0; run < 2; ++run) { // the next run starts again with step 3
            // Steps 1 and 2 were kept by the first run. Were they repeated, CREATE TABLE t1 would
            // fail on the existing table and the error would name v1 instead of v3.
            QVERIFY(!migrator.Migrate(&c, error));
            QVERIFY2(
                error.startsWith(QStringLiteral("Aktualizacja struktury bazy danych przerwana na kroku M "
                                                "v3 - krok 3: W bazie danych brakuje tabel programu")),
                qPrintable(error));
            // The database's own words are for the log.
            QVERIFY(!error.contains(QStringLiteral("no such table")));
            // The log gets the text of the database with its code in brackets, while the caller
            // gets only the general message.
            QVERIFY(LogText().contains(QStringLiteral(" [no such table: brak (kod 1)]")));
            // Only completed steps are recorded. The tables agree with that: t2 exists, t3 was
            // rolled back, and t4 was not attempted because the run ends at the first failure.
            QCOMPARE(Steps(c), (QStringList{"M 1 krok 1", "M 2 krok 2"}));
            QVERIFY(TableExists(&c, QStringLiteral("t2")));
            QVERIFY(!TableExists(&c, QStringLiteral("t3")));
            QVERIFY(!TableExists(&c, QStringLiteral("t4")));
            // A transaction left open here would block the next attempt, since migration is
            // refused inside one, as runConditions shows.
            QVERIFY(!c.InTransaction());
        }
        QVERIFY(LogText().contains(QStringLiteral("[BŁĄD] ") + error));
        QCOMPARE(migrator.GetPending(c), (QStringList{"M v3 - krok 3", "M v4 - krok 4", "M v5 - krok 5"}));
    }

    // A database a newer program has brought further than this one knows is refused before
    // anything is written to it; a module of the database this program does not know is no reason.
    void newerDatabaseIsRefusedUnchanged()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        TDbMigrator migrator;
        migrator.AddCommon(QStringLiteral("M"), 1, QStringLiteral("krok 1"),
                           {QStringLiteral("CREATE TABLE t1 (id INTEGER)")});
        migrator.AddCommon(QStringLiteral("M"), 2, QStringLiteral("krok 2"),
                           {QStringLiteral("CREATE TABLE t2 (id INTEGER)")});
        migrator.AddCommon(QStringLiteral("N"), 1, QStringLiteral("inny"),
                           {QStringLiteral("CREATE TABLE n1 (id INTEGER)")});
        // No run has taken place yet, so wersja_bazy must be created before rows can be put into
        // it by hand.
        EnsureVersionTable(c);
        // The "m" row stands for the registered module M, whose highest known step is 2, so
        // version 3 is one too far. "Obcy" has no registered steps at all and must not add to the
        // refusal, however high its version.
        for (const auto& [module, version] : {std::pair{"m", 3}, std::pair{"Obcy", 7}})
            c.Execute(QStringLiteral("INSERT INTO wersja_bazy (modul, wersja, opis, data_wykonania, wykonal) "
                                     "VALUES (:modul, :wersja, 'nowszy', :czas, 'x')"),
                      {{QStringLiteral("modul"), QString::fromLatin1(module)},
                       {QStringLiteral("wersja"), version},
                       {QStringLiteral("czas"), QDateTime::currentDateTime()}});
        // The message uses the registered spelling M although the row says m, and gives both
        // versions: 3 in the database, 2 in the program.
        const QString refusal = QStringLiteral(
            "Baza danych ma nowszą strukturę, niż zna ten program: moduł M ma w bazie wersję 3, "
            "a program zna najwyżej wersję 2. Zainstaluj nowszą wersję programu - baza nie "
            "została zmieniona.");
        QString error;
        QVERIFY(!migrator.Migrate(&c, error));
        QCOMPARE(error, refusal);
        QVERIFY(!migrator.MigrateModule(&c, QStringLiteral("M"), error));
        QCOMPARE(error, refusal);
        QCOMPARE(Steps(c), (QStringList{"m 3 nowszy", "Obcy 7 nowszy"}));
        // n1 belongs to a module that is not ahead, yet it must be missing too: one module that is
        // too new stops Migrate before the first step of any other.
        for (const char* table : {"t1", "t2", "n1"})
            QVERIFY(!TableExists(&c, QString::fromLatin1(table)));
        QVERIFY(LogText().contains(QStringLiteral("[BŁĄD] ") + refusal));
        // The module the database is not ahead in goes on by itself.
        QVERIFY2(migrator.MigrateModule(&c, QStringLiteral("N"), error), qPrintable(error));
        QVERIFY(TableExists(&c, QStringLiteral("n1")));
    }

    void stepWithoutStatementsForTheDatabase()
    {
        TTestDatabase db;
        TDbMigrator migrator;
        // Add takes a separate list for each kind of database. Only the SQL Server list is filled
        // and this database is SQLite, so registration succeeds and the lack of statements comes
        // out when the step is run.
        migrator.Add(QStringLiteral("M"), 1, QStringLiteral("tylko SQL Server"), {QStringLiteral("SELECT 1")},
                     {});
        QString error;
        QVERIFY(!migrator.Migrate(&db.Connection(), error));
        QCOMPARE(error, QStringLiteral(
                            "Aktualizacja struktury bazy danych przerwana na kroku M v1 - tylko SQL Server: "
                            "Brak instrukcji dla typu bazy \"SQLite\"."));
    }

    void statementsForADialect_data()
    {
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<QStringList>("compact");
        QTest::addColumn<QString>("expected");
        const QStringList s{"server"};
        const QStringList c{"compact"};
        // SQL Server Compact takes its own list first, then the SQL Server one, then the common
        // one. The next two rows empty these lists one after another to show each fallback.
        QTest::newRow("Compact, own") << "SQL Server Compact" << s << c << "compact";
        QTest::newRow("Compact, server's") << "SQL Server Compact" << s << QStringList{} << "server";
        QTest::newRow("Compact, common")
            << "SQL Server Compact" << QStringList{} << QStringList{} << "common";
        // The dialect is matched without regard to case.
        QTest::newRow("SQL Server") << "sql server" << s << c << "server";
        QTest::newRow("SQLite") << "SQLite" << s << c << "sqlite";
        // A dialect without a list of its own goes straight to the common statements, even though
        // the server list is filled.
        QTest::newRow("other") << "Oracle" << s << c << "common";
    }
    void statementsForADialect()
    {
        QFETCH(QString, dialect);
        QFETCH(QStringList, server);
        QFETCH(QStringList, compact);
        QFETCH(QString, expected);
        // The members are set by position: server, sqlite, compact and common lists in that order.
        // Each list holds just its own name, so the returned text tells which one was chosen.
        TDbMigration step{
            QStringLiteral("M"),        1, QString(), server, {QStringLiteral("sqlite")}, compact,
            {QStringLiteral("common")}, {}};
        QCOMPARE(TDbMigrator::MigrationStatements(step, dialect), QStringList{expected});
    }

    void runConditions()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        TDbMigrator migrator;
        RegisterLogSchema(migrator);
        QString error;
        // A missing connection is reported through the result and the error text, with no
        // exception; TableExists, by contrast, throws for a null connection.
        QVERIFY(!migrator.Migrate(nullptr, error));
        QCOMPARE(error, QStringLiteral("Aktualizacja struktury bazy danych: brak połączenia z bazą."));
        QVERIFY(!migrator.MigrateModule(&c, QStringLiteral(" "), error));
        QCOMPARE(error, QStringLiteral("Aktualizacja struktury bazy danych: podaj nazwę modułu."));
        QVERIFY(!migrator.MigrateModule(&c, QStringLiteral("Projekty"), error));
        QCOMPARE(error,
                 QStringLiteral(
                     "Aktualizacja struktury bazy danych: moduł Projekty nie ma zarejestrowanych kroków."));

        // Log is registered and still pending, so the open transaction is the only thing that
        // keeps its step from running.
        c.StartTransaction();
        QVERIFY(!migrator.MigrateModule(&c, QStringLiteral("Log"), error));
        QCOMPARE(error,
                 QStringLiteral(
                     "Aktualizacja struktury bazy danych nie może być wykonana w otwartej transakcji."));
        c.Rollback();
        // None of the refused calls may get as far as creating the version table.
        QVERIFY(!TableExists(&c, QStringLiteral("wersja_bazy")));
    }

    void finishedModuleAnswersWithoutQuery()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        TDbMigrator migrator;
        RegisterLogSchema(migrator);
        QString error;
        QVERIFY(migrator.MigrateModule(&c, QStringLiteral("Log"), error));
        // The first call ran the step. The second, with the name in other letters, must succeed
        // without sending a statement, so the count has to stay exactly the same.
        const quint64 statements = c.StatementCount();
        QVERIFY(migrator.MigrateModule(&c, QStringLiteral("LOG"), error));
        QCOMPARE(c.StatementCount(), statements);
        // A step registered later makes the earlier answer stale.
        migrator.AddCommon(QStringLiteral("Log"), 2, QStringLiteral("indeks"),
                           {QStringLiteral("CREATE INDEX ix_dziennik_poziom ON dziennik (poziom)")});
        // Success alone would prove nothing, since a stale answer is also true. The version read
        // back as 2 shows that the new step was carried out.
        QVERIFY(migrator.MigrateModule(&c, QStringLiteral("Log"), error));
        QCOMPARE(migrator.CurrentVersion(c, QStringLiteral("Log")), 2);
        // Migrate itself always reads wersja_bazy.
        const quint64 before = c.StatementCount();
        QVERIFY(migrator.Migrate(&c, error));
        QVERIFY(c.StatementCount() > before);
    }

    void deferredModuleRunsOnlyByName()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        TDbMigrator migrator;
        RegisterLogSchema(migrator);
        migrator.AddCommon(QStringLiteral("Pozniej"), 1, QStringLiteral("tabela"),
                           {QStringLiteral("CREATE TABLE pozniej (id INTEGER)")});
        // The name is matched without outer blanks or case, both here and in IsDeferred.
        migrator.DeferModule(QStringLiteral(" pozniej "));
        QVERIFY(migrator.IsDeferred(QStringLiteral("POZNIEJ")));
        QString error;
        QVERIFY(migrator.Migrate(&c, error));
        QVERIFY(!TableExists(&c, QStringLiteral("pozniej")));
        // A deferred module is left out of the pending list even though its step has not run, so
        // an empty list does not mean that every registered step is done.
        QCOMPARE(migrator.GetPending(c), QStringList());
        QVERIFY(migrator.MigrateModule(&c, QStringLiteral("Pozniej"), error));
        QVERIFY(TableExists(&c, QStringLiteral("pozniej")));
    }

    void tableStatementsForEachDatabase()
    {
        // The connection is not opened: the provider name is enough to choose the types, so SQL
        // Server text can be checked without a server.
        const auto server = UnconnectedConnection(QStringLiteral("SQL Server"));
        QCOMPARE(
            VersionTableSql(*server),
            QStringLiteral(
                "CREATE TABLE wersja_bazy (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, modul NVARCHAR(50) "
                "NOT NULL, wersja INTEGER NOT NULL, opis NVARCHAR(200), data_wykonania DATETIME2 NOT NULL, "
                "wykonal NVARCHAR(100), CONSTRAINT uq_wersja_bazy_modul_wersja UNIQUE (modul, wersja))"));
        QCOMPARE(
            LogTableSql(*server),
            QStringLiteral(
                "CREATE TABLE dziennik (id BIGINT IDENTITY(1,1) NOT NULL PRIMARY KEY, czas DATETIME2 NOT "
                "NULL, poziom NVARCHAR(20) NOT NULL, program NVARCHAR(100), komputer NVARCHAR(100), "
                "uzytkownik_windows NVARCHAR(100), tresc NVARCHAR(MAX))"));
        QCOMPARE(ProgramParametersTableSql(*server),
                 QStringLiteral(
                     "CREATE TABLE parametr_programu (nazwa NVARCHAR(100) NOT NULL, wartosc NVARCHAR(4000), "
                     "data_modyfikacji DATETIME2, CONSTRAINT pk_parametr_programu PRIMARY KEY (nazwa))"));
        // The same log table in SQLite's types: the BIGINT identity becomes an INTEGER key,
        // because SQLite accepts AUTOINCREMENT only on INTEGER PRIMARY KEY.
        const auto sqlite = UnconnectedConnection(QStringLiteral("SQLite"));
        QCOMPARE(
            LogTableSql(*sqlite),
            QStringLiteral(
                "CREATE TABLE dziennik (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, czas TIMESTAMP NOT "
                "NULL, poziom VARCHAR(20) NOT NULL, program VARCHAR(100), komputer VARCHAR(100), "
                "uzytkownik_windows VARCHAR(100), tresc TEXT)"));
    }

    void logStepKeepsAnExistingTable()
    {
        TTestDatabase db;
        TDbConnection& c = db.Connection();
        // An existing table with fewer columns than the log step would create. A plain CREATE
        // TABLE would fail on it, so the step has to notice the table, leave it alone and still be
        // recorded as done.
        c.ExecuteDirect(QStringLiteral("CREATE TABLE dziennik (id INTEGER, tresc TEXT)"));
        TDbMigrator migrator;
        RegisterLogSchema(migrator);
        QString error;
        QVERIFY2(migrator.Migrate(&c, error), qPrintable(error));
        QCOMPARE(Steps(c), QStringList{"Log 1 Tabela logu programu"});
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output must be included here, after the
// class it refers to.
ORVELA_TEST_MAIN(TestDbMigrator)
#include "tst_uDbMigrator.moc"
