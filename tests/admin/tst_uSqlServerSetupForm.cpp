/*
 * Drives the SQL Server setup window through its own edits, boxes and buttons and checks the
 * status text, its kind and colour, the enabled controls and the connection it hands back.
 * TSetupSystemFake stands in for the system where a test needs a registered instance or an
 * elevated run, and TTestHttpServer serves the download. Jobs run in the background, so tests hold
 * one at a chosen stage with a stalled response or a semaphore, check the window, then let it go
 * on. The environment and the package are prepared once; the work folder, settings file,
 * registered function, scale and theme are shared state that is reset around each test.
 */
#include "uTestSupport.h"

#include "uSetupSystemFake.h"
#include "uTestDatabase.h"
#include "uTestHttpServer.h"
#include "uTestScreenshots.h"

#include "admin/uSqlServerSetupForm.h"
#include "foundation/uDeploymentSettings.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Reads the colour from the label's palette, so a test sees what the user would see and not only
// the kind the window reports.
QColor StatusColor(TfrmSqlServerSetup& AForm)
{
    return AForm.lblStatus->palette().color(QPalette::WindowText);
}

// Sends real key presses, which emit the edits' user-input signals where setText would not. Both
// boxes are cleared first because keys are inserted at the cursor and would otherwise join the
// text of an earlier call.
void TypePasswords(TfrmSqlServerSetup& AForm, const QString& APassword, const QString& AConfirmation)
{
    AForm.edPassword->clear();
    QTest::keyClicks(AForm.edPassword, APassword);
    AForm.edPasswordConfirm->clear();
    QTest::keyClicks(AForm.edPasswordConfirm, AConfirmation);
}

// Sets an environment variable for one test.
class TEnvironmentValue
{
public:
    // The old value is read in the initialiser list, before the body overwrites the variable.
    TEnvironmentValue(const char* AName, const QByteArray& AValue) : FName(AName), FOld(qgetenv(AName))
    {
        qputenv(AName, AValue);
    }
    // Runs at the end of the scope, also when a failed QVERIFY or QCOMPARE returns from the test
    // early, so the next test does not inherit the value.
    ~TEnvironmentValue() { qputenv(FName, FOld); }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* FName;
    QByteArray FOld;
};

} // namespace

// Tests that use the fake declare it before the window: locals are destroyed in reverse order, so
// the window goes first. A callback given to the fake captures locals by reference and may run on
// until the job has ended.
class TTestSqlServerSetupForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests; if a check fails here, Qt Test runs none of them. The folder is
    // checked first because the environment and the package are both built on it.
    void initTestCase()
    {
        QVERIFY(FRoot.isValid());
        SetWorkstationEnvironment(FRoot);
        SetApplicationTitle(QStringLiteral("Orvela"));
        InitializeAppUi();
        FPackage = WriteTestPackage(FRoot);
        QVERIFY(QFileInfo::exists(FPackage));
    }

    // Runs before each test and each data row. A package left in the work folder would be
    // installed without a download, as theConnectionsWindowGetsTheInstalledServer relies on, and
    // would change what the other tests see.
    void init() { QDir(DefaultSetupOptions().WorkDirectory).removeRecursively(); }

    void cleanup()
    {
        // A job can outlive its window, so the count must reach zero before the state that a
        // running job might still use is reset.
        QTRY_COMPARE(TfrmSqlServerSetup::ActiveInstallations(), 0);
        // Removes the address that WriteInstallerAddress stored, so the next window does not
        // download from a server that is gone.
        QFile::remove(TDeploymentSettings::FileName());
        SetSqlServerSetupFunc(nullptr);
        // A test that fails inside TakeScreenshots leaves its scale and theme behind; these two
        // calls bring back 100 % and the light theme.
        SetScale(100, false);
        SetThemeMode(tmLight, false);
    }

    // On this system the window says at once that it cannot install, and still checks the
    // user's entries in their order before it refuses.
    void onThisSystemTheInstallationIsRefused()
    {
        TfrmSqlServerSetup form;
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Instalacja SQL Server"));
        QCOMPARE(form.TitleText()->text(), QStringLiteral("Instalacja SQL Server 2022 Express"));
        QCOMPARE(form.SubtitleText()->text(),
                 QStringLiteral("Serwer bazy danych programu - instancja VARNO na tym komputerze"));
        QCOMPARE(form.edInstance->text(), QStringLiteral("VARNO"));
        QCOMPARE(form.edServerName->text(), QStringLiteral("BIURO\\VARNO"));
        QCOMPARE(form.edWindowsAdmin->text(), QStringLiteral("FIRMA\\jan"));
        QCOMPARE(form.lblState->text(), QStringLiteral("nie zainstalowano"));
        QCOMPARE(form.btnInstall->text(), QStringLiteral("Instaluj"));
        QCOMPARE(form.btnClose->text(), QStringLiteral("Zamknij"));
        QVERIFY(form.cbFirewall->isChecked());
        // isVisible() is true only when the window itself is shown too, so these checks need the
        // show() above.
        QVERIFY(form.edPasswordConfirm->isVisible() && form.grpInstaller->isVisible());
        QVERIFY(!form.pbProgress->isVisible());
        QCOMPARE(
            form.lblSourceHint->text(),
            QStringLiteral("Brak pliku - instalator zostanie pobrany z serwera Microsoft (ok. 250 MB)."));
        QCOMPARE(form.StatusKind(), sskWarning);
        QCOMPARE(StatusColor(form), ThemeWarningColor());
        QVERIFY2(form.StatusText().startsWith(QStringLiteral(
                     "Instalacja SQL Server 2022 Express jest możliwa tylko w systemie Windows")),
                 qPrintable(form.StatusText()));
        TakeScreenshots(form, QStringLiteral("sqlserver-setup"));

        // Nine characters, the same in both boxes, pass the entry rules, so the refusal that
        // follows can come only from the system.
        TypePasswords(form, QStringLiteral("Haslo-123"), QStringLiteral("Haslo-123"));
        form.cbShowPassword->setChecked(true);
        QCOMPARE(form.edPasswordConfirm->echoMode(), QLineEdit::Normal);
        form.btnInstall->click();
        // The sentence is the one shown at the start, but the click turns it from a warning into
        // an error.
        QCOMPARE(form.StatusKind(), sskError);
        QVERIFY(
            form.StatusText().startsWith(QStringLiteral("Instalacja SQL Server 2022 Express jest możliwa")));
        QVERIFY(!form.IsInstalling());
        QCOMPARE(TfrmSqlServerSetup::ActiveInstallations(), 0);
        QVERIFY(form.isVisible());
    }

    void entriesAreCheckedInOrder_data()
    {
        // Each row is correct up to the entry it tests, so the message shows which check comes
        // first. An empty password is also shorter than 8 characters, yet the first row expects
        // the request to enter one: emptiness is checked before length. Since this test uses no
        // fake, a message about an entry also shows that entries come before the refusal of the
        // system.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("setupFile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no password") << ""
                                     << ""
                                     << ""
                                     << "Podaj hasło konta sa."
                                     << "edPassword";
        // Four characters against the minimum of 8, equal in both boxes, so only the length can be
        // refused.
        QTest::newRow("short password") << "Ab-1"
                                        << "Ab-1"
                                        << ""
                                        << "Hasło sa musi mieć co najmniej 8 znaków."
                                        << "edPassword";
        QTest::newRow("different confirmation") << "Haslo-123"
                                                << "Haslo-124"
                                                << ""
                                                << "Powtórzone hasło różni się od hasła sa."
                                                << "edPasswordConfirm";
        QTest::newRow("missing package") << "Haslo-123"
                                         << "Haslo-123"
                                         << "/brak/SQLEXPR_x64_ENU.exe"
                                         << "Nie znaleziono pliku /brak/SQLEXPR_x64_ENU.exe."
                                         << "edSetupFile";
    }

    void entriesAreCheckedInOrder()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, setupFile);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        TfrmSqlServerSetup form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        TypePasswords(form, password, confirmation);
        form.edSetupFile->setText(setupFile);
        // Moves the focus away from the entries, so that the check below sees it moved by the
        // refusal and not left where the window first put it. A click() from code does not move
        // the focus itself.
        form.btnClose->setFocus();
        form.btnInstall->click();
        QCOMPARE(form.StatusText(), message);
        QCOMPARE(form.StatusKind(), sskError);
        QCOMPARE(StatusColor(form), ThemeErrorColor());
        QCOMPARE(form.focusWidget()->objectName(), focused);
        // Only the row with a missing package fills this field; its hint must report the wrong
        // path as well.
        if (!setupFile.isEmpty())
            QCOMPARE(form.lblSourceHint->text(), QStringLiteral("Nie znaleziono wskazanego pliku."));
    }

    // With the instance registered only its password is asked, and a wrong one (here: a server
    // that cannot be reached) keeps the window open with the connection layer's reason.
    void anInstalledInstanceIsTriedWithItsPassword()
    {
        TSetupSystemFake system;
        system.Register(QStringLiteral("VARNO"));
        // The .invalid domain is reserved and never resolves, so the attempt fails without any
        // server. The fake's instance and this variable are set before the window is built, which
        // shows the installed state from the start.
        const TEnvironmentValue computer("COMPUTERNAME", "ORVELA-TEST.invalid");
        TfrmSqlServerSetup form;
        form.show();
        QCOMPARE(form.btnInstall->text(), QStringLiteral("Użyj instancji"));
        QCOMPARE(form.lblState->text(), QStringLiteral("zainstalowana - podaj hasło konta sa, aby jej użyć"));
        QCOMPARE(form.lblState->palette().color(QPalette::WindowText), ThemeSuccessColor());
        QVERIFY(!form.edPasswordConfirm->isVisible());
        QVERIFY(!form.lblPasswordHint->isVisible());
        QVERIFY(!form.grpInstaller->isVisible());
        QVERIFY(form.StatusText().isEmpty());
        TakeScreenshots(form, QStringLiteral("sqlserver-setup-installed"));

        // A registered instance needs no password rules: the server judges it. What the driver said
        // is for the log: the user reads a Polish sentence.
        QTest::keyClicks(form.edPassword, QStringLiteral("zle"));
        // The three letters typed are below the 8 that a new installation asks for, and the
        // attempt still starts. No events are processed between this click and the next checks, so
        // the state they read was set by the click itself.
        form.btnInstall->click();
        // The attempt runs in the background: the window says so and takes no second click.
        QVERIFY2(form.StatusText().startsWith(QStringLiteral("Łączenie z serwerem ")),
                 qPrintable(form.StatusText()));
        QVERIFY(!form.btnInstall->isEnabled() && !form.edPassword->isEnabled());
        // The polling processes events, which lets the background result reach the window. The
        // text must name SQL Server but not FreeTDS, the driver library.
        QTRY_VERIFY2(
            form.StatusText().startsWith(QStringLiteral("Nie można połączyć się z serwerem jako sa: ")) &&
                form.StatusText().contains(QStringLiteral("SQL Server")) &&
                !form.StatusText().contains(QStringLiteral("FreeTDS")),
            qPrintable(form.StatusText()));
        QCOMPARE(form.StatusKind(), sskError);
        QVERIFY(form.isVisible());
        QVERIFY(form.btnInstall->isEnabled());
        // A failed attempt leaves the connection at its defaults, and the zero runs below show
        // that no elevated installation was tried.
        QCOMPARE(form.ConnectionParams(), TDbConnectionParams());
        QCOMPARE(int(system.Runs), 0);
    }

    // The live form of the test above: ORVELA_TEST_MSSQL naming a named instance (host\instance).
    void anInstalledInstanceConnectsLive()
    {
        const TDbConnectionParams live = SqlServerParamsFromEnvironment();
        // The test needs a named instance, because the window composes host and instance; a server
        // without a backslash is skipped as well.
        if (!HasTestSqlServer() || !live.Server.contains(QLatin1Char('\\')))
            QSKIP("No SQL Server here: set ORVELA_TEST_MSSQL with SERVER=host\\instance to run this test.");
        // For PC1\SQL, section 0 to 0 gives PC1 and everything from section 1 on gives SQL.
        const QString host = live.Server.section(QLatin1Char('\\'), 0, 0);
        const QString instance = live.Server.section(QLatin1Char('\\'), 1);
        TSetupSystemFake system;
        system.Register(instance);
        // The window takes the host from this variable, so the name it composes equals
        // live.Server, as checked after the attempt.
        const TEnvironmentValue computer("COMPUTERNAME", host.toUtf8());
        TfrmSqlServerSetup form;
        form.SetInstanceName(instance);
        form.show();
        QTest::keyClicks(form.edPassword, live.Password);
        form.btnInstall->click();
        QTRY_COMPARE(form.result(), int(mrOk));
        QCOMPARE(form.ConnectionParams().Server, live.Server);
        QCOMPARE(form.ResultMessage(),
                 QStringLiteral("Połączenie z instancją %1 (%2) działa - wybierz lub utwórz "
                                "bazę danych.")
                     .arg(instance, live.Server));
    }

    // "Przerwij" stops the download of the web installer; the window stays for another try,
    // which is not cancelled in advance, and a close from the title bar cancels too.
    void theDownloadCanBeCancelled()
    {
        TSetupSystemFake system;
        TTestHttpServer server;
        TTestHttpResponse response;
        // The body has 8 MiB and the response stalls after 1 MiB, so the download cannot finish
        // before the test cancels it.
        response.Body = QByteArray(8 * 1048576, 'x');
        response.StallAfter = 1048576;
        server.Set("/ssei.exe", response);
        // Written before the window is built, since its options take the address from the settings
        // file; the check below confirms that they did.
        WriteInstallerAddress(server.Url(QStringLiteral("/ssei.exe")));
        TfrmSqlServerSetup form;
        form.show();
        QCOMPARE(form.Options().WebInstallerAddress, server.Url(QStringLiteral("/ssei.exe")));
        // Typed once for both rounds: the second click works only if a cancelled download leaves
        // the passwords in their boxes.
        TypePasswords(form, QStringLiteral("Haslo-123"), QStringLiteral("Haslo-123"));

        for (const bool titleBar : {false, true}) {
            form.btnInstall->click();
            QVERIFY(form.IsInstalling());
            QTRY_VERIFY(form.StatusText().startsWith(QStringLiteral("Pobieranie instalatora SQL Server: ")));
            QCOMPARE(TfrmSqlServerSetup::ActiveInstallations(), 1);
            QCOMPARE(form.btnClose->text(), QStringLiteral("Przerwij"));
            QVERIFY(form.btnClose->isEnabled());
            QVERIFY(!form.btnInstall->isEnabled() && !form.edPassword->isEnabled());
            QVERIFY(form.pbProgress->isVisible());
            // A maximum of 100 means real progress; the elevated step uses 0 instead, which Qt
            // draws as a busy bar.
            QCOMPARE(form.pbProgress->maximum(), 100);
            if (!titleBar)
                TakeScreenshots(form, QStringLiteral("sqlserver-setup-downloading"));
            // close() returns false because the window refuses to go, yet the request still
            // cancels the download. Both ways must lead to the same state, so the checks after
            // this are shared.
            if (titleBar)
                QVERIFY(!form.close());
            else
                form.btnClose->click();
            // Read before any event is processed: the window announces the cancelling at once,
            // while the job is still ending. The QTRY below then waits for its end.
            QCOMPARE(form.StatusText(), QStringLiteral("Przerywanie pobierania..."));
            QCOMPARE(form.StatusKind(), sskWarning);
            QTRY_COMPARE(TfrmSqlServerSetup::ActiveInstallations(), 0);
            QCOMPARE(form.StatusText(), QStringLiteral("Pobieranie przerwano."));
            QCOMPARE(form.StatusKind(), sskError);
            QVERIFY(form.isVisible());
            QCOMPARE(form.btnClose->text(), QStringLiteral("Zamknij"));
            QVERIFY(form.btnInstall->isEnabled());
            QVERIFY(!form.pbProgress->isVisible());
        }
    }

    // From the start of the elevated installation nothing closes the window; its end closes it
    // with the instance's connection, a restart asked in the warning colour.
    void theElevatedInstallationCannotBeInterrupted()
    {
        TSetupSystemFake system;
        // Starts with no permits, so the first acquire() blocks until the test calls release().
        // This holds the job in its elevated step while the window stays responsive.
        QSemaphore gate;
        system.Elevated = [&](const TSetupSystemFake::TRun&, quint32& AExitCode, QString&) {
            gate.acquire();
            // The log and the registered instance are in place before the callback returns, so
            // they exist by the time the window handles the result. The code 3010 leads to the
            // request to restart that is checked at the end.
            TSetupSystemFake::WriteLog("extract=0\r\nsetup=3010\r\nfirewall=0\r\n");
            system.Register(QStringLiteral("VARNO"));
            AExitCode = 3010;
            return true;
        };
        TfrmSqlServerSetup form;
        form.show();
        TypePasswords(form, QStringLiteral("Haslo-123"), QStringLiteral("Haslo-123"));
        form.edSetupFile->setText(FPackage);
        QCOMPARE(form.lblSourceHint->text(),
                 QStringLiteral("Instalacja z pliku lokalnego - bez pobierania."));
        form.btnInstall->click();
        QTRY_COMPARE(form.StatusText(),
                     QStringLiteral("Instalacja SQL Server 2022 Express (kilka-kilkanaście minut) - "
                                    "potwierdź uprawnienia administratora..."));
        QVERIFY(!form.btnClose->isEnabled());
        QCOMPARE(form.btnClose->text(), QStringLiteral("Przerwij"));
        QCOMPARE(form.pbProgress->maximum(), 0); // running
        TakeScreenshots(form, QStringLiteral("sqlserver-setup-installing"));
        // Three ways out are tried: closing the window, reject() and the Escape key. All are
        // refused, and the status then asks the user to wait.
        QVERIFY(!form.close());
        form.reject();
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Trwa instalacja SQL Server - poczekaj na jej zakończenie."));
        QCOMPARE(form.StatusKind(), sskWarning);

        gate.release();
        QTRY_VERIFY(!form.isVisible());
        // The window has only hidden itself; the object is still alive, so its result and
        // connection can be read.
        QCOMPARE(form.result(), int(mrOk));
        QCOMPARE(form.ResultMessage(),
                 QStringLiteral(
                     "Instalacja SQL Server zakończona - uruchom ponownie komputer, aby ją dokończyć."));
        QCOMPARE(form.StatusKind(), sskWarning);
        QCOMPARE(StatusColor(form), ThemeWarningColor());
        QCOMPARE(form.ConnectionParams().Server, QStringLiteral("BIURO\\VARNO"));
        QCOMPARE(form.ConnectionParams().UserName, QStringLiteral("sa"));
        QCOMPARE(form.ConnectionParams().Password, QStringLiteral("Haslo-123"));
    }

    // A window destroyed while its job runs leaves the job's late calls nothing to touch.
    void aLateResultOfAClosedWindowIsDropped()
    {
        TSetupSystemFake system;
        QSemaphore gate;
        system.Elevated = [&](const TSetupSystemFake::TRun&, quint32& AExitCode, QString&) {
            gate.acquire();
            AExitCode = 0;
            return true;
        };
        // Held by a pointer so that the test can destroy the window in mid-job, while the fake and
        // the semaphore live on.
        auto form = std::make_unique<TfrmSqlServerSetup>();
        form->show();
        TypePasswords(*form, QStringLiteral("Haslo-123"), QStringLiteral("Haslo-123"));
        form->edSetupFile->setText(FPackage);
        form->btnInstall->click();
        // Waits until the job is past the point where it could be cancelled; destroying the window
        // earlier would test another path.
        QTRY_VERIFY(!form->CanCancel());
        // Destroyed before the gate opens, so the result is certain to arrive when the window no
        // longer exists.
        form.reset();
        gate.release();
        QTRY_COMPARE(TfrmSqlServerSetup::ActiveInstallations(), 0);
        // One run proves that the elevated step took place and the test did not pass because the
        // job ended early.
        QCOMPARE(int(system.Runs), 1);
    }

    // What the connections window calls: the registered window installs from the package in
    // the work folder and hands back the instance's connection and the message.
    void theConnectionsWindowGetsTheInstalledServer()
    {
        TSetupSystemFake system;
        const QString work = DefaultSetupOptions().WorkDirectory;
        // init() has removed the work folder, and QFile::copy does not create missing folders.
        QDir().mkpath(work);
        QVERIFY(QFile::copy(FPackage, work + QStringLiteral("/SQLEXPR_x64_ENU.exe")));
        InstallSqlServerSetupForm();
        QVERIFY(bool(SqlServerSetupFunc()));
        // The registered function blocks in the window's modal loop until it closes, so the user's
        // part is played by a timer that ticks inside that loop.
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* form = qobject_cast<TfrmSqlServerSetup*>(QApplication::activeModalWidget());
            // A tick finds no window, another one, a running job or a filled password box and does
            // nothing. The filled box makes the entry happen once: later ticks must not click
            // again.
            if (!form || form->IsInstalling() || form->edPassword->text().size())
                return;
            TypePasswords(*form, QStringLiteral("Haslo-123"), QStringLiteral("Haslo-123"));
            form->btnInstall->click();
        });
        driver.start();
        TDbConnectionParams params;
        QString message;
        QVERIFY(SqlServerSetupFunc()(params, message));
        QCOMPARE(message, QStringLiteral("SQL Server 2022 Express (instancja VARNO) został zainstalowany."));
        QCOMPARE(params.Provider, QStringLiteral("SQL Server"));
        QCOMPARE(params.Server, QStringLiteral("BIURO\\VARNO"));
        QCOMPARE(params.Password, QStringLiteral("Haslo-123"));
        QCOMPARE(params.SpecificOptions, QStringLiteral("SQL Server.Provider=prDirect"));
        // The package is gone from the work folder once it has been installed.
        QVERIFY(!QFileInfo::exists(work + QStringLiteral("/SQLEXPR_x64_ENU.exe")));
    }

private:
    static void WriteInstallerAddress(const QString& AAddress)
    {
        QFile settings(TDeploymentSettings::FileName());
        // Opening a file for writing does not create its folder. The file is flushed and closed
        // when the helper returns, before the caller builds its window.
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[Wdrozenie]\nSqlServerInstallerAddress=" + AAddress.toUtf8() + "\n");
    }

    // Takes four pictures, light and dark at 100 % and 150 %, and ends with the light theme at 100
    // %. It processes events, so a test with a running job must hold that job still meanwhile.
    void TakeScreenshots(TfrmSqlServerSetup& AForm, const QString& AName)
    {
        for (const bool dark : {false, true})
            for (const int scale : {100, 150}) {
                SetThemeMode(dark ? tmDark : tmLight, false);
                SetScale(scale, false);
                QVERIFY(QTest::qWaitForWindowExposed(&AForm));
                QCoreApplication::processEvents();
                SaveScreenshot(&AForm, ScreenshotName(AName, dark, scale));
            }
        SetThemeMode(tmLight, false);
        SetScale(100, false);
    }

    // The folder and everything in it are deleted with the test object.
    QTemporaryDir FRoot;
    QString FPackage;
};

// The class is declared in a .cpp file, so the code moc generates for it has to be included below
// the declaration.
ORVELA_TEST_MAIN(TTestSqlServerSetupForm)
#include "tst_uSqlServerSetupForm.moc"
