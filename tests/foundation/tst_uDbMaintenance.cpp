/*
 * Checks TDbMaintenance, which creates, inspects, backs up and restores SQL Server databases,
 * mostly without a server. A test creates a TScriptedServer, which takes the place of real
 * connections though it is passed to no call, and gives it databases, answers and failures chosen
 * by statement text. It then calls the method and examines the recorded connections, statements
 * and parameters. Restore depends most on the order of its statements, and ScriptRestorableServer
 * prepares the common ground for it. liveServer alone talks to a real server and is skipped when
 * none is configured.
 */
#include "uTestSupport.h"

#include "foundation/uAppEnvironment.h"
#include "foundation/uAppLog.h"
#include "foundation/uDbMaintenance.h"
#include "uScriptedSqlServer.h"
#include "uTestDatabase.h"

#include <QRegularExpression>
#include <QUuid>

namespace {

// The database is an argument because Backup, Restore and GetBackupHistory take it from the
// description, while CreateDatabase and DatabaseExists are given a name of their own. Tests of a
// refusal change a single field of this otherwise complete description.
TDbConnectionParams Server(const QString& ADatabase = QStringLiteral("Firma"))
{
    TDbConnectionParams params;
    params.Name = QStringLiteral("firma");
    params.Provider = QStringLiteral("SQL Server");
    params.Server = QStringLiteral("SRV\\SQLEXPRESS");
    params.Database = ADatabase;
    params.UserName = QStringLiteral("sa");
    params.Password = QStringLiteral("tajne");
    return params;
}

// Builds the single row that answers ServerInfoSql. The query gives its columns no aliases, so the
// names are empty and only the position counts: computer, engine edition, edition text, version.
// That order differs from the order of the arguments.
TDbRows ServerInfoRow(const QString& AVersion, int AEdition, const QString& AEditionText)
{
    return Rows({QString(), QString(), QString(), QString()},
                {{QStringLiteral("SRV"), AEdition, AEditionText, AVersion}});
}

// These texts serve both as keys for scripted answers and as the statements expected in the log,
// so they must match the SQL sent character for character.
const QString ExistsSql = QStringLiteral("SELECT COUNT(*) FROM sys.databases WHERE name = :baza");
const QString ServerInfoSql = QStringLiteral(
    "SELECT CAST(SERVERPROPERTY('ComputerNamePhysicalNetBIOS') AS NVARCHAR(128)), "
    "CAST(SERVERPROPERTY('EngineEdition') AS INT), CAST(SERVERPROPERTY('Edition') AS NVARCHAR(128)), "
    "CAST(SERVERPROPERTY('ProductVersion') AS NVARCHAR(128))");
// Kept apart from ServerInfoSql because it needs a permission that a login may lack; it has to be
// able to fail without taking the rest down.
const QString ServiceSql = QStringLiteral(
    "SELECT TOP 1 service_account FROM sys.dm_server_services WHERE servicename LIKE 'SQL Server (%'");
const QString BackupPathSql =
    QStringLiteral("SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS NVARCHAR(4000))");
// The second choice for a backup folder: the file of database 1, which is master, shows where the
// server keeps its data.
const QString MasterFileSql =
    QStringLiteral("SELECT physical_name FROM sys.master_files WHERE database_id = 1 AND file_id = 1");

} // namespace

class TestDbMaintenance : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void databaseNameRules_data()
    {
        // An empty error marks a valid name. Since both the result and the message are compared,
        // each row also fixes which rule speaks first when a name breaks more than one.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        const QString letters = QStringLiteral(
            "Nazwa bazy może zawierać tylko litery A-Z (bez polskich znaków), cyfry i znak _.");
        const QString first = QStringLiteral("Nazwa bazy musi zaczynać się literą (A-Z).");
        QTest::newRow("plain") << "Firma_2024"
                               << "";
        // 128 characters is the longest name allowed; the row with 129 is the first to fail.
        QTest::newRow("128 letters") << QString(128, QLatin1Char('a')) << "";
        QTest::newRow("empty") << ""
                               << "Podaj nazwę bazy danych.";
        QTest::newRow("129 letters") << QString(129, QLatin1Char('a'))
                                     << "Nazwa bazy może mieć najwyżej 128 znaków.";
        // The first character is judged before the others. " Firma" therefore gets the message
        // about the first letter, whereas "Firma " gets the one about permitted characters.
        // Neither is trimmed into a valid name.
        QTest::newRow("digit first") << "2024Firma" << first;
        QTest::newRow("underscore first") << "_Firma" << first;
        QTest::newRow("leading blank") << " Firma" << first;
        QTest::newRow("inner blank") << "Moja Firma" << letters;
        QTest::newRow("trailing blank") << "Firma " << letters;
        QTest::newRow("Polish letter") << "Zażółć" << letters;
        QTest::newRow("bracket") << "Fir]ma" << letters;
        QTest::newRow("quote") << "Fir'ma" << letters;
        // System names are compared without regard to case, and the message repeats the name as it
        // was typed. Only the whole name counts, so "msdb2" passes.
        QTest::newRow("MSDB") << "MSDB"
                              << "MSDB to baza systemowa SQL Server - podaj inną nazwę.";
        QTest::newRow("Master") << "Master"
                                << "Master to baza systemowa SQL Server - podaj inną nazwę.";
        QTest::newRow("model") << "model"
                               << "model to baza systemowa SQL Server - podaj inną nazwę.";
        QTest::newRow("TempDb") << "TempDb"
                                << "TempDb to baza systemowa SQL Server - podaj inną nazwę.";
        QTest::newRow("msdb2 is no system database") << "msdb2"
                                                     << "";
    }
    void databaseNameRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        // Starts with an old text, so a valid name must clear it and not merely leave it alone.
        QString message = QStringLiteral("stary");
        QCOMPARE(TDbMaintenance::ValidateDatabaseName(name, message), error.isEmpty());
        QCOMPARE(message, error);

        // A bad name is refused before any connection is made.
        TScriptedServer server;
        // The result is ignored on purpose. What counts is whether a connection was opened at all:
        // for a valid name it was, for a bad one it was not.
        TDbMaintenance::CreateDatabase(Server(), name, message);
        QCOMPARE(server.Opened.isEmpty(), !error.isEmpty());
    }

    void quotedNames()
    {
        QCOMPARE(TDbMaintenance::QuoteSqlName(QStringLiteral("Firma")), QStringLiteral("[Firma]"));
        // Each closing bracket is doubled and an opening one is left as it is. The single one
        // after "a" becomes two and the pair after "b" becomes four; the last bracket is the
        // closing quote.
        QCOMPARE(TDbMaintenance::QuoteSqlName(QStringLiteral("a]b]]c[")), QStringLiteral("[a]]b]]]]c[]"));
        QCOMPARE(TDbMaintenance::QuoteSqlName(QStringLiteral("Firma 2024; DROP")),
                 QStringLiteral("[Firma 2024; DROP]"));
        // Quoting has a wider range than ValidateDatabaseName, since blanks and semicolons pass.
        // It still refuses an empty name, more than 128 characters, and the line feed and zero
        // characters.
        for (const QString& bad : {QString(), QString(129, QLatin1Char('a')), QStringLiteral("a\nb"),
                                   QStringLiteral("a") + QChar(0) + QStringLiteral("b")})
            QVERIFY_THROWS_EXCEPTION(EArgumentException, TDbMaintenance::QuoteSqlName(bad));
    }

    void defaultDatabaseName_data()
    {
        // The title is used only when no program file is given. In the row with both, the file
        // name wins.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Windows path") << ""
                                      << "C:\\Program Files\\Orvela\\Orvela.exe"
                                      << "Orvela";
        QTest::newRow("digit first") << ""
                                     << "/opt/orvela/9zyc.exe"
                                     << "VARNO_9zyc";
        // The name before the extension has four characters, three Polish letters and a blank.
        // Each becomes an underscore, and these four follow the one that ends the prefix. Letters
        // of a file name are not turned into plain ones, unlike those of a title.
        QTest::newRow("only other characters") << ""
                                               << "ąę ś.exe"
                                               << "VARNO_____";
        // Only the last dot starts the extension. The earlier dot and the blank turn into
        // underscores.
        QTest::newRow("inner dots and blanks") << ""
                                               << "moj.program v2.exe"
                                               << "moj_program_v2";
        QTest::newRow("long name cut")
            << "" << QString(130, QLatin1Char('a')) + ".exe" << QString(128, QLatin1Char('a'));
        // The cut comes after the prefix is added: 6 characters of prefix, the digit and 121
        // letters make 128. Cutting first would give a name that is too long.
        QTest::newRow("cut after the prefix")
            << ""
            << "1" + QString(130, QLatin1Char('b')) << ("VARNO_1" + QString(121, QLatin1Char('b')));
        // A title loses its blanks and signs instead of having them replaced, and "ą" becomes "a",
        // so the words run together.
        QTest::newRow("title") << "Orvela – Zarządzanie Projektami"
                               << ""
                               << "OrvelaZarzadzanieProjektami";
        // Nothing of this title is left, so the prefix stands alone, without its underscore.
        QTest::newRow("title of symbols") << "!!! ---"
                                          << ""
                                          << "VARNO";
        QTest::newRow("title starting with a digit") << "24 Godziny"
                                                     << ""
                                                     << "VARNO_24Godziny";
        QTest::newRow("title ignored for a given file") << "Orvela"
                                                        << "Inny.exe"
                                                        << "Inny";
    }
    void defaultDatabaseName()
    {
        QFETCH(QString, title);
        QFETCH(QString, exe);
        QFETCH(QString, expected);
        SetApplicationTitle(title);
        const QString name = TDbMaintenance::DefaultDatabaseName(exe);
        // The title belongs to the whole process. It is reset before the comparisons because a
        // failing one returns at once and would leave it set for later rows.
        SetApplicationTitle(QString());
        QCOMPARE(name, expected);
        QString error;
        QVERIFY2(TDbMaintenance::ValidateDatabaseName(name, error) ||
                     expected.startsWith(QStringLiteral("VARNO_")),
                 qPrintable(error));
    }

    void supportsCompression_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("editionText");
        QTest::addColumn<bool>("expected");
        // The minor number decides within version 10: 10.0 is refused and 10.50 accepted.
        QTest::newRow("2008") << "10.0.1600.22" << 3 << "Enterprise Edition" << false;
        QTest::newRow("2008 R2 Standard") << "10.50.1600.1" << 2 << "Standard Edition (64-bit)" << true;
        // Has the same engine edition number as the Standard row above, so only the edition text
        // can tell the two apart.
        QTest::newRow("Web") << "15.0.2000.5" << 2 << "Web Edition (64-bit)" << false;
        QTest::newRow("Express") << "16.0.1000.6" << 4 << "Express Edition (64-bit)" << false;
        QTest::newRow("Enterprise") << "16.0.1000.6" << 3 << "Enterprise Edition" << true;
        // A version without a readable major and minor number counts as unsupported, even when the
        // major number alone would be high enough. The backup is then written uncompressed instead
        // of failing.
        QTest::newRow("no minor") << "16" << 3 << "Enterprise Edition" << false;
        QTest::newRow("not a number") << "x.50" << 3 << "Enterprise Edition" << false;
    }
    void supportsCompression()
    {
        QFETCH(QString, version);
        QFETCH(int, edition);
        QFETCH(QString, editionText);
        QFETCH(bool, expected);
        TDbServerInfo info;
        info.ProductVersion = version;
        info.EngineEdition = edition;
        info.Edition = editionText;
        QCOMPARE(TDbMaintenance::SupportsCompression(info), expected);
    }

    void providerAndLocalServer()
    {
        QVERIFY(IsSqlServerOrCompact(QStringLiteral("sql server")));
        // Going by the result and not by the name of the function, SQL Server Compact is turned
        // down. The line above shows that case does not matter.
        QVERIFY(!IsSqlServerOrCompact(QStringLiteral("SQL Server Compact")));
        const QString computer = ComputerName();
        // The blank in front and the lower case are both tolerated, but only the bare computer
        // name counts as local.
        QVERIFY(TDbMaintenance::IsLocalServer(QStringLiteral(" ") + computer.toLower()));
        // An instance name after the computer and the usual aliases for the own machine all give
        // false. A caller must not read that answer as proof that the server is elsewhere.
        for (const QString& other :
             {QString(), computer + QStringLiteral("\\SQLEXPRESS"), QStringLiteral("."),
              QStringLiteral("(local)"), QStringLiteral("localhost")})
            QVERIFY2(!TDbMaintenance::IsLocalServer(other), qPrintable(other));
    }

    void runnerRefusesOrReportsFailures()
    {
        TScriptedServer server;
        TDbConnectionParams sqlite = Server();
        sqlite.Provider = QStringLiteral("SQLite");
        bool exists = true;
        QString error;
        QVERIFY(!TDbMaintenance::DatabaseExists(sqlite, QStringLiteral("Firma"), exists, error));
        QCOMPARE(error,
                 QStringLiteral(
                     "Sprawdzenie bazy danych: obsługiwane tylko dla bazy SQL Server (wybrano: SQLite)."));
        TDbConnectionParams noServer = Server();
        noServer.Server = QStringLiteral("  ");
        QVERIFY(!TDbMaintenance::DatabaseExists(noServer, QStringLiteral("Firma"), exists, error));
        QCOMPARE(error, QStringLiteral("Sprawdzenie bazy danych: podaj serwer."));
        // Covers both refusals above: the provider and the server name are checked before a
        // connection is tried.
        QVERIFY(server.Opened.isEmpty());

        // From here the description is complete and the connection itself fails. Its message is
        // passed on with the name of the task in front, the same form the refusals have.
        server.OpenError = QStringLiteral("Login failed for user 'sa'.");
        QVERIFY(!TDbMaintenance::DatabaseExists(Server(), QStringLiteral("Firma"), exists, error));
        QCOMPARE(error, QStringLiteral("Sprawdzenie bazy danych: Login failed for user 'sa'."));
        server.OpenError.clear();

        // An exception thrown by the work does not leave RunOnMaster. It comes back as false with
        // its message after the caller's title, so "Praca" and "nie tak" give "Praca: nie tak".
        QVERIFY(!TDbMaintenance::RunOnMaster(
            Server(), QStringLiteral("Praca"),
            [](IDbMasterSession&) { throw EArgumentException(QStringLiteral("nie tak")); }, error));
        QCOMPARE(error, QStringLiteral("Praca: nie tak"));

        // The work always runs on master, whatever database the description names.
        TDbConnectionParams lower = Server();
        lower.Provider = QStringLiteral("sql server");
        // The calls above have opened connections too; clearing the list makes the size of 1 below
        // count this run alone.
        server.Opened.clear();
        QVERIFY(TDbMaintenance::RunOnMaster(
            lower, QStringLiteral("Praca"), [](IDbMasterSession&) {}, error));
        // A successful run empties the message that the failed one left behind.
        QCOMPARE(error, QString());
        QCOMPARE(server.Opened.size(), 1);
        QCOMPARE(server.Opened.first().Database, QStringLiteral("master"));
        QCOMPARE(server.Opened.first().Server, QStringLiteral("SRV\\SQLEXPRESS"));
        QCOMPARE(server.Opened.first().UserName, QStringLiteral("sa"));
    }

    void existsAndCreate()
    {
        TScriptedServer server;
        server.Databases = {QStringLiteral("Firma")};
        bool exists = false;
        QString error;
        QVERIFY(TDbMaintenance::DatabaseExists(Server(), QStringLiteral("Firma"), exists, error));
        QVERIFY(exists);
        QCOMPARE(server.Log.first().Sql, ExistsSql);
        QCOMPARE(server.Log.first().Param(QStringLiteral("baza")), QStringLiteral("Firma"));
        QVERIFY(TDbMaintenance::DatabaseExists(Server(), QStringLiteral("Inna"), exists, error));
        QVERIFY(!exists);

        // Cleared so that the comparison below sees only the statements of CreateDatabase.
        server.Log.clear();
        QVERIFY(!TDbMaintenance::CreateDatabase(Server(), QStringLiteral("Firma"), error));
        QCOMPARE(error, QStringLiteral("Baza Firma już istnieje na serwerze SRV\\SQLEXPRESS."));
        // The existence query is the only statement: for a name already in use, CREATE DATABASE is
        // not even sent.
        QCOMPARE(server.Sqls(), QStringList{ExistsSql});

        server.Log.clear();
        QVERIFY2(TDbMaintenance::CreateDatabase(Server(), QStringLiteral("Nowa_Baza"), error),
                 qPrintable(error));
        QCOMPARE(
            server.Sqls(),
            (QStringList{ExistsSql, QStringLiteral("CREATE DATABASE [Nowa_Baza] COLLATE Polish_CI_AS")}));
        // An error can follow an earlier result of the same statement, so the results have to be
        // read through before success may be reported.
        QVERIFY(server.Log.last().ReadToEnd);

        // The failure is chosen by a part of the statement, so the existence query still works and
        // the error comes from the creation.
        server.Fail(QStringLiteral("CREATE DATABASE"), QStringLiteral("CREATE DATABASE permission denied"));
        QVERIFY(!TDbMaintenance::CreateDatabase(Server(), QStringLiteral("Nowa_Baza"), error));
        QCOMPARE(error, QStringLiteral("Tworzenie bazy danych: CREATE DATABASE permission denied"));
    }

    void serverInformation()
    {
        TScriptedServer server;
        server.Answer(ServerInfoSql,
                      ServerInfoRow(QStringLiteral("16.0.1000.6"), 4, QStringLiteral("Express Edition")));
        server.Answer(ServiceSql, Rows({QStringLiteral("service_account")},
                                       {{QStringLiteral("NT Service\\MSSQL$SQLEXPRESS")}}));
        TDbServerInfo info;
        QString error;
        QVERIFY(TDbMaintenance::ReadServerInfo(Server(), info, error));
        QCOMPARE(server.Sqls(), (QStringList{ServerInfoSql, ServiceSql}));
        QCOMPARE(info.ComputerName, QStringLiteral("SRV"));
        QCOMPARE(info.EngineEdition, 4);
        QCOMPARE(info.Edition, QStringLiteral("Express Edition"));
        QCOMPARE(info.ProductVersion, QStringLiteral("16.0.1000.6"));
        QCOMPARE(info.ServiceAccount, QStringLiteral("NT Service\\MSSQL$SQLEXPRESS"));

        // A login without VIEW SERVER STATE still reads the rest; NULLs read as empty and 0.
        server.Answer(ServerInfoSql, Rows({QString(), QString(), QString(), QString()},
                                          {{QVariant(), QVariant(), QVariant(), QStringLiteral("16.0")}}));
        // Only the second query fails, and the call as a whole still succeeds. The record was
        // filled by the first read, so the empty account and the zero edition also prove that old
        // values are not kept.
        server.Fail(ServiceSql, QStringLiteral("VIEW SERVER STATE permission was denied"));
        QVERIFY2(TDbMaintenance::ReadServerInfo(Server(), info, error), qPrintable(error));
        QCOMPARE(info.ServiceAccount, QString());
        QCOMPARE(info.ComputerName, QString());
        QCOMPARE(info.EngineEdition, 0);

        // When no connection is made the record is emptied as well: the version read a moment ago
        // must not be taken for a current one.
        server.OpenError = QStringLiteral("timeout");
        QVERIFY(!TDbMaintenance::ReadServerInfo(Server(), info, error));
        QCOMPARE(info.ProductVersion, QString());
        QCOMPARE(error, QStringLiteral("Odczyt danych serwera: timeout"));
    }

    void defaultBackupDirectory_data()
    {
        QTest::addColumn<QVariant>("instancePath");
        QTest::addColumn<QString>("masterFile");
        QTest::addColumn<QString>("expected");
        // The instance's own setting comes first. The empty master file in this row marks that the
        // second query is not expected.
        QTest::newRow("instance setting") << QVariant(QStringLiteral("D:\\Kopie")) << ""
                                          << "D:\\Kopie";
        // SERVERPROPERTY gives NULL for a property the server does not know. The folder is then
        // that of master's data file.
        QTest::newRow("beside master")
            << QVariant()
            << "C:\\Program Files\\Microsoft SQL Server\\MSSQL16.SQLEXPRESS\\MSSQL\\DATA\\master.mdf"
            << "C:\\Program Files\\Microsoft SQL Server\\MSSQL16.SQLEXPRESS\\MSSQL\\DATA";
        // An empty setting counts the same as NULL, and the folder is split off at a forward slash
        // as well as at a backslash.
        QTest::newRow("server on Linux") << QVariant(QString()) << "/var/opt/mssql/data/master.mdf"
                                         << "/var/opt/mssql/data";
    }
    void defaultBackupDirectory()
    {
        QFETCH(QVariant, instancePath);
        QFETCH(QString, masterFile);
        QFETCH(QString, expected);
        TScriptedServer server;
        server.Answer(BackupPathSql, Rows({QString()}, {{instancePath}}));
        server.Answer(MasterFileSql, Rows({QStringLiteral("physical_name")}, {{masterFile}}));
        QString folder;
        QString error;
        QVERIFY(TDbMaintenance::DefaultBackupDirectory(Server(), folder, error));
        QCOMPARE(folder, expected);
        // One statement when the setting was enough, two when master's file had to be looked up.
        QCOMPARE(server.Log.size(), masterFile.isEmpty() ? 1 : 2);
    }

    void backupFileName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "C:\\Kopie"
                                << ""
                                << "C:\\Kopie\\Firma_20261214_150309.bak";
        // A delimiter already at the end is not doubled.
        QTest::newRow("trailing delimiter") << "C:\\Kopie\\"
                                            << ""
                                            << "C:\\Kopie\\Firma_20261214_150309.bak";
        QTest::newRow("suffix") << "C:\\Kopie"
                                << "przed_odtworzeniem"
                                << "C:\\Kopie\\Firma_20261214_150309_przed_odtworzeniem.bak";
        // The delimiter follows the style of the folder. The path is meant for the server, which
        // may run on a different system from the program.
        QTest::newRow("server on Linux") << "/var/opt/mssql/backup"
                                         << ""
                                         << "/var/opt/mssql/backup/Firma_20261214_150309.bak";
        // Without a folder no delimiter is added, since one in front would point to the root.
        QTest::newRow("no folder") << ""
                                   << ""
                                   << "Firma_20261214_150309.bak";
    }
    void backupFileName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        // A fixed moment makes the name predictable: the date gives 20261214 and 15:03:09 gives
        // 150309, each part padded to two digits.
        const QDateTime when(QDate(2026, 12, 14), QTime(15, 3, 9));
        QCOMPARE(TDbMaintenance::BackupFileName(folder, QStringLiteral("Firma"), when, suffix), expected);
    }

    void backupStatements_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<int>("edition");
        QTest::addColumn<QString>("backupSql");
        QTest::newRow("compressed on Enterprise") << "Firma" << true << 3
                                                  << "BACKUP DATABASE [Firma] TO DISK = :plik WITH "
                                                     "COPY_ONLY, INIT, CHECKSUM, COMPRESSION, NAME = :opis";
        // A request for compression is dropped without an error when the edition does not support
        // it; the backup is made all the same.
        QTest::newRow("compression asked on Express")
            << "Firma" << true << 4
            << "BACKUP DATABASE [Firma] TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM, NAME = :opis";
        QTest::newRow("no compression asked")
            << "Firma" << false << 3
            << "BACKUP DATABASE [Firma] TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM, NAME = :opis";
        // The bracket is doubled only inside the statement. The description travels as a parameter
        // and keeps the plain name.
        QTest::newRow("bracket in the name")
            << "Fir]ma" << false << 3
            << "BACKUP DATABASE [Fir]]ma] TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM, NAME = :opis";
    }
    void backupStatements()
    {
        QFETCH(QString, database);
        QFETCH(bool, compress);
        QFETCH(int, edition);
        QFETCH(QString, backupSql);
        TScriptedServer server;
        server.Databases = {database};
        server.Answer(ServerInfoSql,
                      ServerInfoRow(QStringLiteral("16.0.1000.6"), edition, QStringLiteral("Edition")));
        const QString file = QStringLiteral("C:\\Kopie\\Firma_20261214_150309.bak");
        QString error;
        QVERIFY2(TDbMaintenance::Backup(Server(database), file, error, compress), qPrintable(error));

        QStringList expected{ExistsSql};
        // The server is asked about its edition only when compression is wanted, and reading that
        // information always takes both queries.
        if (compress)
            expected << ServerInfoSql << ServiceSql;
        // Each backup is followed by a check of the file just written, with the checksums that the
        // backup stored in it.
        expected << backupSql << QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik WITH CHECKSUM");
        QCOMPARE(server.Sqls(), expected);
        const TServerStatement backup = server.Find(QStringLiteral("BACKUP DATABASE"));
        // The path is passed as a parameter, not pasted into the statement, so quotes in a file
        // name need no handling.
        QCOMPARE(backup.Param(QStringLiteral("plik")), file);
        QCOMPARE(backup.Param(QStringLiteral("opis")),
                 database + QStringLiteral(" - kopia pełna (Varno Software)"));
        // A backup sends messages while it runs and can fail after the first of them. Unless all
        // results are read, that failure could go unnoticed.
        QVERIFY(backup.ReadToEnd);
        QVERIFY(server.Log.last().ReadToEnd);
        QCOMPARE(server.Log.last().Param(QStringLiteral("plik")), file);
        QCOMPARE(server.Opened.first().Database, QStringLiteral("master"));
    }

    void backupFailures()
    {
        TScriptedServer server;
        server.Databases = {QStringLiteral("Firma")};
        QString error;
        QVERIFY(
            !TDbMaintenance::Backup(Server(QStringLiteral(" ")), QStringLiteral("C:\\k.bak"), error, false));
        QCOMPARE(error, QStringLiteral("Kopia bazy danych: wybierz bazę."));
        QVERIFY(!TDbMaintenance::Backup(Server(), QStringLiteral("  "), error, false));
        QCOMPARE(error, QStringLiteral("Kopia bazy danych: podaj plik kopii."));
        // The blank database and the blank file were both refused before a connection was opened.
        QVERIFY(server.Opened.isEmpty());

        QVERIFY(!TDbMaintenance::Backup(Server(QStringLiteral("Brak")), QStringLiteral("C:\\k.bak"), error,
                                        false));
        QCOMPARE(error, QStringLiteral("Kopia bazy danych: baza Brak nie istnieje na serwerze"));
        // The missing database is noticed by the first query, and no backup is tried.
        QCOMPARE(server.Sqls(), QStringList{ExistsSql});

        // A copy that cannot be verified counts as a failed backup, although the BACKUP statement
        // itself went through, as the last check shows.
        server.Fail(QStringLiteral("RESTORE VERIFYONLY"), QStringLiteral("The backup set is damaged."));
        QVERIFY(!TDbMaintenance::Backup(Server(), QStringLiteral("C:\\k.bak"), error, false));
        QCOMPARE(error, QStringLiteral("Kopia bazy danych: The backup set is damaged."));
        QVERIFY(server.IndexOf(QStringLiteral("BACKUP DATABASE")) >= 0);
    }

    void backupHistory()
    {
        TScriptedServer server;
        const QDateTime finished(QDate(2026, 3, 1), QTime(22, 15, 0));
        server.Answer(
            QStringLiteral("msdb.dbo.backupset"),
            Rows({QStringLiteral("physical_device_name"), QStringLiteral("database_name"),
                  QStringLiteral("backup_finish_date"), QStringLiteral("backup_size"),
                  QStringLiteral("name")},
                 {{QStringLiteral("C:\\Kopie\\Firma_1.bak"), QStringLiteral("Firma"), finished,
                   QStringLiteral("5246976.6"), QStringLiteral("Firma - kopia pełna (Varno Software)")},
                  {QVariant(), QStringLiteral("Firma"), QVariant(), QVariant(), QVariant()}}));
        // Starts with one stray entry. The size of 2 below shows that the list is replaced, not
        // added to.
        TDbBackupInfoList list{TDbBackupInfo()};
        QString error;
        QVERIFY(TDbMaintenance::GetBackupHistory(Server(), list, error));
        // Type 'D' limits the list to full database backups. The newest come first, and the set
        // number settles the order when two ended at the same time.
        QCOMPARE(server.Sqls(),
                 QStringList{QStringLiteral("SELECT TOP 100 bmf.physical_device_name, bs.database_name, "
                                            "bs.backup_finish_date, bs.backup_size, "
                                            "bs.name FROM msdb.dbo.backupset bs JOIN "
                                            "msdb.dbo.backupmediafamily bmf ON bmf.media_set_id = "
                                            "bs.media_set_id WHERE bs.database_name = :baza AND bs.type = "
                                            "'D' ORDER BY bs.backup_finish_date "
                                            "DESC, bs.backup_set_id DESC")});
        QCOMPARE(server.Log.first().Param(QStringLiteral("baza")), QStringLiteral("Firma"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).FileName, QStringLiteral("C:\\Kopie\\Firma_1.bak"));
        QCOMPARE(list.at(0).DatabaseName, QStringLiteral("Firma"));
        QCOMPARE(list.at(0).FinishedAt, finished);
        // The size arrives as text with a fraction and is rounded: 5246976.6 gives 5246977, where
        // cutting it off would give 5246976.
        QCOMPARE(list.at(0).SizeBytes, qint64(5246977));
        QCOMPARE(list.at(0).Description, QStringLiteral("Firma - kopia pełna (Varno Software)"));
        // The row of NULLs stays in the list, with an empty name, a size of 0 and a null date, so
        // a reader of the list must be ready for an entry without a file.
        QCOMPARE(list.at(1).FileName, QString());
        QCOMPARE(list.at(1).SizeBytes, qint64(0));
        QVERIFY(list.at(1).FinishedAt.isNull());

        server.OpenError = QStringLiteral("brak sieci");
        QVERIFY(!TDbMaintenance::GetBackupHistory(Server(), list, error));
        // A failed read leaves no entries of the previous one behind.
        QVERIFY(list.isEmpty());
        QCOMPARE(error, QStringLiteral("Odczyt historii kopii: brak sieci"));
    }

    void backupFilesOfAFolder()
    {
        TScriptedServer server;
        // The third column tells files (1) from folders (0). The rows include a folder whose name
        // ends in .bak and a file called just "bak".
        server.Answer(QStringLiteral("xp_dirtree"),
                      Rows({QStringLiteral("subdirectory"), QStringLiteral("depth"), QStringLiteral("file")},
                           {{QStringLiteral("Firma_1.bak"), 1, 1},
                            {QStringLiteral("Stare"), 1, 0},
                            {QStringLiteral("notatki.txt"), 1, 1},
                            {QStringLiteral("FIRMA_2.BAK"), 1, 1},
                            {QStringLiteral("katalog.bak"), 1, 0},
                            {QStringLiteral("bak"), 1, 1}}));
        QStringList files;
        QString error;
        QVERIFY(TDbMaintenance::ListBackupFiles(Server(), QStringLiteral("C:\\Kopie"), files, error));
        // Two of six remain. An entry must be a file and must have the extension, in either case;
        // the server's order and spelling are kept.
        QCOMPARE(files, (QStringList{QStringLiteral("Firma_1.bak"), QStringLiteral("FIRMA_2.BAK")}));
        QCOMPARE(server.Sqls(), QStringList{QStringLiteral("EXEC master.sys.xp_dirtree :katalog, 1, 1")});
        QCOMPARE(server.Log.first().Param(QStringLiteral("katalog")), QStringLiteral("C:\\Kopie"));

        server.Log.clear();
        QVERIFY(!TDbMaintenance::ListBackupFiles(Server(), QStringLiteral(" "), files, error));
        QCOMPARE(error, QStringLiteral("Lista kopii: podaj katalog."));
        // A blank folder is refused before anything is sent.
        QVERIFY(server.Log.isEmpty());
    }

    void deleteBackupFile()
    {
        TScriptedServer server;
        QString error;
        // Only the extension of the last path part counts. The second path has ".bak" in its
        // folder, and the third is named "bak" without a dot, so neither may be deleted.
        for (const QString& refused :
             {QStringLiteral("C:\\Kopie\\plik.txt"), QStringLiteral("C:\\Kopie.bak\\plik"),
              QStringLiteral("C:\\Kopie\\bak")}) {
            QVERIFY(!TDbMaintenance::DeleteBackupFile(Server(), refused, error));
            QCOMPARE(error,
                     QStringLiteral("Usunięcie kopii: plik %1 nie jest plikiem kopii (.bak).").arg(refused));
        }
        QVERIFY(server.Opened.isEmpty());

        QVERIFY(TDbMaintenance::DeleteBackupFile(Server(), QStringLiteral("C:\\Kopie\\Firma.BaK"), error));
        QCOMPARE(server.Sqls(), QStringList{QStringLiteral("EXEC master.dbo.xp_delete_file 0, :plik")});
        // The extension was accepted in mixed case, and the path goes to the server in the
        // caller's spelling.
        QCOMPARE(server.Log.first().Param(QStringLiteral("plik")), QStringLiteral("C:\\Kopie\\Firma.BaK"));
        QVERIFY(server.Log.first().ReadToEnd);
    }

    void restoreRunsInTheSafeOrder()
    {
        TScriptedServer server;
        ScriptRestorableServer(server);
        QStringList progress;
        const QString file = QStringLiteral("E:\\Przeniesione\\Inna_20260101_120000.bak");
        // The blanks around the name are trimmed: the statements below all name [Firma].
        const TDbRestoreResult result =
            TDbMaintenance::Restore(Server(QStringLiteral(" Firma ")), file, QString(),
                                    [&](const QString& AText) { progress << AText; });
        QVERIFY2(result.Success, qPrintable(result.Message));

        // An empty safety folder means the server's default backup folder.
        const QRegularExpression safetyName(
            QStringLiteral("^D:\\\\Kopie\\\\Firma_\\d{8}_\\d{6}_przed_odtworzeniem\\.bak$"));
        // The name contains the time of the run, so a pattern is matched instead of a fixed text:
        // eight digits for the date, six for the time, then the suffix.
        QVERIFY2(safetyName.match(result.SafetyBackupFile).hasMatch(), qPrintable(result.SafetyBackupFile));
        QCOMPARE(result.Message,
                 QStringLiteral("Odtworzono bazę Firma z kopii %1. Kopia bazy sprzed odtworzenia: %2.")
                     .arg(file, result.SafetyBackupFile));

        // The numbers in the parameter names are positions in the backup's file list. "Inna" is
        // first and "Inna_log" third; the second data file and the full-text catalogue lie between
        // and after them and get no MOVE.
        const QString restoreSql = QStringLiteral("RESTORE DATABASE [Firma] FROM DISK = :plik WITH REPLACE, "
                                                  "RECOVERY, MOVE :logiczny1 TO :fizyczny1, "
                                                  "MOVE :logiczny3 TO :fizyczny3");
        // The order protects the data. The file is verified and its version compared while the
        // database is still untouched. Single-user mode comes before the safety backup, so nobody
        // can change data between that copy and the restore. The backup then runs its own
        // statements, from the second existence query to the check with checksums. Only after that
        // are the file lists read and the database overwritten. At the end its existence is
        // checked again and multi-user mode returns.
        QCOMPARE(
            server.Sqls(),
            (QStringList{
                ExistsSql, QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik"),
                QStringLiteral("RESTORE HEADERONLY FROM DISK = :plik"),
                QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductMajorVersion') AS INT)"), BackupPathSql,
                QStringLiteral("ALTER DATABASE [Firma] SET SINGLE_USER WITH ROLLBACK IMMEDIATE"), ExistsSql,
                ServerInfoSql, ServiceSql,
                QStringLiteral("BACKUP DATABASE [Firma] TO DISK = :plik WITH COPY_ONLY, INIT, CHECKSUM, "
                               "COMPRESSION, NAME = :opis"),
                QStringLiteral("RESTORE VERIFYONLY FROM DISK = :plik WITH CHECKSUM"),
                QStringLiteral("SELECT type, physical_name FROM sys.master_files WHERE database_id = "
                               "DB_ID(:baza) ORDER BY file_id"),
                QStringLiteral("RESTORE FILELISTONLY FROM DISK = :plik"), restoreSql, ExistsSql,
                QStringLiteral("ALTER DATABASE [Firma] SET MULTI_USER")}));
        // These statements can report an error late, so each must have been read through before
        // the next step relied on it.
        for (const TServerStatement& s : server.Log)
            if (s.Sql.startsWith(QStringLiteral("RESTORE VERIFYONLY")) ||
                s.Sql.startsWith(QStringLiteral("ALTER")) ||
                s.Sql.startsWith(QStringLiteral("RESTORE DATABASE")) ||
                s.Sql.startsWith(QStringLiteral("BACKUP")))
                QVERIFY2(s.ReadToEnd, qPrintable(s.Sql));

        // Two statements begin this way. The first one in the log checks the caller's file; the
        // later one checks the safety backup.
        QCOMPARE(server.Find(QStringLiteral("RESTORE VERIFYONLY")).Param(QStringLiteral("plik")), file);
        // The file named to the user must be the one actually written.
        QCOMPARE(server.Find(QStringLiteral("BACKUP DATABASE")).Param(QStringLiteral("plik")),
                 result.SafetyBackupFile);
        QCOMPARE(server.Find(QStringLiteral("SELECT type")).Param(QStringLiteral("baza")),
                 QStringLiteral("Firma"));
        // Only the first data file and the first log file move onto the current database's files.
        const TServerStatement restore = server.Find(QStringLiteral("RESTORE DATABASE"));
        // The backup file and two pairs of logical and physical name: 1 + 2 + 2 = 5.
        QCOMPARE(restore.Params.size(), 5);
        QCOMPARE(restore.Param(QStringLiteral("plik")), file);
        QCOMPARE(restore.Param(QStringLiteral("logiczny1")), QStringLiteral("Inna"));
        // The target comes from the current database. The X: path stored in the backup is not
        // used, since it belongs to the server where the backup was made.
        QCOMPARE(restore.Param(QStringLiteral("fizyczny1")), QStringLiteral("C:\\DATA\\Firma.mdf"));
        QCOMPARE(restore.Param(QStringLiteral("logiczny3")), QStringLiteral("Inna_log"));
        QCOMPARE(restore.Param(QStringLiteral("fizyczny3")), QStringLiteral("C:\\DATA\\Firma_log.ldf"));

        // The notice that other users will be disconnected comes before the one about the safety
        // backup, in step with the statements above.
        QCOMPARE(
            progress,
            (QStringList{QStringLiteral("Sprawdzanie pliku kopii..."),
                         QStringLiteral("Odtwarzanie bazy - pozostali użytkownicy zostaną rozłączeni..."),
                         QStringLiteral("Kopia bezpieczeństwa bieżącej bazy..."),
                         QStringLiteral("Odtwarzanie bazy z kopii...")}));

        // A safety folder given by the caller is used as it stands.
        server.Log.clear();
        const TDbRestoreResult own =
            TDbMaintenance::Restore(Server(), file, QStringLiteral(" F:\\Bezpieczne "));
        QVERIFY(own.SafetyBackupFile.startsWith(QStringLiteral("F:\\Bezpieczne\\Firma_")));
        // With a folder given, the server is not asked for its default one.
        QCOMPARE(server.IndexOf(BackupPathSql), -1);
    }

    void restoreFailures_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("failing");       // the statement that fails
        QTest::addColumn<QString>("message");       // %1: the safety backup file
        QTest::addColumn<bool>("switchedBack");     // MULTI_USER was run
        QTest::addColumn<bool>("restoreAttempted"); // RESTORE DATABASE was run
        // This row fails without a scripted error: the database is not among those of the server,
        // and the restore stops at the first query.
        QTest::newRow("missing database")
            << "Brak"
            << ""
            << "Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: sprawdzenie pliku kopii). "
               "Odtworzenie bazy "
               "danych: baza Brak nie istnieje - utwórz ją, a potem odtwórz kopię"
            << false << false;
        // The text also fits the later check of the safety backup, but the check of the caller's
        // file comes first and ends the run there.
        QTest::newRow("damaged backup file") << "Firma"
                                             << "RESTORE VERIFYONLY FROM DISK = :plik"
                                             << "Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: "
                                                "sprawdzenie pliku kopii). Odtworzenie bazy "
                                                "danych: uszkodzony plik"
                                             << false << false;
        // The switch itself failed, so the database is still in multi-user mode and nothing has to
        // be undone.
        QTest::newRow("others cannot be disconnected") << "Firma"
                                                       << "SET SINGLE_USER"
                                                       << "Odtworzenie nie zostało rozpoczęte - dane bez "
                                                          "zmian (etap: kopia bezpieczeństwa bieżącej bazy). "
                                                          "Odtworzenie bazy danych: uszkodzony plik"
                                                       << false << false;
        // The database is already in single-user mode here, so it must be switched back even
        // though the restore never began.
        QTest::newRow("safety backup fails") << "Firma"
                                             << "BACKUP DATABASE"
                                             << "Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: "
                                                "kopia bezpieczeństwa bieżącej bazy). "
                                                "Odtworzenie bazy danych: uszkodzony plik"
                                             << true << false;
        // The safety backup is complete, but the database has not been overwritten, so the message
        // still says that the data are unchanged.
        QTest::newRow("backup file list fails") << "Firma"
                                                << "RESTORE FILELISTONLY"
                                                << "Odtworzenie nie zostało rozpoczęte - dane bez zmian "
                                                   "(etap: odtworzenie kopii). Odtworzenie bazy "
                                                   "danych: uszkodzony plik"
                                                << true << false;
        // The only row in which the overwriting was tried. The message can no longer promise
        // unchanged data and names the safety backup instead.
        QTest::newRow("restore fails") << "Firma"
                                       << "RESTORE DATABASE"
                                       << "Odtworzenie nie powiodło się: Odtworzenie bazy danych: uszkodzony "
                                          "plik. Bieżące dane zapisano w kopii "
                                          "%1 - można ją odtworzyć."
                                       << true << true;
        // The marker stands for a failure to connect. No stage was reached, hence the empty name
        // after "etap:".
        QTest::newRow("no connection") << "Firma"
                                       << "<connection>"
                                       << "Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: ). "
                                          "Odtworzenie bazy danych: uszkodzony plik"
                                       << false << false;
    }
    void restoreFailures()
    {
        QFETCH(QString, database);
        QFETCH(QString, failing);
        QFETCH(QString, message);
        QFETCH(bool, switchedBack);
        QFETCH(bool, restoreAttempted);
        TScriptedServer server;
        ScriptRestorableServer(server);
        if (failing == QStringLiteral("<connection>"))
            server.OpenError = QStringLiteral("uszkodzony plik");
        else if (!failing.isEmpty())
            server.Fail(failing, QStringLiteral("uszkodzony plik"));
        const TDbRestoreResult result =
            TDbMaintenance::Restore(Server(database), QStringLiteral("C:\\k.bak"));
        QVERIFY(!result.Success);
        // The safety backup's name contains the time, so it is filled in from the result. arg() is
        // called only when there is a place for it, because Qt prints a warning otherwise.
        QCOMPARE(result.Message,
                 message.contains(QStringLiteral("%1")) ? message.arg(result.SafetyBackupFile) : message);
        QCOMPARE(server.IndexOf(QStringLiteral("ALTER DATABASE [Firma] SET MULTI_USER")) >= 0, switchedBack);
        if (switchedBack) // the safety backup was named before the database was touched
            QVERIFY(result.SafetyBackupFile.endsWith(QStringLiteral("_przed_odtworzeniem.bak")));
        QCOMPARE(server.IndexOf(QStringLiteral("RESTORE DATABASE")) >= 0, restoreAttempted);
        // A restore does not create a missing database; the message in the first row asks the user
        // to do that.
        QCOMPARE(server.IndexOf(QStringLiteral("CREATE")), -1);
    }

    void restoreRefusesABackupOfANewerServer()
    {
        TScriptedServer server;
        ScriptRestorableServer(server);
        // Replaces the prepared answer, which says 15. The server reports 16, so a backup from 17
        // is too new for it.
        server.Answer(
            QStringLiteral("RESTORE HEADERONLY"),
            Rows({QStringLiteral("BackupName"), QStringLiteral("SoftwareVersionMajor")}, {{QString(), 17}}));
        const TDbRestoreResult result = TDbMaintenance::Restore(Server(), QStringLiteral("C:\\k.bak"));
        QCOMPARE(result.Message,
                 QStringLiteral("Odtworzenie nie zostało rozpoczęte - dane bez zmian (etap: sprawdzenie "
                                "pliku kopii). Odtworzenie bazy danych: kopia pochodzi z nowszej wersji "
                                "SQL Server (17) niż serwer (16)"));
        // The refusal comes before single-user mode, so the other users notice nothing.
        QCOMPARE(server.IndexOf(QStringLiteral("ALTER")), -1);
        QCOMPARE(result.SafetyBackupFile, QString());
    }

    // A database left in single-user mode locks every other user out: never reported as success.
    void failedReturnToMultiUserIsReportedAndLogged()
    {
        TScriptedServer server;
        ScriptRestorableServer(server);
        // Only the last step fails. The data have been restored, yet Success must be false.
        server.Fail(QStringLiteral("SET MULTI_USER"), QStringLiteral("serwer zajęty"));
        const TDbRestoreResult result = TDbMaintenance::Restore(Server(), QStringLiteral("C:\\k.bak"));
        QVERIFY(!result.Success);
        QCOMPARE(
            result.Message,
            QStringLiteral(
                "Odtworzono bazę Firma z kopii C:\\k.bak, ale baza pozostała w trybie jednego użytkownika "
                "(serwer zajęty) - przywróć tryb wielu użytkowników na serwerze. Kopia bazy sprzed "
                "odtworzenia: %1.")
                .arg(result.SafetyBackupFile));

        // The failure set above stays in force, so now both the restore and the return to
        // multi-user mode fail. The message has to carry both: the first at its beginning, the
        // second at its end.
        server.Fail(QStringLiteral("RESTORE DATABASE"), QStringLiteral("uszkodzony plik"));
        const TDbRestoreResult failed = TDbMaintenance::Restore(Server(), QStringLiteral("C:\\k.bak"));
        QVERIFY(failed.Message.startsWith(QStringLiteral("Odtworzenie nie powiodło się: ")));
        QVERIFY(failed.Message.endsWith(
            QStringLiteral(" Baza pozostała w trybie jednego użytkownika (serwer zajęty) - "
                           "przywróć tryb wielu użytkowników na serwerze.")));

        QFile log(LogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // One entry for each of the two restores, whether or not the data themselves were
        // restored.
        QCOMPARE(text.count(QStringLiteral(
                     "Odtworzenie bazy Firma: nie udało się przywrócić trybu wielu użytkowników: "
                     "serwer zajęty")),
                 2);
    }

    void liveServer()
    {
        if (!HasTestSqlServer())
            QSKIP("No SQL Server here: set ORVELA_TEST_MSSQL to an ODBC connection string to run this test.");
        TDbConnectionParams params = SqlServerParamsFromEnvironment();
        // Twelve hexadecimal digits keep runs on the same server apart. The name also satisfies
        // ValidateDatabaseName: it starts with a letter and has only letters, digits and an
        // underscore.
        const QString name =
            QStringLiteral("OrvelaTest_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        params.Database = name;
        QString error;
        QVERIFY2(TDbMaintenance::CreateDatabase(params, name, error), qPrintable(error));
        // The checks below return from the test when they fail, so the clean-up is tied to the
        // scope and runs on every such return. Its own errors are ignored.
        const auto dropDatabase = qScopeGuard([&] {
            QString ignored;
            TDbMaintenance::RunOnMaster(
                params, QStringLiteral("Sprzątanie"),
                [&](IDbMasterSession& ASession) {
                    const QString quoted = TDbMaintenance::QuoteSqlName(name);
                    // A database in use cannot be dropped, so other connections are ended first.
                    ASession.Execute(QStringLiteral("ALTER DATABASE ") + quoted +
                                     QStringLiteral(" SET SINGLE_USER WITH ROLLBACK IMMEDIATE"));
                    ASession.Execute(QStringLiteral("DROP DATABASE ") + quoted);
                },
                ignored);
        });
        bool exists = false;
        QVERIFY2(TDbMaintenance::DatabaseExists(params, name, exists, error) && exists, qPrintable(error));
        // The database exists now, so a second creation must be refused.
        QVERIFY(!TDbMaintenance::CreateDatabase(params, name, error));

        TDbServerInfo info;
        QVERIFY2(TDbMaintenance::ReadServerInfo(params, info, error), qPrintable(error));
        QVERIFY(!info.ProductVersion.isEmpty());
        QString folder;
        QVERIFY2(TDbMaintenance::DefaultBackupDirectory(params, folder, error), qPrintable(error));
        const QString file = TDbMaintenance::BackupFileName(folder, name, QDateTime::currentDateTime());
        QVERIFY2(TDbMaintenance::Backup(params, file, error, true), qPrintable(error));

        TDbBackupInfoList history;
        QVERIFY2(TDbMaintenance::GetBackupHistory(params, history, error), qPrintable(error));
        QVERIFY(!history.isEmpty());
        QCOMPARE(history.first().FileName, file);
        QStringList files;
        QVERIFY2(TDbMaintenance::ListBackupFiles(params, folder, files, error), qPrintable(error));
        // The list holds bare names. The folder and one delimiter are cut from the path: for
        // "D:\Kopie", 8 characters long, the name starts at position 9.
        QVERIFY(files.contains(file.mid(folder.size() + 1)));

        // A table made after the backup is gone once the backup is restored.
        {
            auto connection = TdmDatabase::NewConnection(params);
            connection->ExecuteDirect(QStringLiteral("CREATE TABLE po_kopii (id INT)"));
        }
        const TDbRestoreResult result = TDbMaintenance::Restore(params, file);
        QVERIFY2(result.Success, qPrintable(result.Message));
        {
            // A new connection, because the restore ends those that were open to the database.
            auto connection = TdmDatabase::NewConnection(params);
            QVERIFY(connection->Query(QStringLiteral("SELECT name FROM sys.tables WHERE name = 'po_kopii'"))
                        .IsEmpty());
        }
        // Both files lie on the server and outlive the dropped database, so they are removed one
        // by one through the server.
        QVERIFY2(TDbMaintenance::DeleteBackupFile(params, file, error), qPrintable(error));
        QVERIFY2(TDbMaintenance::DeleteBackupFile(params, result.SafetyBackupFile, error), qPrintable(error));
    }

private:
    // A server with the database Firma (files C:\DATA\Firma.mdf and its log) and a backup of
    // the database Inna with two data files, a log and a full-text catalogue.
    static void ScriptRestorableServer(TScriptedServer& AServer)
    {
        // Answers set here are defaults. A test may replace one or add a failure afterwards, as
        // the newer-server case does.
        AServer.Databases = {QStringLiteral("Firma")};
        AServer.Answer(
            QStringLiteral("RESTORE HEADERONLY"),
            Rows({QStringLiteral("BackupName"), QStringLiteral("SoftwareVersionMajor")}, {{QString(), 15}}));
        AServer.Answer(QStringLiteral("ProductMajorVersion"), Rows({QString()}, {{16}}));
        AServer.Answer(BackupPathSql, Rows({QString()}, {{QStringLiteral("D:\\Kopie")}}));
        // Version 16 with edition 3 supports compression, which is why the expected safety backup
        // has COMPRESSION in it.
        AServer.Answer(ServerInfoSql,
                       ServerInfoRow(QStringLiteral("16.0.1000.6"), 3, QStringLiteral("Enterprise")));
        // The key reaches as far as DB_ID, so it cannot catch MasterFileSql, which reads the same
        // view with a fixed number. The second data file is there to show that it is not chosen as
        // a target.
        AServer.Answer(QStringLiteral("sys.master_files WHERE database_id = DB_ID"),
                       Rows({QStringLiteral("type"), QStringLiteral("physical_name")},
                            {{0, QStringLiteral("C:\\DATA\\Firma.mdf")},
                             {1, QStringLiteral("C:\\DATA\\Firma_log.ldf")},
                             {0, QStringLiteral("C:\\DATA\\Firma_2.ndf")}}));
        // The types are D for data, L for log and F for full-text. The order matters, because the
        // MOVE parameters are numbered by it.
        AServer.Answer(
            QStringLiteral("RESTORE FILELISTONLY"),
            Rows({QStringLiteral("LogicalName"), QStringLiteral("PhysicalName"), QStringLiteral("Type")},
                 {{QStringLiteral("Inna"), QStringLiteral("X:\\Inna.mdf"), QStringLiteral("D")},
                  {QStringLiteral("Inna_2"), QStringLiteral("X:\\Inna_2.ndf"), QStringLiteral("D")},
                  {QStringLiteral("Inna_log"), QStringLiteral("X:\\Inna_log.ldf"), QStringLiteral("L")},
                  {QStringLiteral("Inna_ft"), QStringLiteral("X:\\ft"), QStringLiteral("F")}}));
    }
};

ORVELA_TEST_MAIN(TestDbMaintenance)
#include "tst_uDbMaintenance.moc"
