/*
 * Builds the user tables in a test database, or asks for the statement texts alone, and compares
 * the result with exact names, steps and values. The tests that migrate read the outcome back from
 * the database itself, through its column list, the step records in wersja_bazy and the rows. The
 * two upgrade tests first set up an older state with rows in it and migrate afterwards, because
 * what a step does to existing data shows only in that order. The SQL Server wording is checked on
 * a connection that is not opened, so those statements are compared but not run.
 */
#include "uTestSupport.h"

#include "access/uUserSchema.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "uTestDatabase.h"

namespace {

QStringList ColumnNames(TDbConnection& AConnection, const QString& ATable)
{
    QStringList names;
    for (const TDbRow& row :
         AConnection.Query(QStringLiteral("PRAGMA table_info(") + ATable + QLatin1Char(')')))
        names << row.Text(QStringLiteral("name"));
    return names;
}

// Gives one "version description" string per recorded step, such as "2 Skala okien użytkownika".
// The filter keeps out steps of other modules, and the sort by version makes the result comparable
// with an ordered list.
QStringList RecordedSteps(TDbConnection& AConnection)
{
    QStringList steps;
    for (const TDbRow& row : AConnection.Query(QStringLiteral(
             "SELECT modul, wersja, opis FROM wersja_bazy WHERE modul = 'Uzytkownicy' ORDER BY wersja")))
        steps << row.Text(QStringLiteral("wersja")) + QLatin1Char(' ') + row.Text(QStringLiteral("opis"));
    return steps;
}

// Uses a migrator of its own instead of the global one, so only the user steps run, whatever else
// the program registers. It can be called on an empty database or on one that is already part of
// the way.
void MigrateAll(TDbConnection& AConnection)
{
    TDbMigrator migrator;
    RegisterUserSchemaSteps(migrator);
    QString error;
    if (!migrator.Migrate(&AConnection, error))
        QFAIL(qPrintable(error));
}

// The tables expected once all the steps have run. The list is kept by hand: a table added by a
// new step is checked for only after its name is put here.
const QStringList AllTables{"uzytkownik",          "uzytkownik_uprawnienie",  "rola",
                            "rola_uprawnienie",    "uzytkownik_rola",         "uzytkownik_zapamietanie",
                            "uzytkownik_firma",    "uzytkownik_rola_firma",   "uzytkownik_totp",
                            "uzytkownik_totp_kod", "uzytkownik_totp_zaufane", "uzytkownik_ustawienie"};

} // namespace

// Qt Test runs the private slots in the order they are declared. Each test opens its own database
// or uses none, so no test depends on rows left by another. The class sits in a source file, so
// its moc output has to be included at the end.
class TestUserSchema : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyDatabaseGetsEveryStep()
    {
        TTestDatabase db;
        MigrateAll(db.Connection());
        // Numbers, descriptions and order are all compared, so a new step or a reworded
        // description has to be entered here as well.
        QCOMPARE(
            RecordedSteps(db.Connection()),
            QStringList({"1 Tabele użytkowników i uprawnień", "2 Skala okien użytkownika",
                         "3 Role użytkowników (nazwane zestawy uprawnień)",
                         "4 Zapamiętane logowanie na komputerze", "5 Firmy użytkownika i role w firmie",
                         "6 Uprawnienia: wysyłka i pobieranie", "7 Logowanie dwuetapowe (kod z aplikacji)",
                         "8 Ustawienia użytkownika (przypięte okna, zakładka)"}));
        for (const QString& table : AllTables)
            QVERIFY2(TableExists(&db.Connection(), table), qPrintable(table));

        // skala_okien comes last because step 1 creates the table without it and step 2 adds it
        // behind the existing columns.
        QCOMPARE(ColumnNames(db.Connection(), QStringLiteral("uzytkownik")),
                 QStringList({"id", "login", "imie_nazwisko", "email", "skrot_hasla", "administrator",
                              "aktywny", "wymagana_zmiana_hasla", "uwagi", "data_utworzenia",
                              "data_modyfikacji", "data_ostatniego_logowania", "skala_okien"}));
        // Rights of users and rights of roles must offer the same flags.
        for (const QString table : {"uzytkownik_uprawnienie", "rola_uprawnienie"}) {
            const QStringList columns = ColumnNames(db.Connection(), table);
            QCOMPARE(columns.size(), 10);
            // The first three columns are skipped because the owner column differs: id_uzytkownik
            // in one table, id_rola in the other. The remaining 10 - 3 = 7 are the flags, the last
            // two of them added by step 6.
            QCOMPARE(columns.mid(3), QStringList({"podglad", "dodawanie", "edycja", "kasowanie", "wydruk",
                                                  "wysylanie", "pobieranie"}));
        }
    }

    void statementsOnSqlServer()
    {
        // No server runs here: the wording of the statements is what can be checked.
        const auto connection = UnconnectedConnection(QStringLiteral("SQL Server"));
        // The order of the two statements matters: the rights table has a foreign key to
        // uzytkownik, so the user table has to be created first.
        const QStringList step1 = UserSchemaStepStatements(*connection, 1);
        QCOMPARE(step1.size(), 2);
        // The id has no IDENTITY, so whoever inserts a user must supply the number. The rights
        // table below numbers its own rows.
        QCOMPARE(
            step1.at(0),
            QStringLiteral(
                "CREATE TABLE uzytkownik (id INTEGER NOT NULL PRIMARY KEY, login NVARCHAR(50) NOT NULL, "
                "imie_nazwisko NVARCHAR(100), email NVARCHAR(100), skrot_hasla NVARCHAR(128) NOT NULL, "
                "administrator SMALLINT DEFAULT 0 NOT NULL, aktywny SMALLINT DEFAULT 1 NOT NULL, "
                "wymagana_zmiana_hasla SMALLINT DEFAULT 0 NOT NULL, uwagi NVARCHAR(1000), data_utworzenia "
                "DATETIME2, data_modyfikacji DATETIME2, data_ostatniego_logowania DATETIME2, CONSTRAINT "
                "uq_uzytkownik_login UNIQUE (login))"));
        // The unique pair allows one row per user and function, and the cascade removes the rights
        // together with their user.
        QCOMPARE(step1.at(1),
                 QStringLiteral(
                     "CREATE TABLE uzytkownik_uprawnienie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                     "id_uzytkownik INTEGER NOT NULL, kod_funkcji NVARCHAR(50) NOT NULL, podglad SMALLINT "
                     "DEFAULT 0 NOT NULL, dodawanie SMALLINT DEFAULT 0 NOT NULL, edycja SMALLINT DEFAULT 0 "
                     "NOT NULL, kasowanie SMALLINT DEFAULT 0 NOT NULL, wydruk SMALLINT DEFAULT 0 NOT NULL, "
                     "CONSTRAINT uq_uzytkownik_uprawnienie UNIQUE (id_uzytkownik, kod_funkcji), CONSTRAINT "
                     "fk_uzytkownik_uprawnienie_uzytkownik FOREIGN KEY (id_uzytkownik) REFERENCES "
                     "uzytkownik (id) ON DELETE CASCADE)"));
        // Comparing the whole list also covers the separate index. The unique constraint is on
        // selektor alone, so it is no help in finding the rows of one user.
        QCOMPARE(
            UserSchemaStepStatements(*connection, 4),
            QStringList({"CREATE TABLE uzytkownik_zapamietanie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                         "id_uzytkownik INTEGER NOT NULL, selektor NVARCHAR(32) NOT NULL, skrot_klucza "
                         "NVARCHAR(64) NOT NULL, stanowisko NVARCHAR(100), utworzono DATETIME2, wazny_do "
                         "DATETIME2 NOT NULL, ostatnie_uzycie DATETIME2, CONSTRAINT "
                         "fk_uzytkownik_zapamietanie_uzytkownik FOREIGN KEY (id_uzytkownik) REFERENCES "
                         "uzytkownik (id) ON DELETE CASCADE, CONSTRAINT uq_uzytkownik_zapamietanie UNIQUE "
                         "(selektor))",
                         "CREATE INDEX ix_uzytkownik_zapamietanie_uzytk ON uzytkownik_zapamietanie "
                         "(id_uzytkownik)"}));
        // A role link refers to its role without a cascade: a held role cannot vanish.
        QVERIFY(UserSchemaStepStatements(*connection, 3)
                    .at(2)
                    .endsWith(
                        QStringLiteral("CONSTRAINT fk_uzytkownik_rola_rola FOREIGN KEY (id_rola) REFERENCES "
                                       "rola (id))")));
        // The two-factor secret columns hold the 116-character enciphered form.
        QVERIFY(UserSchemaStepStatements(*connection, 7)
                    .at(0)
                    .contains(QStringLiteral("sekret NVARCHAR(256), sekret_nowy NVARCHAR(256)")));
        QCOMPARE(UserSchemaStepStatements(*connection, 8).at(0),
                 QStringLiteral(
                     "CREATE TABLE uzytkownik_ustawienie (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                     "id_uzytkownik INTEGER NOT NULL, klucz NVARCHAR(200) NOT NULL, wartosc NVARCHAR(MAX), "
                     "data_modyfikacji DATETIME2, CONSTRAINT fk_uzytkownik_ustawienie_uzytk FOREIGN KEY "
                     "(id_uzytkownik) REFERENCES uzytkownik (id) ON DELETE CASCADE, CONSTRAINT "
                     "uq_uzytkownik_ustawienie UNIQUE (id_uzytkownik, klucz))"));
        // Step 9 is one past the last. Asking for it gives an empty list, not an exception.
        QVERIFY(UserSchemaStepStatements(*connection, 9).isEmpty());
    }

    void olderDatabaseIsTakenOver()
    {
        // A database from before schema steps were recorded already holds the user table.
        TTestDatabase db;
        TDbConnection& connection = db.Connection();
        // Running the statement directly leaves no record of a step, and only the first of step
        // 1's two tables exists. The migration therefore meets a half-present step 1 that it has
        // to complete without failing on the table already there.
        connection.ExecuteDirect(UserSchemaStepStatements(connection, 1).at(0));
        connection.Execute(
            QStringLiteral("INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (5, 'stary', 'x')"));
        MigrateAll(connection);
        QCOMPARE(RecordedSteps(connection).size(), UserSchemaVersionCount);
        // The user inserted before the column existed must get its default, 100, and not NULL.
        QCOMPARE(connection.Value(QStringLiteral("SELECT skala_okien FROM uzytkownik WHERE id = 5")).toInt(),
                 100);
        // This is the second table of step 1, so finding uzytkownik in place must not make the
        // migration skip the rest of that step.
        QVERIFY(TableExists(&connection, QStringLiteral("uzytkownik_uprawnienie")));
    }

    // Step 6 adds the send and receive flags and has to fill them for rights granted earlier: both
    // become 1 where adding or editing was allowed, otherwise both stay 0.
    void sendAndReceiveFollowAddOrEdit()
    {
        TTestDatabase db;
        TDbConnection& connection = db.Connection();
        // The steps before 6, as an older program version left the database.
        TDbMigrator older;
        // The version is captured by value because the procedures run later, inside Migrate, when
        // the loop variable is gone. The module name and numbers are those of the real steps, so
        // the later migration recognises 1 to 5 as done and goes on from 6.
        for (int version = 1; version <= 5; ++version)
            older.AddProc(UserSchemaModule, version, UserSchemaStepDescription(version),
                          [version](TDbConnection& AConnection) {
                              for (const QString& statement : UserSchemaStepStatements(AConnection, version))
                                  AConnection.ExecuteDirect(statement);
                          });
        QString error;
        QVERIFY2(older.Migrate(&connection, error), qPrintable(error));
        // The user and the role go in before any rights, since the rights rows refer to them by
        // foreign key.
        connection.Execute(
            QStringLiteral("INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (1, 'a', 'x')"));
        connection.Execute(QStringLiteral("INSERT INTO rola (id, nazwa) VALUES (1, 'r')"));
        // Viewing is fixed at 1 for all three rows, so the result can differ only through adding
        // and editing. The rows cover adding alone, editing alone and neither.
        const QString userRight =
            QStringLiteral("INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji, "
                           "podglad, dodawanie, edycja) VALUES (1, :kod, 1, :d, :e)");
        connection.Execute(userRight, {{"kod", "DODAJ"}, {"d", 1}, {"e", 0}});
        connection.Execute(userRight, {{"kod", "EDYTUJ"}, {"d", 0}, {"e", 1}});
        connection.Execute(userRight, {{"kod", "PATRZ"}, {"d", 0}, {"e", 0}});
        // Adding is left out and takes its default 0, so the role has one right with editing alone
        // and one with viewing alone.
        connection.Execute(
            QStringLiteral("INSERT INTO rola_uprawnienie (id_rola, kod_funkcji, podglad, edycja) "
                           "VALUES (1, 'EDYTUJ', 1, 1)"));
        connection.Execute(QStringLiteral(
            "INSERT INTO rola_uprawnienie (id_rola, kod_funkcji, podglad) VALUES (1, 'PATRZ', 1)"));

        MigrateAll(connection);
        QCOMPARE(RecordedSteps(connection).size(), UserSchemaVersionCount);
        QStringList rights;
        // The letter tells user rows from role rows, and sorting by it and the code puts "r"
        // before "u". The last two digits are wysylanie and pobieranie.
        for (const TDbRow& row : connection.Query(QStringLiteral(
                 "SELECT 'u' AS t, kod_funkcji, wysylanie, pobieranie FROM uzytkownik_uprawnienie UNION ALL "
                 "SELECT "
                 "'r', kod_funkcji, wysylanie, pobieranie FROM rola_uprawnienie ORDER BY 1, 2")))
            rights << row.Text("t") + QLatin1Char(' ') + row.Text("kod_funkcji") + QLatin1Char(' ') +
                          row.Text("wysylanie") + row.Text("pobieranie");
        // For example, DODAJ had adding 1 and editing 0, which gives "11", while PATRZ had only
        // viewing, which gives "00".
        QCOMPARE(rights,
                 QStringList({"r EDYTUJ 11", "r PATRZ 00", "u DODAJ 11", "u EDYTUJ 11", "u PATRZ 00"}));
    }

    void foreignKeysCascadeFromUsersButGuardRoles()
    {
        TTestDatabase db;
        TDbConnection& connection = db.Connection();
        MigrateAll(connection);
        connection.Execute(
            QStringLiteral("INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (1, 'a', 'x')"));
        connection.Execute(QStringLiteral("INSERT INTO rola (id, nazwa) VALUES (1, 'r')"));
        connection.Execute(QStringLiteral(
            "INSERT INTO rola_uprawnienie (id_rola, kod_funkcji, podglad) VALUES (1, 'X', 1)"));
        connection.Execute(
            QStringLiteral("INSERT INTO uzytkownik_rola (id_uzytkownik, id_rola) VALUES (1, 1)"));
        connection.Execute(QStringLiteral(
            "INSERT INTO uzytkownik_ustawienie (id_uzytkownik, klucz, wartosc) VALUES (1, 'k', 'w')"));
        // The link in uzytkownik_rola refers to the role without a cascade, so the database
        // refuses the delete. An empty message would mean that no exception came.
        QVERIFY(!ExceptionMessage([&] {
                     connection.Execute(QStringLiteral("DELETE FROM rola WHERE id = 1"));
                 }).isEmpty());
        // Deleting the user takes the role link and the setting along. That also removes the one
        // row that was holding the role.
        connection.Execute(QStringLiteral("DELETE FROM uzytkownik WHERE id = 1"));
        QCOMPARE(db.Count(QStringLiteral("uzytkownik_rola")), 0);
        QCOMPARE(db.Count(QStringLiteral("uzytkownik_ustawienie")), 0);
        // The same delete that failed above now succeeds, because no user holds the role, and the
        // role's own rights go with it.
        connection.Execute(QStringLiteral("DELETE FROM rola WHERE id = 1"));
        QCOMPARE(db.Count(QStringLiteral("rola_uprawnienie")), 0);
    }

    void registeringTwiceAddsNothing()
    {
        TDbMigrator migrator;
        RegisterUserSchemaSteps(migrator);
        RegisterUserSchemaSteps(migrator);
        // With 8 steps, a second registration that added them again would give 16.
        QCOMPARE(migrator.Count(), UserSchemaVersionCount);
    }
};

ORVELA_TEST_MAIN(TestUserSchema)
#include "tst_uUserSchema.moc"
