/*
 * Runs program start-up from the first launch to the chosen company and checks what it leaves
 * behind: the dialogs shown, the session, the files and the log. A test queues its answers in a
 * TModalScript and then calls StartSession, which opens the modal windows itself and returns once
 * the script has answered them. The tests share one FSession and find the data folder through an
 * environment variable that init points at a new place before each test. Modules are registered
 * once for the whole run, and cleanup ends whatever session a test left. A test that starts twice
 * has to end the session and stop the old script in between.
 */
#include "uTestScreenshots.h"
#include "uTestSupport.h"

#include "uShellTestSupport.h"

#include "shell/uAccountingConnection.h"
#include "shell/uAppStartup.h"
#include "shell/uCompanySelectForm.h"
#include "shell/uDbConnectionForm.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbLogTable.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uFileEncryption.h"
#include "foundation/uIniText.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The opening paragraph of the first-start question. The test that compares the whole message
// appends the list of choices and the database path, so a change of wording has to be made here
// and there together.
const QString FirstStartMessage = QStringLiteral(
    "Program Orvela nie ma jeszcze bazy danych. Wybierz, gdzie zapisywać projekty, zadania i rozliczenia:");

// Cancels the login window that follows a prepared database.
void CancelLogin(TModalScript& AScript)
{
    // This only queues the answer; nothing is closed until StartSession opens the window. Call it
    // after queueing the dialogs that come before the login, because the steps are answered in the
    // order they were added.
    AScript.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) { AForm->CloseButton()->click(); });
}

// Builds the settings from an empty TIniText instead of loading the present file, so the file
// holds this one value afterwards. A QVERIFY that fails in here returns from this helper only, and
// the calling test runs on with the failure recorded.
void WriteDeploymentPassword(const QString& APassword)
{
    TIniText settings;
    settings.WriteString(TDeploymentSettings::Section, QStringLiteral("InitialAdminPassword"), APassword);
    // The atomic write needs an existing folder, and a test may come here before anything has
    // created the data folder.
    EnsureAppDataDirectory();
    QVERIFY(WriteFileAtomic(TDeploymentSettings::FileName(), settings.ToText().toUtf8()));
}

// Lists the modules whose schema steps the database records. A module can have several rows in the
// version table, hence the DISTINCT, and the names are sorted without regard to case so that
// callers can compare with a fixed alphabetical list whatever order the query returns.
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
    // Qt Test calls this once before all the tests. Registration belongs here and not in init,
    // because a second RegisterModules call throws.
    void initTestCase()
    {
        TOrvelaApp::RegisterModules();
        // Kept from before the first init changes the variable, so that cleanup can put the value
        // back after each test.
        FSavedDataFolder = qgetenv("ORVELA_DATA_DIR");
    }

    // The registrations run once, from the fixture as from the program body: the project functions
    // are there, and a second run is refused before it changes anything.
    void registrationsRunOnce()
    {
        TAppFunction projects;
        QVERIFY(FindAppFunction(QStringLiteral("PROJECTS"), projects));
        QCOMPARE(projects.Group, QStringLiteral("Projekty"));
        QVERIFY(TDbMigrator::Global().HasModule(QStringLiteral("Projekty")));
        // Both counts are taken before the second call. The exception alone would also pass if the
        // refusal came after a few steps or functions had been added; equal counts afterwards rule
        // that out.
        const int steps = TDbMigrator::Global().Count();
        const int functions = int(RegisteredAppFunctions().size());
        QVERIFY_THROWS_EXCEPTION(EDbMigration, TOrvelaApp::RegisterModules());
        QCOMPARE(TDbMigrator::Global().Count(), steps);
        QCOMPARE(int(RegisteredAppFunctions().size()), functions);
    }

    // Runs before each test. Only the temporary folder itself exists at this point: the subfolder
    // named in the variable is not created, so start-up meets a missing data folder, and one with
    // a space in its path.
    void init()
    {
        // Assigning the new folder destroys the previous QTemporaryDir, which deletes that folder
        // with the files of the last test.
        FFolder = std::make_unique<QTemporaryDir>();
        qputenv("ORVELA_DATA_DIR", QFile::encodeName(FFolder->filePath(QStringLiteral("dane programu"))));
    }

    // Runs after each test, also after one that failed halfway, so it must cope with a session in
    // any state. Scale and theme belong to the whole process and are set back to 100 percent and
    // light for the next test.
    void cleanup()
    {
        // Comes first so that the database is closed before the next init deletes the folder its
        // file is in.
        TOrvelaApp::EndSession(FSession);
        SetScale(100, false);
        SetThemeMode(tmLight, false);
        // Keeps the event loop running until the last modal window is gone, so that a window still
        // closing cannot be taken for one of the next test.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
        qputenv("ORVELA_DATA_DIR", FSavedDataFolder);
    }

    // "Zakończ program" at the first-start question ends quietly: one log line, no error dialog,
    // nothing written.
    void endingAtTheFirstStartQuestion()
    {
        TModalScript script;
        // The callback receives the dialog while it is still open, which is the only time it can
        // be photographed; dbCancel is the answer that then closes it.
        script.ThenDialog(dbCancel, [](TfrmAppDialog* ADialog) {
            for (const bool dark : {false, true}) {
                SetThemeMode(dark ? tmDark : tmLight, false);
                // The theme change has to be processed and painted before the picture is taken,
                // otherwise the dialog could be saved in its earlier colours.
                QCoreApplication::processEvents();
                SaveScreenshot(ADialog, dark ? QStringLiteral("first-start-dark")
                                             : QStringLiteral("first-start-light"));
            }
        });
        // The script has to be complete before this call, because the call blocks in the modal
        // windows. False means that the main window is not to be shown, which covers a quiet end
        // as well as an error; the log and the dialogs tell them apart.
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
        // The captions stand in button order. From the answers used in these tests, dbYes takes
        // the local database, dbNo opens the connections window and dbCancel ends the program;
        // dbOk is the extra choice that appears when the accounting program's connections are
        // found.
        QCOMPARE(script.Captions[0],
                 (QStringList{QStringLiteral("Baza lokalna"), QStringLiteral("Inna baza..."),
                              QStringLiteral("Zakończ program")}));
        QVERIFY(
            ReadLog().contains(QStringLiteral("[INFORMACJA] Program zamknięty - nie wybrano bazy danych.")));
        QVERIFY(!ReadLog().contains(QStringLiteral("[BŁĄD]")));
        // With neither a connections file nor a database on disk, the next start is again a first
        // start and puts the same question.
        QVERIFY(!QFile::exists(TDbConnectionConfig::DefaultFileName()));
        QVERIFY(!QFile::exists(file));
    }

    // "Baza lokalna" saves the default connection, creates Orvela.db with every module's tables,
    // creates the default administrator and shows its one-time password in the login window only;
    // a second start with the same data folder goes straight on to the sign-in, where the
    // administrator, who has not set a password of its own, gets a new one-time password.
    void localDatabaseAndASecondStart()
    {
        TModalScript script;
        script.ThenDialog(dbYes);
        QString shown;
        QString notice;
        // The texts are copied out while the window is open. When StartSession returns, the
        // session's copy of the password is already empty, so this is the test's one chance to
        // learn it.
        script.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            QCOMPARE(AForm->LoginEdit()->text(), QStringLiteral("Admin"));
            shown = FindControl<QLineEdit>(AForm, "edOneTimePassword")->text();
            notice = FindControl<QLabel>(AForm, "lblFirstStart")->text();
            AForm->CloseButton()->click();
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Dialogs.size(), 1);
        QCOMPARE(notice, FirstStartText(QStringLiteral("Admin"), true));

        const QString file = TOrvelaApp::LocalDatabaseFileName();
        QCOMPARE(file, QDir(AppDataDirectory()).filePath(QStringLiteral("Dane/Orvela.db")));
        QFile connections(TDbConnectionConfig::DefaultFileName());
        // The raw start of the file is checked first, then the same file is loaded through
        // TDbConnectionConfig. Together they show that start-up wrote the expected format and that
        // its own reader gets the connection back.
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
        // The loaded options are compared line by line, so the check does not depend on the line
        // endings they have after saving and loading. The parameters built in memory are compared
        // below as one exact text with its line breaks.
        QCOMPARE(SplitLines(saved.SpecificOptions),
                 (QStringList{
                     QStringLiteral("SQLite.Direct=True"), QStringLiteral("SQLite.ForceCreateDatabase=True"),
                     QStringLiteral("SQLite.UseUnicode=True"), QStringLiteral("SQLite.ForeignKeys=True")}));
        QCOMPARE(local.SpecificOptions,
                 QStringLiteral("SQLite.Direct=True\r\nSQLite.ForceCreateDatabase=True\r\n"
                                "SQLite.UseUnicode=True\r\nSQLite.ForeignKeys=True"));
        QVERIFY(QFile::exists(file));

        // Cancelling the login does not undo the preparation: the session stays connected with its
        // repositories in place. Whoever called StartSession must therefore call EndSession even
        // when the answer was false.
        QVERIFY(TOrvelaApp::IsConnected(FSession));
        QCOMPARE(FSession.ConnectionName, QStringLiteral("Orvela - baza lokalna"));
        QCOMPARE(FSession.ConnectionInfo, QStringLiteral("SQLite: ") + file);
        QVERIFY(FSession.Users && FSession.Parameters && FSession.Companies && FSession.Projects);
        // A new module with schema steps of its own has to be added to this list, at its
        // alphabetical place, because AppliedModules returns the names sorted.
        QCOMPARE(AppliedModules(FSession.Database->UniConnection()),
                 (QStringList{QStringLiteral("Firmy"), QStringLiteral("Log"),
                              QStringLiteral("ParametryProgramu"), QStringLiteral("Projekty"),
                              QStringLiteral("Pytania"), QStringLiteral("PytaniaOdpowiedzi"),
                              QStringLiteral("Uzytkownicy"), QStringLiteral("UzytkownicySesje"),
                              QStringLiteral("Wiadomosci")}));
        TUser admin;
        QVERIFY(FSession.Users->FindByLogin(QStringLiteral("Admin"), admin));
        QVERIFY(FSession.AdminCreated);
        // Checks the length of the generated password and then that the text on the screen really
        // opens the account, so a window showing anything but the stored password fails here.
        QCOMPARE(shown.size(), 16);
        QVERIFY(admin.CheckPassword(shown));
        QVERIFY(admin.MustChangePassword);
        // Shown once: the session keeps it no longer than the login window.
        QVERIFY(FSession.InitialAdminPassword.isEmpty());
        // The log table receives the lines from the preparation on.
        QVERIFY(
            FSession.Database->UniConnection()
                .Value(QStringLiteral("SELECT COUNT(*) FROM dziennik WHERE tresc LIKE 'Utworzono konto%'"))
                .toInt() == 1);

        // Read once after the first start, so the checks below see exactly the lines of that
        // start: the chosen database, the connection, the new account and the cancelled login.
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
        // The account's creation must be logged, but its password must not appear in any line,
        // since the log file outlives the login window.
        QVERIFY(!log.contains(shown));
        QVERIFY(log.contains(QStringLiteral("[INFORMACJA] Program zamknięty - logowanie anulowane.")));

        TOrvelaApp::EndSession(FSession);
        QVERIFY(!FSession.Database && !FSession.Users && !FSession.Projects && !FSession.Companies);
        QVERIFY(FSession.InitialAdminPassword.isEmpty());
        // The log writes to its table through the session's connection. It has to let go of that
        // connection when EndSession frees it; a pointer kept here would lead to a destroyed
        // object at the next log line.
        QCOMPARE(LogConnection(), nullptr);

        // A second start (another workstation on the same database, say) shows nothing and changes
        // nothing: the first password stays the only one and still signs in.
        script.Stop();
        // The earlier script is stopped first, so that a single script answers the windows of this
        // start.
        TModalScript second;
        second.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            QVERIFY(!FindControl<TAppLayoutGroup>(AForm, "grpFirstStart")->isVisible());
            QVERIFY(FindControl<QLineEdit>(AForm, "edOneTimePassword")->text().isEmpty());
            // The first password must still be accepted, and it leads to the change stage and no
            // further. Closing the window there leaves the account as it was, which is why
            // MustChangePassword is still set below.
            SignIn(AForm, QStringLiteral("Admin"), shown);
            QCOMPARE(AForm->Stage(), lsChangePassword);
            AForm->CloseButton()->click();
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        // Prints the captions of unexpected windows when it fails, which tells more than a plain
        // false when start-up asks something the script was not prepared for.
        QVERIFY2(second.Unexpected.isEmpty(), qPrintable(second.Unexpected.join(QLatin1Char(','))));
        QVERIFY(second.Done());
        QVERIFY(TOrvelaApp::IsConnected(FSession));
        QVERIFY(FSession.Projects);
        QVERIFY(!FSession.AdminCreated);
        QVERIFY(!FSession.AdminPasswordReissued);
        QVERIFY(FSession.Users->FindByLogin(QStringLiteral("Admin"), admin));
        QVERIFY(admin.CheckPassword(shown));
        QVERIFY(admin.MustChangePassword);
        // Both starts write to the same log, so this one check covers the first start and the
        // second.
        QVERIFY(!ReadLog().contains(QStringLiteral("hasło jednorazowe")));
    }

    // A local database that cannot be made is said in words and no choice is saved, so the next
    // start asks again instead of refusing a database that was never made.
    void aLocalDatabaseThatCannotBeMade()
    {
        // The data folder does not exist yet in a new test, and the blocking file can only be
        // created inside an existing folder.
        EnsureAppDataDirectory();
        QFile blocker(TOrvelaApp::DataDirectory()); // a file where its folder belongs
        // Opening for writing is what creates the empty file. A folder cannot be made at a path
        // taken by a file whatever rights the user has, so the failure does not depend on the
        // account that runs the tests.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        TModalScript script;
        // Two answers are needed: the choice of the local database, and then the confirmation of
        // the error dialog that follows it.
        script.ThenDialog(dbYes);
        script.ThenDialog(dbOk);
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Dialogs.size(), 2);
        QCOMPARE(script.Dialogs[1].Kind, dkError);
        QCOMPARE(script.Dialogs[1].Title, QStringLiteral("Baza danych programu"));
        const QString message = QStringLiteral("Nie można utworzyć folderu bazy danych programu: ") +
                                TOrvelaApp::DataDirectory() +
                                QStringLiteral("\r\nSprawdź uprawnienia do folderu danych programu.");
        QCOMPARE(script.Dialogs[1].Message, message);
        QVERIFY(!QFile::exists(TDbConnectionConfig::DefaultFileName()));
        QVERIFY(!TOrvelaApp::IsConnected(FSession));
        QVERIFY(
            ReadLog().contains(QStringLiteral("[BŁĄD] Nie można utworzyć folderu bazy danych programu: ") +
                               TOrvelaApp::DataDirectory()));
    }

    // A start with a prepared data folder reaches the login window after one key derivation (the
    // connections file's, read once); a first start derives the key of the file it writes once
    // and reads that file back from memory.
    void aStartDerivesEachKeyOnce()
    {
        // Derived keys are remembered for the whole process, so a key left by an earlier test
        // could hide a derivation. Forgetting them gives this start the conditions of a new
        // process.
        TFileEncryption::ForgetEnvelopeKeys();
        quint64 before = TFileEncryption::EnvelopeKeyDerivations();
        quint64 atLogin = 0;
        TModalScript first;
        first.ThenDialog(dbYes);
        first.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            // The counter is read inside the login window, so work done after the window closes is
            // not counted.
            atLogin = TFileEncryption::EnvelopeKeyDerivations();
            AForm->CloseButton()->click();
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(first.Done());
        // The counter belongs to the process and keeps rising, so only the difference counts: if
        // it stood at 7 before the start, it has to read 8 in the login window. A result of 2
        // would mean that the file just written was derived for again when it was read back.
        QCOMPARE(atLogin - before, 1u);
        TOrvelaApp::EndSession(FSession);
        first.Stop();

        // A new process knows no key.
        TFileEncryption::ForgetEnvelopeKeys();
        // Taken anew, because the first start has already moved the counter on; with the old value
        // the difference would include that start's derivation.
        before = TFileEncryption::EnvelopeKeyDerivations();
        TModalScript second;
        second.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            atLogin = TFileEncryption::EnvelopeKeyDerivations();
            AForm->CloseButton()->click();
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(second.Done());
        QVERIFY(second.Unexpected.isEmpty());
        QCOMPARE(atLogin - before, 1u);
    }

    // A lost first password, recovered as the README tells a new user: the one-time password of
    // the first start is not noted, later starts offer nothing, the administrator of the computer
    // adds InitialAdminPassword=... under [Wdrozenie] in orvela_Wdrozenie.ini of the data folder,
    // the next start says that password applies, it signs in, the forced change follows, and the
    // line is gone from the file while the rest of the file stays.
    void aLostFirstPasswordIsRecoveredThroughTheDeploymentSettings()
    {
        TModalScript script;
        script.ThenDialog(dbYes);
        QString lost;
        script.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            // Kept to show later that the recovery password replaces this one and does not merely
            // stand beside it.
            lost = FindControl<QLineEdit>(AForm, "edOneTimePassword")->text();
            AForm->CloseButton()->click();
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Done());
        TOrvelaApp::EndSession(FSession);
        script.Stop();

        // A plain second start in between shows that nothing is offered until the settings file
        // has been edited.
        TModalScript nothingShown;
        nothingShown.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            QVERIFY(!FindControl<TAppLayoutGroup>(AForm, "grpFirstStart")->isVisible());
            AForm->CloseButton()->click();
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(nothingShown.Done());
        TOrvelaApp::EndSession(FSession);
        nothingShown.Stop();

        const QString fileName = TDeploymentSettings::FileName();
        // The file is named after the running executable, so under test it carries the test
        // program's base name and not the name a user sees.
        QCOMPARE(QFileInfo(fileName).fileName(), ExeBaseName() + QStringLiteral("_Wdrozenie.ini"));
        QCOMPARE(QFileInfo(fileName).absolutePath(), QFileInfo(AppDataDirectory()).absoluteFilePath());
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The text as start-up left it. It serves twice: as the base of the edited file, and at
        // the end as the reference for the setting that must survive the removal of the password
        // line.
        const QString before = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY(before.contains(QStringLiteral("[Wdrozenie]")));
        QVERIFY(before.contains(QStringLiteral("EnvelopeSecret=")));
        // Edited by hand, as a text editor leaves it: a comment and a new line under the section.
        QString edited = before;
        // The new lines go directly below the section header, so they belong to that section
        // whatever follows. The search text includes the line break; if the header were written
        // differently nothing would be replaced, and the next check would report it.
        edited.replace(
            QStringLiteral("[Wdrozenie]\r\n"),
            QStringLiteral("[Wdrozenie]\r\n; odzyskanie hasła\r\nInitialAdminPassword=Odzysk#2024\r\n"));
        QVERIFY(edited != before);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(edited.toUtf8());
        file.close();

        TModalScript recovery;
        recovery.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            QVERIFY(FindControl<TAppLayoutGroup>(AForm, "grpFirstStart")->isVisible());
            QVERIFY(!FindControl<QLineEdit>(AForm, "edOneTimePassword")->isVisible());
            QCOMPARE(FindControl<QLabel>(AForm, "lblFirstStart")->text(),
                     FirstStartText(QStringLiteral("Admin"), false, true));
            QCOMPARE(AForm->LoginEdit()->text(), QStringLiteral("Admin"));
            // The password of the first start must no longer work once the one from the file
            // applies. The form stays at the credentials stage, and the refusal uses up one of the
            // three attempts, which leaves enough for the correct sign-in.
            SignIn(AForm, QStringLiteral("Admin"), lost);
            QCOMPARE(AForm->Stage(), lsCredentials);
            SignIn(AForm, QStringLiteral("Admin"), QStringLiteral("Odzysk#2024"));
            QCOMPARE(AForm->Stage(), lsChangePassword);
            // The change stage takes the new password twice, and the same button that sent the
            // credentials confirms the change.
            FindControl<QLineEdit>(AForm, "edNewPassword")->setText(QStringLiteral("Wlasne#Haslo9"));
            FindControl<QLineEdit>(AForm, "edConfirmPassword")->setText(QStringLiteral("Wlasne#Haslo9"));
            FindControl<QPushButton>(AForm, "btnLogin")->click();
        });
        // A completed password change leads straight to the company choice, because the new
        // database has no company to take. Closing this window makes StartSession return false
        // although the user is signed in.
        recovery.ThenWindow<TfrmCompanySelect>(
            [](TfrmCompanySelect* AForm) { AForm->CloseButton()->click(); });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY2(recovery.Unexpected.isEmpty(), qPrintable(recovery.Unexpected.join(QLatin1Char(','))));
        QVERIFY(recovery.Done());
        QVERIFY(TOrvelaApp::IsLoggedIn(FSession));
        QVERIFY(FSession.AdminPasswordReissued);

        // The same QFile object opens the file again by name, so it reads what start-up has
        // written since and not the earlier content.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString after = QString::fromUtf8(file.readAll());
        file.close();
        QVERIFY(!after.contains(QStringLiteral("InitialAdminPassword")));
        QVERIFY(!after.contains(QStringLiteral("Odzysk#2024")));
        QVERIFY(after.contains(QStringLiteral("; odzyskanie hasła")));
        // Dropping the password line rewrites the file. Comparing with the value parsed from the
        // earlier text shows that the rewrite left this other setting exactly as it was.
        QCOMPARE(TDeploymentSettings::Value(QStringLiteral("EnvelopeSecret")),
                 TIniText::Parse(before).ReadString(TDeploymentSettings::Section,
                                                    QStringLiteral("EnvelopeSecret")));
        // The mask keeps just the read rights of the group and of others, so equality with an
        // empty set means that neither has them. The owner's rights are left out of the
        // comparison.
        QCOMPARE(QFileInfo(fileName).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
        const QString log = ReadLog();
        QVERIFY(log.contains(QStringLiteral("[OSTRZEŻENIE] Administrator Admin nie ustawił jeszcze własnego "
                                            "hasła - obowiązuje hasło początkowe z pliku ") +
                             fileName + QLatin1Char('.')));
        QVERIFY(
            log.contains(QStringLiteral("Usunięto hasło początkowe administratora (InitialAdminPassword)")));
        QVERIFY(!log.contains(QStringLiteral("Odzysk#2024")));
        TUser admin;
        QVERIFY(FSession.Users->FindByLogin(QStringLiteral("Admin"), admin));
        QVERIFY(admin.CheckPassword(QStringLiteral("Wlasne#Haslo9")));
        QVERIFY(!admin.MustChangePassword);
    }

    // A data folder copied elsewhere and the old one removed (a portable copy moved): the stored
    // path of the local database leads nowhere. Start-up says so with the path and offers the
    // connection settings; no new, empty database appears with a fresh administrator.
    void aMovedDataFolderGetsNoNewDatabase()
    {
        // The first part makes an ordinary local database and ends the session, so that the files
        // are closed before the folder is copied and removed.
        TModalScript script;
        script.ThenDialog(dbYes);
        CancelLogin(script);
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Done());
        TOrvelaApp::EndSession(FSession);
        script.Stop();
        const QString oldFolder = AppDataDirectory();
        const QString oldDatabase = TOrvelaApp::LocalDatabaseFileName();
        QVERIFY(QFile::exists(oldDatabase));

        const QString newFolder = FFolder->filePath(QStringLiteral("przeniesione"));
        // Calls the system's cp command, so the test needs a Unix-like platform. The -a option
        // copies the whole tree with its attributes, and an exit code other than 0 stops the test
        // before the original is removed.
        QVERIFY(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), oldFolder, newFolder}) == 0);
        QVERIFY(QDir(oldFolder).removeRecursively());
        qputenv("ORVELA_DATA_DIR", QFile::encodeName(newFolder));
        // LocalDatabaseFileName now gives the path in the new folder, and the copied file is
        // there. The test is therefore about the stored path: start-up must report the old place
        // and not quietly switch to the copy.
        QVERIFY(QFile::exists(TOrvelaApp::LocalDatabaseFileName()));

        TModalScript moved;
        // This dialog has two buttons, and dbNo is the one that ends the program, so the
        // connection settings are not opened.
        moved.ThenDialog(dbNo);
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY2(moved.Unexpected.isEmpty(), qPrintable(moved.Unexpected.join(QLatin1Char(','))));
        QVERIFY(moved.Done());
        QCOMPARE(moved.Dialogs.size(), 1);
        QCOMPARE(moved.Dialogs[0].Title, QStringLiteral("Brak połączenia z bazą danych"));
        QCOMPARE(
            moved.Dialogs[0].Message,
            QStringLiteral("Plik bazy danych połączenia \"Orvela - baza lokalna\" nie istnieje: ") +
                oldDatabase +
                QStringLiteral("\r\nJeśli program lub jego dane przeniesiono, wskaż plik bazy w ustawieniach "
                               "połączenia. Nowa, pusta baza nie została utworzona.\r\n\r\nCzy chcesz "
                               "otworzyć ustawienia połączenia z bazą danych?"));
        QCOMPARE(moved.Captions[0],
                 (QStringList{QStringLiteral("Ustawienia połączenia"), QStringLiteral("Zakończ program")}));
        // The saved connection has the option that lets a connect create a missing file. Start-up
        // must therefore look for the file before it connects; a connection attempt made first
        // could leave an empty database at the old path.
        QVERIFY(!QFile::exists(oldDatabase));
        QVERIFY(!QDir(oldFolder).exists());
        QVERIFY(!TOrvelaApp::IsConnected(FSession));
        QVERIFY(
            ReadLog().contains(QStringLiteral("[BŁĄD] Plik bazy danych połączenia \"Orvela - baza lokalna\" "
                                              "nie istnieje: ") +
                               oldDatabase));
    }

    // "Inna baza..." opens the connections window; what is saved there is what start-up connects to.
    void anotherDatabaseFromTheConnectionsWindow()
    {
        const QString file = FFolder->filePath(QStringLiteral("inna.db"));
        TModalScript script;
        script.ThenDialog(dbNo);
        // Then hands over the window as a plain QWidget, so the type is checked by hand before the
        // form's fields are used.
        script.Then([&](QWidget* AWindow) {
            auto* form = qobject_cast<TfrmDbConnection*>(AWindow);
            QVERIFY(form);
            // The window opens with one connection ready to be filled in. The test edits that one,
            // which is why its name is also the connection name the session reports later.
            QCOMPARE(form->ConnectionCount(), 1);
            QCOMPARE(form->Connection(0).Name, QStringLiteral("Orvela"));
            form->cbProvider->setCurrentIndex(form->cbProvider->findText(QStringLiteral("SQLite")));
            form->cbDatabase->setEditText(file);
            // The chosen file does not exist yet, so the options have to allow its creation.
            form->memOptions->setPlainText(QStringLiteral("SQLite.ForceCreateDatabase=True"));
            form->btnSave->click();
        });
        CancelLogin(script);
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
        // Puts a connections file where the accounting program keeps its own. Finding it is what
        // adds the extra choice to the first-start question.
        WriteConnections(accountingFile, {SqliteParams(QStringLiteral("Księgowość"), db)},
                         QStringLiteral("Księgowość"));
        TModalScript script;
        script.ThenDialog(dbOk);
        CancelLogin(script);
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        // Removed ahead of the checks, because a failing check returns from the test at once. A
        // file left behind would add a fourth button to the first-start question, and the test
        // that expects three would fail.
        QFile::remove(accountingFile);
        QVERIFY(script.Unexpected.isEmpty());
        // value(0) gives an empty entry when no dialog was recorded, so a start without the
        // question fails the comparison and does not index into an empty list.
        QCOMPARE(script.Captions.value(0),
                 (QStringList{QStringLiteral("Baza lokalna"), QStringLiteral("Inna baza..."),
                              QStringLiteral("Baza Tallemo"), QStringLiteral("Zakończ program")}));
        QVERIFY(script.Dialogs.value(0).Message.contains(
            QStringLiteral("\r\n- Baza Tallemo - wspólna z księgowością (SQLite: ") + db +
            QStringLiteral("): ci sami użytkownicy, firmy i projekty.\r\n")));
        // The connection is taken over under a name of its own and not under the one it has in the
        // accounting program's file. That name is also the single entry saved in this program's
        // connections file.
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
            // The block ends this connection before start-up opens the same file, so that what
            // fails later is the schema step and not access to the database.
            TdmDatabase foreign;
            QVERIFY(foreign.Connect(SqliteParams(QStringLiteral("x"), db)));
            // A table with the name the company module uses but with unrelated columns already
            // occupies its place, so that module's schema step cannot succeed.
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
        // Only the part that names the failing step is compared, and the whole message is printed
        // if it is missing.
        QVERIFY2(script.Dialogs[0].Message.contains(QStringLiteral("Tabela firm")),
                 qPrintable(script.Dialogs[0].Message));
        // Logged once, and the process is to end with an error code.
        QCOMPARE(ReadLog().count(QStringLiteral("[BŁĄD] ") + script.Dialogs[0].Message), 1);
        QCOMPARE(TOrvelaApp::ExitCode(), TOrvelaApp::ExitFatal);
        // The connection was made before the schema step failed, while the repositories are
        // created only once the schema is ready. Code that handles a failed start must expect this
        // mixture of a live connection and empty pointers.
        QVERIFY(TOrvelaApp::IsConnected(FSession));
        QVERIFY(!FSession.Users);
    }

    // A database another program holds: start-up says at once that it waits, goes on by itself
    // once the database is free, and can be ended meanwhile (with an error code).
    void aHeldDatabaseIsWaitedFor()
    {
        const QString db = FFolder->filePath(QStringLiteral("zajeta.db"));
        // A second connection in the same process plays the other program. It creates the file and
        // a table first, so that it has something to write to when it takes the lock.
        TDbConnection holder;
        TDbConnectionSetup setup;
        setup.ProviderName = QStringLiteral("SQLite");
        setup.Database = db;
        setup.SpecificOptions = {QStringLiteral("SQLite.ForceCreateDatabase=True")};
        holder.Configure(setup);
        holder.Connect();
        holder.ExecuteDirect(QStringLiteral("CREATE TABLE cos (id INTEGER)"));
        WriteConnections(TDbConnectionConfig::DefaultFileName(),
                         {SqliteParams(QStringLiteral("Wspólna"), db)}, QStringLiteral("Wspólna"));
        // The insert inside the open transaction makes SQLite hold the write lock, and it stays
        // held until Commit. Without a write the transaction might lock nothing, and start-up
        // would have nothing to wait for.
        holder.StartTransaction();
        holder.Execute(QStringLiteral("INSERT INTO cos VALUES (1)"));

        QElapsedTimer clock;
        // Started just before the first attempt, so the limit checked below covers the whole call,
        // including the time the script takes to answer.
        clock.start();
        TModalScript ended;
        ended.ThenDialog(dbCancel);
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(ended.Done());
        QVERIFY2(ended.Unexpected.isEmpty(), qPrintable(ended.Unexpected.join(QLatin1Char(','))));
        QCOMPARE(ended.Dialogs.size(), 1);
        // No busy time-out went by before the window.
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(ended.Dialogs[0].Kind, dkWarning);
        QCOMPARE(ended.Dialogs[0].Title, QStringLiteral("Oczekiwanie na bazę danych"));
        QCOMPARE(
            ended.Dialogs[0].Message,
            QStringLiteral("Baza danych (SQLite: ") + db +
                QStringLiteral(") jest zajęta przez inny program - na przykład kopię zapasową albo program "
                               "na innym komputerze.\r\n\r\nStart programu czeka, aż baza zostanie "
                               "zwolniona, i sam przejdzie dalej."));
        QCOMPARE(ended.Captions[0],
                 (QStringList{QStringLiteral("Spróbuj ponownie"), QStringLiteral("Zakończ program")}));
        QCOMPARE(TOrvelaApp::ExitCode(), TOrvelaApp::ExitFatal);
        QVERIFY(ReadLog().contains(QStringLiteral("[INFORMACJA] Program zamknięty - baza danych zajęta przez "
                                                  "inny program.")));
        // The second attempt needs an empty session. The holder's transaction stays open over this
        // point, so the next start meets the same lock.
        TOrvelaApp::EndSession(FSession);
        ended.Stop();

        // "Spróbuj ponownie" while still held shows the window again; released, it closes itself.
        TModalScript waited;
        // The first window is answered with a retry while the lock is still held, which brings the
        // window back. The second step presses no button: it commits the holder's transaction from
        // inside the callback, and the window has to notice the free database and close itself.
        waited.ThenDialog(dbYes);
        waited.ThenWindow<TfrmAppDialog>([&](TfrmAppDialog*) { holder.Commit(); });
        CancelLogin(waited);
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(waited.Done());
        QVERIFY2(waited.Unexpected.isEmpty(), qPrintable(waited.Unexpected.join(QLatin1Char(','))));
        QVERIFY(FSession.Users);
        // The exit code describes the latest start. The error code of the ended attempt must not
        // remain once a later start has got through, even though its login was then cancelled.
        QCOMPARE(TOrvelaApp::ExitCode(), 0);
        // The window appeared three times, once in the first start and twice in the second, but
        // the log has two lines: one for each start that had to wait. A retry adds none.
        QCOMPARE(ReadLog().count(QStringLiteral("jest zajęta przez inny program - start programu czeka")), 2);
    }

    // Three wrong passwords lock the sign-in out: the process is to end with its own code.
    void aLockOutEndsWithAnErrorCode()
    {
        TModalScript script;
        script.ThenDialog(dbYes);
        script.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) {
            // The visibility check stops the loop if the form closes before the third attempt. The
            // script presses no close button, because the third refusal is expected to close the
            // window by itself.
            for (int attempt = 0; attempt < 3 && AForm->isVisible(); ++attempt)
                SignIn(AForm, QStringLiteral("Admin"), QStringLiteral("Zle#Haslo123"));
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY2(script.Unexpected.isEmpty(), qPrintable(script.Unexpected.join(QLatin1Char(','))));
        QVERIFY(script.Done());
        QVERIFY(TAppStartup::LoginLockedOut());
        // Being locked out has an exit code separate from ExitFatal, so whoever launched the
        // program can tell it from a start that failed.
        QCOMPARE(TOrvelaApp::ExitCode(), TOrvelaApp::ExitLockedOut);
    }

    // A fresh database: the login window names "Admin" with its one-time password; a wrong
    // password costs an attempt, the one-time password signs in and must be replaced at once;
    // the company choice of an empty database cannot be confirmed, and cancelling it ends the
    // program.
    void firstStartSignsInAndAsksForACompany()
    {
        TModalScript script;
        script.ThenDialog(dbYes);
        QString oneTime;
        script.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            QCOMPARE(AForm->LoginEdit()->text(), QStringLiteral("Admin"));
            oneTime = FindControl<QLineEdit>(AForm, "edOneTimePassword")->text();
            // The form does its work through functions that start-up hands to it. Checking the
            // user is set here, while resetting a password and signing in a remembered user are
            // left empty in this program.
            QVERIFY(AForm->CheckUserFunc());
            QVERIFY(!AForm->ResetPasswordFunc() && !AForm->RememberedAuthenticateFunc());
            // An unknown login with a valid password is refused like a wrong password: 3 attempts
            // less 1 leaves the 2 in the message. The window does not say which part was wrong;
            // only the log names the unknown login.
            SignIn(AForm, QStringLiteral("x"), oneTime);
            QCOMPARE(AForm->StatusText(),
                     QStringLiteral("Nieprawidłowy login lub hasło. Pozostało prób: 2."));
            SignIn(AForm, QStringLiteral("Admin"), oneTime);
            QCOMPARE(AForm->Stage(), lsChangePassword);
            QCOMPARE(AForm->StatusText(), QStringLiteral("Wymagana zmiana hasła."));
            // Entering the one-time password again is refused and the form stays at the change
            // stage, so the requirement cannot be met without really changing the password.
            FindControl<QLineEdit>(AForm, "edNewPassword")->setText(oneTime);
            FindControl<QLineEdit>(AForm, "edConfirmPassword")->setText(oneTime);
            FindControl<QPushButton>(AForm, "btnLogin")->click();
            QCOMPARE(AForm->StatusText(), QStringLiteral("Nowe hasło musi być inne niż dotychczasowe."));
            FindControl<QLineEdit>(AForm, "edNewPassword")->setText(QStringLiteral("Nowe#Haslo2024"));
            FindControl<QLineEdit>(AForm, "edConfirmPassword")->setText(QStringLiteral("Nowe#Haslo2024"));
            FindControl<QPushButton>(AForm, "btnLogin")->click();
        });
        script.ThenWindow<TfrmCompanySelect>([](TfrmCompanySelect* AForm) {
            QCOMPARE(AForm->Grid()->EmptyText(), QStringLiteral("Brak firm w bazie danych."));
            QVERIFY(AForm->CanManage());
            // Double-clicking is the way to choose a company, and the click goes to the viewport
            // because that is where an item view receives its mouse events. With no row under the
            // pointer the form has to explain what to do and stay open.
            QTest::mouseDClick(AForm->Grid()->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
            QCOMPARE(AForm->StatusText(), QStringLiteral("Dodaj firmę, aby rozpocząć pracę."));
            AForm->CloseButton()->click();
        });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Done());
        QVERIFY2(script.Unexpected.isEmpty(), qPrintable(script.Unexpected.join(QLatin1Char(','))));

        // Signing in and having a company are separate states: cancelling the company choice
        // leaves the user signed in and the lock held until EndSession.
        QVERIFY(TOrvelaApp::IsLoggedIn(FSession));
        QCOMPARE(FSession.User.Login, QStringLiteral("Admin"));
        QVERIFY(!FSession.User.MustChangePassword);
        QVERIFY(!TOrvelaApp::HasCompany(FSession));
        QVERIFY(FSession.UserLock);
        QCOMPARE(FSession.UserLock->UserId(), FSession.User.Id);
        QVERIFY(ScalePersistHook());
        QCOMPARE(TAppStartup::CurrentLogin(), QStringLiteral("Admin"));
        QVERIFY(TAppStartup::CurrentUserIsAdmin());
        // Reads the column directly, so the check proves that the change reached the database and
        // not just the user object in the session.
        QCOMPARE(
            FSession.Database->UniConnection()
                .Value(QStringLiteral("SELECT wymagana_zmiana_hasla FROM uzytkownik WHERE login = 'Admin'"))
                .toInt(),
            0);
        const QString log = ReadLog();
        QVERIFY(log.contains(
            QStringLiteral("[OSTRZEŻENIE] Nieudane logowanie (login: x, nieznany login) - próba 1 z 3.")));
        QVERIFY(log.contains(QStringLiteral("[INFORMACJA] Użytkownik Admin zmienił hasło przy logowaniu.")));
        QVERIFY(log.contains(QStringLiteral("[INFORMACJA] Program zamknięty - nie wybrano firmy.")));
        QVERIFY(!log.contains(oneTime));
        QVERIFY(FSession.InitialAdminPassword.isEmpty());
        // The session row goes with the session.
        TOrvelaApp::EndSession(FSession);
        // The takeover watch works for the signed-in session, so it must be gone once that session
        // has ended.
        QVERIFY(!TAppStartup::TakeoverWatch());
    }

    // A user who may use exactly one company goes straight on: no company window, the company's
    // roles applied, and start-up answers that the main window may be shown.
    void theOnlyPermittedCompanyIsTakenDirectly()
    {
        const QString db = FFolder->filePath(QStringLiteral("jedna.db"));
        // A default connection is saved beforehand, so start-up skips the first-start question and
        // the script needs no answer for it.
        WriteConnections(TDbConnectionConfig::DefaultFileName(), {SqliteParams(QStringLiteral("Firma"), db)},
                         QStringLiteral("Firma"));
        int alfa = 0;
        {
            // Prepares the database with the registered schema steps before start-up sees it. The
            // block closes this connection again, and start-up then finds a finished schema with a
            // user and two companies.
            TdmDatabase setup;
            QVERIFY(setup.Connect(SqliteParams(QStringLiteral("x"), db)));
            QString error;
            QVERIFY2(TDbMigrator::Global().Migrate(&setup.UniConnection(), error), qPrintable(error));
            TCompanyRepository companies(&setup.UniConnection());
            TCompany first = Business(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
            companies.Save(first);
            // The identifier exists only after Save, so it is read from the saved object; the
            // user's permission and the final checks both depend on it.
            alfa = first.Id;
            TCompany second = Business(QStringLiteral("Beta"), QStringLiteral("7740001454"));
            companies.Save(second);
            TUserRepository users(&setup.UniConnection());
            TUser jan;
            InitUser(jan);
            jan.Login = QStringLiteral("jan");
            jan.FullName = QStringLiteral("Jan Kowalski");
            jan.SetPassword(QStringLiteral("Tajne#Haslo1"));
            // Two companies exist and the user may use one. Had the test created a single company,
            // it could not tell whether start-up counts the permitted companies or all of them.
            jan.CompanyIds = {alfa};
            users.Save(jan);
        }
        TModalScript script;
        // The script has no step after the sign-in, so a company window would appear as unexpected
        // and fail the test.
        script.ThenWindow<TfrmLogin>(
            [](TfrmLogin* AForm) { SignIn(AForm, QStringLiteral("jan"), QStringLiteral("Tajne#Haslo1")); });
        QVERIFY(TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(FSession.Company.Id, alfa);
        // The rights held by the user object belong to one company. They must have been loaded for
        // the company taken here, since the user made no choice that could have triggered it.
        QCOMPARE(FSession.User.PermissionsCompanyId, alfa);
        QVERIFY(!TAppStartup::CurrentUserIsAdmin());
        QVERIFY(ReadLog().contains(QStringLiteral("[INFORMACJA] Wybrano firmę Alfa.")));
    }

    // The one-time password exists only on the screen of the start that made it and is never made
    // again. The deployment's InitialAdminPassword applies to "Admin" exactly while it has no
    // password of its own; once it has one, the line goes from the file.
    void theDeploymentPasswordAppliesOnlyWhileAdminHasNoPasswordOfItsOwn_data()
    {
        // The first column names what happens to the account between the two preparations, the
        // second says whether the settings file then holds a password, and the third is the
        // expected outcome. Nothing applies without a configured password.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("applied");
        QTest::newRow("never signed in, nothing configured") << QStringLiteral("none") << false << false;
        QTest::newRow("signed in, change cancelled, nothing configured")
            << QStringLiteral("signed in") << false << false;
        QTest::newRow("never signed in, configured") << QStringLiteral("none") << true << true;
        QTest::newRow("signed in, change cancelled, configured")
            << QStringLiteral("signed in") << true << true;
        // A second administrator makes no difference: what counts is whether Admin itself has set
        // a password.
        QTest::newRow("another administrator, configured") << QStringLiteral("second admin") << true << true;
        QTest::newRow("password changed, configured") << QStringLiteral("changed") << true << false;
        // After the rename no account is called Admin, so the configured password has nobody to
        // apply to. The renamed account keeps its password, and the line is still removed from the
        // file.
        QTest::newRow("renamed, configured") << QStringLiteral("renamed") << true << false;
    }

    void theDeploymentPasswordAppliesOnlyWhileAdminHasNoPasswordOfItsOwn()
    {
        QFETCH(QString, situation);
        QFETCH(bool, configured);
        QFETCH(bool, applied);
        const TDbConnectionParams params =
            SqliteParams(QStringLiteral("x"), FFolder->filePath(QStringLiteral("admin.db")));
        // The test calls PrepareDatabase directly, without StartSession and its windows, so the
        // connection has to be made here first.
        FSession.Database = std::make_unique<TdmDatabase>();
        QVERIFY(FSession.Database->Connect(params));
        bool created = false;
        QString error;
        QVERIFY2(TOrvelaApp::PrepareDatabase(FSession, created, error), qPrintable(error));
        QVERIFY(created);
        // Copied now, because EndSession clears the session's value and the password is needed
        // later to show whether it still works.
        const QString first = FSession.InitialAdminPassword;
        TUser admin;
        QVERIFY(FSession.Users->FindByLogin(QStringLiteral("Admin"), admin));
        if (situation == QStringLiteral("signed in")) {
            TUser signedIn;
            // Signing in successfully without changing the password is the state a user leaves by
            // cancelling the forced change.
            QCOMPARE(FSession.Users->Authenticate(QStringLiteral("Admin"), first, signedIn), lrSuccess);
        } else if (situation == QStringLiteral("changed")) {
            FSession.Users->ChangePassword(admin.Id, QStringLiteral("Nowe#Haslo2024"));
        } else if (situation == QStringLiteral("second admin")) {
            TUser anna;
            InitUser(anna);
            anna.Login = QStringLiteral("anna");
            anna.IsAdmin = true;
            anna.SetPassword(QStringLiteral("Haslo#Anny1"));
            FSession.Users->Save(anna);
        } else if (situation == QStringLiteral("renamed")) {
            admin.Login = QStringLiteral("Szef");
            FSession.Users->Save(admin);
        }
        // Written only after the first preparation, so the account is created with a generated
        // password and the configured one can take effect only at the later start.
        if (configured)
            WriteDeploymentPassword(QStringLiteral("Start#2024"));
        // Reads the account again after the change the situation made. Its hash is then the state
        // just before the second preparation, which the comparison below needs; for a changed
        // password the earlier object would hold the old hash. The search goes by identifier, as
        // the login may be different by now.
        QVERIFY(FSession.Users->FindById(admin.Id, admin));

        // A later start: the same preparation on the same database.
        TOrvelaApp::EndSession(FSession);
        FSession.Database = std::make_unique<TdmDatabase>();
        QVERIFY(FSession.Database->Connect(params));
        QVERIFY2(TOrvelaApp::PrepareDatabase(FSession, created, error), qPrintable(error));
        QVERIFY(!created);
        QCOMPARE(FSession.AdminPasswordReissued, applied);
        QVERIFY(FSession.InitialAdminPassword.isEmpty());
        TUser after;
        QVERIFY(FSession.Users->FindById(admin.Id, after));
        if (applied) {
            QVERIFY(after.CheckPassword(QStringLiteral("Start#2024")));
            QVERIFY(!after.CheckPassword(first));
            QVERIFY(after.MustChangePassword);
            // Still needed: it stays in the file until the account has a password of its own.
            QCOMPARE(TDeploymentSettings::InitialAdminPassword(), QStringLiteral("Start#2024"));
        } else {
            // Comparing hashes shows that the stored password was not written at all. The setting
            // reads as empty in both remaining cases: it was never configured, or the preparation
            // removed it because Admin no longer needs it.
            QCOMPARE(after.PasswordHash, admin.PasswordHash);
            QVERIFY(TDeploymentSettings::InitialAdminPassword().isEmpty());
        }
        QCOMPARE(ReadLog().contains(QStringLiteral("obowiązuje hasło początkowe z pliku")), applied);
        QVERIFY(!ReadLog().contains(QStringLiteral("Start#2024")));
        QFile::remove(TDeploymentSettings::FileName());
    }

    void prepareNeedsAConnection()
    {
        // Starts as true so that the test notices if the function returns early without setting it
        // to false.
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
        // Fills in only the name and the description of the connection. No repositories, user or
        // company exist, which is the state of a start that stopped right after connecting.
        TOrvelaApp::SetConnection(FSession, SqliteParams(QStringLiteral("Pół"), QStringLiteral("pol.db")));
        FSession.InitialAdminPassword = QStringLiteral("jednorazowe");
        TOrvelaApp::EndSession(FSession);
        QVERIFY(!FSession.Database);
        QVERIFY(FSession.ConnectionName.isEmpty() && FSession.ConnectionInfo.isEmpty());
        QVERIFY(FSession.InitialAdminPassword.isEmpty());
        // The second call meets an empty session. It has to be harmless, because cleanup calls
        // EndSession again after each test that has already ended its own.
        TOrvelaApp::EndSession(FSession);
        QVERIFY(!TOrvelaApp::IsConnected(FSession));
        QVERIFY(!TOrvelaApp::IsLoggedIn(FSession));
        QVERIFY(!TOrvelaApp::HasCompany(FSession));
    }

    void restartOnlyWhenRequested()
    {
        int started = 0;
        // Puts a counter in place of the real process launch; the incremented value is above 0, so
        // the launch reports success. The function refers to a local variable of this test, which
        // is why it is taken out again at the end.
        TAppStartup::SetStartDetachedFunc([&](const QString&, const QString&) { return ++started > 0; });
        TOrvelaApp::RestartIfRequested();
        QCOMPARE(started, 0);
        TOrvelaApp::SetRestartRequested(true);
        TOrvelaApp::RestartIfRequested();
        QCOMPARE(started, 1);
        // The request is used up by the restart, so a second call would not launch the program
        // again.
        QVERIFY(!TOrvelaApp::RestartRequested());
        TAppStartup::SetStartDetachedFunc(nullptr);
    }

    // Uses a file of its own in the temporary folder, with no session or database, so only the
    // reading and writing of the connections file is tested.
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
        // The two names differ only in case and count as the same connection: one entry remains,
        // and it has the second path, /b.db.
        QCOMPARE(config.Count(), 1);
        TDbConnectionParams params;
        QVERIFY(config.GetDefault(params));
        QCOMPARE(params.Database, QStringLiteral("/b.db"));

        // An unreadable file leaves the decision to the connection step, which reports it.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The file keeps the expected first four bytes, but what follows cannot be read as a
        // connections file.
        damaged.write(QByteArray("VRNE") + QByteArray(300, '\x33'));
        damaged.close();
        // A file that cannot be read still counts as having a default connection. Otherwise
        // start-up would put the first-start question although connections had been set up, and a
        // new choice would go over the damaged file.
        QVERIFY(TOrvelaApp::HasDefaultConnection(file));
        QVERIFY(!TOrvelaApp::SaveDefaultConnection(
            file, SqliteParams(QStringLiteral("x"), QStringLiteral("/c.db")), error));
        QVERIFY(error.startsWith(QStringLiteral("Nie można zapisać pliku połączeń z bazą danych: ")));
    }

    // The users window lists every company with its identity: the grouped NIP of a firm, the
    // e-mail address of a private person.
    void companiesForTheUsersWindow()
    {
        // The captions of the company kinds are set for the whole process, and the last check of
        // this test depends on them.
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
        // The company saved last comes first, so the list follows the name and not the order of
        // saving.
        QCOMPARE(companies[0].Name, QStringLiteral("Anna"));
        QCOMPARE(companies[0].Identity, QStringLiteral("anna@example.com"));
        // The ten digits 5260250274 are shown in groups of 3, 3, 2 and 2 behind the NIP prefix.
        // The other company has no such number, so its e-mail address takes that place.
        QCOMPARE(companies[1].Identity, QStringLiteral("NIP 526-025-02-74"));
        QCOMPARE(CompanyKindText(ckRevenueRecords),
                 QStringLiteral("Osoba prywatna (bez NIP, identyfikowana adresem e-mail)"));
    }

private:
    // Declared before the session, so it is destroyed after it: members go in reverse order, and
    // the database is closed before its folder is deleted.
    std::unique_ptr<QTemporaryDir> FFolder;
    QByteArray FSavedDataFolder;
    // Shared by all the tests. Each one may rely on finding it empty, because cleanup ends the
    // session after the test before it.
    TOrvelaSession FSession;
};

// Provides the program entry point that runs this class. The moc file included after it is needed
// because a class with Q_OBJECT is defined in this source file and not in a header.
ORVELA_TEST_MAIN(TTestOrvelaApp)
#include "tst_uOrvelaApp.moc"
