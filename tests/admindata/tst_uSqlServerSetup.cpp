/*
 * Tests the unattended SQL Server installation from its pure parts up to whole runs. The early
 * tests feed fixed inputs to the validators, the text builders, the log parser and the exit code
 * texts, and compare the results exactly. The later ones call RunSqlServerSetup with a
 * TSetupSystemFake in place, whose Elevated callback plays the elevated step: it looks at the
 * files as they stand at that moment, writes a log, registers an instance and returns an exit
 * code. Those tests then check the result and what is left in the work folder. They share the
 * temporary root and the test package, and init clears the work folder and the protected folder
 * before each run, so no test builds on files another left there.
 */
#include "uTestSupport.h"

#include "uSetupSystemFake.h"

#include "admindata/uSqlServerSetup.h"
#include "foundation/uDatabase.h"
#include "foundation/uDeploymentSettings.h"

#include <QCryptographicHash>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Gives an empty array both for an empty file and for one that cannot be opened, so a comparison
// with known content fails in either case without a separate check.
QByteArray FileBytes(const QString& AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// toHex gives lower-case digits, so a search for this text in the elevated command's parameters,
// which is case-sensitive, also fixes the case in which the digests are passed.
QByteArray Sha256Hex(const QByteArray& AData)
{
    return QCryptographicHash::hash(AData, QCryptographicHash::Sha256).toHex();
}

// Uses lstat, which describes a symbolic link itself and not its target, so a link left at the
// path cannot pass for the file it points to. Returns -1 when nothing is there.
int FileMode(const QString& AFileName)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(AFileName).constData(), &st) != 0)
        return -1;
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits, so an owner-only file gives exactly 0600.
    return int(st.st_mode & 07777);
}

} // namespace

// Qt Test calls the private slots in the order of declaration and feeds a test from the function
// of the same name ending in _data, row by row. A failed QVERIFY or QCOMPARE returns from the slot
// at once, so the lines after it do not run.
class TTestSqlServerSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. If the temporary folder could not be made, the failure here
    // keeps Qt Test from running any test function, so nothing works outside the intended root.
    void initTestCase()
    {
        QVERIFY(FRoot.isValid());
        SetWorkstationEnvironment(FRoot);
    }

    // Runs before each test function and before each data row. Several tests check that the work
    // folder does not exist after a refusal, which proves something only because it is removed
    // here first. The package is written again as well, so a test may use it up.
    void init()
    {
        QDir(DefaultSetupOptions().WorkDirectory).removeRecursively();
        QDir(ProtectedSetupFolder()).removeRecursively();
        FPackage = WriteTestPackage(FRoot);
        QVERIFY(QFileInfo::exists(FPackage));
    }

    // An empty message marks a name that is accepted. The rows also fix which rule speaks first
    // when a name breaks more than one.
    void instanceNameRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("default") << "VARNO"
                                 << "";
        QTest::newRow("letters, digit, underscore") << "Biuro_2"
                                                    << "";
        QTest::newRow("sixteen") << "ABCDEFGHIJKLMNOP"
                                 << "";
        QTest::newRow("empty") << ""
                               << "Podaj nazwę instancji SQL Server.";
        QTest::newRow("seventeen") << "ABCDEFGHIJKLMNOPQ"
                                   << "Nazwa instancji może mieć najwyżej 16 znaków.";
        // This name has 17 characters and begins with a digit. The expected text is the one about
        // length, so length is checked before the first character.
        QTest::newRow("long and starting with a digit") << "1BCDEFGHIJKLMNOPQ"
                                                        << "Nazwa instancji może mieć najwyżej 16 znaków.";
        QTest::newRow("digit first") << "2BIURO"
                                     << "Nazwa instancji musi zaczynać się literą (A-Z).";
        // Only A-Z and a-z count as letters here, so Ł is refused in first place with the same
        // text as a digit, and ł further in with the text about allowed characters.
        QTest::newRow("Polish letter first") << "Łódź"
                                             << "Nazwa instancji musi zaczynać się literą (A-Z).";
        QTest::newRow("hyphen") << "BIURO-1"
                                << "Nazwa instancji może zawierać tylko litery A-Z, cyfry i znak _.";
        QTest::newRow("Polish letter inside")
            << "Biuroł"
            << "Nazwa instancji może zawierać tylko litery A-Z, cyfry i znak _.";
        // Reserved names are matched without regard to case, while the message quotes the name as
        // it was typed.
        QTest::newRow("reserved, small letters") << "mssqlserver"
                                                 << "Nazwa instancji \"mssqlserver\" jest zastrzeżona.";
        QTest::newRow("reserved default") << "Default"
                                          << "Nazwa instancji \"Default\" jest zastrzeżona.";
    }

    void instanceNameRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        // The text starts out non-empty so that the accepted rows prove that the validator clears
        // it. A validator that wrote only on failure would leave "stale" here and fail the
        // comparison with the empty message.
        QString actual = QStringLiteral("stale");
        QCOMPARE(ValidateInstanceName(name, actual), message.isEmpty());
        QCOMPARE(actual, message);
    }

    void saPasswordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        const QString groups =
            QStringLiteral("Hasło sa musi zawierać znaki z co najmniej 3 grup: wielkie litery, "
                           "małe litery, cyfry, znaki specjalne.");
        // Eight characters, the shortest length accepted, and three groups: capitals, digits and
        // the space, which counts as a special character.
        QTest::newRow("upper, digits and a space") << "ABCD 123"
                                                   << "";
        // Ż-type letters count as capital or small letters by their Unicode category, unlike in
        // instance names. Here Z, the small letters and the digits make three groups.
        QTest::newRow("Polish letters count by category") << "Zażółć12"
                                                          << "";
        QTest::newRow("lower, digit, special") << "haslo-12"
                                               << "";
        QTest::newRow("one case with digits") << "abcdefgh1" << groups;
        QTest::newRow("two groups") << "Abcdefgh" << groups;
        QTest::newRow("seven") << "Abc-123"
                               << "Hasło sa musi mieć co najmniej 8 znaków.";
        // Four characters repeated 32 times make 128, and the final x makes 129, one over the
        // limit. All four groups are present, so length is the only reason to refuse.
        QTest::newRow("129") << QStringLiteral("Aa1-").repeated(32) + QLatin1Char('x')
                             << "Hasło sa może mieć najwyżej 128 znaków.";
        // Small letters and the quote make only two groups, so this password breaks two rules. The
        // quote is reported first. It would also end the quoted SAPWD value in the configuration
        // file.
        QTest::newRow("quote before groups") << "abc\"defgh"
                                             << "Hasło sa nie może zawierać cudzysłowu (\").";
        QTest::newRow("tab") << "Abc\t1234"
                             << "Hasło sa nie może zawierać znaków sterujących.";
    }

    void saPasswordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        QString actual;
        QCOMPARE(ValidateSaPassword(password, actual), message.isEmpty());
        QCOMPARE(actual, message);
    }

    // The rows fix both the limits and the order of the checks: platform, then architecture, then
    // version. Build 10240 of version 10 is refused and 14393 is accepted, so the major number
    // alone does not decide.
    void systemRequirements_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("architecture");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("message");
        const QString x64 = QStringLiteral("SQL Server 2022 wymaga 64-bitowego systemu Windows (x64).");
        QTest::newRow("Windows 11") << true << "x86_64" << 10 << 22631 << "";
        QTest::newRow("Windows 10 1607") << true << "x86_64" << 10 << 14393 << "";
        // Both the architecture and the version are too low here, and the message about x64 is the
        // one expected, since a newer system on the same processor would not help.
        QTest::newRow("32-bit before the version") << true << "i386" << 6 << 9600 << x64;
        QTest::newRow("Arm") << true << "arm64" << 10 << 22631 << x64;
        QTest::newRow("Windows 10 1507") << true << "x86_64" << 10 << 10240
                                         << "SQL Server 2022 wymaga systemu Windows 10 (1607) / Windows "
                                            "Server 2016 lub nowszego (ten komputer: "
                                            "System testowy).";
        QTest::newRow("Windows 8.1") << true << "x86_64" << 6 << 9600
                                     << "SQL Server 2022 wymaga systemu Windows 10 (1607) / Windows Server "
                                        "2016 lub nowszego (ten komputer: "
                                        "System testowy).";
        // The version numbers would fail too, but the platform is checked first, so the user is
        // told about the alternatives for Linux and not about a Windows version.
        QTest::newRow("not Windows")
            << false << "x86_64" << 6 << 1
            << "Instalacja SQL Server 2022 Express jest możliwa tylko w systemie Windows (ten "
               "komputer: System testowy). Zainstaluj SQL Server dla systemu Linux (usługa "
               "mssql-server) albo wskaż działający serwer w połączeniu.";
    }

    void systemRequirements()
    {
        QFETCH(bool, windows);
        QFETCH(QString, architecture);
        QFETCH(int, major);
        QFETCH(int, build);
        QFETCH(QString, message);
        const TSetupSystemInfo system{windows, architecture, major, build, QStringLiteral("System testowy")};
        QString actual;
        QCOMPARE(CheckSystemRequirements(system, actual), message.isEmpty());
        QCOMPARE(actual, message);
    }

    // Here the installation refuses before it writes anything, with the system's message.
    void thisSystemRefusesTheInstallation()
    {
        // No TSetupSystemFake is created in this test, so the call meets the system the tests run
        // on. The password and the package are valid, which leaves the platform as the reason to
        // refuse.
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.SaPassword = QStringLiteral("Haslo-123");
        options.SetupFile = FPackage;
        const TSqlServerSetupResult result = RunSqlServerSetup(options);
        QVERIFY(!result.Success);
        QVERIFY2(result.Message.startsWith(QStringLiteral(
                     "Instalacja SQL Server 2022 Express jest możliwa tylko w systemie Windows")),
                 qPrintable(result.Message));
        QVERIFY(!QFileInfo::exists(options.WorkDirectory));
        QVERIFY(!IsInstanceInstalled(QStringLiteral("VARNO")));
        // The log folder is filled in even for a refused installation, so a caller can show it
        // whatever the outcome.
        QVERIFY(!result.LogFolder.isEmpty());
    }

    void defaultOptions()
    {
        TSqlServerSetupOptions options = DefaultSetupOptions();
        QCOMPARE(options.InstanceName, QStringLiteral("VARNO"));
        QCOMPARE(options.Collation, QStringLiteral("Polish_CI_AS"));
        QCOMPARE(options.SysAdminAccount, QStringLiteral("FIRMA\\jan"));
        QCOMPARE(options.WorkDirectory,
                 QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                     QStringLiteral("/Varno-SqlServer2022"));
        // The password and the package path start empty: the caller has to supply the password,
        // and the path is filled in only when a package is already in the work folder, as the
        // second half of this test shows.
        QVERIFY(options.OpenFirewall);
        QVERIFY(options.SaPassword.isEmpty());
        QVERIFY(options.SetupFile.isEmpty());
        QCOMPARE(options.WebInstallerAddress, DefaultWebInstallerAddress);

        // A package left in the work folder is found; the deployment may name another address.
        QDir().mkpath(options.WorkDirectory);
        QVERIFY(QFile::copy(FPackage, options.WorkDirectory + QStringLiteral("/SQLEXPR_x64_ENU.exe")));
        // The settings file is closed before the options are built again, so that the text is
        // flushed to disk and can be read. The address is only compared as text; nothing is
        // fetched from it.
        QFile settings(TDeploymentSettings::FileName());
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[Wdrozenie]\nSqlServerInstallerAddress = http://127.0.0.1:1/ssei.exe\n");
        settings.close();
        // The work folder and the deployment settings are looked at during this call. The options
        // built earlier keep their empty SetupFile, so a fresh set is needed to see the change.
        options = DefaultSetupOptions();
        QCOMPARE(options.SetupFile, options.WorkDirectory + QStringLiteral("/SQLEXPR_x64_ENU.exe"));
        QCOMPARE(options.WebInstallerAddress, QStringLiteral("http://127.0.0.1:1/ssei.exe"));
        // init does not remove the settings file, so it has to go here, or the later tests would
        // get this address in their default options.
        QFile::remove(TDeploymentSettings::FileName());
    }

    // The instance's connection, and what the connection layer makes of it for FreeTDS.
    void installedServerConnection()
    {
        TSqlServerSetupOptions options = DefaultSetupOptions();
        // The closing brace is in the password on purpose: it is the character that ends a braced
        // value in an ODBC connection string.
        options.SaPassword = QStringLiteral("Zażółć-12}");
        const TDbConnectionParams params = InstalledServerParams(options, QStringLiteral("Biuro"));
        QCOMPARE(params.Name, QStringLiteral("Biuro"));
        QCOMPARE(params.Provider, QStringLiteral("SQL Server"));
        QCOMPARE(params.Server, QStringLiteral("BIURO\\VARNO"));
        QCOMPARE(params.Port, 0);
        QVERIFY(params.Database.isEmpty());
        QCOMPARE(params.UserName, QStringLiteral("sa"));
        QCOMPARE(params.Password, options.SaPassword);
        QCOMPARE(params.SpecificOptions, QStringLiteral("SQL Server.Provider=prDirect"));
        QVERIFY(!params.WindowsAuthentication);

        TDbConnection connection;
        TdmDatabase::ConfigureConnection(connection, params);
        // Each value stands in braces, and a closing brace inside one is doubled. The password
        // Zażółć-12} therefore becomes {Zażółć-12}}}: two braces for the character and a third
        // that ends the value. Without the doubling the driver would cut the password short.
        QCOMPARE(OdbcConnectionString(connection.Setup()),
                 QStringLiteral("DRIVER={FreeTDS};SERVER={BIURO\\VARNO};UID={sa};PWD={Zażółć-12}}};"
                                "TDS_Version={7.4};ClientCharset={UTF-8};"));
    }

    void configurationFile()
    {
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.SaPassword = QStringLiteral("Zażółć-12");
        // The whole text is compared, so the order of the lines, the CRLF ends and the quotes all
        // matter. The instance name appears twice, as INSTANCENAME and INSTANCEID, and the sa
        // password stands in plain text, which is why the tests below insist on owner-only access
        // and on removal.
        const QString expected =
            QStringLiteral("; SQL Server 2022 Express - instalacja instancji programu (Varno Software)\r\n"
                           "; Plik tymczasowy - zawiera hasło sa, usuwany po instalacji\r\n"
                           "[OPTIONS]\r\n"
                           "ACTION=\"Install\"\r\n"
                           "QUIETSIMPLE=\"True\"\r\n"
                           "IACCEPTSQLSERVERLICENSETERMS=\"True\"\r\n"
                           "SUPPRESSPRIVACYSTATEMENTNOTICE=\"True\"\r\n"
                           "ENU=\"True\"\r\n"
                           "UPDATEENABLED=\"False\"\r\n"
                           "FEATURES=SQLENGINE\r\n"
                           "INSTANCENAME=\"VARNO\"\r\n"
                           "INSTANCEID=\"VARNO\"\r\n"
                           "SQLCOLLATION=\"Polish_CI_AS\"\r\n"
                           "SECURITYMODE=\"SQL\"\r\n"
                           "SAPWD=\"Zażółć-12\"\r\n"
                           "SQLSYSADMINACCOUNTS=\"FIRMA\\jan\"\r\n"
                           "SQLSVCSTARTUPTYPE=\"Automatic\"\r\n"
                           "BROWSERSVCSTARTUPTYPE=\"Automatic\"\r\n"
                           "TCPENABLED=\"1\"\r\n"
                           "NPENABLED=\"0\"\r\n");
        QCOMPARE(ConfigurationIniText(options), expected);
        // The file is UTF-16 with the little-endian byte order mark FF FE. QString::size counts
        // 16-bit units, so the file holds two bytes for each unit and two for the mark, and
        // letters such as ż need no special count.
        const QByteArray bytes = ConfigurationIniBytes(options);
        QCOMPARE(bytes.left(2), QByteArray("\xFF\xFE", 2));
        QCOMPARE(bytes.size(), 2 + expected.size() * 2);
        // Decoding starts two bytes in, past the mark, which would otherwise appear as an extra
        // character at the start of the text.
        QCOMPARE(
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), expected.size()),
            expected);
    }

    // The script reports through install.log, one name=code line for each step, and exits with the
    // code of the extraction or of setup. A failed firewall rule changes only the firewall line,
    // never the exit code. The jumps all lead to :cleanup, so the configuration with the password
    // is deleted after failures too.
    void installScript()
    {
        // The old log and Setup folder go first, so neither old codes nor an old SETUP.EXE can be
        // taken for this run's. An extractor that returns 0 without leaving SETUP.EXE is recorded
        // as extract=2. The redirection stands before echo because in "echo extract=0>>file" cmd
        // would take the 0 for a handle number. Each firewall rule is deleted before it is added,
        // since netsh would otherwise pile up rules of the same name. FW keeps the first failure:
        // the second rule's code is taken only while FW is 0.
        const QString expected = QStringLiteral(
            "@echo off\r\n"
            "rem Instalacja SQL Server 2022 Express - Varno Software (plik tymczasowy)\r\n"
            "rem %1 = pakiet SQLEXPR_x64_ENU.exe, %2 = firewall - reguly zapory Windows\r\n"
            "setlocal\r\n"
            "set \"WORK=%~dp0\"\r\n"
            "set \"LOG=%WORK%install.log\"\r\n"
            "del /q \"%LOG%\" 2>nul\r\n"
            "rd /s /q \"%WORK%Setup\" 2>nul\r\n"
            "\"%~1\" /Q /X:\"%WORK%Setup\"\r\n"
            "set RC=%ERRORLEVEL%\r\n"
            "if \"%RC%\"==\"0\" if not exist \"%WORK%Setup\\SETUP.EXE\" set RC=2\r\n"
            ">>\"%LOG%\" echo extract=%RC%\r\n"
            "if not \"%RC%\"==\"0\" goto cleanup\r\n"
            "\"%WORK%Setup\\SETUP.EXE\" /CONFIGURATIONFILE=\"%WORK%Configuration.ini\"\r\n"
            "set RC=%ERRORLEVEL%\r\n"
            ">>\"%LOG%\" echo setup=%RC%\r\n"
            "if /i not \"%~2\"==\"firewall\" goto cleanup\r\n"
            "if not \"%RC%\"==\"0\" if not \"%RC%\"==\"3010\" goto cleanup\r\n"
            "netsh advfirewall firewall delete rule name=\"SQL Server (BIURO_2)\" >nul 2>&1\r\n"
            "netsh advfirewall firewall add rule name=\"SQL Server (BIURO_2)\" dir=in action=allow "
            "enable=yes "
            "program=\"%ProgramW6432%\\Microsoft SQL Server\\MSSQL16.BIURO_2\\MSSQL\\Binn\\sqlservr.exe\" "
            ">nul\r\n"
            "set FW=%ERRORLEVEL%\r\n"
            "netsh advfirewall firewall delete rule name=\"SQL Server Browser\" >nul 2>&1\r\n"
            "netsh advfirewall firewall add rule name=\"SQL Server Browser\" dir=in action=allow enable=yes "
            "protocol=UDP localport=1434 >nul\r\n"
            "if \"%FW%\"==\"0\" set FW=%ERRORLEVEL%\r\n"
            ">>\"%LOG%\" echo firewall=%FW%\r\n"
            ":cleanup\r\n"
            "del /q \"%WORK%Configuration.ini\" 2>nul\r\n"
            "rd /s /q \"%WORK%Setup\" 2>nul\r\n"
            "del /q \"%WORK%SQLEXPR_x64_ENU.exe\" 2>nul\r\n"
            "exit /b %RC%\r\n");
        // The instance name goes into the rule name and into the MSSQL16.BIURO_2 part of the
        // program path, so the rule covers this instance's sqlservr.exe and not another's.
        QCOMPARE(InstallScriptText(QStringLiteral("BIURO_2")), expected);
    }

    // The elevated command runs only the system's programs and the copies it made in the
    // protected folder, each checked against the digest the program took.
    void elevatedCommandRunsOnlyCheckedCopies()
    {
        TElevatedSetupFiles files;
        files.SystemFolder = QStringLiteral("/win/System32");
        files.WorkFolder = QStringLiteral("/home/jan/.cache/Varno-SqlServer2022");
        files.ProtectedFolder = QStringLiteral("/pf/Varno Software/SqlServer2022");
        files.Package = QStringLiteral("/home/jan/Pobrane/SQLEXPR_x64_ENU.exe");
        files.ReaderAccount = QStringLiteral("FIRMA\\jan");
        files.OpenFirewall = false;
        // Short made-up digests are enough here: the builder only places them in the text, and
        // distinct values show that each one is paired with its own file.
        files.ScriptSha256 = "aa11";
        files.ConfigurationSha256 = "bb22";
        files.PackageSha256 = "cc33";
        const QString text = ElevatedSetupParameters(files);
        const QString& work = files.WorkFolder;
        const QString& safe = files.ProtectedFolder;
        // With /s, cmd strips just the outermost quotes and keeps the inner ones. The current
        // folder becomes System32 first, because cmd looks there before the PATH. If rd cannot
        // remove the old protected folder, md fails and the chain stops, so an existing folder is
        // not reused. icacls then drops inherited rights and gives full control to Administrators
        // (S-1-5-32-544) and the system account (S-1-5-18), while the reader account may only read
        // and run.
        QVERIFY2(text.startsWith(
                     QStringLiteral("/d /s /c \"cd /d \"/win/System32\" && (rd /s /q \"") + safe +
                     QStringLiteral("\" 2>nul & md \"") + safe + QStringLiteral("\") && icacls \"") + safe +
                     QStringLiteral("\" /inheritance:r /grant:r \"*S-1-5-32-544:(OI)(CI)F\" "
                                    "\"*S-1-5-18:(OI)(CI)F\" \"FIRMA\\jan:(OI)(CI)RX\" >nul && ")),
                 qPrintable(text));
        // The user's files are only read (copied), never run or written.
        QCOMPARE(text.count(QLatin1Char('"') + work), 2);
        QVERIFY(text.contains(QStringLiteral("copy /y /b \"") + work + QStringLiteral("/install.cmd\" \"") +
                              safe + QStringLiteral("/install.cmd\" >nul")));
        QVERIFY(text.contains(QStringLiteral("copy /y /b \"") + work +
                              QStringLiteral("/Configuration.ini\" \"") + safe +
                              QStringLiteral("/Configuration.ini\" >nul")));
        // The package path occurs once, and the digest check and the final call below both name
        // the copy in the protected folder. Changing the user's file after the copy therefore has
        // no effect on what runs.
        QCOMPARE(text.count(files.Package), 1);
        // certutil prints the digest on a line of its own among other text. findstr /x accepts
        // only a line equal to the digest, /i ignores case and /c takes the text as one string, so
        // its exit code says whether the copy matches.
        for (const auto& [file, digest] :
             {std::pair{QStringLiteral("install.cmd"), QStringLiteral("aa11")},
              std::pair{QStringLiteral("Configuration.ini"), QStringLiteral("bb22")},
              std::pair{QStringLiteral("SQLEXPR_x64_ENU.exe"), QStringLiteral("cc33")}})
            QVERIFY(text.contains(QStringLiteral("certutil -hashfile \"") + safe + QLatin1Char('/') + file +
                                  QStringLiteral("\" SHA256 | findstr /x /i /c:\"") + digest +
                                  QStringLiteral("\" >nul")));
        // In cmd a single & binds more weakly than && and ||. A failure in the chain runs the
        // bracket, which removes the folder and exits before the call is reached; success skips
        // the bracket and goes on to the call. The code -2146869232 is the signed form of
        // 0x80096010, the code whose text exitCodeTexts checks.
        QVERIFY2(text.endsWith(QStringLiteral(" || (rd /s /q \"") + safe +
                               QStringLiteral("\" 2>nul & exit -2146869232) & call \"") + safe +
                               QStringLiteral("/install.cmd\" \"") + safe +
                               QStringLiteral("/SQLEXPR_x64_ENU.exe\" nofirewall\"")),
                 qPrintable(text));
    }

    // The texts end up inside double quotes on a command line. There an ampersand and spaces are
    // plain characters, but a quote would end the quoting, cmd expands percent signs even between
    // quotes, and a line break would end the command.
    void commandLineSafeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("safe");
        QTest::newRow("path with spaces and Polish letters") << "C:\\Users\\Łukasz Żak\\Temp" << true;
        QTest::newRow("ampersand inside quotes") << "C:\\A & B" << true;
        QTest::newRow("quote") << "C:\\a\" & calc & \"" << false;
        QTest::newRow("percent") << "C:\\%PATH%" << false;
        QTest::newRow("line break") << "C:\\a\r\nb" << false;
    }

    void commandLineSafeTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, safe);
        QCOMPARE(IsCommandLineSafe(text), safe);
    }

    void setupLog_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("extract"); // -999: absent
        QTest::addColumn<qint64>("setup");
        QTest::addColumn<qint64>("firewall");
        // Columns hold the codes for extract, setup and firewall. The value -999 stands for a line
        // that is missing, which is not the same as a step that returned 0.
        QTest::newRow("clean run") << "extract=0\r\nsetup=0\r\nfirewall=0\r\n" << 0LL << 0LL << 0LL;
        QTest::newRow("blanks and case") << "  EXTRACT = 0 \r\n Setup=3010  " << 0LL << 3010LL << -999LL;
        // setup=5 is read first, setup=abc is no number and leaves the 5 in place, and the last
        // line replaces it with -2068052377. "firewall=" has no number at all, so that code stays
        // absent. Negative codes must be accepted because cmd prints ERRORLEVEL as a signed
        // number.
        QTest::newRow("later wins, junk ignored")
            << "setup=5\nsetup=abc\nrubbish\nfirewall=\nother=1\nsetup=-2068052377\n"
            << -999LL << -2068052377LL << -999LL;
        QTest::newRow("damaged package") << "extract=2\r\n" << 2LL << -999LL << -999LL;
        QTest::newRow("empty") << "" << -999LL << -999LL << -999LL;
    }

    void setupLog()
    {
        QFETCH(QString, text);
        QFETCH(qint64, extract);
        QFETCH(qint64, setup);
        QFETCH(qint64, firewall);
        const TSetupLog log = ParseSetupLog(text);
        QCOMPARE(log.Extract.value_or(-999), extract);
        QCOMPARE(log.Setup.value_or(-999), setup);
        QCOMPARE(log.Firewall.value_or(-999), firewall);
    }

    void exitCodeTexts_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0u << "/log"
                           << "Instalacja SQL Server zakończona powodzeniem.";
        QTest::newRow("1223") << 1223u << "/log"
                              << "Instalację SQL Server przerwano.";
        QTest::newRow("3010")
            << 3010u << "/log"
            << "Instalacja SQL Server zakończona - uruchom ponownie komputer, aby ją dokończyć.";
        QTest::newRow("other") << 0x84BC0667u << "/log"
                               << "Instalator SQL Server zakończył się błędem (kod 0x84BC0667). Szczegóły w "
                                  "dzienniku: /log/Summary.txt";
        // Without a log folder the sentence about the log is left out, so no path is shown that
        // starts from nothing. The code is padded to eight hexadecimal digits, so 1 reads
        // 0x00000001.
        QTest::newRow("other, no folder") << 1u << ""
                                          << "Instalator SQL Server zakończył się błędem (kod 0x00000001).";
        QTest::newRow("copies changed")
            << 0x80096010u << "/log"
            << "Nie udało się przygotować plików instalacji w katalogu chronionym albo "
               "zmieniły się one po sprawdzeniu - instalację przerwano, nic nie "
               "zainstalowano.";
    }

    void exitCodeTexts()
    {
        QFETCH(quint32, code);
        QFETCH(QString, folder);
        QFETCH(QString, text);
        QCOMPARE(SetupExitCodeText(code, folder), text);
    }

    // A clean run: the elevated step gets the system's command processor, the configuration it
    // copies is owner-only and matches its digest, and nothing holding the password is left.
    void aCleanInstallation()
    {
        TSetupSystemFake system;
        QStringList seen;
        // This runs inside RunSqlServerSetup, while the temporary files still exist. What it finds
        // is collected in seen and compared afterwards, because QCOMPARE and QVERIFY return
        // without a value and cannot stand in a callback that returns bool.
        system.Elevated = [&](const TSetupSystemFake::TRun& ARun, quint32& AExitCode, QString&) {
            const QString work = DefaultSetupOptions().WorkDirectory;
            const QString configuration = work + QStringLiteral("/Configuration.ini");
            seen << ARun.Verb << ARun.Program << QString::number(FileMode(configuration), 8);
            const QByteArray written = FileBytes(configuration);
            // Skips the two-byte mark and halves the remaining byte count to get the number of
            // UTF-16 units.
            const QString text = QString::fromUtf16(
                reinterpret_cast<const char16_t*>(written.constData() + 2), (written.size() - 2) / 2);
            seen << QString::number(text.contains(QStringLiteral("SAPWD=\"Haslo-123\"")));
            // Takes the digests of the files as they are on disk at this moment. The elevated
            // command must carry the same three, or its own check would refuse the copies.
            for (const QByteArray& file :
                 {FileBytes(configuration), FileBytes(work + QStringLiteral("/install.cmd")),
                  FileBytes(FPackage)})
                seen << QString::number(ARun.Parameters.contains(QString::fromLatin1(Sha256Hex(file))));
            seen << QString::number(ARun.Parameters.endsWith(QStringLiteral(" firewall\"")));
            TSetupSystemFake::WriteLog("extract=0\r\nsetup=0\r\nfirewall=0\r\n");
            // The instance is registered only now, during the run. Earlier it would count as
            // already installed, and not at all would turn the result into a failure. The small
            // letters show that the lookup ignores case, as the options ask for VARNO.
            system.Register(QStringLiteral("varno"));
            AExitCode = 0;
            return true;
        };
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.SaPassword = QStringLiteral("Haslo-123");
        options.SetupFile = FPackage;
        QStringList progress;
        const TSqlServerSetupResult result =
            RunSqlServerSetup(options, [&](const QString& AText, int APercent, bool ACanCancel) {
                progress << QStringLiteral("%1|%2|%3").arg(AText).arg(APercent).arg(ACanCancel);
            });
        // Eight entries: the verb, the program, the file mode in octal, then 1 for the password
        // found in the configuration, 1 for each of the three digests and 1 for the firewall
        // argument.
        QCOMPARE(seen, (QStringList{"runas", QFile::decodeName(qgetenv("SystemRoot")) + "/System32/cmd.exe",
                                    "600", "1", "1", "1", "1", "1"}));
        // The percentage of -1 comes with both steps. The last field is the permission to cancel:
        // 1 during the signature check, 0 once the elevated step is about to start.
        QCOMPARE(progress,
                 (QStringList{
                     "Sprawdzanie podpisu cyfrowego instalatora...|-1|1",
                     "Instalacja SQL Server 2022 Express (kilka-kilkanaście minut) - potwierdź uprawnienia "
                     "administratora...|-1|0"}));
        QVERIFY(result.Success);
        QVERIFY(!result.AlreadyInstalled);
        QVERIFY(!result.RebootRequired);
        QVERIFY(result.FirewallConfigured);
        QCOMPARE(result.ExitCode, 0u);
        QCOMPARE(result.Message,
                 QStringLiteral("SQL Server 2022 Express (instancja VARNO) został zainstalowany."));
        QCOMPARE(QDir(options.WorkDirectory).entryList(QDir::Files), QStringList());
        QVERIFY(QFileInfo::exists(FPackage)); // a package given elsewhere stays
    }

    // Each row pairs the log and exit code the elevated step leaves with the expected result.
    // Success needs both a good setup code and a registered instance, and the firewall affects
    // only the message.
    void installationOutcomes_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<quint32>("scriptExit");
        QTest::addColumn<bool>("registers");
        QTest::addColumn<bool>("firewall");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("reboot");
        QTest::addColumn<quint32>("exitCode");
        QTest::addColumn<QString>("message");
        const QString summary =
            QDir::toNativeSeparators(SqlServerLogFolder() + QStringLiteral("/Summary.txt"));
        const QString firewallWarning =
            QStringLiteral(" Nie udało się dodać reguł zapory Windows - połączenia z "
                           "innych komputerów mogą być blokowane.");
        // 3010 counts as success with a restart still to come, so the instance must be registered
        // here too. The firewall rules are in place and add no warning.
        QTest::newRow("restart needed")
            << QByteArray("extract=0\r\nsetup=3010\r\nfirewall=0\r\n") << 3010u << true << true << true
            << true << 3010u
            << "Instalacja SQL Server zakończona - uruchom ponownie komputer, aby ją dokończyć.";
        // All codes are 0, yet the run fails, because the instance cannot be found afterwards. The
        // exit code stays 0, so callers must look at Success and not at the code.
        QTest::newRow("ended but not registered")
            << QByteArray("extract=0\r\nsetup=0\r\nfirewall=0\r\n") << 0u << false << true << false << false
            << 0u
            << "Instalator zakończył pracę, ale instancja SQL Server nie została zarejestrowana. Szczegóły w "
               "dzienniku: " +
                   summary;
        QTest::newRow("damaged package")
            << QByteArray("extract=2\r\n") << 2u << false << true << false << false << 2u
            << "Nie można rozpakować pakietu SQLEXPR_x64_ENU.exe (kod 2) - plik może być "
               "uszkodzony lub brakuje miejsca na dysku.";
        QTest::newRow("firewall rules failed")
            << QByteArray("extract=0\r\nsetup=0\r\nfirewall=1\r\n") << 0u << true << true << true << false
            << 0u << "SQL Server 2022 Express (instancja VARNO) został zainstalowany." + firewallWarning;
        QTest::newRow("no firewall asked")
            << QByteArray("extract=0\r\nsetup=0\r\n") << 0u << true << false << true << false << 0u
            << "SQL Server 2022 Express (instancja VARNO) został zainstalowany.";
        // The log holds the signed number and the result the unsigned one: 4294967296 - 2068052377
        // = 2226914919, which is 0x84BC0667.
        QTest::newRow("setup failed")
            << QByteArray("extract=0\r\nsetup=-2068052377\r\n") << 0x84BC0667u << false << true << false
            << false << 0x84BC0667u
            << "Instalator SQL Server zakończył się błędem (kod 0x84BC0667). Szczegóły w "
               "dzienniku: " +
                   summary;
        // With no log to read, the exit code of the elevated step is used for both the result and
        // the message.
        QTest::newRow("no log: the script's code")
            << QByteArray() << 5u << false << true << false << false << 5u
            << "Instalator SQL Server zakończył się błędem (kod 0x00000005). "
               "Szczegóły w dzienniku: " +
                   summary;
        // The log claims that both steps went well, but the exit code says that the copies were
        // refused, and it wins. Otherwise a log that does not belong to this run could be reported
        // as its outcome.
        QTest::newRow("copies changed")
            << QByteArray("extract=0\r\nsetup=0\r\n") << SetupFilesChangedExitCode << false << true << false
            << false << SetupFilesChangedExitCode
            << "Nie udało się przygotować plików instalacji w katalogu chronionym albo zmieniły się one po "
               "sprawdzeniu - instalację przerwano, nic nie zainstalowano.";
    }

    void installationOutcomes()
    {
        QFETCH(QByteArray, log);
        QFETCH(quint32, scriptExit);
        QFETCH(bool, registers);
        QFETCH(bool, firewall);
        QFETCH(bool, success);
        QFETCH(bool, reboot);
        QFETCH(quint32, exitCode);
        QFETCH(QString, message);
        TSetupSystemFake system;
        QString parameters;
        system.Elevated = [&](const TSetupSystemFake::TRun& ARun, quint32& AExitCode, QString&) {
            parameters = ARun.Parameters;
            // An empty log in the row means that no log file is written, not that an empty one is.
            if (!log.isEmpty())
                TSetupSystemFake::WriteLog(log);
            if (registers)
                system.Register(QStringLiteral("VARNO"));
            AExitCode = scriptExit;
            return true;
        };
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.SaPassword = QStringLiteral("Haslo-123");
        options.SetupFile = FPackage;
        options.OpenFirewall = firewall;
        const TSqlServerSetupResult result = RunSqlServerSetup(options);
        // The blank before the word matters: without it, "nofirewall" would also end with
        // "firewall" and the two cases could not be told apart. The closing quote is the outer one
        // of the whole command.
        QVERIFY(
            parameters.endsWith(firewall ? QStringLiteral(" firewall\"") : QStringLiteral(" nofirewall\"")));
        QCOMPARE(result.Success, success);
        QCOMPARE(result.RebootRequired, reboot);
        QCOMPARE(result.ExitCode, exitCode);
        QCOMPARE(result.Message, message);
        QCOMPARE(QDir(options.WorkDirectory).entryList(QDir::Files), QStringList());
    }

    // Ways out before or instead of the elevated run: each leaves no file with the password.
    void failuresLeaveNoPasswordBehind()
    {
        TSetupSystemFake system;
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.SaPassword = QStringLiteral("Haslo-123");
        options.SetupFile = FPackage;
        const QString configuration = options.WorkDirectory + QStringLiteral("/Configuration.ini");

        // Records that the configuration was on disk when the elevated step began. Without this,
        // an empty folder afterwards could also mean that the file was never written.
        bool written = false;
        system.Elevated = [&](const TSetupSystemFake::TRun&, quint32& AExitCode, QString& AMessage) {
            written = QFileInfo::exists(configuration);
            AExitCode = 1223;
            // The message set by the callback must reach the result unchanged; the text for the
            // exit code does not replace it.
            AMessage = QStringLiteral("Nie udzielono uprawnień administratora - instalację przerwano.");
            return false;
        };
        TSqlServerSetupResult result = RunSqlServerSetup(options);
        QVERIFY(written);
        QVERIFY(!result.Success);
        QCOMPARE(result.Message,
                 QStringLiteral("Nie udzielono uprawnień administratora - instalację przerwano."));
        QCOMPARE(QDir(options.WorkDirectory).entryList(QDir::Files), QStringList());

        // The return type is spelled out because a body that only throws would be taken as
        // returning void. The exception must not escape RunSqlServerSetup: it becomes the message
        // of a failed result, and the files are still removed.
        system.Elevated = [&](const TSetupSystemFake::TRun&, quint32&, QString&) -> bool {
            throw EAppException(QStringLiteral("awaria"));
        };
        result = RunSqlServerSetup(options);
        QCOMPARE(result.Message, QStringLiteral("Instalacja SQL Server nie powiodła się: awaria"));
        QVERIFY(!result.Success);
        QCOMPARE(QDir(options.WorkDirectory).entryList(QDir::Files), QStringList());

        // The elevated step has run twice by now. The two runs below, one cancelled from the start
        // and one with the signature refused, must not add to this count.
        const int runs = system.Runs;
        result = RunSqlServerSetup(options, {}, [] { return true; });
        QCOMPARE(result.Message, QStringLiteral("Instalację przerwano."));
        system.SignerAccepted = false;
        result = RunSqlServerSetup(options);
        QCOMPARE(result.Message, QStringLiteral("Plik %1 nie ma podpisu cyfrowego.").arg(FPackage));
        QCOMPARE(int(system.Runs), runs);
        QCOMPARE(QDir(options.WorkDirectory).entryList(QDir::Files), QStringList());
    }

    // A name planted where the configuration goes is replaced, never written through.
    void theConfigurationIsCreatedAfresh()
    {
        TSetupSystemFake system;
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.SaPassword = QStringLiteral("Haslo-123");
        options.SetupFile = FPackage;
        QDir().mkpath(options.WorkDirectory);
        // The target lies outside the work folder, so cleaning that folder cannot remove it, and
        // any change to it can only have come through the link.
        const QString victim = FRoot.filePath(QStringLiteral("cudzy.txt"));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("nie ruszać");
        file.close();
        const QString configuration = options.WorkDirectory + QStringLiteral("/Configuration.ini");
        QVERIFY(QFile::link(victim, configuration));
        bool regularFile = false;
        system.Elevated = [&](const TSetupSystemFake::TRun&, quint32& AExitCode, QString&) {
            // Checked during the run, since the file is gone afterwards. The link must have been
            // replaced by a file of its own with mode 0600; writing through the link would have
            // put the password into the other file.
            regularFile = !QFileInfo(configuration).isSymLink() && FileMode(configuration) == 0600;
            AExitCode = 0;
            return true;
        };
        // The result is not looked at: the callback registers no instance, and only the handling
        // of the file matters here.
        RunSqlServerSetup(options);
        QVERIFY(regularFile);
        QCOMPARE(FileBytes(victim), QByteArray("nie ruszać"));
        // exists follows links and is false for one whose target is missing, so the separate
        // isSymLink check is needed to show that no link is left behind either.
        QVERIFY(!QFileInfo::exists(configuration) && !QFileInfo(configuration).isSymLink());
    }

    // Each row has one bad value and the others good, so the message shows which check refused. An
    // account of blanks counts as missing.
    void validationComesFirst_data()
    {
        QTest::addColumn<QString>("instance");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("message");
        QTest::newRow("instance") << "1X"
                                  << "Haslo-123"
                                  << "FIRMA\\jan"
                                  << "Nazwa instancji musi zaczynać się literą (A-Z).";
        QTest::newRow("password") << "VARNO"
                                  << "krotkie"
                                  << "FIRMA\\jan"
                                  << "Hasło sa musi mieć co najmniej 8 znaków.";
        QTest::newRow("account") << "VARNO"
                                 << "Haslo-123"
                                 << "  "
                                 << "Nie ustalono konta Windows administratora serwera.";
        // The account goes into the elevated command, where cmd would expand the percent sign, so
        // it is refused under the rule that commandLineSafeTexts tests. The message quotes the
        // text, so the user can see which value to change.
        QTest::newRow("account for the command line")
            << "VARNO"
            << "Haslo-123"
            << "FIRMA\\a%b"
            << "Tekstu FIRMA\\a%b nie można przekazać instalatorowi SQL Server - zawiera cudzysłów, znak % "
               "albo "
               "znak sterujący.";
    }

    void validationComesFirst()
    {
        QFETCH(QString, instance);
        QFETCH(QString, password);
        QFETCH(QString, account);
        QFETCH(QString, message);
        TSetupSystemFake system;
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.InstanceName = instance;
        options.SaPassword = password;
        options.SysAdminAccount = account;
        options.SetupFile = FPackage;
        const TSqlServerSetupResult result = RunSqlServerSetup(options);
        QCOMPARE(result.Message, message);
        QVERIFY(!result.Success);
        QCOMPARE(int(system.Runs), 0);
        // The list is also empty when the folder does not exist, so this holds whether or not the
        // folder was made before the refusal.
        QCOMPARE(QDir(options.WorkDirectory).entryList(QDir::Files), QStringList());
    }

    // No package is set, and success is still expected, so the check for an existing instance
    // comes before the package is needed. The missing work folder shows that nothing was written,
    // not even for a moment's use.
    void anInstalledInstanceIsLeftAlone()
    {
        TSetupSystemFake system;
        system.Register(QStringLiteral("VARNO"));
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.SaPassword = QStringLiteral("Haslo-123");
        const TSqlServerSetupResult result = RunSqlServerSetup(options);
        QVERIFY(result.Success);
        QVERIFY(result.AlreadyInstalled);
        QCOMPARE(result.Message, QStringLiteral("Instancja SQL Server VARNO jest już zainstalowana."));
        QCOMPARE(int(system.Runs), 0);
        QVERIFY(!QFileInfo::exists(options.WorkDirectory));
    }

    // A package the program downloaded into its work folder goes once it is installed.
    void aDownloadedPackageIsRemovedAfterSuccess()
    {
        TSetupSystemFake system;
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.SaPassword = QStringLiteral("Haslo-123");
        QDir().mkpath(options.WorkDirectory);
        // The options were built before this copy was made, so their SetupFile is still empty and
        // the run is not told about the package. Compare aCleanInstallation, where a package given
        // by path from another folder stays after success.
        const QString package = options.WorkDirectory + QStringLiteral("/SQLEXPR_x64_ENU.exe");
        QVERIFY(QFile::copy(FPackage, package));
        const TSqlServerSetupResult result = RunSqlServerSetup(options);
        QVERIFY2(result.Success, qPrintable(result.Message));
        QVERIFY(!QFileInfo::exists(package));
    }

private:
    // Deletes the folder and its contents when the test object is destroyed, so it has to live as
    // long as the tests that work beneath it.
    QTemporaryDir FRoot;
    // Set anew by init before each test, so a test should read it and not keep changes in it for
    // the next one.
    QString FPackage;
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates has to be
// included at the end, where the class is complete.
ORVELA_TEST_MAIN(TTestSqlServerSetup)
#include "tst_uSqlServerSetup.moc"
