#include "uTestSupport.h"

#include "uShellTestSupport.h"

#include "shell/uAccountingConnection.h"
#include "shell/uAppStartup.h"
#include "shell/uDbConnectionForm.h"
#include "shell/uOrvelaApp.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbLogTable.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

const QString FirstStartMessage = QStringLiteral(
    "Program Orvela nie ma jeszcze bazy danych. Wybierz, gdzie zapisywać projekty, zadania i rozliczenia:");

QStringList AppliedModules(TDbConnection& AConnection)
{
    QStringList modules;
    for (const TDbRow& row : AConnection.Query(QStringLiteral("SELECT DISTINCT modul FROM wersja_bazy")))
        modules << row.Text(QStringLiteral("modul"));
    modules.sort(Qt::CaseInsensitive);
    return modules;
}

} // namespace

// From launch to a prepared database, each test in a data folder of its own, as on a fresh
// computer.
class TTestOrvelaApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TOrvelaApp::RegisterModules();
        FSavedDataFolder = qgetenv("ORVELA_DATA_DIR");
    }

    void init()
    {
        FFolder = std::make_unique<QTemporaryDir>();
        qputenv("ORVELA_DATA_DIR", QFile::encodeName(FFolder->filePath(QStringLiteral("dane programu"))));
    }

    void cleanup()
    {
        TOrvelaApp::EndSession(FSession);
        SetScale(100, false);
        SetThemeMode(tmLight, false);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        qputenv("ORVELA_DATA_DIR", FSavedDataFolder);
    }

    // "Zakończ program" at the first-start question ends quietly: one log line, no error dialog,
    // nothing written.
    void endingAtTheFirstStartQuestion()
    {
        TModalScript script;
        script.ThenDialog(dbCancel, [](TfrmAppDialog* ADialog) {
            for (const bool dark : {false, true}) {
                SetThemeMode(dark ? tmDark : tmLight, false);
                QCoreApplication::processEvents();
                QVERIFY(
                    ADialog->grab().save(TestOutputFolder() + Format(QStringLiteral("/first-start-%s.png"),
                                                                     {dark ? "dark" : "light"})));
            }
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Dialogs.size(), 1);
        const TAppDialogOptions& question = script.Dialogs[0];
        QCOMPARE(question.Kind, dkConfirmation);
        QCOMPARE(question.Title, QStringLiteral("Baza danych programu"));
        QCOMPARE(question.DefaultButton, dbYes);
        const QString file = TOrvelaApp::LocalDatabaseFileName();
        QCOMPARE(question.Message,
                 FirstStartMessage +
                     QStringLiteral("\r\n\r\n- Baza lokalna - nowa baza na tym komputerze, bez "
                                    "serwera SQL (plik ") +
                     file +
                     QStringLiteral(
                         ").\r\n- Inna baza - okno połączeń (np. SQL Server w sieci).\r\n\r\nBazę można "
                         "później zmienić w oknie „Połączenia z bazą”."));
        QCOMPARE(script.Captions[0],
                 (QStringList{QStringLiteral("Baza lokalna"), QStringLiteral("Inna baza..."),
                              QStringLiteral("Zakończ program")}));
        QVERIFY(
            ReadLog().contains(QStringLiteral("[INFORMACJA] Program zamknięty - nie wybrano bazy danych.")));
        QVERIFY(!ReadLog().contains(QStringLiteral("[BŁĄD]")));
        QVERIFY(!QFile::exists(TDbConnectionConfig::DefaultFileName()));
        QVERIFY(!QFile::exists(file));
    }

    // "Baza lokalna" saves the default connection, creates Orvela.db with every module's tables,
    // creates the default administrator and keeps its one-time password for the sign-in; a second
    // start with the same data folder goes straight on.
    void localDatabaseAndASecondStart()
    {
        TModalScript script;
        script.ThenDialog(dbYes);
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Dialogs.size(), 1);

        const QString file = TOrvelaApp::LocalDatabaseFileName();
        QCOMPARE(file, QDir(AppDataDirectory()).filePath(QStringLiteral("Dane/Orvela.db")));
        QFile connections(TDbConnectionConfig::DefaultFileName());
        QVERIFY(connections.open(QIODevice::ReadOnly));
        QVERIFY(connections.read(4) == "VRNE");
        TDbConnectionConfig config;
        config.LoadFromFile(TDbConnectionConfig::DefaultFileName());
        TDbConnectionParams saved;
        QVERIFY(config.GetDefault(saved));
        const TDbConnectionParams local = TOrvelaApp::LocalDatabaseParams(file);
        QCOMPARE(saved.Name, QStringLiteral("Orvela - baza lokalna"));
        QCOMPARE(saved.Provider, QStringLiteral("SQLite"));
        QCOMPARE(saved.Database, file);
        QCOMPARE(SplitLines(saved.SpecificOptions),
                 (QStringList{
                     QStringLiteral("SQLite.Direct=True"), QStringLiteral("SQLite.ForceCreateDatabase=True"),
                     QStringLiteral("SQLite.UseUnicode=True"), QStringLiteral("SQLite.ForeignKeys=True")}));
        QCOMPARE(local.SpecificOptions,
                 QStringLiteral("SQLite.Direct=True\r\nSQLite.ForceCreateDatabase=True\r\n"
                                "SQLite.UseUnicode=True\r\nSQLite.ForeignKeys=True"));
        QVERIFY(QFile::exists(file));

        QVERIFY(TOrvelaApp::IsConnected(FSession));
        QCOMPARE(FSession.ConnectionName, QStringLiteral("Orvela - baza lokalna"));
        QCOMPARE(FSession.ConnectionInfo, QStringLiteral("SQLite: ") + file);
        QVERIFY(FSession.Users && FSession.Parameters && FSession.Companies && FSession.Projects);
        QCOMPARE(AppliedModules(FSession.Database->UniConnection()),
                 (QStringList{QStringLiteral("Firmy"), QStringLiteral("Log"),
                              QStringLiteral("ParametryProgramu"), QStringLiteral("Projekty"),
                              QStringLiteral("Uzytkownicy"), QStringLiteral("UzytkownicySesje")}));
        TUser admin;
        QVERIFY(FSession.Users->FindByLogin(QStringLiteral("Admin"), admin));
        QVERIFY(FSession.AdminCreated);
        QCOMPARE(FSession.InitialAdminPassword.size(), 16);
        QVERIFY(admin.CheckPassword(FSession.InitialAdminPassword));
        // The log table receives the lines from the preparation on.
        QVERIFY(
            FSession.Database->UniConnection()
                .Value(QStringLiteral("SELECT COUNT(*) FROM dziennik WHERE tresc LIKE 'Utworzono konto%'"))
                .toInt() == 1);

        const QString log = ReadLog();
        QVERIFY(
            log.contains(QStringLiteral("[INFORMACJA] Wybrano bazę danych programu: Orvela - baza lokalna "
                                        "(SQLite: ") +
                         file + QStringLiteral(").")));
        QVERIFY(log.contains(QStringLiteral("[INFORMACJA] Połączono z bazą danych \"Orvela - baza lokalna\" "
                                            "(SQLite: ") +
                             file + QStringLiteral(").")));
        QVERIFY(
            log.contains(QStringLiteral("[OSTRZEŻENIE] Utworzono konto administratora Admin - hasło trzeba "
                                        "zmienić przy pierwszym logowaniu.")));
        QVERIFY(!log.contains(FSession.InitialAdminPassword));

        TOrvelaApp::EndSession(FSession);
        QVERIFY(!FSession.Database && !FSession.Users && !FSession.Projects && !FSession.Companies);
        QVERIFY(FSession.InitialAdminPassword.isEmpty());
        QCOMPARE(LogConnection(), nullptr);

        TModalScript second;
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY2(second.Unexpected.isEmpty(), qPrintable(second.Unexpected.join(QLatin1Char(','))));
        QVERIFY(TOrvelaApp::IsConnected(FSession));
        QVERIFY(FSession.Projects);
        QVERIFY(!FSession.AdminCreated);
        QVERIFY(FSession.InitialAdminPassword.isEmpty());
    }

    // "Inna baza..." opens the connections window; what is saved there is what start-up connects to.
    void anotherDatabaseFromTheConnectionsWindow()
    {
        const QString file = FFolder->filePath(QStringLiteral("inna.db"));
        TModalScript script;
        script.ThenDialog(dbNo);
        script.Then([&](QWidget* AWindow) {
            auto* form = qobject_cast<TfrmDbConnection*>(AWindow);
            QVERIFY(form);
            QCOMPARE(form->ConnectionCount(), 1);
            QCOMPARE(form->Connection(0).Name, QStringLiteral("Orvela"));
            form->cbProvider->setCurrentIndex(form->cbProvider->findText(QStringLiteral("SQLite")));
            form->cbDatabase->setEditText(file);
            form->memOptions->setPlainText(QStringLiteral("SQLite.ForceCreateDatabase=True"));
            form->btnSave->click();
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(FSession.ConnectionName, QStringLiteral("Orvela"));
        QCOMPARE(FSession.ConnectionInfo, QStringLiteral("SQLite: ") + file);
        QVERIFY(FSession.Projects);
    }

    // With the accounting program's connections present, its database is offered as well.
    void theAccountingDatabaseIsOffered()
    {
        const QString accountingFile =
            QDir(ProgramDataDirectory(AccountingProgramExe)).filePath(AccountingConnectionFileName());
        const QString db = FFolder->filePath(QStringLiteral("ksiegowosc.db"));
        WriteConnections(accountingFile, {SqliteParams(QStringLiteral("Księgowość"), db)},
                         QStringLiteral("Księgowość"));
        TModalScript script;
        script.ThenDialog(dbOk);
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QFile::remove(accountingFile);
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Captions.value(0),
                 (QStringList{QStringLiteral("Baza lokalna"), QStringLiteral("Inna baza..."),
                              QStringLiteral("Baza Tallemo"), QStringLiteral("Zakończ program")}));
        QVERIFY(script.Dialogs.value(0).Message.contains(
            QStringLiteral("\r\n- Baza Tallemo - wspólna z księgowością (SQLite: ") + db +
            QStringLiteral("): ci sami użytkownicy, firmy i projekty.\r\n")));
        QCOMPARE(FSession.ConnectionName, QStringLiteral("Tallemo"));
        QVERIFY(FSession.Projects);
        TDbConnectionConfig config;
        config.LoadFromFile(TDbConnectionConfig::DefaultFileName());
        QCOMPARE(config.GetNames(), QStringList{QStringLiteral("Tallemo")});
    }

    // A schema step that fails ends start-up with the error dialog and the log line; the session
    // keeps what was made so far, which EndSession then frees.
    void aDatabaseThatCannotBePrepared()
    {
        const QString db = FFolder->filePath(QStringLiteral("obca.db"));
        {
            TdmDatabase foreign;
            QVERIFY(foreign.Connect(SqliteParams(QStringLiteral("x"), db)));
            foreign.ExecSQL(QStringLiteral("CREATE TABLE firma (cos INTEGER)"));
        }
        WriteConnections(TDbConnectionConfig::DefaultFileName(), {SqliteParams(QStringLiteral("Obca"), db)},
                         QStringLiteral("Obca"));
        TModalScript script;
        script.ThenDialog(dbOk);
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Dialogs.size(), 1);
        QCOMPARE(script.Dialogs[0].Kind, dkError);
        QCOMPARE(script.Dialogs[0].Title, QStringLiteral("Nie można przygotować bazy danych"));
        QVERIFY2(script.Dialogs[0].Message.contains(QStringLiteral("firma")),
                 qPrintable(script.Dialogs[0].Message));
        QVERIFY(ReadLog().contains(QStringLiteral("[BŁĄD] ") + script.Dialogs[0].Message));
        QVERIFY(TOrvelaApp::IsConnected(FSession));
        QVERIFY(!FSession.Users);
    }

    void prepareNeedsAConnection()
    {
        bool adminCreated = true;
        QString error;
        QVERIFY(!TOrvelaApp::PrepareDatabase(FSession, adminCreated, error));
        QVERIFY(!adminCreated);
        QCOMPARE(error, QStringLiteral("Brak połączenia z bazą danych."));
    }

    // EndSession frees a session that got only as far as its connection, and does nothing to an
    // empty one.
    void endingAHalfBuiltSession()
    {
        FSession.Database = std::make_unique<TdmDatabase>();
        QVERIFY(FSession.Database->Connect(
            SqliteParams(QStringLiteral("x"), FFolder->filePath(QStringLiteral("pol.db")))));
        TOrvelaApp::SetConnection(FSession, SqliteParams(QStringLiteral("Pół"), QStringLiteral("pol.db")));
        FSession.InitialAdminPassword = QStringLiteral("jednorazowe");
        TOrvelaApp::EndSession(FSession);
        QVERIFY(!FSession.Database);
        QVERIFY(FSession.ConnectionName.isEmpty() && FSession.ConnectionInfo.isEmpty());
        QVERIFY(FSession.InitialAdminPassword.isEmpty());
        TOrvelaApp::EndSession(FSession);
        QVERIFY(!TOrvelaApp::IsConnected(FSession));
        QVERIFY(!TOrvelaApp::IsLoggedIn(FSession));
        QVERIFY(!TOrvelaApp::HasCompany(FSession));
    }

    void restartOnlyWhenRequested()
    {
        int started = 0;
        TAppStartup::SetStartDetachedFunc([&](const QString&, const QString&) { return ++started > 0; });
        TOrvelaApp::RestartIfRequested();
        QCOMPARE(started, 0);
        RestartRequested = true;
        TOrvelaApp::RestartIfRequested();
        QCOMPARE(started, 1);
        QVERIFY(!RestartRequested);
        TAppStartup::SetStartDetachedFunc(nullptr);
    }

    void defaultConnectionOfTheFile()
    {
        const QString file = FFolder->filePath(QStringLiteral("p_Polaczenia.dat"));
        QVERIFY(!TOrvelaApp::HasDefaultConnection(file));
        QString error;
        QVERIFY(TOrvelaApp::SaveDefaultConnection(
            file, SqliteParams(QStringLiteral("Orvela - baza lokalna"), QStringLiteral("/a.db")), error));
        QVERIFY(TOrvelaApp::HasDefaultConnection(file));
        // A connection of the same name is replaced, not added twice.
        QVERIFY(TOrvelaApp::SaveDefaultConnection(
            file, SqliteParams(QStringLiteral("ORVELA - BAZA LOKALNA"), QStringLiteral("/b.db")), error));
        TDbConnectionConfig config;
        config.LoadFromFile(file);
        QCOMPARE(config.Count(), 1);
        TDbConnectionParams params;
        QVERIFY(config.GetDefault(params));
        QCOMPARE(params.Database, QStringLiteral("/b.db"));

        // An unreadable file leaves the decision to the connection step, which reports it.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray("VRNE") + QByteArray(300, '\x33'));
        damaged.close();
        QVERIFY(TOrvelaApp::HasDefaultConnection(file));
        QVERIFY(!TOrvelaApp::SaveDefaultConnection(
            file, SqliteParams(QStringLiteral("x"), QStringLiteral("/c.db")), error));
        QVERIFY(error.startsWith(QStringLiteral("Nie można zapisać pliku połączeń z bazą danych: ")));
    }

    // The users window lists every company with its identity: the grouped NIP of a firm, the
    // e-mail address of a private person.
    void companiesForTheUsersWindow()
    {
        TOrvelaApp::SetCompanyKindCaptions();
        FSession.Database = std::make_unique<TdmDatabase>();
        QVERIFY(FSession.Database->Connect(
            SqliteParams(QStringLiteral("x"), FFolder->filePath(QStringLiteral("f.db")))));
        bool adminCreated = false;
        QString error;
        QVERIFY2(TOrvelaApp::PrepareDatabase(FSession, adminCreated, error), qPrintable(error));
        QVERIFY(TOrvelaApp::UserCompanies(FSession).isEmpty());
        TCompany firm;
        InitCompany(firm, ckBusiness);
        firm.ShortName = QStringLiteral("Zenit");
        firm.Name = QStringLiteral("Zenit sp. z o.o.");
        firm.Nip = QStringLiteral("5260250274");
        FSession.Companies->Save(firm);
        TCompany person;
        InitCompany(person, ckRevenueRecords);
        person.ShortName = QStringLiteral("Anna");
        person.Name = QStringLiteral("Anna Nowak");
        person.Email = QStringLiteral("anna@example.com");
        FSession.Companies->Save(person);
        const TUserCompanyInfoArray companies = TOrvelaApp::UserCompanies(FSession);
        QCOMPARE(companies.size(), 2);
        QCOMPARE(companies[0].Name, QStringLiteral("Anna"));
        QCOMPARE(companies[0].Identity, QStringLiteral("anna@example.com"));
        QCOMPARE(companies[1].Identity, QStringLiteral("NIP 526-025-02-74"));
        QCOMPARE(CompanyKindText(ckRevenueRecords),
                 QStringLiteral("Osoba prywatna (bez NIP, identyfikowana adresem e-mail)"));
    }

private:
    std::unique_ptr<QTemporaryDir> FFolder;
    QByteArray FSavedDataFolder;
    TOrvelaSession FSession;
};

ORVELA_TEST_MAIN(TTestOrvelaApp)
#include "tst_uOrvelaApp.moc"
