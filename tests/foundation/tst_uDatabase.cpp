/*
 * Exercises TdmDatabase and the ODBC and session helpers next to it, from connection option text
 * and provider rules through to real queries. Qt Test calls the private slots one by one, and a
 * slot whose name ends in _data fills the table that its namesake reads with QFETCH, once per row.
 * The slots share no fields: they create their own connections and files, so they can run alone or
 * in another order. Most need nothing but SQLite in a temporary folder or no database at all; the
 * last one talks to a real SQL Server and skips itself without one. Error texts are compared
 * literally, so a changed message must be changed here too.
 */
#include "uTestSupport.h"

#include "foundation/uDatabase.h"
#include "foundation/uDbSchema.h"
#include "uTestDatabase.h"

#include <QSemaphore>
#include <QThread>

namespace {

// Fills in the name, provider and options and leaves the rest at its defaults. Tests for missing
// input rely on that: the server and database stay unset until a test assigns them.
TDbConnectionParams Params(const QString& AProvider, const QString& AOptions = QString())
{
    TDbConnectionParams params;
    params.Name = QStringLiteral("test");
    params.Provider = AProvider;
    params.SpecificOptions = AOptions;
    return params;
}

// Keeps the row order, so the result can be compared directly with the list an ORDER BY should
// give.
QStringList Column(const TDbRows& ARows, const QString& AColumn)
{
    QStringList values;
    for (const TDbRow& row : ARows)
        values << row.Text(AColumn);
    return values;
}

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void specificOptions_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("expected");
        // With no options from the user, the result is just the provider's defaults, and each line
        // ends in CRLF, the last one included.
        QTest::newRow("SQLite defaults") << "SQLite" << false << ""
                                         << "SQLite.UseUnicode=True\r\nSQLite.LockingMode=lmNormal\r\n";
        // The user's key has no "SQLite." prefix but still counts as the same option, so the
        // lmNormal default is not added. User lines come first and keep their spelling; defaults
        // follow.
        QTest::newRow("user's locking mode wins") << "SQLite" << false << "LockingMode=lmExclusive"
                                                  << "LockingMode=lmExclusive\r\nSQLite.UseUnicode=True\r\n";
        // Keys and provider names match without regard to case: "sqlite.useunicode" suppresses the
        // Unicode default. The lone LF in the input also comes out as CRLF.
        QTest::newRow("user's Unicode wins") << "sqlite" << false << "sqlite.useunicode=False\n"
                                             << "sqlite.useunicode=False\r\nSQLite.LockingMode=lmNormal\r\n";
        QTest::newRow("SQL Server, Windows login") << "SQL Server" << true << ""
                                                   << "SQL Server.Authentication=auWindows\r\n";
        // A SQL login adds no option line, so the result is an empty string and not a blank line.
        QTest::newRow("SQL Server, SQL login") << "SQL Server" << false << ""
                                               << "";
        // Three lines go in and one comes back: the prefixed line and one of the two identical
        // plain lines are gone. The prCompact line is then added under the "SQL Server." prefix,
        // because Compact runs on that provider.
        QTest::newRow("Compact drops creation")
            << "SQL Server Compact" << true
            << "SQL Server.ForceCreateDatabase=True\r\nForceCreateDatabase=True\r\nForceCreateDatabase=True"
            << "ForceCreateDatabase=True\r\nSQL Server.Provider=prCompact\r\n";
    }
    void specificOptions()
    {
        QFETCH(QString, provider);
        QFETCH(bool, windows);
        QFETCH(QString, options);
        QFETCH(QString, expected);
        TDbConnectionParams params = Params(provider, options);
        params.WindowsAuthentication = windows;
        QCOMPARE(TdmDatabase::BuildSpecificOptions(params), expected);
    }

    void connectGivesTheConnectionItsOptions()
    {
        // Declared before db so that it is destroyed after it: the folder is deleted once the
        // database object is gone.
        QTemporaryDir folder;
        TdmDatabase db;
        TDbConnectionParams params =
            Params(QStringLiteral("SQLite"), QStringLiteral("ForceCreateDatabase=True"));
        // The file does not exist yet. ForceCreateDatabase=True is what lets Connect succeed here;
        // without it a missing file is an error, as failedReconnectRollsBackAndCloses shows.
        params.Database = folder.filePath(QStringLiteral("a.db"));
        QVERIFY2(db.Connect(params), qPrintable(db.LastError()));
        QCOMPARE(db.LastError(), QString());
        // The setup holds the text from BuildSpecificOptions split into lines, in the same order
        // and with no empty entry after the final line break.
        QCOMPARE(db.UniConnection().Setup().SpecificOptions,
                 (QStringList{"ForceCreateDatabase=True", "SQLite.UseUnicode=True",
                              "SQLite.LockingMode=lmNormal"}));
    }

    void windowsLoginSendsNoNameOrPassword()
    {
        TDbConnectionParams params = Params(QStringLiteral("SQL Server"));
        params.Server = QStringLiteral("SRV");
        params.UserName = QStringLiteral("jan");
        params.Password = QStringLiteral("tajne");
        params.WindowsAuthentication = true;
        TDbConnection connection;
        // Connect is not called: the test reads back the setup that ConfigureConnection has
        // filled, so no server has to exist.
        TdmDatabase::ConfigureConnection(connection, params);
        // The name and password given above are dropped while the setup is filled, before a
        // connection string is built. The string then carries Trusted_Connection in place of UID
        // and PWD.
        QCOMPARE(connection.Setup().UserName, QString());
        QCOMPARE(connection.Setup().Password, QString());
        QCOMPARE(OdbcConnectionString(connection.Setup()),
                 QStringLiteral("DRIVER={FreeTDS};SERVER={SRV};Trusted_Connection={Yes};TDS_Version={7.4};"
                                "ClientCharset={UTF-8};"));
    }

    void odbcConnectionString_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        // Port 0 means "not given" and leaves out the PORT key, so the instance is addressed by
        // name alone. The backslash in the server name passes through unchanged.
        QTest::newRow("named instance, default port") << "PC1\\SQLEXPRESS" << 0 << "Orvela"
                                                      << "sa"
                                                      << "x" << QStringList{}
                                                      << "DRIVER={FreeTDS};SERVER={PC1\\SQLEXPRESS};DATABASE="
                                                         "{Orvela};UID={sa};PWD={x};TDS_Version={7.4};"
                                                         "ClientCharset={UTF-8};";
        // A password cannot end its value early or add a key of its own.
        QTest::newRow("braces and separators in values")
            << "srv" << 1433 << "a;b"
            << "u}"
            << "p};DRIVER={evil};x={" << QStringList{}
            << "DRIVER={FreeTDS};SERVER={srv};PORT={1433};DATABASE={a;b};UID={u}}};PWD={p}};DRIVER={evil}};x="
               "{};"
               "TDS_Version={7.4};ClientCharset={UTF-8};";
        // The option Encrypt=True turns into Encryption={require} at the end of the string. The
        // empty database name also leaves out the DATABASE key instead of sending an empty value.
        QTest::newRow("TLS asked for") << "srv" << 0 << ""
                                       << "u"
                                       << "p" << QStringList{"SQL Server.Encrypt=True"}
                                       << "DRIVER={FreeTDS};SERVER={srv};UID={u};PWD={p};TDS_Version={7.4};"
                                          "ClientCharset={UTF-8};Encryption={require};";
    }
    void odbcConnectionString()
    {
        QFETCH(QString, server);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        // The values are matched to fields by position. Database, user and password are neighbours
        // of the same type, so swapping those fields in the struct would still compile and would
        // put values under the wrong keys.
        const TDbConnectionSetup setup{
            QStringLiteral("SQL Server"), server, port, database, user, password, options};
        // Values stand in braces, and a closing brace inside one is doubled, as ODBC requires. The
        // user "u}" becomes {u}}}: the first two closing braces are the escaped character and the
        // third ends the value. Opening braces and semicolons need no escape, so "a;b" becomes
        // {a;b}.
        QCOMPARE(OdbcConnectionString(setup), expected);
    }

    void loginTimeout()
    {
        TDbConnectionSetup setup;
        setup.ProviderName = QStringLiteral("SQL Server");
        // Without a ConnectionTimeout option the result is the default, 15; with the option set to
        // 5 it is 5.
        QCOMPARE(OdbcLoginTimeout(setup), 15);
        setup.SpecificOptions = {QStringLiteral("SQL Server.ConnectionTimeout=5")};
        QCOMPARE(OdbcLoginTimeout(setup), 5);
    }

    // Writes to tables with filtered unique indexes fail on SQL Server unless these are set.
    void sqlServerSessionOptions()
    {
        // Two statements are needed because one SET list can give its options just one value: six
        // must be ON, while NUMERIC_ROUNDABORT must be OFF. liveSqlServer reads the same seven
        // settings back from a real session.
        QCOMPARE(
            SqlServerSessionOptionsSql(),
            (QStringList{QStringLiteral("SET ANSI_NULLS, QUOTED_IDENTIFIER, ANSI_PADDING, ANSI_WARNINGS, "
                                        "ARITHABORT, CONCAT_NULL_YIELDS_NULL ON"),
                         QStringLiteral("SET NUMERIC_ROUNDABORT OFF")}));
    }

    void sqlServerRefusesWhatCannotBePassedSafely()
    {
        TdmDatabase db;
        TDbConnectionParams params = Params(QStringLiteral("SQL Server"));
        params.Server = QStringLiteral("srv");
        // The upper-case ".DSN" must be caught although the message quotes it in lower case, so
        // the check ignores case. It covers the password too, not just the server name.
        params.Password = QStringLiteral("abc.DSN");
        QVERIFY(!db.Connect(params));
        QCOMPARE(db.LastError(),
                 QStringLiteral(
                     "Dane połączenia z SQL Server zawierają niedozwolony tekst (\".dsn\" lub znak NUL)."));
        // A server name of spaces counts as missing. The password still holds the forbidden text,
        // yet the message is about the server, so that check comes first.
        params.Server = QStringLiteral("  ");
        QVERIFY(!db.Connect(params));
        QCOMPARE(db.LastError(), QStringLiteral("Podaj serwer bazy danych SQL Server."));
    }

    void connectFailures_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown provider")
            << "Oracle"
            << "Provider \"Oracle\" nie jest dostępny. Sprawdź instalację UniDAC i uDatabase.";
        // The message repeats the provider as the caller typed it, here in lower case. Compact has
        // option rules of its own but still cannot be connected to.
        QTest::newRow("Compact")
            << "sql server compact"
            << "Provider \"sql server compact\" nie jest dostępny. Sprawdź instalację UniDAC i "
               "uDatabase.";
    }
    void connectFailures()
    {
        QFETCH(QString, provider);
        QFETCH(QString, expected);
        TdmDatabase db;
        // No server or database is set either, but the error names the provider: availability is
        // checked before the other parameters.
        QVERIFY(!db.Connect(Params(provider)));
        QCOMPARE(db.LastError(), expected);
    }

    void failedReconnectRollsBackAndCloses()
    {
        TTestDatabase file;
        // Created through the helper's own connection. The table must exist before db starts its
        // transaction, and the same connection later counts rows independently of db.
        file.Connection().ExecuteDirect(QStringLiteral("CREATE TABLE t (id INTEGER)"));
        TdmDatabase db;
        QVERIFY(db.Connect(file.Params()));
        db.StartTransaction();
        // Left uncommitted on purpose, so the failed Connect below has an open transaction to deal
        // with.
        db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (1)"));
        TDbConnectionParams missing = Params(QStringLiteral("SQLite"));
        missing.Database = file.Folder() + QStringLiteral("/missing.db");
        // Connect gives up the old connection even when the new one cannot be opened. Callers must
        // not expect to go on with the previous database after a failure.
        QVERIFY(!db.Connect(missing));
        QCOMPARE(db.LastError(),
                 QStringLiteral("Nie znaleziono pliku bazy danych ") + missing.Database + QLatin1Char('.'));
        QVERIFY(!db.IsConnected());
        // Read together with the check above: db is closed, so the inserted row was rolled back
        // and is not merely waiting in an open transaction. A commit on close would give 1.
        QCOMPARE(file.Count(QStringLiteral("t")), 0);
    }

    void queriesWithNameAndValueLists()
    {
        TTestDatabase file;
        TdmDatabase db;
        QVERIFY(db.Connect(file.Params()));
        db.ExecSQL(QStringLiteral("CREATE TABLE t (id INTEGER, s TEXT)"));
        // Names and values are paired by position. A name that the SQL does not use, here "unused"
        // with 5, is ignored and not an error. The result is the number of rows changed.
        QCOMPARE(db.ExecSQL(QStringLiteral("INSERT INTO t VALUES (:id, :s)"), {"id", "s", "unused"},
                            {1, QStringLiteral("a"), 5}),
                 1);
        QCOMPARE(
            db.OpenQuery(QStringLiteral("SELECT s FROM t WHERE id = :id"), {"id"}, {1}).First().Text("s"),
            QStringLiteral("a"));
        // A query that finds no row gives a null value and does not throw.
        QVERIFY(db.GetValue(QStringLiteral("SELECT s FROM t WHERE id = 2")).isNull());
        try {
            // Two names against one value must be refused before the statement runs. The DELETE
            // has no WHERE, so the count of 1 at the end proves that it never reached the table.
            db.ExecSQL(QStringLiteral("DELETE FROM t"), {"id", "s"}, {1});
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Liczba nazw parametrów różni się od liczby wartości."));
        }
        QCOMPARE(file.Count(QStringLiteral("t")), 1);
    }

    void connectByString()
    {
        QTemporaryDir folder;
        // The semicolon in the file name would end the value in a connection string, which is why
        // the name is put in double quotes below.
        const QString fileName = folder.filePath(QStringLiteral("a;b.db"));
        TdmDatabase db;
        QVERIFY2(db.ConnectByString(QStringLiteral("Provider Name=SQLite;Database=\"") + fileName +
                                    QStringLiteral("\";ForceCreateDatabase=True;Login Prompt=False")),
                 qPrintable(db.LastError()));
        QCOMPARE(db.UniConnection().Setup().Database, fileName);
        // Unlike Connect with parameters, this path adds the Unicode default but no LockingMode
        // line. "Login Prompt" is accepted in the string and does not turn up among the options.
        QCOMPARE(db.UniConnection().Setup().SpecificOptions,
                 (QStringList{"ForceCreateDatabase=True", "SQLite.UseUnicode=True"}));
        // An unknown name in a connection string gets a message of its own, different from the one
        // Connect gives for an unavailable provider.
        QVERIFY(!db.ConnectByString(QStringLiteral("Provider Name=Nic")));
        QCOMPARE(db.LastError(), QStringLiteral("Nieznany typ bazy danych \"Nic\"."));
    }

    void providerRules_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("unicode");
        QTest::addColumn<bool>("servers");
        QTest::addColumn<bool>("databases");
        QTest::addColumn<QString>("uniName");
        QTest::newRow("SQLite") << "SQLite" << true << true << false << true << false << false << "SQLite";
        // The lower-case name is recognised by the rules, while UniProviderName hands it back as
        // typed and does not correct the case.
        QTest::newRow("SQL Server") << "sql server" << true << false << true << false << true << true
                                    << "sql server";
        // Not available, yet still a file provider: the rules answer independently of each other.
        // Its uniName is "SQL Server", which agrees with the prCompact option in
        // specificOptions_data.
        QTest::newRow("Compact") << "SQL Server Compact" << false << true << false << false << false << false
                                 << "SQL Server";
        QTest::newRow("Oracle") << "Oracle" << false << false << false << true << false << false << "Oracle";
        QTest::newRow("Access") << "Access" << false << true << false << true << false << false << "Access";
    }
    void providerRules()
    {
        QFETCH(QString, provider);
        QFETCH(bool, available);
        QFETCH(bool, file);
        QFETCH(bool, windows);
        QFETCH(bool, unicode);
        QFETCH(bool, servers);
        QFETCH(bool, databases);
        QFETCH(QString, uniName);
        QCOMPARE(TdmDatabase::IsProviderAvailable(provider), available);
        QCOMPARE(TdmDatabase::IsFileProvider(provider), file);
        QCOMPARE(TdmDatabase::SupportsWindowsAuthentication(provider), windows);
        QCOMPARE(TdmDatabase::SupportsUnicodeOption(provider), unicode);
        QCOMPARE(TdmDatabase::SupportsServerList(provider), servers);
        QCOMPARE(TdmDatabase::SupportsDatabaseList(provider), databases);
        QCOMPARE(TdmDatabase::UniProviderName(provider), uniName);
    }

    void providerLists()
    {
        // The three lists differ in order as well as content, and the comparison checks both.
        // Compact comes first in the program's list, is missing from the available ones and comes
        // last in the full list.
        QCOMPARE(TdmDatabase::GetProgramProviderNames(),
                 (QStringList{"SQL Server Compact", "SQL Server", "SQLite"}));
        QCOMPARE(TdmDatabase::GetProviderNames(), (QStringList{"SQL Server", "SQLite"}));
        QCOMPARE(TdmDatabase::GetAllProviderNames(),
                 (QStringList{"SQL Server", "SQLite", "SQL Server Compact"}));
        QCOMPARE(TdmDatabase::SystemDatabaseName(QStringLiteral("SQL Server")), QStringLiteral("master"));
        // Redshift is in none of the lists above but still has a system database name. SQLite has
        // none and gives an empty string.
        QCOMPARE(TdmDatabase::SystemDatabaseName(QStringLiteral("Redshift")), QStringLiteral("postgres"));
        QCOMPARE(TdmDatabase::SystemDatabaseName(QStringLiteral("SQLite")), QString());
    }

    void serverAndDatabaseListsRefuseWithoutSearching()
    {
        // Starts with an old entry so that the isEmpty check below shows that a refused call
        // clears the list.
        QStringList list{QStringLiteral("old")};
        QString error;
        QVERIFY(!TdmDatabase::GetServerList(QStringLiteral("SQLite"), list, error));
        QCOMPARE(error, QStringLiteral("Typ bazy \"SQLite\" nie obsługuje wyszukiwania serwerów."));
        QVERIFY(list.isEmpty());
        QVERIFY(!TdmDatabase::GetServerList(QStringLiteral("Oracle"), list, error));
        // Oracle does not support server lists either, but the error is about availability, so
        // that check comes first.
        QCOMPARE(error, QStringLiteral("Provider \"Oracle\" nie jest dostępny."));

        TDbConnectionParams params = Params(QStringLiteral("SQL Server"));
        params.Server = QStringLiteral("   ");
        QVERIFY(!TdmDatabase::GetDatabaseList(params, list, error));
        QCOMPARE(error, QStringLiteral("Podaj serwer, aby pobrać listę baz danych."));
        // The server is still blank, but the message is now about the provider: whether it can
        // list databases is decided before the server is looked at.
        params.Provider = QStringLiteral("SQLite");
        QVERIFY(!TdmDatabase::GetDatabaseList(params, list, error));
        QCOMPARE(error, QStringLiteral("Dla typu bazy \"SQLite\" nie można pobrać listy baz danych."));
    }

    void newConnectionRefusesCompact()
    {
        try {
            // Failure arrives here as an exception, not as false with LastError as in Connect, so
            // callers need a catch.
            TdmDatabase::NewConnection(Params(QStringLiteral("SQL Server Compact")));
            QFAIL("no error");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.Message(),
                     QStringLiteral("Osobne połączenie w tle nie obsługuje bazy SQL Server Compact."));
        }
    }

    void removePolishAccents()
    {
        QCOMPARE(TdmDatabase::RemovePolishAccents(QStringLiteral("Źdźbło żółwia")),
                 QStringLiteral("Zdzblo zolwia"));
        // The nine Polish letters are replaced one for one in both cases; "é" is not among them
        // and stays.
        QCOMPARE(TdmDatabase::RemovePolishAccents(QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ é")),
                 QStringLiteral("acelnoszzACELNOSZZ é"));
    }

    void comparePolish_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("ignoreAccents");
        QTest::addColumn<int>("expected");
        QTest::newRow("ć after c") << "ćma"
                                   << "cebula" << false << false << 1;
        // Plain code point order would put "ć" after "d", since it lies outside ASCII. The
        // expected -1 requires the Polish alphabet.
        QTest::newRow("ć before d") << "ćma"
                                    << "dom" << false << false << -1;
        // Shows that "ł" is a letter of its own and not an "l" with a tie-break: with accents put
        // aside, "ly" would come before "lz" and the result would be -1.
        QTest::newRow("ł after l") << "łyko"
                                   << "lzy" << false << false << 1;
        QTest::newRow("ż after ź") << "żaba"
                                   << "źrebię" << false << false << 1;
        // When words differ only in case, lower case comes first, the reverse of code point order.
        QTest::newRow("case counts") << "łódź"
                                     << "ŁÓDŹ" << false << false << -1;
        QTest::newRow("case ignored") << "łódź"
                                      << "ŁÓDŹ" << true << false << 0;
        QTest::newRow("accents count") << "lodz"
                                       << "Łódź" << true << false << -1;
        QTest::newRow("accents ignored") << "lodz"
                                         << "Łódź" << true << true << 0;
        // Ignoring accents goes further here than RemovePolishAccents, which leaves "é" as it is.
        QTest::newRow("other accents ignored") << "Cafe"
                                               << "café" << true << true << 0;
    }
    void comparePolish()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, ignoreAccents);
        QFETCH(int, expected);
        QCOMPARE(TdmDatabase::ComparePolish(a, b, ignoreCase, ignoreAccents), expected);
        // Swapping the arguments must flip the sign and keep 0 at 0. A comparison without this
        // symmetry would give unreliable results when used for sorting.
        QCOMPARE(TdmDatabase::ComparePolish(b, a, ignoreCase, ignoreAccents), -expected);
    }

    void polishCollationsAndFunctionsInSql()
    {
        TTestDatabase file;
        TdmDatabase db;
        QVERIFY(db.Connect(file.Params()));
        // PL_UPPER, PL_LOWER, PL_UNACCENT and the POLISH collations are not part of SQLite, so
        // they must be registered on the connection by the time Connect returns.
        TDbConnection& c = db.UniConnection();
        auto value = [&](const char* ASql) { return c.Value(QString::fromUtf8(ASql)); };
        QCOMPARE(value("SELECT PL_UPPER('żółć')").toString(), QStringLiteral("ŻÓŁĆ"));
        QCOMPARE(value("SELECT PL_LOWER('ŻÓŁĆ')").toString(), QStringLiteral("żółć"));
        QCOMPARE(value("SELECT PL_UNACCENT('Źdźbło żółwia')").toString(), QStringLiteral("Zdzblo zolwia"));
        // A number is converted to text and not rejected, while NULL below stays NULL and does not
        // become an empty string.
        QCOMPARE(value("SELECT PL_UNACCENT(12)").toString(), QStringLiteral("12"));
        QVERIFY(value("SELECT PL_UPPER(NULL)").isNull());
        // COLLATE belongs to the right operand, and an explicit collation on either side governs
        // the whole comparison, so the result is 1 for equal.
        QCOMPARE(value("SELECT 'łódź' = 'ŁÓDŹ' COLLATE POLISH_CI").toInt(), 1);
        QCOMPARE(value("SELECT 'łódź' = 'ŁÓDŹ' COLLATE POLISH").toInt(), 0);
        QCOMPARE(value("SELECT 'lodz' = 'Łódź' COLLATE POLISH_CI_AI").toInt(), 1);

        c.ExecuteDirect(QStringLiteral("CREATE TABLE w (s VARCHAR(20))"));
        for (const char* word : {"dom", "zebra", "ćma", "żaba", "cebula", "źrebię", "Ćwierć"})
            c.Execute(QStringLiteral("INSERT INTO w VALUES (:s)"),
                      {{QStringLiteral("s"), QString::fromUtf8(word)}});
        // "ćma" comes before "Ćwierć" because "m" before "w" decides; case matters just for words
        // that are otherwise equal. "źrebię" comes before "żaba" because "ź" precedes "ż",
        // whatever letters follow.
        QCOMPARE(
            Column(c.Query(QStringLiteral("SELECT s FROM w ORDER BY s COLLATE POLISH")), QStringLiteral("s")),
            (QStringList{"cebula", "ćma", "Ćwierć", "dom", "zebra", "źrebię", "żaba"}));
        // The collation also serves a column's declared order and comparisons.
        c.ExecuteDirect(QStringLiteral("CREATE TABLE n (s VARCHAR(20) COLLATE POLISH_CI UNIQUE)"));
        c.Execute(QStringLiteral("INSERT INTO n VALUES ('Łódź')"));
        // The UNIQUE index uses the column's collation, so "ŁÓDŹ" is a duplicate of "Łódź" and the
        // insert must fail.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, c.Execute(QStringLiteral("INSERT INTO n VALUES ('ŁÓDŹ')")));
    }

    void twoThreadsUseTheirOwnConnections()
    {
        TTestDatabase file;
        file.Connection().ExecuteDirect(QStringLiteral("CREATE TABLE t (watek INTEGER, n INTEGER)"));
        const TDbConnectionParams params = file.Params();
        constexpr int Rows = 40;
        // A two-step start: the threads report on started once connected, then block on go until
        // both are ready. Without it the first thread could finish its rows before the second had
        // connected.
        QSemaphore started;
        QSemaphore go;
        QStringList errors;
        QMutex errorsLock;
        // Captures by reference, so the locals above must outlive both threads; the wait calls
        // below see to that.
        auto work = [&](int AThread) {
            try {
                // Opened inside the thread that will use it, so no connection is shared between
                // the two.
                std::unique_ptr<TDbConnection> connection = TdmDatabase::NewConnection(params);
                started.release();
                go.acquire();
                for (int n = 0; n < Rows; ++n) {
                    // One transaction per row gives 40 separate commits in each thread, so the
                    // writers have to take turns on the file many times.
                    TDbTransaction transaction(*connection);
                    connection->Execute(QStringLiteral("INSERT INTO t VALUES (:w, :n)"),
                                        {{QStringLiteral("w"), AThread}, {QStringLiteral("n"), n}});
                    // Reading inside the same transaction sees this thread's own rows.
                    if (connection
                            ->Value(QStringLiteral("SELECT COUNT(*) FROM t WHERE watek = :w"),
                                    {{QStringLiteral("w"), AThread}})
                            .toInt() != n + 1)
                        throw EDatabaseError(QStringLiteral("wrong count"));
                    transaction.Commit();
                }
            } catch (const EAppException& e) {
                // If NewConnection throws, the release above was never reached, and the test would
                // hang in started.acquire(2). After a later error the extra permit does not
                // matter, since that acquire has already returned.
                started.release();
                QMutexLocker locker(&errorsLock);
                errors << e.Message();
            }
        };
        std::unique_ptr<QThread> first(QThread::create(work, 1));
        std::unique_ptr<QThread> second(QThread::create(work, 2));
        first->start();
        second->start();
        started.acquire(2);
        go.release(2); // both connections are open: now they write at the same time
        QVERIFY(first->wait(30000));
        QVERIFY(second->wait(30000));
        // Read without the mutex, which is fine because both threads have ended by now.
        QCOMPARE(errors, QStringList());
        // 2 * 40 gives 80 rows in total. With 40 of them from thread 2, the other 40 belong to
        // thread 1, so neither lost a write.
        QCOMPARE(file.Count(QStringLiteral("t")), qint64(2 * Rows));
        QCOMPARE(file.Count(QStringLiteral("t"), QStringLiteral("watek = 2")), qint64(Rows));
    }

    void liveSqlServer()
    {
        if (qEnvironmentVariableIsEmpty("ORVELA_TEST_MSSQL"))
            QSKIP("No SQL Server here: set ORVELA_TEST_MSSQL to an ODBC connection string to run this test.");
        TdmDatabase db;
        QVERIFY2(db.Connect(SqlServerParamsFromEnvironment()), qPrintable(db.LastError()));
        TDbConnection& c = db.UniConnection();
        QVERIFY(IsSqlServerNotCompact(c));
        // Reads the options back from the session, which shows that Connect really applied the
        // statements that sqlServerSessionOptions compares as text.
        for (const char* option : {"ANSI_NULLS", "QUOTED_IDENTIFIER", "ANSI_PADDING", "ANSI_WARNINGS",
                                   "ARITHABORT", "CONCAT_NULL_YIELDS_NULL"})
            QVERIFY2(
                c.Value(QStringLiteral("SELECT SESSIONPROPERTY('%1')").arg(QLatin1String(option))).toInt() ==
                    1,
                option);
        QCOMPARE(c.Value(QStringLiteral("SELECT SESSIONPROPERTY('NUMERIC_ROUNDABORT')")).toInt(), 0);
        // A # table is private to this session and disappears when it closes, so nothing is left
        // on the server. The statements below must therefore go through the same connection.
        c.ExecuteDirect(QStringLiteral("CREATE TABLE #t (id INT PRIMARY KEY, s NVARCHAR(50) NULL, "
                                       "k DECIMAL(18,2) NULL, d DATETIME2 NULL, r BIGINT NULL)"));
        const QDateTime moment(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
        // The text value contains ":x", which must be stored as it is and not taken for another
        // parameter. DbIdOrNull(0) stores NULL in place of 0.
        QCOMPARE(c.Execute(QStringLiteral("INSERT INTO #t (id, s, k, d, r) VALUES (:id, :s, :k, :d, :r)"),
                           {{QStringLiteral("id"), 1},
                            {QStringLiteral("s"), QStringLiteral("żółć :x")},
                            {QStringLiteral("k"), DbDecimal(1234567)},
                            {QStringLiteral("d"), moment},
                            {QStringLiteral("r"), DbIdOrNull(0)}}),
                 1);
        const TDbRow row = c.Query(QStringLiteral("SELECT s, k, d, r FROM #t WHERE id = 1")).First();
        QCOMPARE(row.Text(QStringLiteral("s")), QStringLiteral("żółć :x"));
        // Decimals are integers scaled by 10000: 1234567 stands for 123.4567, the DECIMAL(18,2)
        // column rounds it to 123.46, and it is read back as 1234600.
        QCOMPARE(row.Decimal(QStringLiteral("k")), qint64(1234600));
        QCOMPARE(row.DateTime(QStringLiteral("d")), moment);
        QVERIFY(row.IsNull(QStringLiteral("r")));
        // No row has id 2 yet, so the update changes 0 rows, and that is a normal result and not
        // an error.
        QCOMPARE(c.Execute(QStringLiteral("UPDATE #t SET s = NULL WHERE id = 2")), 0);
        {
            // The block ends without Commit, so the destructor must roll the insert back. The
            // count after it stays at 1, the row with id 1.
            TDbTransaction transaction(c);
            c.Execute(QStringLiteral("INSERT INTO #t (id) VALUES (2)"));
        }
        QCOMPARE(c.Value(QStringLiteral("SELECT COUNT(*) FROM #t")).toInt(), 1);
    }
};

// The moc include must follow the class: Q_OBJECT is used in a .cpp file here, so the generated
// code needs the full class definition above it.
ORVELA_TEST_MAIN(TestDatabase)
#include "tst_uDatabase.moc"
