/*
 * Drives the real main window through QtTest and checks its texts, ribbon, user rights, tabs,
 * pins, notices, changes of user and company, restore and the ways it can close. A template
 * database is built once; before each test init copies it, fills FSession, and creates FWindow on
 * that session with counters in place of ending the program and of the closing backup. Tests then
 * change FSession and refresh the window, or run ribbon commands. A modal window blocks the
 * command that opened it, so its answer is queued in a TModalScript, or a timer is started,
 * beforehand. cleanup destroys the window before ending its session and then puts scale, theme,
 * badge and idle settings back, since these outlive the window.
 */
#include "uTestScreenshots.h"
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uMainPartsFixture.h"
#include "uMessageServerFake.h"
#include "uModalScript.h"
#include "uShellTestSupport.h"

#include "access/uUserSettingsStore.h"
#include "service/uAppQuestionsForm.h"
#include "service/uAppQuestionsNotifier.h"
#include "servicedata/uOrvelaServiceStores.h"
#include "shell/uAppMdi.h"
#include "shell/uAppMdiPins.h"
#include "shell/uAppNotices.h"
#include "shell/uAppRibbonLayout.h"
#include "shell/uAppRibbonSettings.h"
#include "shell/uAppStartup.h"
#include "shell/uAppStatusBar.h"
#include "shell/uCompanySelectForm.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"
#include "shell/uOrvelaMainForm.h"
#include "ui/uAppGridGrouping.h"
#include "ui/uAppTaskbarBadge.h"

#include "admin/uDbBackupForm.h"
#include "admin/uProgramSettingsForm.h"
#include "admindata/uDbFileBackup.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbMigrator.h"
#include "screens/uProjectBillingForm.h"
#include "screens/uProjectBillingsForm.h"
#include "screens/uProjectsForm.h"
#include "screens/uTaskBoardForm.h"
#include "service/uAppMessagesForm.h"
#include "service/uAppMessagesNotifier.h"
#include "servicedata/uAppMessageRepository.h"
#include "ui/uAppExitGuard.h"
#include "ui/uAppRibbon.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <thread>

namespace {

// Shared by all users that NewUser makes, whatever the name suggests. The tests that go through
// the login window type it again with SignIn, so the stored hash and the typed text both come from
// this constant.
const QString JanPassword = QStringLiteral("Tajne#Haslo1");
// Compared word for word: the three rows of commandsStopWhenAWindowRefusesToClose expect this same
// message and differ in the title of the dialog.
const QString RefusedText = QStringLiteral("Zamknij otwarte okna programu (zakładki) i spróbuj ponownie.");

// Returns a user that is not stored yet and has no id to rely on. The caller adds companies,
// rights or the administrator flag and then saves him. The fields are set after InitUser, so
// nothing it resets can undo them.
TUser NewUser(const QString& ALogin, const QString& AFullName)
{
    TUser user;
    InitUser(user);
    user.Login = ALogin;
    user.FullName = AFullName;
    user.SetPassword(JanPassword);
    return user;
}

// Keeps the order of the ribbon, so a comparison with the expected list checks the sequence of the
// tabs as well as their presence.
QStringList VisibleTabs(const TAppRibbon* ARibbon)
{
    QStringList tabs;
    for (const TAppRibbonTab* tab : ARibbon->Tabs())
        if (tab->IsTabVisible())
            tabs << tab->Caption();
    return tabs;
}

// The captions of the visible items of the visible groups, "group: item" in ribbon order.
QStringList VisibleRibbonItems(const TAppRibbon* ARibbon)
{
    QStringList items;
    for (const TAppRibbonTab* tab : ARibbon->Tabs()) {
        if (!tab->IsTabVisible())
            continue;
        // Visibility is asked at three levels, tab, group and item, because an item can be visible
        // itself while its group or tab is hidden. A link without an item is skipped before its
        // visibility is asked.
        for (const TAppRibbonGroup* group : tab->Groups())
            if (group->IsBarVisible())
                for (const TAppRibbonLink& link : group->Links())
                    if (link.Item && link.Item->isVisible())
                        items << group->Caption() + QStringLiteral(": ") + link.Item->text();
    }
    return items;
}

// Separators are left out, so this shows which entries a user gets but not how they are divided;
// theRibbonShowsEachItemOnce checks the sections.
QStringList VisibleMenuItems(const QMenu* AMenu)
{
    QStringList items;
    for (const QAction* action : AMenu->actions())
        if (!action->isSeparator() && action->isVisible())
            items << action->text();
    return items;
}

} // namespace

// The main window over a session of its own: a fresh SQLite file with the stores, the session
// lock, the administrator "Admin" signed in and the company "Alfa" chosen, as start-up leaves it.
class TTestOrvelaMainForm : public QObject
{
    Q_OBJECT

private:
    // Holds the template file for the whole run. Tests work on copies of it, so what one test
    // saves never reaches the next.
    QTemporaryDir FTemplate;
    // Replaced by each OpenSession: assigning the new folder deletes the previous one with its
    // database. Members are destroyed in reverse order, so the window goes first, then the session
    // with its open connection, and the folder after both.
    std::unique_ptr<QTemporaryDir> FFolder;
    // The window works on this very object, not on a copy: tests change the user or the company
    // here and then call UpdateUserInfo, and they read here what a command of the window has
    // changed.
    TOrvelaSession FSession;
    std::unique_ptr<TfrmOrvelaMain> FWindow;
    // Saved once into the template. The ids they receive there stay valid in each copy of the
    // file, so tests compare the session's company with FAlfa.Id and FBeta.Id directly.
    TCompany FAlfa, FBeta;
    // Taken from the template as well; it lets a test write settings for this user before he signs
    // in and recognise him in the session and in the lock afterwards.
    int FJanId = 0;
    // Counts the calls of TerminateProgram. A test expects exactly 1 after a close, which also
    // catches a program that would be ended twice.
    int FTerminated = 0;
    // Counts the automatic backups at closing. It stays 0 when a window refuses to close or the
    // session is taken over, and is 1 after an ordinary exit.
    int FBackups = 0;
    // The clock of the exit guard. Time stands still for the guard until a test moves this value,
    // so a slow test run cannot become idle by accident.
    QDateTime FNow = QDateTime(QDate(2024, 5, 6), QTime(9, 0));

    // Needs the folder that OpenSession makes, so it must not be called before that.
    QString DatabaseFile() const { return FFolder->filePath(QStringLiteral("Orvela.db")); }

    // The database every test starts from, made once: hashing the passwords takes its time.
    void MakeTemplate()
    {
        QDir().mkpath(FTemplate.path());
        // Local to this method, so this connection is gone before OpenSession copies the file.
        TdmDatabase setup;
        QVERIFY(setup.Connect(TOrvelaApp::LocalDatabaseParams(TemplateFile())));
        QString error;
        // The repositories below read and write tables, so the schema has to exist before the
        // first of them is used.
        QVERIFY2(TDbMigrator::Global().Migrate(&setup.UniConnection(), error), qPrintable(error));
        TUserRepository users(&setup.UniConnection());
        QString generated;
        // The string it fills is not needed: SignInAs finds the administrator by login and asks
        // for no password.
        QVERIFY(users.EnsureDefaultAdmin(generated));
        TCompanyRepository companies(&setup.UniConnection());
        FAlfa = Business(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
        // Saved before the users, because their CompanyIds below take the id that the company has
        // after Save.
        companies.Save(FAlfa);
        FBeta = Business(QStringLiteral("Beta"), QStringLiteral("7740001454"));
        companies.Save(FBeta);
        // jan works in Alfa and may only look at the task board; ewa has no rights at all; ola
        // works in Beta only; szef is a second administrator.
        TUser jan = NewUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        jan.CompanyIds = {FAlfa.Id};
        jan.Permissions = {{QStringLiteral("PROJECT_TASKS"), TUserPermissions{upView}}};
        users.Save(jan);
        // Read after Save, when the new user has his id.
        FJanId = jan.Id;
        TUser ewa = NewUser(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak"));
        users.Save(ewa);
        TUser ola = NewUser(QStringLiteral("ola"), QStringLiteral("Ola Wiśniewska"));
        ola.CompanyIds = {FBeta.Id};
        users.Save(ola);
        TUser szef = NewUser(QStringLiteral("szef"), QStringLiteral("Szef Firmy"));
        szef.IsAdmin = true;
        users.Save(szef);
    }

    QString TemplateFile() const { return FTemplate.filePath(QStringLiteral("Wzor.db")); }

    // A copy of the template, prepared as start-up prepares it, "Admin" signed in.
    void OpenSession()
    {
        FFolder = std::make_unique<QTemporaryDir>();
        // QFile::copy does not overwrite an existing file; the folder is new each time, so the
        // copy finds the name free.
        QVERIFY(QFile::copy(TemplateFile(), DatabaseFile()));
        const TDbConnectionParams params = TOrvelaApp::LocalDatabaseParams(DatabaseFile());
        FSession.Database = std::make_unique<TdmDatabase>();
        QVERIFY(FSession.Database->Connect(params));
        // The session learns its connection first, then PrepareDatabase works on it, then the lock
        // is opened. SignInAs at the end uses both FSession.Users and FSession.UserLock, so it can
        // only come after all of these steps.
        TOrvelaApp::SetConnection(FSession, params);
        bool created = false;
        QString error;
        QVERIFY2(TOrvelaApp::PrepareDatabase(FSession, created, error), qPrintable(error));
        TOrvelaApp::OpenUserLock(FSession);
        QVERIFY(FSession.UserLock);
        SignInAs(QStringLiteral("Admin"));
    }

    // Signs the user in as start-up does: the lock is his, the company Alfa with its roles.
    void SignInAs(const QString& ALogin)
    {
        TUser user;
        QVERIFY(FSession.Users->FindByLogin(ALogin, user));
        // One lock object serves one user after another: the previous user is released before the
        // next one is acquired. Afterwards UserLock->UserId() and FSession.User.Id name the same
        // user, which later tests compare.
        FSession.UserLock->Release();
        TUserSessionInfo info;
        QVERIFY(FSession.UserLock->Acquire(user.Id, info));
        // User and company are both set before ApplyCompany, which is given nothing but the
        // session and has to find them there. No password is asked on this path; switchingUser
        // covers the login window.
        FSession.User = user;
        FSession.Company = FAlfa;
        TOrvelaApp::ApplyCompany(FSession);
        // During init the window does not exist yet and Initialize shows the user later. When a
        // test changes the user itself, the window is there and has to be refreshed here.
        if (FWindow)
            FWindow->UpdateUserInfo();
    }

    // For tests that need a visible, active window: layout, clicks, tabs, closing. The size is
    // fixed so that geometry, such as the shortened welcome text, does not depend on the desktop.
    // The last check makes sure that the exit guard is attached, since the closing tests rely on
    // it.
    void ShowWindow()
    {
        FWindow->resize(1100, 680);
        FWindow->show();
        FWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
        QVERIFY(TAppExitGuard::GuardOf(FWindow.get()));
    }

    // Opens a tab by key without going through a ribbon command, so neither rights nor pins are
    // involved. The cast is unchecked: a key given here must belong to a TfrmSampleList whenever
    // it is already open.
    TfrmSampleList* OpenSample(const QString& AKey, const QString& ATitle = QStringLiteral("Projekty"))
    {
        return static_cast<TfrmSampleList*>(
            TAppMdi::ShowOrActivate(AKey, [ATitle] { return new TfrmSampleList(ATitle); }));
    }

private Q_SLOTS:
    void initTestCase()
    {
        TOrvelaApp::RegisterModules();
        InitializeAppUi();
        // The lambda reads FNow at each call, so a test that moves the field later moves the
        // guard's clock with it.
        AppExitGuardTesting::SetClock([this] { return FNow; });
        MakeTemplate();
    }

    // The session comes first because Initialize is given it. The two hooks are set before the
    // window can be closed, so a close raises a counter and neither ends the test process nor
    // makes a real backup. The commands are installed before the window is initialized.
    void init()
    {
        OpenSession();
        FTerminated = 0;
        FBackups = 0;
        FWindow = std::make_unique<TfrmOrvelaMain>();
        FWindow->TerminateProgram = [this] { ++FTerminated; };
        FWindow->BackupAtClose = [this](TOrvelaSession&) { ++FBackups; };
        FWindow->InstallCommands(&TOrvelaApp::InstallCommands);
        FWindow->Initialize(FSession);
    }

    // The order matters at the start: the window uses the session, so it is destroyed while the
    // database and the lock still exist. What follows is shared by the whole process and would
    // otherwise leak into the next test, such as the shortened intervals of
    // idleTimeClosesTheProgram.
    void cleanup()
    {
        FWindow.reset();
        TAppTaskbarBadge::Clear();
        TOrvelaApp::EndSession(FSession);
        TAppExitGuard::SetIdleMinutes(0);
        AppExitGuardTesting::SetCheckInterval(15000);
        AppExitGuardTesting::SetCountdownInterval(1000);
        SetScale(100, false);
        SetThemeMode(tmLight, false);
        // A modal window left over would take the input of the next test, so the event loop runs
        // until none is active.
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // Caption, status panels and welcome page of a signed-in session, and of a window that has
    // none yet.
    void textsOfTheSession()
    {
        QCOMPARE(FWindow->windowTitle(), QStringLiteral("Orvela - Alfa - Administrator (Admin)"));
        QCOMPARE(FWindow->StatusPanelText(0),
                 QStringLiteral("Użytkownik: Administrator (Admin) (administrator)"));
        // The path is taken from DatabaseFile, as each test has its own temporary folder.
        QCOMPARE(FWindow->StatusPanelText(1), QStringLiteral("Baza danych: SQLite: ") + DatabaseFile());
        QCOMPARE(FWindow->StatusPanelText(2), QStringLiteral("Wersja ") + TOrvelaApp::ProgramVersion());
        QCOMPARE(FWindow->StatusPanelText(3), QStringLiteral("Firma: Alfa (NIP 526-025-02-74)"));
        // The hint repeats the whole text of the panel, so a long path that does not fit in the
        // status bar can still be read.
        QCOMPARE(StatusPanelHint(StatusPanel(FWindow->statusBar(), 1)), FWindow->StatusPanelText(1));
        QVERIFY(FWindow->IsWelcomeShown());
        QCOMPARE(FindControl<QLabel>(FWindow, "lblWelcome")->text(),
                 QStringLiteral("Witaj, Administrator (Admin)"));
        QCOMPARE(FindControl<QLabel>(FWindow, "lblUser")->text(),
                 QStringLiteral("Zalogowano jako Admin (administrator)."));
        QCOMPARE(FindControl<QLabel>(FWindow, "lblDatabase")->text(),
                 QStringLiteral("Baza danych: Orvela - baza lokalna - SQLite: ") + DatabaseFile());
        QCOMPARE(FWindow->HintLabel()->text(),
                 QStringLiteral("Wybierz funkcję programu na wstążce u góry okna."));
        QCOMPARE(SubtitleCompanyName(), QStringLiteral("Alfa (NIP 526-025-02-74)"));

        // The answer is queued before the click, because the click does not return until the modal
        // dialog has been closed.
        TModalScript script;
        script.ThenDialog(dbOk);
        QVERIFY(FWindow->Ribbon()->ClickItem(FWindow->Ribbon()->FindItem(QStringLiteral("btnAbout"))));
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Title, QStringLiteral("O programie"));
        QCOMPARE(script.Dialogs.at(0).Message,
                 QStringLiteral("Orvela - projekty, zadania i rozliczenia z klientami\r\nWersja: ") +
                     TOrvelaApp::ProgramVersion() +
                     QStringLiteral("\r\n\r\nUżytkownik: Administrator (Admin)\r\nFirma: Alfa sp. z o.o.\r\n"
                                    "Baza danych: SQLite: ") +
                     DatabaseFile());

        // Destroying the window also has to clear the company name used for subtitles, which lives
        // outside the window.
        FWindow.reset();
        QVERIFY(SubtitleCompanyName().isEmpty());
        // A window that was never given to Initialize has no session behind it. Its texts must
        // still be meaningful, and the two labels that would need a user and a database stay
        // hidden.
        TfrmOrvelaMain bare;
        QCOMPARE(bare.windowTitle(), QStringLiteral("Orvela"));
        QCOMPARE(bare.StatusPanelText(0), QStringLiteral("Nie zalogowano"));
        QCOMPARE(bare.StatusPanelText(1), QStringLiteral("Brak połączenia z bazą danych"));
        QCOMPARE(bare.StatusPanelText(3), QStringLiteral("Nie wybrano firmy"));
        QCOMPARE(FindControl<QLabel>(&bare, "lblWelcome")->text(), QStringLiteral("Witaj"));
        QVERIFY(FindControl<QLabel>(&bare, "lblUser")->isHidden() &&
                FindControl<QLabel>(&bare, "lblDatabase")->isHidden());
    }

    // A name longer than the window is wide ends in "…" inside the window, which keeps its width.
    void longNamesEndInAnEllipsis()
    {
        // Thirty wide letters in one unbroken word make the name longer than the window at its
        // fixed width, whatever font is in use.
        FSession.User.FullName = QStringLiteral("Konstanty Ildefons ") + QString(30, QLatin1Char('W')) +
                                 QStringLiteral(" Gałczyński-Brzęczyszczykiewicz");
        ShowWindow();
        FWindow->UpdateUserInfo();
        // The text changed after the window was shown, so the pending layout and paint events have
        // to run before the label can tell what it displays.
        QCoreApplication::processEvents();
        auto* welcome = FindControl<TAppElidedLabel>(FWindow.get(), "lblWelcome");
        QVERIFY(welcome->isVisible());
        // text() keeps the whole name while ShownText() is the shortened form on the screen; the
        // two are checked separately so that shortening never loses data.
        QVERIFY(welcome->text().contains(FSession.User.FullName));
        QVERIFY2(welcome->ShownText().endsWith(QChar(0x2026)), qPrintable(welcome->ShownText()));
        // The label's rectangle in window coordinates. Its right edge has to stay inside, which
        // fails if the long text pushes the layout wider than the window.
        const QRect inWindow(welcome->mapTo(FWindow.get(), QPoint(0, 0)), welcome->size());
        QVERIFY2(inWindow.right() < FWindow->width(), qPrintable(QString::number(inWindow.right())));
    }

    // Names are typed by people: one written as markup is shown as typed, in every label.
    void typedNamesAreShownAsTyped()
    {
        const QString name = QStringLiteral("<b>Szef</b> <a href=\"x\">firmy</a>");
        FSession.User.FullName = name;
        FSession.Company.ShortName = QStringLiteral("<i>Alfa</i>");
        FWindow->UpdateUserInfo();
        QVERIFY(FindControl<QLabel>(FWindow, "lblWelcome")->text().contains(name));
        // Counts the labels that were really examined. Without it the loop would pass if no label
        // contained the markup at all.
        int shown = 0;
        for (const QLabel* label : FWindow->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("<b>")) ||
                label->text().contains(QStringLiteral("<i>"))) {
                ++shown;
                // Qt labels guess the format by default and would render this name as rich text
                // with a link; plain text has to be set explicitly on each label that shows a
                // typed name.
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
            }
        QVERIFY(shown >= 1);
    }

    // The tax number is stored as ten digits and shown in groups of 3, 3, 2 and 2. The second row
    // has an e-mail address in place of the number, and the last row has neither, so the brackets
    // disappear altogether.
    void companyText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("nip");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("text");
        QTest::newRow("firm") << int(ckBusiness) << QStringLiteral("5260250274") << QString()
                              << QStringLiteral("Firma: Kowalska (NIP 526-025-02-74)");
        QTest::newRow("private person")
            << int(ckRevenueRecords) << QString() << QStringLiteral("ewa@example.com")
            << QStringLiteral("Firma: Kowalska (osoba prywatna, ewa@example.com)");
        QTest::newRow("neither") << int(ckRevenueRecords) << QString() << QString()
                                 << QStringLiteral("Firma: Kowalska");
    }

    void companyText()
    {
        QFETCH(int, kind);
        QFETCH(QString, nip);
        QFETCH(QString, email);
        QFETCH(QString, text);
        TCompany company;
        InitCompany(company, TCompanyKind(kind));
        company.ShortName = QStringLiteral("Kowalska");
        company.Nip = nip;
        company.Email = email;
        FSession.Company = company;
        // The company is not saved, so it gets a made-up id to set it apart from the empty
        // TCompany used below, which counts as no company chosen.
        FSession.Company.Id = 5;
        // CompanyText reads the session at the call, so UpdateUserInfo is not needed between the
        // two changes of company here.
        QCOMPARE(FWindow->CompanyText(), text);
        FSession.Company = TCompany();
        QCOMPARE(FWindow->CompanyText(), QStringLiteral("Nie wybrano firmy"));
    }

    // What a user sees follows his rights at once, also after a change of user; the file menu and
    // the quick-access bar are the same for everybody.
    void ribbonFollowsTheRights_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("administrator")
            << QStringLiteral("Admin")
            << QStringList{QStringLiteral("Start"), QStringLiteral("Administracja"), QStringLiteral("Pomoc")}
            << QStringList{QStringLiteral("Projekty: Projekty"),
                           QStringLiteral("Projekty: Zadania"),
                           QStringLiteral("Projekty: Rozliczenia"),
                           QStringLiteral("Użytkownicy: Użytkownicy"),
                           QStringLiteral("Program: Parametry programu"),
                           QStringLiteral("Baza danych: Połączenia z bazą"),
                           QStringLiteral("Baza danych: Kopia bazy"),
                           QStringLiteral("Pomoc: Wiadomości"),
                           QStringLiteral("Pomoc: Pytania i odpowiedzi"),
                           QStringLiteral("Pomoc: O programie"),
                           QStringLiteral("Wygląd: Jak Windows"),
                           QStringLiteral("Wygląd: Jasny"),
                           QStringLiteral("Wygląd: Ciemny"),
                           QStringLiteral("Wielkość okien: 100%"),
                           QStringLiteral("Wielkość okien: 125%"),
                           QStringLiteral("Wielkość okien: 150%")};
        // The nine items that do not depend on rights: three of help, three of appearance and
        // three sizes. The task user therefore sees ten items and the user without rights nine,
        // while the administrator sees sixteen.
        const QStringList help{
            QStringLiteral("Pomoc: Wiadomości"),    QStringLiteral("Pomoc: Pytania i odpowiedzi"),
            QStringLiteral("Pomoc: O programie"),   QStringLiteral("Wygląd: Jak Windows"),
            QStringLiteral("Wygląd: Jasny"),        QStringLiteral("Wygląd: Ciemny"),
            QStringLiteral("Wielkość okien: 100%"), QStringLiteral("Wielkość okien: 125%"),
            QStringLiteral("Wielkość okien: 150%")};
        QTest::newRow("tasks only") << QStringLiteral("jan")
                                    << QStringList{QStringLiteral("Start"), QStringLiteral("Pomoc")}
                                    << QStringList{QStringLiteral("Projekty: Zadania")} + help;
        QTest::newRow("no rights") << QStringLiteral("ewa") << QStringList{QStringLiteral("Pomoc")} << help;
    }

    void ribbonFollowsTheRights()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, items);
        // From another user's ribbon, as a change of user does it.
        SignInAs(login == QStringLiteral("ewa") ? QStringLiteral("Admin") : QStringLiteral("ewa"));
        SignInAs(login);
        TAppRibbon* ribbon = FWindow->Ribbon();
        QCOMPARE(VisibleTabs(ribbon), tabs);
        QCOMPARE(VisibleRibbonItems(ribbon), items);
        // A change of user can hide the tab that was active. Going from the administrator to a
        // user without rights hides the start tab, and the ribbon must then stand on a tab that is
        // still visible.
        QVERIFY(ribbon->ActiveTab() && ribbon->ActiveTab()->IsTabVisible());
        // The same list is expected in each row, including the program settings: what a user may
        // change there is decided inside that window, see programSettings.
        QCOMPARE(VisibleMenuItems(ribbon->ApplicationMenu()),
                 (QStringList{QStringLiteral("Zmień hasło"), QStringLiteral("Logowanie dwuetapowe"),
                              QStringLiteral("Zmień użytkownika"), QStringLiteral("Zmień firmę"),
                              QStringLiteral("Parametry programu"), QStringLiteral("O programie"),
                              QStringLiteral("Zakończ")}));
        QStringList quick;
        for (const TAppRibbonLink& link : ribbon->QuickAccessBar()->Links())
            if (link.Item->isVisible())
                quick << link.Item->text();
        QCOMPARE(quick, (QStringList{QStringLiteral("Zmień użytkownika"), QStringLiteral("Zmień firmę")}));
    }

    // The application menu in its sections, each item with its hint, and the groups' items with
    // their icons and which of them may shrink.
    void theRibbonShowsEachItemOnce()
    {
        TAppRibbon* ribbon = FWindow->Ribbon();
        QStringList menu;
        // Object names are used instead of captions, with "-" for a separator, so the order, the
        // sections and the identity of the actions are compared in one list.
        for (const QAction* action : ribbon->ApplicationMenu()->actions())
            menu << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
        QCOMPARE(menu,
                 (QStringList{QStringLiteral("btnChangePassword"), QStringLiteral("btnTwoFactor"),
                              QStringLiteral("btnLogout"), QStringLiteral("btnCompany"), QStringLiteral("-"),
                              QStringLiteral("btnSettings"), QStringLiteral("-"), QStringLiteral("btnAbout"),
                              QStringLiteral("-"), QStringLiteral("btnExit")}));
        QCOMPARE(ribbon->FindItem(QStringLiteral("btnLogout"))->toolTip(),
                 QStringLiteral("Wylogowanie i logowanie innego użytkownika (zamyka otwarte okna)"));
        // The menu and the ribbon have separate items for the same settings window; their hints
        // must not drift apart.
        QCOMPARE(ribbon->FindItem(QStringLiteral("btnSettings"))->toolTip(),
                 ribbon->FindItem(QStringLiteral("btnProgramSettings"))->toolTip());

        QStringList groups;
        for (const TAppRibbonTab* tab : ribbon->Tabs())
            for (const TAppRibbonGroup* group : tab->Groups())
                for (const TAppRibbonLink& link : group->Links())
                    groups << Format(
                        QStringLiteral("%s: %s%s"),
                        {group->Caption(), link.Item->objectName(),
                         TAppRibbonLayout::IsSecondary(&link) ? QStringLiteral(" (mniejsza)") : QString()});
        // Cut to the first ten links, which are the commands; the appearance and size groups
        // follow them. The suffix marks the items that the layout may show smaller when space runs
        // out.
        QCOMPARE(groups.mid(0, 10),
                 (QStringList{
                     QStringLiteral("Projekty: btnProjects"), QStringLiteral("Projekty: btnTasks"),
                     QStringLiteral("Projekty: btnBillings (mniejsza)"),
                     QStringLiteral("Użytkownicy: btnUsers"), QStringLiteral("Program: btnProgramSettings"),
                     QStringLiteral("Baza danych: btnDbConnections"),
                     QStringLiteral("Baza danych: btnBackup"), QStringLiteral("Pomoc: btnMessages"),
                     QStringLiteral("Pomoc: btnQuestions"), QStringLiteral("Pomoc: btnAbout (mniejsza)")}));
        // QIcon has no comparison of its own, so both icons are rendered at 16 pixels and compared
        // as images.
        for (const auto& [name, icon] : {std::pair{"btnBillings", aiBilling},
                                         std::pair{"btnSettings", aiSettings}, std::pair{"btnExit", aiExit}})
            QCOMPARE(ribbon->FindItem(QString::fromLatin1(name))->icon().pixmap(16).toImage(),
                     CreateIconImage(icon).pixmap(16).toImage());
    }

    // The windows of later parts of the program are not there yet: their commands are on the
    // ribbon but cannot be clicked, until a window is plugged in.
    void commandsAreEnabledWhenTheyHaveAWindow()
    {
        TAppRibbon* ribbon = FWindow->Ribbon();
        for (const char* name :
             {"btnChangePassword", "btnLogout", "btnCompany", "btnExit", "btnDbConnections", "btnAbout",
              "btnBackup", "btnSettings", "btnProgramSettings", "btnProjects", "btnTasks", "btnBillings",
              "btnUsers", "btnMessages", "btnQuestions"})
            QVERIFY2(ribbon->FindItem(QString::fromLatin1(name))->isEnabled(), name);

        int opened = 0;
        // InstallCommands can be called again on a finished window. The callback receives the
        // existing table, and At returns the row to change, which is how many tests below put
        // their own window behind a real ribbon item.
        FWindow->InstallCommands([&](TOrvelaCommands& ACommands) {
            ACommands.At(QStringLiteral("btnProjects")).OpenChild = [&](const TOrvelaCommandCall&) {
                ++opened;
                return new TfrmSampleList;
            };
            // A row without its window leaves the item on the ribbon, disabled.
            ACommands.At(QStringLiteral("btnMessages")).Run = nullptr;
        });
        // Three results of one installation: the row with a window is enabled, the row without one
        // is disabled, and ClickItem on a disabled item returns false without running anything.
        QVERIFY(ribbon->FindItem(QStringLiteral("btnProjects"))->isEnabled());
        QVERIFY(!ribbon->FindItem(QStringLiteral("btnMessages"))->isEnabled());
        QVERIFY(!ribbon->ClickItem(ribbon->FindItem(QStringLiteral("btnMessages"))));
        QVERIFY(ribbon->ClickItem(ribbon->FindItem(QStringLiteral("btnProjects"))));
        QCOMPARE(opened, 1);
    }

    // In the program as it is installed, every ribbon and menu item a signed-in user may see is
    // enabled, and a click opens its window: a tab, or a modal window (each closed again here).
    // The end of the session ("Zmień użytkownika") comes last.
    void everyItemTheUserMaySeeOpensItsWindow_data()
    {
        QTest::addColumn<QString>("login");
        QTest::newRow("administrator") << QStringLiteral("Admin");
        QTest::newRow("plain user") << QStringLiteral("jan");
    }

    void everyItemTheUserMaySeeOpensItsWindow()
    {
        QFETCH(QString, login);
        SignInAs(login);
        ShowWindow();
        TAppRibbon* ribbon = FWindow->Ribbon();
        // Collected before the loop starts, because clicking an item may change the ribbon while
        // its items are being visited. Items that carry RibbonSelfRunProperty are left out, since
        // the loop expects each click to open a window.
        QList<QAction*> items;
        for (QAction* item : ribbon->Items())
            if (item->isVisible() && !item->property(RibbonSelfRunProperty).toBool())
                items << item;
        // Moves the change of user to the end and keeps the order of the rest. It ends the
        // session, and the items after it would have no user to run for.
        std::stable_partition(items.begin(), items.end(), [](QAction* AItem) {
            return AItem->objectName() != QStringLiteral("btnLogout");
        });
        QVERIFY(ribbon->FindItem(QStringLiteral("btnTwoFactor"))->isVisible());
        QVERIFY(
            ribbon->ApplicationMenu()->actions().contains(ribbon->FindItem(QStringLiteral("btnTwoFactor"))));

        // Every modal window a click opens is noted and closed; one that refuses to close while
        // its work runs is asked again.
        QStringList modals;
        // A modal window runs its own event loop inside ClickItem, so the loop below cannot close
        // it. A timer still fires in that nested loop and does it from there.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            const QString name = QString::fromLatin1(modal->metaObject()->className());
            // The same window is met at several ticks until it is gone; it is noted once in a row,
            // so the list shows windows and not ticks.
            if (modals.isEmpty() || modals.last() != name)
                modals << name;
            if (auto* dialog = qobject_cast<TfrmAppDialog*>(modal)) {
                // The declining buttons are tried first, so the exit question is answered with No
                // and the program goes on. OK is pressed when a message offers neither No nor
                // Cancel.
                for (TAppDialogButton button : {dbNo, dbCancel, dbOk})
                    if (dialog->IsButtonVisible(button)) {
                        dialog->ButtonControl(button)->click();
                        return;
                    }
            }
            // A dialog is rejected and other modal windows are closed. Neither is forced: a window
            // that is still busy stays, and the next tick asks again.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        closer.start(10);
        for (QAction* item : items) {
            const QString name = item->objectName();
            QVERIFY2(item->isEnabled(), qPrintable(name));
            modals.clear();
            // Compared after the click: an item passes if a modal window was noted or if there is
            // one tab more than before.
            const int tabs = TAppMdi::Count();
            QVERIFY2(ribbon->ClickItem(item), qPrintable(name));
            QTRY_VERIFY2(!QApplication::activeModalWidget(), qPrintable(name));
            QVERIFY2(!modals.isEmpty() || TAppMdi::Count() > tabs,
                     qPrintable(name + QStringLiteral(" opened no window")));
            // A plain message in place of a window usually means a refusal or an error, so it
            // fails the test. Exit, change of user and the program information are the three items
            // for which a message is allowed.
            QVERIFY2(
                !modals.contains(QStringLiteral("TfrmAppDialog")) || name == QStringLiteral("btnExit") ||
                    name == QStringLiteral("btnLogout") || name == QStringLiteral("btnAbout"),
                qPrintable(name + QStringLiteral(" showed a message: ") + modals.join(QLatin1Char(','))));
            // Each item starts without tabs. A window still open from an earlier item would merely
            // be activated and would not raise the count.
            TAppMdi::CloseAll();
        }
    }

    // The unread messages of the maker on the ribbon: opening one reads it; the page the window
    // shows is a file of its own while it is open.
    void messagesOnTheRibbon()
    {
        // Shared, because the settings lambda copies the pointer and hands it to the notifier
        // while the test goes on looking at the same server.
        auto server = std::make_shared<TMessageServerFake>();
        // The session prepared its service stores; the notifier and the window borrow them.
        QVERIFY(FSession.ServiceStores);
        TAppMessageRepository& store = FSession.ServiceStores->Messages;
        store.Apply(
            {FakeMessage(1, QStringLiteral("Kopia bazy"), false, QDateTime(QDate(2026, 3, 1), QTime(8, 0))),
             FakeMessage(2, QStringLiteral("Nowa wersja"), false, QDateTime(QDate(2026, 3, 2), QTime(8, 0)))},
            2);
        // Starts from the program's own settings and replaces just the server and its key, so the
        // store and the user are still those of the session. It takes effect when the notifier is
        // next started, which the change of user below brings about.
        FWindow->MessageSettings = [server](TOrvelaSession& ASession) {
            TAppMessageSettings settings = TOrvelaApp::MessageSettings(ASession);
            settings.Server = server;
            settings.PublicKey = server->PublicKey;
            return settings;
        };
        // A change of user starts the notifier over with the new session.
        FWindow->ExecuteLogin = [this](TUser& AUser) {
            TUserSessionInfo info;
            return FSession.Users->FindByLogin(QStringLiteral("Admin"), AUser) &&
                           FSession.UserLock->Acquire(AUser.Id, info)
                       ? loSuccess
                       : loCancelled;
        };
        FWindow->SwitchUser();
        QCOMPARE(FWindow->MessagesNotifier()->Settings().UserId, FSession.User.Id);
        QCOMPARE(FWindow->MessagesNotifier()->Settings().Server, TAppMessageServerPtr(server));
        QAction* item = FWindow->Ribbon()->FindItem(QStringLiteral("btnMessages"));
        // The count appears in the caption and on the badge; both must come down together once a
        // message has been read.
        QCOMPARE(item->text(), QStringLiteral("Wiadomości (2)"));
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 2);
        QVERIFY(item->isEnabled());

        QString page;
        TModalScript script;
        // The window opens on the later of the two messages and reads it at once, so one of two
        // stays unread. The path is copied out because the form is gone when the file is looked
        // for again.
        script.ThenWindow<TfrmAppMessages>([&](TfrmAppMessages* AForm) {
            page = AForm->TempFile();
            QVERIFY(QFileInfo(page).fileName().startsWith(QStringLiteral("Varno-wiadomosc-{")));
            QVERIFY(QFile::exists(page));
            // Masks the permissions of the page with the read bits of the group and of others;
            // nothing may remain, so just the owner can read the file.
            QCOMPARE(QFile::permissions(page) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
            QCOMPARE(AForm->Current().Id, 2);
            QTest::mouseClick(AForm->CloseButton(), Qt::LeftButton);
        });
        QVERIFY(FWindow->Ribbon()->ClickItem(item));
        QTRY_VERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        // A path that was never filled in would make the next check pass by itself, so it is
        // tested first.
        QVERIFY(!page.isEmpty());
        QVERIFY(!QFile::exists(page));
        QCOMPARE(item->text(), QStringLiteral("Wiadomości (1)"));
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 1);
        // Opening the window soon after the change of user must not ask the server again; the
        // count of requests stays at 0.
        QCOMPARE(server->Asked.load(), 0); // the messages were checked just now
    }

    // A maker's answer to the signed-in user's question shows on the ribbon and the taskbar badge;
    // the item opens "Moje pytania", and reading the answer there clears both.
    void questionsItemShowsNewAnswers()
    {
        QVERIFY(FSession.ServiceStores);
        TAppQuestionRepository& store = FSession.ServiceStores->Questions;
        // A thread counts as news for the signed-in user: he is its author, its status is
        // answered, and the last entry did not come from him. The last entry lies one hour after
        // the creation.
        TAppQuestionThread thread;
        thread.Id = 3;
        thread.Revision = 2;
        thread.Subject = QStringLiteral("Kopia bazy");
        thread.Area = QStringLiteral("Ogólne");
        thread.Status = aqsAnswered;
        thread.AuthorId = FSession.User.Id;
        thread.CreatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
        thread.LastEntryAt = thread.CreatedAt.addSecs(3600);
        thread.LastFrom = aqfVarno;
        store.Apply({thread}, 2, TAppQuestionLimit(), -1);
        TAppQuestionsNotifier* notifier = TAppQuestionsNotifier::Find(FWindow.get());
        QVERIFY(notifier);
        // The thread was put straight into the store, so the notifier has to be told to count
        // again.
        notifier->RefreshUnread();
        QAction* item = FWindow->Ribbon()->FindItem(QStringLiteral("btnQuestions"));
        QCOMPARE(item->text(), QStringLiteral("Pytania i odpowiedzi (1)"));
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 1);

        TModalScript script;
        int page = -1;
        QString state;
        // Page and state are copied out while the form exists and compared after the click,
        // because the form is closed within the same step.
        script.ThenWindow<TfrmAppQuestions>([&](TfrmAppQuestions* AForm) {
            page = AForm->ActivePage();
            state = GetListValue(AForm->View(), 0, TAppQuestionListModel::colState).toString();
            AForm->close();
        });
        QVERIFY(FWindow->Ribbon()->ClickItem(item));
        QVERIFY(script.Unexpected.isEmpty());
        // Shows that the scripted step really ran: page starts at -1 and gets a value nowhere
        // else.
        QCOMPARE(page, 1);
        QCOMPARE(state, QStringLiteral("Odpowiedziano"));
        QCOMPARE(item->text(), QStringLiteral("Pytania i odpowiedzi"));
        QCOMPARE(TAppTaskbarBadge::TotalCount(), 0);
    }

    // The program settings: every user changes the appearance there, an administrator also the
    // settings all workstations share; a save asks the user store again, so an administrator
    // whose role was taken away meanwhile stores nothing shared.
    void programSettings_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("revoked");
        QTest::newRow("administrator") << QStringLiteral("szef") << true << false;
        QTest::newRow("user") << QStringLiteral("jan") << false << false;
        // The form is opened by an administrator, so its shared settings are editable, and the
        // role is taken away while it is open. This is the case that enabled controls alone cannot
        // cover.
        QTest::newRow("administrator until the save") << QStringLiteral("szef") << true << true;
    }
    void programSettings()
    {
        QFETCH(QString, login);
        QFETCH(bool, editable);
        QFETCH(bool, revoked);
        SignInAs(login);
        TModalScript script;
        QString status;
        script.ThenWindow<TfrmProgramSettings>([&](TfrmProgramSettings* AForm) {
            QVERIFY(AForm->IsPageShown(AForm->grpBackup));
            QCOMPARE(AForm->chkBackupEnabled->isEnabled(), editable);
            QCOMPARE(AForm->MailHost->isEnabled(), editable);
            // Changes the stored user but not the session, as another workstation would. The
            // controls keep their state; the refusal has to come from the check made at the save.
            if (revoked) {
                TUser stored;
                QVERIFY(FSession.Users->FindByLogin(login, stored));
                stored.IsAdmin = false;
                FSession.Users->Save(stored);
            }
            // Set in code, which works even on a disabled control, so for the plain user too the
            // save meets a changed value that it must not store.
            AForm->seBackupKeepCount->setValue(3);
            AForm->btnSave->click();
            status = AForm->StatusText();
            // A refused save leaves the form open, and the modal call would then never return. The
            // status text is read before the form is closed here.
            if (AForm->isVisible())
                AForm->btnCancel->click();
        });
        // The refusal appears during the click on Save, while the step above is still running, so
        // its answer has to be queued before the command starts.
        if (revoked)
            script.ThenDialog(dbOk);
        FWindow->ExecuteCommand(QStringLiteral("btnSettings"));
        QTRY_VERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        // True in the first row alone: the plain user may not edit the shared value, and the
        // revoked administrator is stopped at the save.
        QCOMPARE(FSession.Parameters->Exists(QStringLiteral("kopia_liczba_zachowanych")),
                 editable && !revoked);
        if (revoked)
            QVERIFY(status.startsWith(QStringLiteral("Nie zapisano zmian: ustawienia wspólne")));
        else
            QVERIFY(status.startsWith(QStringLiteral("Zapisano. Wielkość okien: ")));
    }

    // A command of a function runs only for a user with the view right of the function, asked
    // at the run, not only when the ribbon was shown.
    void functionCommandsCheckTheViewRight_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("tasks") << QStringLiteral("btnTasks") << true;
        QTest::newRow("projects") << QStringLiteral("btnProjects") << false;
    }

    void functionCommandsCheckTheViewRight()
    {
        QFETCH(QString, command);
        QFETCH(bool, allowed);
        // This user has the view right of the task board and nothing else, so the two rows differ
        // only in the command they run.
        SignInAs(QStringLiteral("jan"));
        QStringList opened;
        FWindow->InstallCommands([&](TOrvelaCommands& ACommands) {
            // Both windows are replaced, so the list shows which opener ran. The item name is
            // copied into each lambda because the loop variable is gone when the command runs; the
            // list is shared by reference.
            for (const QString& item : {QStringLiteral("btnProjects"), QStringLiteral("btnTasks")})
                ACommands.At(item).OpenChild = [&opened, item](const TOrvelaCommandCall&) {
                    opened << item;
                    return new TfrmSampleList;
                };
        });
        TModalScript script;
        if (!allowed)
            script.ThenDialog(dbOk);
        // ExecuteCommand does not pass through the ribbon, where the project item would be hidden
        // for this user. It returns false when the right is missing, so the check is proved to be
        // made at the run.
        QCOMPARE(FWindow->ExecuteCommand(command), allowed);
        QTRY_VERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(opened, allowed ? QStringList{command} : QStringList());
        // The checks below read the refusal dialog, which does not exist for an allowed command.
        if (allowed)
            return;
        // The dialog carries the command's title and names the function in its text, and the log
        // names the user, so a refusal can be traced to both.
        QCOMPARE(script.Dialogs.at(0).Kind, dkError);
        QCOMPARE(script.Dialogs.at(0).Title, QStringLiteral("Projekty"));
        QCOMPARE(script.Dialogs.at(0).Message, QStringLiteral("Brak uprawnienia do funkcji „Projekty”."));
        QVERIFY(ReadLog().contains(
            QStringLiteral("Odmowa dostępu do funkcji „Projekty” - użytkownik jan nie ma uprawnienia")));
    }

    // "Zadania" opens the task board for a user with its view right (jan may only look); a
    // second click activates it.
    void theTaskBoardOpensFromTheRibbon()
    {
        SignInAs(QStringLiteral("jan"));
        ShowWindow();
        QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnTasks")));
        auto* board = qobject_cast<TfrmTaskBoard*>(TAppMdi::Find(QStringLiteral("PROJECT_TASKS")));
        QVERIFY(board);
        QCOMPARE(board->ProjectId(), 0);
        // Looking is allowed and adding is not: the view right opens the board with its button for
        // new tasks disabled.
        QVERIFY(!board->AddTaskButton()->isEnabled());
        // No project has been saved in this test, so 12345 matches nothing. The open board is
        // activated and keeps project 0; it is neither opened again nor moved to an unknown
        // project.
        QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnTasks"), 12345));
        QCOMPARE(TAppMdi::Find(QStringLiteral("PROJECT_TASKS")), board);
        QCOMPARE(board->ProjectId(), 0);
    }

    // With the task board left in list mode, opening another tab once kept the program busy for
    // good: the list's scroll bar was shown and hidden without end. However many tasks the list
    // holds, the program comes to rest within a second, with the board shown and behind another tab.
    void boardInListModeLetsTheProgramRest()
    {
        ShowWindow();
        TProject project;
        InitProject(project, FAlfa.Id);
        project.Code = QStringLiteral("WWW");
        project.Name = QStringLiteral("Strona internetowa sklepu");
        FSession.Projects->Board().SaveProject(project, QStringLiteral("Admin"));
        // Read after SaveProject, when the project has its id and its columns; the tasks below
        // need a column to stand in.
        const int column = FSession.Projects->Board().GetColumns(project.Id).first().Id;
        QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnTasks"), project.Id));
        auto* board = qobject_cast<TfrmTaskBoard*>(TAppMdi::Find(QStringLiteral("PROJECT_TASKS")));
        QVERIFY(board);
        // A periodic reload would put new events into the loop and blur the question of whether it
        // comes to rest.
        board->SetAutoRefresh(false);
        board->SetListMode(true);
        TAppListView* list = board->ListView();
        // One task more in each round, so the list passes through the height at which the scroll
        // bar is just needed. That border depends on font and scale, so it is searched for and not
        // assumed.
        for (int count = 1; count <= 30; ++count) {
            TTask task;
            InitTask(task, project.Id, column);
            task.Title = QStringLiteral("Przygotowanie materiałów do odbioru etapu %1").arg(count);
            FSession.Projects->Tasks().SaveTask(task, QStringLiteral("Admin"), false);
            // The previous round left another tab in front, so the board is brought back before it
            // is reloaded and measured.
            QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnTasks"), project.Id));
            board->LoadBoard(0);
            QCOMPARE(ListRecordCount(list), count);
            QVERIFY2(EventLoopSettles({list, list->viewport()}), qPrintable(QString::number(count)));
            // Puts the board behind another tab; with the same key it is the same second tab in
            // each round. The measurement is repeated because hiding the list also changes its
            // layout.
            OpenSample(QStringLiteral("INNE"), QStringLiteral("Inne"));
            QVERIFY2(EventLoopSettles({list, list->viewport()}), qPrintable(QString::number(count)));
        }
    }

    // "Rozliczenia" opens the billing list of the chosen company for a user with the view right
    // of billings; jan, who may only look at the task board, is refused when the command runs.
    void theBillingListOpensFromTheRibbon()
    {
        ShowWindow();
        QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnBillings")));
        auto* list = qobject_cast<TfrmProjectBillings*>(TAppMdi::Find(QStringLiteral("PROJECT_BILLING")));
        QVERIFY(list && TAppMdi::IsDocked(list));
        QCOMPARE(list->windowTitle(), QStringLiteral("Rozliczenia z klientami"));
        QVERIFY(list->AddBillingButton()->isEnabled());
        QVERIFY(list->Items().isEmpty());
        // Closes the administrator's list, so that finding no such window at the end can be put
        // down to the refusal.
        TAppMdi::CloseAll();

        SignInAs(QStringLiteral("jan"));
        TModalScript script;
        script.ThenDialog(dbOk);
        QVERIFY(!FWindow->ExecuteCommand(QStringLiteral("btnBillings")));
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Title, QStringLiteral("Rozliczenia"));
        QVERIFY(script.Dialogs.at(0).Message.startsWith(QStringLiteral("Brak uprawnienia do funkcji")));
        QVERIFY(!TAppMdi::Find(QStringLiteral("PROJECT_BILLING")));
    }

    // "Projekty" opens the real project list of the company; its "Tablica zadań" runs the board's
    // own command, so the board's right is asked at that moment.
    void theProjectListOpensTheBoardThroughItsCommand()
    {
        ShowWindow();
        QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnProjects")));
        auto* list = qobject_cast<TfrmProjects*>(TAppMdi::Find(QStringLiteral("PROJECTS")));
        QVERIFY(list && TAppMdi::IsDocked(list));
        QCOMPARE(list->SummaryText(),
                 QStringLiteral("Brak projektów - dodaj projekt (zlecenie, prace B+R, prawo "
                                "IP Box, projekt z dofinansowaniem)."));
        TProject project;
        InitProject(project, FAlfa.Id);
        project.Code = QStringLiteral("WWW");
        project.Name = QStringLiteral("Strona");
        FSession.Projects->Board().SaveProject(project, QStringLiteral("Admin"));
        // The project was saved directly through the repository, so the list that is already open
        // has to load it.
        list->LoadProjects(0);
        // "Rozlicz z klientem..." opens the billing editor on the focused project.
        QVERIFY(list->BillButton()->isVisibleTo(list) && list->BillButton()->isEnabled());
        int billedProject = 0;
        {
            // The inner block gives this step a script of its own, which is gone before the second
            // script of the test is made; the two never wait for a window at the same time.
            TModalScript billing;
            billing.ThenWindow<TfrmProjectBilling>([&](TfrmProjectBilling* AForm) {
                billedProject = AForm->ProjectId();
                QTest::mouseClick(FindControl<QPushButton>(AForm, "btnClose"), Qt::LeftButton);
            });
            // Returns after the billing editor has been closed by the step above, with
            // billedProject filled in.
            list->BillButton()->click();
            QTRY_VERIFY(billing.Done());
            QVERIFY(billing.Unexpected.isEmpty());
        }
        QCOMPARE(billedProject, project.Id);
        QVERIFY(list->BoardButton()->isVisibleTo(list));
        list->BoardButton()->click();
        auto* board = qobject_cast<TfrmTaskBoard*>(TAppMdi::Find(QStringLiteral("PROJECT_TASKS")));
        QVERIFY(board);
        // The project travels as the argument of the board's command, so the board opens on the
        // focused project and not on 0 as it does from the ribbon.
        QCOMPARE(board->ProjectId(), project.Id);
        QVERIFY(TAppMdi::CloseAll());

        // A user who may see projects but not the board is refused when he asks for it.
        TUser ewa;
        QVERIFY(FSession.Users->FindByLogin(QStringLiteral("ewa"), ewa));
        // Changes the stored user. SignInAs below reads her from the store again and so brings the
        // new right into the session.
        ewa.Permissions = {{QStringLiteral("PROJECTS"), TUserPermissions{upView}}};
        FSession.Users->Save(ewa);
        SignInAs(QStringLiteral("ewa"));
        QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnProjects")));
        list = qobject_cast<TfrmProjects*>(TAppMdi::Find(QStringLiteral("PROJECTS")));
        QVERIFY(list);
        QVERIFY(!list->AddProjectButton()->isEnabled());
        TModalScript script;
        script.ThenDialog(dbOk);
        // Returns true although the board is refused: the result says that the command was passed
        // on, not that a board is open. The missing window below is the real proof of the refusal.
        QVERIFY(list->OpenBoard());
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Kind, dkError);
        QVERIFY(
            script.Dialogs.at(0).Message.startsWith(QStringLiteral("Brak uprawnienia do funkcji „Zadania")));
        QVERIFY(!TAppMdi::Find(QStringLiteral("PROJECT_TASKS")));
    }

    // A window docked as a tab is no window of its own: its grids are still prepared as a shown
    // window's are, with the group box and the footer sums.
    void gridsOfTabsArePrepared()
    {
        ShowWindow();
        FWindow->InstallCommands([](TOrvelaCommands& ACommands) {
            ACommands.At(QStringLiteral("btnProjects")).OpenChild = [](const TOrvelaCommandCall&) {
                return new TfrmSampleList;
            };
        });
        QVERIFY(FWindow->ExecuteCommand(QStringLiteral("btnProjects")));
        auto* list = dynamic_cast<TfrmSampleList*>(TAppMdi::Find(QStringLiteral("PROJECTS")));
        QVERIFY(list && TAppMdi::IsDocked(list));
        // The group box is a child that the preparation adds to the grid, so finding it shows that
        // the docked window was reached too; the footer sum below depends on the same preparation.
        QVERIFY(list->grid->findChild<TAppGridGroupBox*>());
        QCOMPARE(list->grid->GroupModel()->FooterText(5), QStringLiteral("187 500,00"));
    }

    // ---- Workspace: ribbon tab and pinned windows of the user ----

    QString UserValue(const QString& ALogin, const QString& AKey)
    {
        // Asks the tables directly and not through TUserSettingsStore, so the test sees what has
        // reached the database and for which user. A setting that was never written comes back as
        // empty text.
        return FSession.Database->UniConnection()
            .Value(QStringLiteral("SELECT s.wartosc FROM uzytkownik_ustawienie s JOIN uzytkownik u ON "
                                  "u.id = s.id_uzytkownik WHERE u.login = :login AND s.klucz = :klucz"),
                   {DbParam("login", ALogin), DbParam("klucz", AKey)})
            .toString();
    }

    // Projects open a list; tasks ask a question first and then open theirs.
    void InstallSampleWindows()
    {
        FWindow->InstallCommands([](TOrvelaCommands& ACommands) {
            ACommands.At(QStringLiteral("btnProjects")).OpenChild = [](const TOrvelaCommandCall&) {
                return new TfrmSampleList(QStringLiteral("Projekty"));
            };
            ACommands.At(QStringLiteral("btnTasks")).OpenChild = [](const TOrvelaCommandCall&) {
                // The message shown before the window exists is what makes the command one that
                // asks first; a pin for it would bring the question up at each sign-in.
                ShowInfo(QStringLiteral("Wybierz projekt."));
                return new TfrmSampleList(QStringLiteral("Zadania"));
            };
        });
    }

    void pinnedWindowsOpenAfterSigningInAgain()
    {
        InstallSampleWindows();
        ShowWindow();
        TAppRibbon* ribbon = FWindow->findChild<TAppRibbon*>();
        QToolButton* pin = TAppMdiPins::PinButton();
        QVERIFY(pin);
        QVERIFY(ribbon->ClickItem(ribbon->FindItem(QStringLiteral("btnProjects"))));
        QWidget* projects = TAppMdi::Find(QStringLiteral("PROJECTS"));
        QVERIFY(projects);
        // The state is settled after the click has returned, so it is waited for; pressing the pin
        // earlier could meet a window not yet linked to its ribbon item.
        QTRY_COMPARE(TAppMdiPins::PinState(projects), mpsPinnable);
        QVERIFY(pin->toolTip().startsWith(QStringLiteral("Przypnij okno pinezką")));
        pin->click();
        QVERIFY(TAppMdiPins::IsPinned(projects));
        QVERIFY(pin->toolTip().startsWith(QStringLiteral("Okno przypięte pinezką")));
        // The name of the ribbon item is stored, not the key of the window, because opening it
        // again means running the command.
        QCOMPARE(UserValue(QStringLiteral("Admin"), QStringLiteral("Orvela\\Przypiete okna")),
                 QStringLiteral("btnProjects"));

        // The same user bound again with his windows open: nothing opens twice.
        FWindow->UpdateUserInfo();
        // Lets queued events run, so that a reopening scheduled by the refresh would show up in
        // the count below.
        QTest::qWait(0);
        QCOMPARE(TAppMdi::Count(), 1);

        // Signing in again (every window closed first): the list opens by itself.
        ribbon->SetActiveTab(ribbon->Tabs().at(1));
        // Closing the window does not remove the pin; otherwise there would be nothing to reopen
        // at the next sign-in.
        QVERIFY(TAppMdi::CloseAll());
        SignInAs(QStringLiteral("szef"));
        QCOMPARE(UserValue(QStringLiteral("Admin"), QStringLiteral("Orvela\\Zakladka wstazki")),
                 ribbon->Tabs().at(1)->Caption());
        QTest::qWait(0);
        QCOMPARE(TAppMdi::Count(), 0); // szef pinned nothing
        // Moves the second user to another tab, so that returning to tab 1 below can come only
        // from the first user's stored value.
        ribbon->SetActiveTab(ribbon->Tabs().at(0));
        SignInAs(QStringLiteral("Admin"));
        // The pinned window opens later through the event loop and not inside SignInAs, therefore
        // the wait.
        QTRY_VERIFY(TAppMdi::Find(QStringLiteral("PROJECTS")));
        QCOMPARE(TAppMdi::ActiveForm(), TAppMdi::Find(QStringLiteral("PROJECTS")));
        QCOMPARE(ribbon->ActiveTab(), ribbon->Tabs().at(1));
        QVERIFY(pin->toolTip().startsWith(QStringLiteral("Okno przypięte pinezką")));
    }

    void windowsAfterAQuestionOrFromElsewhereCannotBePinned()
    {
        InstallSampleWindows();
        ShowWindow();
        TAppRibbon* ribbon = FWindow->findChild<TAppRibbon*>();
        TModalScript script;
        script.ThenDialog(dbOk);
        QVERIFY(ribbon->ClickItem(ribbon->FindItem(QStringLiteral("btnTasks"))));
        QTRY_VERIFY(script.Done());
        QWidget* tasks = TAppMdi::Find(QStringLiteral("PROJECT_TASKS"));
        QVERIFY(tasks);
        QCOMPARE(TAppMdiPins::PinState(tasks), mpsAfterQuestion);
        // The script is used again: new steps are added to the same object, and its dialogs pile
        // up, which is why last() is read.
        script.ThenDialog(dbOk);
        TAppMdiPins::PinButton()->click();
        QTRY_VERIFY(script.Done());
        QVERIFY(script.Dialogs.last().Message.startsWith(QStringLiteral("To okno otwiera się po pytaniu")));

        // Opened straight through TAppMdi, so no ribbon item is known that could open it again.
        // The pin is refused with a reason of its own.
        OpenSample(QStringLiteral("INNE"), QStringLiteral("Inne"));
        QCOMPARE(TAppMdiPins::PinState(TAppMdi::Find(QStringLiteral("INNE"))), mpsNotFromRibbon);
        script.ThenDialog(dbOk);
        TAppMdiPins::PinButton()->click();
        QTRY_VERIFY(script.Done());
        QVERIFY(script.Dialogs.last().Message.startsWith(QStringLiteral("To okno otwarto spoza wstążki")));
        // After two refusals nothing may be pinned, neither in memory nor in the stored setting.
        QVERIFY(TAppMdiPins::PinnedItems().isEmpty());
        QVERIFY(UserValue(QStringLiteral("Admin"), QStringLiteral("Orvela\\Przypiete okna")).isEmpty());
    }

    // The stored list is read whatever its line ends, blank or repeated lines; items the ribbon
    // no longer has are dropped at the reopen, items the user may not see are kept.
    void storedPinsAreReadTolerantly()
    {
        InstallSampleWindows();
        ShowWindow();
        // Written under this user's id while the administrator is still signed in, so the text is
        // in the database when the user's pins are read.
        TUserSettingsStore store(&FSession.Database->UniConnection(), FJanId);
        // Mixed line ends, a blank line, a repeated name and an unknown one between spaces. Two
        // names survive: btnUsers, which this user may not see, and btnTasks once. The unknown
        // name is dropped, and the list is written back as two lines.
        store.Write(QStringLiteral("Orvela\\Przypiete okna"),
                    QStringLiteral("btnUsers\r\n\r\nbtnTasks\nbtnTasks\r\n btnUsuniety \n"));
        QVERIFY(TAppMdi::CloseAll());
        TModalScript script;
        script.ThenDialog(dbOk); // the question of the tasks' command
        SignInAs(QStringLiteral("jan"));
        QTRY_VERIFY(script.Done());
        QTRY_VERIFY(TAppMdi::Find(QStringLiteral("PROJECT_TASKS")));
        QCOMPARE(TAppMdiPins::PinnedItems(),
                 QStringList({QStringLiteral("btnUsers"), QStringLiteral("btnTasks")}));
        QCOMPARE(UserValue(QStringLiteral("jan"), QStringLiteral("Orvela\\Przypiete okna")),
                 QStringLiteral("btnUsers\r\nbtnTasks"));
    }

    // The notices of the status bar and the welcome page follow the count badge.
    void noticesFollowTheBadge()
    {
        ShowWindow();
        auto* panel = FWindow->findChild<TAppStatusPanel*>(QStringLiteral("pnlNotice"));
        auto* label = FWindow->findChild<QLabel*>(QStringLiteral("lblNotice"));
        QVERIFY(panel && label);
        QCOMPARE(TAppNoticePanel::Attach(FWindow->statusBar())->Panel(), panel); // one panel a bar
        QVERIFY(!panel->isVisible());
        QVERIFY(!label->isVisible());

        QStringList opened;
        // Each source has its own key with an action and a count. Both lambdas note their call, so
        // the test can see which source a click reaches.
        TAppTaskbarBadge::SetAction(QStringLiteral("Wiadomosci"),
                                    [&] { opened << QStringLiteral("wiadomości"); });
        TAppTaskbarBadge::SetAction(QStringLiteral("Odpowiedzi"),
                                    [&] { opened << QStringLiteral("odpowiedzi"); });
        // The counts add up: 3 and 2 give the 5 of the panel. The long text joins the sentences of
        // both sources in this order and ends in what a click does, worded differently for the
        // panel and the label.
        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 3,
                                   QStringLiteral("Nieprzeczytane wiadomości od Varno: 3."));
        TAppTaskbarBadge::SetCount(QStringLiteral("Odpowiedzi"), 2,
                                   QStringLiteral("Nowe odpowiedzi Varno na pytania: 2."));
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->Text(), QStringLiteral("Nowe wiadomości od Varno: 5"));
        QVERIFY(panel->font().bold());
        QCOMPARE(StatusPanelHint(panel),
                 QStringLiteral("Nieprzeczytane wiadomości od Varno: 3. Nowe odpowiedzi "
                                "Varno na pytania: 2. Kliknij, aby otworzyć."));
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(),
                 QStringLiteral("Nieprzeczytane wiadomości od Varno: 3. Nowe odpowiedzi Varno na "
                                "pytania: 2. Kliknij, aby przeczytać."));
        // Without a text from a source the label falls back on the count alone.
        QCOMPARE(TAppNoticeLabel::LabelText(4, QString(), false),
                 QStringLiteral("Nowe wiadomości od Varno: 4."));
        QTest::mouseClick(panel, Qt::LeftButton);
        QTest::mouseClick(label, Qt::LeftButton);
        // Both clicks run the action of the first source, although the second one has news as
        // well.
        QCOMPARE(opened, QStringList({QStringLiteral("wiadomości"), QStringLiteral("wiadomości")}));

        // A count of 0 withdraws a source. When both are withdrawn, panel and label disappear and
        // the hint is emptied too.
        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 0, QString());
        TAppTaskbarBadge::SetCount(QStringLiteral("Odpowiedzi"), 0, QString());
        QVERIFY(!panel->isVisible());
        QVERIFY(!label->isVisible());
        QVERIFY(StatusPanelHint(panel).isEmpty());
    }

    // The appearance groups of the help tab: a click switches and stores, a change made elsewhere
    // moves the pressed button without running the click again.
    void appearanceButtonsShowTheCurrentState()
    {
        ShowWindow();
        auto* appearance = FWindow->findChild<TAppRibbonSettings*>();
        QVERIFY(appearance);
        QCOMPARE(appearance->ScaleButtonCount(), 3);
        appearance->ThemeButton(tmDark)->trigger();
        QCOMPARE(ThemeMode(), tmDark);
        QCOMPARE(ReadStoredThemeMode(), tmDark);
        // Walks over the three modes: exactly the chosen one is pressed, so the buttons exclude
        // each other.
        for (int mode = 0; mode < 3; ++mode)
            QCOMPARE(appearance->ThemeButton(mode)->isChecked(), mode == tmDark);
        QVERIFY(ReadLog().contains(QStringLiteral("Zmieniono wygląd programu (Wygląd: Ciemny).")));
        // Triggering a checkable action normally turns it off; for the mode in use the button has
        // to stay down, or no mode would appear chosen.
        appearance->ThemeButton(tmDark)->trigger(); // the active mode again: still down
        QVERIFY(appearance->ThemeButton(tmDark)->isChecked());

        // Changed from outside the ribbon. The sizes are 100, 125 and 150, so 125 belongs to index
        // 1 and button 0 has to come up.
        SetScale(125, false);
        QVERIFY(appearance->ScaleButton(1)->isChecked());
        QVERIFY(!appearance->ScaleButton(0)->isChecked());
        // Not one of the three sizes offered, so it is turned down.
        QVERIFY(!appearance->SelectScale(110));
        SetThemeMode(tmLight, true);
        QVERIFY(appearance->ThemeButton(tmLight)->isChecked());
    }

    // One row per ribbon item: a row for an item the ribbon does not have, or a second row for an
    // item, is a programming error the table refuses.
    void theTableRefusesRowsWithoutTheirItem()
    {
        // The program's own table already has a row for this item, so a second one has to throw.
        QVERIFY_THROWS_EXCEPTION(EArgumentException, FWindow->InstallCommands([](TOrvelaCommands& ACommands) {
            ACommands.AddAction(QStringLiteral("btnAbout"), TOrvelaRight::Anyone(), cnNothing,
                                QStringLiteral("O programie"));
        }));
        QVERIFY_THROWS_EXCEPTION(EArgumentException, FWindow->InstallCommands([](TOrvelaCommands& ACommands) {
            ACommands.AddAction(QStringLiteral("btnNowhere"), TOrvelaRight::Anyone(), cnNothing,
                                QStringLiteral("Nigdzie"));
        }));
        // An item of its own that stands nowhere.
        QVERIFY_THROWS_EXCEPTION(EArgumentException, FWindow->InstallCommands([](TOrvelaCommands& ACommands) {
            // Has a caption and so brings its own item, but names neither a group nor a menu
            // section. It is refused, and the last check makes sure that no half-made item stays
            // behind.
            ACommands.AddAction(QStringLiteral("btnHidden"), TOrvelaRight::Anyone(), cnNothing,
                                QStringLiteral("Ukryte"), {.Caption = QStringLiteral("Ukryte")});
        }));
        QVERIFY(!FWindow->Ribbon()->FindItem(QStringLiteral("btnHidden")));
    }

    // A window of a later part of the program is one row of its area: the row's item comes onto
    // the ribbon in its group, after the rows installed before it (the main items before the
    // ones that may shrink) and in its section of the menu, and a click opens the window.
    void aNewWindowIsOneRow()
    {
        ShowWindow();
        int opened = 0;
        FWindow->InstallCommands([&](TOrvelaCommands& ACommands) {
            // The key names the window for TAppMdi. Group and Menu say where the new item goes, so
            // the ribbon itself needs no change for a further window.
            ACommands.AddWindow(QStringLiteral("btnCosts"), QStringLiteral("COSTS"), TOrvelaRight::Anyone(),
                                cnProjects, QStringLiteral("Koszty"),
                                {.Caption = QStringLiteral("Koszty"),
                                 .Hint = QStringLiteral("Koszty projektów"),
                                 .Icon = aiBilling,
                                 .Group = rgProjects,
                                 .Menu = msSettings},
                                [&](const TOrvelaCommandCall&) {
                                    ++opened;
                                    return new TfrmSampleList(QStringLiteral("Koszty"));
                                });
        });
        TAppRibbon* ribbon = FWindow->Ribbon();
        QStringList projects;
        for (const QString& item : VisibleRibbonItems(ribbon))
            if (item.startsWith(QStringLiteral("Projekty: ")))
                projects << item;
        // The new item stands after the two main items installed before it, yet ahead of the
        // billing item, which may shrink and therefore stays at the end of the group.
        QCOMPARE(projects,
                 (QStringList{QStringLiteral("Projekty: Projekty"), QStringLiteral("Projekty: Zadania"),
                              QStringLiteral("Projekty: Koszty"), QStringLiteral("Projekty: Rozliczenia")}));
        QAction* item = ribbon->FindItem(QStringLiteral("btnCosts"));
        QCOMPARE(item->toolTip(), QStringLiteral("Koszty projektów"));
        QVERIFY(item->isEnabled());
        const QList<QAction*> menu = ribbon->ApplicationMenu()->actions();
        // Added to the settings section: directly after the existing entry and before the
        // separator that closes the section.
        QCOMPARE(menu.indexOf(item), menu.indexOf(ribbon->FindItem(QStringLiteral("btnSettings"))) + 1);
        QVERIFY(menu.at(menu.indexOf(item) + 1)->isSeparator());

        QVERIFY(ribbon->ClickItem(item));
        QCOMPARE(opened, 1);
        QVERIFY(TAppMdi::Find(QStringLiteral("COSTS")));
    }

    // Child windows open once per key as tabs, in place of the welcome page.
    void childWindowsReplaceTheWelcomePage()
    {
        ShowWindow();
        int created = 0;
        QList<int> boards, switched;
        FWindow->InstallCommands([&](TOrvelaCommands& ACommands) {
            ACommands.At(QStringLiteral("btnProjects")).OpenChild = [&](const TOrvelaCommandCall&) {
                ++created;
                return new TfrmSampleList;
            };
            // A reference into the table, so both functions are set on the same row: OpenChild
            // makes the window, Reuse passes a new argument to one that is already open.
            TOrvelaCommand& tasks = ACommands.At(QStringLiteral("btnTasks"));
            tasks.OpenChild = [&](const TOrvelaCommandCall& ACall) {
                boards << ACall.Argument.toInt();
                return new TfrmSampleList(QStringLiteral("Zadania"));
            };
            tasks.Reuse = [&](QWidget*, const TOrvelaCommandCall& ACall) {
                switched << ACall.Argument.toInt();
            };
        });

        // Run twice on purpose: the second call finds the key open and activates the tab, so one
        // window is created.
        FWindow->ExecuteCommand(QStringLiteral("btnProjects"));
        FWindow->ExecuteCommand(QStringLiteral("btnProjects"));
        QCOMPARE(created, 1);
        QVERIFY(!FWindow->IsWelcomeShown());
        QCOMPARE(TAppMdi::DockedCount(), 1);
        // The status text of the active child window is shown in the main window's status bar.
        QCOMPARE(TAppMdi::StatusPanel()->Text(), QStringLiteral("Projektów: 5."));
        // Three runs: the first creates the window without an argument, which reads as 0; the
        // second finds it open and hands 7 to Reuse; the third has no argument and just activates
        // it. So boards holds 0 and switched holds 7, once each.
        FWindow->ExecuteCommand(QStringLiteral("btnTasks"));
        FWindow->ExecuteCommand(QStringLiteral("btnTasks"), 7);
        FWindow->ExecuteCommand(QStringLiteral("btnTasks"));
        QCOMPARE(boards, QList<int>{0});
        QCOMPARE(switched, QList<int>{7});
        QCOMPARE(TAppMdi::ActiveForm(), TAppMdi::Find(QStringLiteral("PROJECT_TASKS")));
        QVERIFY(TAppMdi::CloseAll());
        QVERIFY(FWindow->IsWelcomeShown());

        // Without a company there is nothing to open.
        FSession.Company = TCompany();
        FWindow->UpdateUserInfo();
        TModalScript script;
        script.ThenDialog(dbOk);
        FWindow->ExecuteCommand(QStringLiteral("btnProjects"));
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Message,
                 QStringLiteral("Wybierz firmę - projekty i zadania dotyczą wybranej firmy."));
        QCOMPARE(script.Dialogs.at(0).Title, QStringLiteral("Projekty"));
        QCOMPARE(created, 1);
    }

    // A window that refuses to close stops the command before anything changes, and before any
    // other window is freed; docked or floating makes no difference.
    void commandsStopWhenAWindowRefusesToClose_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("floating");
        QTest::newRow("company") << QStringLiteral("btnCompany") << QStringLiteral("Zmiana firmy") << false;
        QTest::newRow("user") << QStringLiteral("btnLogout") << QStringLiteral("Zmiana użytkownika") << true;
        // The restore has no ribbon command of its own here; without a command name the test calls
        // ReleaseDatabase, the step in which the program lets the database go.
        QTest::newRow("restore") << QString() << QStringLiteral("Odtworzenie bazy danych") << false;
    }

    void commandsStopWhenAWindowRefusesToClose()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(bool, floating);
        ShowWindow();
        int asked = 0;
        FWindow->ExecuteSelectCompany = [&](TOrvelaSession&) {
            ++asked;
            return true;
        };
        FWindow->ExecuteLogin = [&](TUser&) {
            ++asked;
            return loCancelled;
        };
        // Opened before the refusing window and willing to close. Closing the windows one by one
        // as they agree would free this one before the refusal is known; its QPointer would then
        // be null.
        QPointer<TfrmSampleList> agrees = OpenSample(QStringLiteral("PROJECTS"));
        QPointer<TfrmSampleList> refuses =
            OpenSample(QStringLiteral("PROJECT_BILLING"), QStringLiteral("Rozliczenia"));
        refuses->Refuse = true;
        // A floating window is no longer a tab, and it must be asked all the same.
        if (floating)
            QVERIFY(TAppMdi::Undock(refuses));

        TModalScript script;
        script.ThenDialog(dbOk);
        if (command.isEmpty())
            QVERIFY(!FWindow->ReleaseDatabase());
        else
            QVERIFY(FWindow->Ribbon()->ClickItem(FWindow->Ribbon()->FindItem(command)));
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Message, RefusedText);
        QCOMPARE(script.Dialogs.at(0).Title, title);
        QVERIFY(agrees && refuses);
        // Asked exactly once: the refusal is taken as it is and not tried again.
        QCOMPARE(refuses->Queries, 1);
        QCOMPARE(asked, 0);
        QVERIFY(FWindow->isVisible());
        // Nothing of the session has moved: the same user, an open database and a lock that still
        // belongs to him.
        QCOMPARE(FSession.User.Login, QStringLiteral("Admin"));
        QVERIFY(TOrvelaApp::IsConnected(FSession));
        QCOMPARE(FSession.UserLock->UserId(), FSession.User.Id);
    }

    // The company window of a change of company; the same company again changes nothing.
    void changeOfCompany()
    {
        TModalScript script;
        // First of two steps, one for each call of ChangeCompany. It checks that the current
        // company is preselected and then chooses the other one.
        script.ThenWindow<TfrmCompanySelect>([this](TfrmCompanySelect* AForm) {
            TCompany preselected;
            QVERIFY(AForm->SelectedCompany(preselected));
            QCOMPARE(preselected.Id, FAlfa.Id);
            AForm->SelectById(FBeta.Id);
            FindControl<QPushButton>(AForm, "btnChoose")->click();
        });
        // The second step chooses what is preselected, by then the company just taken.
        // ChangeCompany returns false for it, and the log keeps a single line for the one real
        // change.
        script.ThenWindow<TfrmCompanySelect>(
            [](TfrmCompanySelect* AForm) { FindControl<QPushButton>(AForm, "btnChoose")->click(); });
        QVERIFY(FWindow->ChangeCompany());
        QCOMPARE(FSession.Company.Id, FBeta.Id);
        QCOMPARE(FWindow->windowTitle(), QStringLiteral("Orvela - Beta - Administrator (Admin)"));
        QCOMPARE(FWindow->StatusPanelText(3), QStringLiteral("Firma: Beta (NIP 774-000-14-54)"));
        QVERIFY(!FWindow->ChangeCompany());
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(ReadLog().count(QStringLiteral("[INFORMACJA] Użytkownik Admin zmienił firmę na Beta.")), 1);
    }

    // The window hides while the next user signs in through the login window with the session
    // lock's check, and shows again with everything of the new user.
    void switchingUser()
    {
        ShowWindow();
        TModalScript script;
        script.ThenWindow<TfrmLogin>([this](TfrmLogin* AForm) {
            // While the login window is open, nobody is signed in: the user is cleared and the
            // lock released, so the same user could sign in again as well.
            QVERIFY(!FWindow->isVisible());
            QCOMPARE(FSession.User.Id, 0);
            QCOMPARE(FSession.UserLock->UserId(), 0);
            QVERIFY(AForm->CheckUserFunc());
            SignIn(AForm, QStringLiteral("jan"), JanPassword);
        });
        QVERIFY(FWindow->Ribbon()->ClickItem(FWindow->Ribbon()->FindItem(QStringLiteral("btnLogout"))));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QVERIFY(FWindow->isVisible());
        // This user has access to the company of the session, so it is kept without asking; a
        // company window would be noted as unexpected.
        QCOMPARE(FSession.User.Id, FJanId);
        QCOMPARE(FSession.UserLock->UserId(), FJanId);
        // The rights have been loaded for the company of the session, not just for the user.
        QCOMPARE(FSession.User.PermissionsCompanyId, FAlfa.Id);
        QCOMPARE(FWindow->windowTitle(), QStringLiteral("Orvela - Alfa - Jan Kowalski (jan)"));
        QCOMPARE(FindControl<QLabel>(FWindow, "lblWelcome")->text(),
                 QStringLiteral("Witaj, Jan Kowalski (jan)"));
        QCOMPARE(VisibleTabs(FWindow->Ribbon()),
                 (QStringList{QStringLiteral("Start"), QStringLiteral("Pomoc")}));
        // The hook that stores the window size must still be set after the change of user.
        QVERIFY(ScalePersistHook());
        QCOMPARE(FTerminated, 0);
        QVERIFY(ReadLog().contains(QStringLiteral("[INFORMACJA] Wylogowano użytkownika Admin.")));
    }

    // Two ways out of a change of user: the login window is closed, or the login succeeds but no
    // company is chosen. The second user has no access to the company of the session, so she has
    // to choose and closes that window.
    void switchingUserThatEndsTheProgram_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("cancelled") << QString() << QStringLiteral("Program zamknięty - logowanie anulowane.");
        QTest::newRow("no company of his")
            << QStringLiteral("ola")
            << QStringLiteral("Program zamknięty - użytkownik ola nie wybrał firmy, do której ma dostęp.");
    }

    void switchingUserThatEndsTheProgram()
    {
        QFETCH(QString, login);
        QFETCH(QString, logLine);
        ShowWindow();
        TModalScript script;
        script.ThenWindow<TfrmLogin>([login](TfrmLogin* AForm) {
            if (login.isEmpty())
                AForm->CloseButton()->click();
            else
                SignIn(AForm, login, JanPassword);
        });
        if (!login.isEmpty())
            script.ThenWindow<TfrmCompanySelect>([this](TfrmCompanySelect* AForm) {
                // Only the companies of the new user are offered.
                QCOMPARE(AForm->Companies().size(), 1);
                QCOMPARE(AForm->Companies().at(0).Id, FBeta.Id);
                AForm->CloseButton()->click();
            });
        FWindow->SwitchUser();
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(FTerminated, 1);
        // Also after a successful login: without a company the new user does not stay in the
        // session, and the window is not shown again.
        QCOMPARE(FSession.User.Id, 0);
        QVERIFY(!FWindow->isVisible());
        QCOMPARE(FWindow->StatusPanelText(0), QStringLiteral("Nie zalogowano"));
        QVERIFY(ReadLog().contains(QStringLiteral("[INFORMACJA] ") + logLine));
    }

    void changingPassword_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("terminated");
        // Cancelling a change of password leaves the program running, unlike cancelling a login;
        // only too many wrong passwords end it.
        QTest::newRow("changed") << int(loSuccess) << 0;
        QTest::newRow("cancelled") << int(loCancelled) << 0;
        QTest::newRow("locked out") << int(loLocked) << 1;
    }

    void changingPassword()
    {
        QFETCH(int, outcome);
        QFETCH(int, terminated);
        QString asked;
        // Replaces the password window. It notes for whom it was called and returns the outcome of
        // the row.
        FWindow->ExecuteChangePassword = [&](const TUser& AUser) {
            asked = AUser.Login;
            return TLoginOutcome(outcome);
        };
        QVERIFY(
            FWindow->Ribbon()->ClickItem(FWindow->Ribbon()->FindItem(QStringLiteral("btnChangePassword"))));
        QCOMPARE(asked, QStringLiteral("Admin"));
        QCOMPARE(FTerminated, terminated);
        // The line has to be there in the locked row and absent in the other two, so both
        // directions are compared.
        QCOMPARE(ReadLog().contains(
                     QStringLiteral("[BŁĄD] Program zamknięty - przekroczono liczbę prób podania hasła "
                                    "przy zmianie hasła (Admin).")),
                 terminated == 1);
    }

    // Administrators' commands ask who runs them, not only which buttons are shown: a user
    // reaching one, or an administrator whose role was taken away meanwhile, is refused.
    void administratorCommandsCheckTheUser_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("administrator, connections")
            << QStringLiteral("Admin") << QStringLiteral("connections") << true;
        QTest::newRow("administrator, backup") << QStringLiteral("Admin") << QStringLiteral("backup") << true;
        QTest::newRow("user, connections") << QStringLiteral("jan") << QStringLiteral("connections") << false;
        QTest::newRow("user, backup") << QStringLiteral("jan") << QStringLiteral("backup") << false;
        QTest::newRow("user, users") << QStringLiteral("jan") << QStringLiteral("users") << false;
        // The role is withdrawn after the sign-in, so the session still takes him for an
        // administrator.
        QTest::newRow("former administrator") << QStringLiteral("szef") << QStringLiteral("backup") << false;
    }

    void administratorCommandsCheckTheUser()
    {
        QFETCH(QString, login);
        QFETCH(QString, command);
        QFETCH(bool, allowed);
        SignInAs(login);
        if (login == QStringLiteral("szef")) {
            // Another administrator takes the role away while szef works.
            TUser stored;
            QVERIFY(FSession.Users->FindByLogin(login, stored));
            stored.IsAdmin = false;
            // Saves the change to the store alone. The check below confirms that the session still
            // has the old flag, so a refusal can only come from asking the store again.
            FSession.Users->Save(stored);
            QVERIFY(FSession.User.IsAdmin);
        }
        QStringList ran;
        // Returns false, meaning that nothing was saved, so no message about changed connections
        // follows.
        FWindow->ExecuteConnections = [&](const QString& AFileName) {
            ran << QStringLiteral("connections ") + AFileName;
            return false;
        };
        FWindow->InstallCommands([&](TOrvelaCommands& ACommands) {
            ACommands.At(QStringLiteral("btnBackup")).Run = [&](const TOrvelaCommandCall& ACall) {
                ran << QStringLiteral("backup ") + ACall.Session.User.Login + QLatin1Char(' ') +
                           ACall.Session.ConnectionParams.Database;
            };
            // Returning nullptr opens no window; the command is only needed to show whether it
            // gets that far.
            ACommands.At(QStringLiteral("btnUsers")).OpenChild = [&](const TOrvelaCommandCall&) {
                ran << QStringLiteral("users");
                return nullptr;
            };
        });

        TModalScript script;
        if (!allowed)
            script.ThenDialog(dbOk);
        if (command == QStringLiteral("connections"))
            FWindow->ExecuteCommand(QStringLiteral("btnDbConnections"));
        else if (command == QStringLiteral("backup"))
            FWindow->ExecuteCommand(QStringLiteral("btnBackup"));
        else
            FWindow->ExecuteCommand(QStringLiteral("btnUsers"));
        QTRY_VERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        if (allowed) {
            QCOMPARE(ran.size(), 1);
            // One condition for both allowed rows: the connections command receives the
            // configuration file, the backup command the session with its user and database.
            QVERIFY(ran.at(0) == QStringLiteral("connections ") + FSession.ConfigFileName ||
                    ran.at(0) == QStringLiteral("backup Admin ") + DatabaseFile());
            return;
        }
        QVERIFY(ran.isEmpty());
        QCOMPARE(script.Dialogs.at(0).Kind, dkError);
        QCOMPARE(script.Dialogs.at(0).Message,
                 QStringLiteral("Tę funkcję może uruchomić tylko administrator programu."));
        QVERIFY(ReadLog().contains(QStringLiteral("nie jest aktywnym administratorem")));
    }

    // A restore from the main window: the program lets the database go, the backup replaces it
    // after a safety copy of the current state, the log says who did it, and the program is
    // started again; no backup runs at that close.
    void restoreFromTheMainWindow()
    {
        // Backup first, then a company that is not in it. After the restore the company must be
        // gone, which shows that the file was really replaced.
        const QString zip = FFolder->filePath(QStringLiteral("kopia/Orvela_20260101_080000.zip"));
        QString message;
        QVERIFY2(TDbFileBackup::BackupSqlite(FSession.ConnectionParams, zip, message), qPrintable(message));
        TCompany gamma = Business(QStringLiteral("Gamma"), QStringLiteral("1060000062"));
        FSession.Companies->Save(gamma); // made after the backup: the restore takes it away
        int restarts = 0;
        FWindow->RestartProgram = [&] { ++restarts; };
        FWindow->InstallCommands([this, zip](TOrvelaCommands& ACommands) {
            ACommands.At(QStringLiteral("btnBackup")).Run = [zip](const TOrvelaCommandCall& ACall) {
                // Copied, because the lambda at the end of the call keeps the function for itself.
                // The administrator is asked again through it when the restore is authorized.
                const auto authorize = ACall.RequireAdministrator;
                TfrmDbBackup::ExecuteForProgram(
                    ACall.Session.ConnectionParams, ACall.Session.User.Login, ACall.ReleaseDatabase,
                    ACall.Restart,
                    [zip](const TDbConnectionParams& AParams, TDbReleaseFunc ARelease,
                          TDbAuthorizeFunc AAuthorize) {
                        // Drives the real backup form in code and does not run it as a modal
                        // window. Release and authorization are the functions of the program, so
                        // closing the database and the check of the user take their normal path.
                        TfrmDbBackup form;
                        form.SetReleaseDatabase(ARelease);
                        form.SetAuthorize(AAuthorize);
                        form.LoadDatabase(AParams);
                        // On failure QTRY_COMPARE leaves the function with a plain return, which a
                        // function returning bool does not allow; the small lambda around it takes
                        // that return. The wait lets the loading of the database finish first.
                        [&] { QTRY_COMPARE(form.Operation(), boNone); }();
                        form.edRestoreFile->setText(zip);
                        form.chkConfirmRestore->setChecked(true);
                        // The second wait belongs to a restore that has started; if it was refused
                        // there is nothing to wait for, and Restored gives the result either way.
                        if (form.StartRestore())
                            [&] { QTRY_COMPARE(form.Operation(), boNone); }();
                        return form.Restored();
                    },
                    [authorize] { return authorize(QStringLiteral("Kopia bazy danych")); });
            };
        });
        TModalScript script;
        script.ThenDialog(dbOk);
        FWindow->ExecuteCommand(QStringLiteral("btnBackup"));
        QTRY_VERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Dialogs.at(0).Message,
                 QStringLiteral("Odtworzono bazę danych z kopii. Program uruchomi się "
                                "ponownie i połączy się z odtworzoną bazą."));
        QCOMPARE(restarts, 1);
        // The database stays released after the restore, and with it the backup option of the exit
        // question is gone; the program is expected to start again.
        QVERIFY(!TOrvelaApp::IsConnected(FSession));
        QVERIFY(!FWindow->CloseOptionAllowed());
        QVERIFY(ReadLog().contains(QStringLiteral("Użytkownik Admin odtworzył bazę danych z kopii.")));
        // The chosen backup lies in a different folder, so this finds the safety copy alone, taken
        // before the old state was replaced.
        const QStringList safety = QDir(FFolder->filePath(QStringLiteral("Kopie")))
                                       .entryList({QStringLiteral("Orvela_*_przed_odtworzeniem.zip")});
        QCOMPARE(safety.size(), 1);

        // A connection of its own, because the session has let the database go. It checks that the
        // restored file is sound and that the later company is missing.
        TdmDatabase check;
        QVERIFY(check.Connect(FSession.ConnectionParams));
        QCOMPARE(check.GetValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(check.GetValue(QStringLiteral("SELECT COUNT(*) FROM firma WHERE nazwa_skrocona = 'Gamma'"))
                     .toInt(),
                 0);
    }

    // A saved change of the connections says when it takes effect.
    void connectionsSaved()
    {
        // Returning true means that the connections were saved; this is what brings up the
        // message.
        FWindow->ExecuteConnections = [](const QString&) { return true; };
        TModalScript script;
        script.ThenDialog(dbOk);
        FWindow->ExecuteCommand(QStringLiteral("btnDbConnections"));
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Dialogs.at(0).Kind, dkSuccess);
        QCOMPARE(script.Dialogs.at(0).Title, QStringLiteral("Zapisano ustawienia połączenia"));
        QCOMPARE(
            script.Dialogs.at(0).Message,
            QStringLiteral("Zapisano ustawienia połączenia z bazą danych. Zmiana zacznie działać po ponownym "
                           "uruchomieniu programu."));
    }

    // "Zakończ" asks the exit question; after "Zamknij" the open windows are asked, the automatic
    // backup runs once, and the program ends.
    void closingAsksTheExitQuestion()
    {
        ShowWindow();
        QAction* exitItem = FWindow->Ribbon()->FindItem(QStringLiteral("btnExit"));
        TModalScript script;
        script.ThenDialog(dbNo);
        QVERIFY(FWindow->Ribbon()->ClickItem(exitItem));
        QTRY_VERIFY(script.Done());
        // A copy, since later steps add to the list of dialogs.
        const TAppDialogOptions question = script.Dialogs.at(0);
        QCOMPARE(question.Message, QStringLiteral("Zamknąć program Orvela?"));
        QCOMPARE(question.Title, QStringLiteral("Zamykanie programu"));
        QCOMPARE(script.Captions.at(0), (QStringList{QStringLiteral("Zamknij"), QStringLiteral("Nie")}));
        QCOMPARE(EffectiveDefaultButton(question), dbYes);
        QVERIFY(FWindow->isVisible());

        // The second round: the question is answered with Yes, but a tab refuses. The backup count
        // of 0 shows that the windows are asked before the backup is made.
        QPointer<TfrmSampleList> tab = OpenSample(QStringLiteral("PROJECTS"));
        tab->Refuse = true;
        script.ThenDialog(dbYes);
        QVERIFY(FWindow->Ribbon()->ClickItem(exitItem));
        QTRY_VERIFY(script.Done());
        QVERIFY(FWindow->isVisible());
        QVERIFY(tab);
        QCOMPARE(FBackups, 0);
        QCOMPARE(FTerminated, 0);

        // The same click once the tab agrees: the tab is freed, one backup runs and the program is
        // ended once. After that the exit question no longer offers a backup.
        tab->Refuse = false;
        script.ThenDialog(dbYes);
        QVERIFY(FWindow->Ribbon()->ClickItem(exitItem));
        QTRY_VERIFY(!FWindow->isVisible());
        QVERIFY(!tab);
        QCOMPARE(FBackups, 1);
        QCOMPARE(FTerminated, 1);
        QVERIFY(!FWindow->CloseOptionAllowed());
    }

    // The exit question's extra button is offered to an administrator until the backup at closing
    // has run.
    void theBackupButtonOfTheExitQuestion()
    {
        ShowWindow();
        QList<TDbConnectionParams> asked;
        // The factory turns the context function into the question's extra button. The context
        // fills in the connection and the parameters; when it returns false or gives no
        // parameters, the button is not offered.
        FWindow->SetCloseOptionFactory([&](TDbCloseBackupContextFunc AContext) {
            return [&asked, AContext](QString& ACaption, TExitCloseAction& AAction) {
                TDbConnectionParams params;
                TProgramParameters* parameters = nullptr;
                if (!AContext(params, parameters) || !parameters)
                    return false;
                asked << params;
                ACaption = QStringLiteral("Utwórz kopię bazy i zamknij");
                AAction = [] { return false; }; // the copy failed and the user stays
                return true;
            };
        });
        TModalScript script;
        // With the extra button shown, Yes stands for the copy. Its action returns false, so the
        // window has to stay open, and Enter belongs to No, so a copy is never started by the
        // default button.
        script.ThenDialog(dbYes);
        FWindow->close();
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Captions.at(0), (QStringList{QStringLiteral("Utwórz kopię bazy i zamknij"),
                                                     QStringLiteral("Zamknij"), QStringLiteral("Anuluj")}));
        QCOMPARE(EffectiveDefaultButton(script.Dialogs.at(0)), dbNo);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).Database, DatabaseFile());
        QVERIFY(FWindow->isVisible());

        // For a user without the administrator role the question is back to two buttons, and asked
        // keeps its single entry from before.
        SignInAs(QStringLiteral("jan"));
        script.ThenDialog(dbNo);
        FWindow->close();
        QTRY_VERIFY(script.Done());
        QCOMPARE(script.Captions.at(1), (QStringList{QStringLiteral("Zamknij"), QStringLiteral("Nie")}));
        QCOMPARE(asked.size(), 1);
    }

    // With one idle minute and no input the countdown warns and the program closes by itself,
    // freeing the windows without asking them.
    void idleTimeClosesTheProgram()
    {
        ShowWindow();
        QPointer<TfrmSampleList> tab = OpenSample(QStringLiteral("PROJECTS"));
        // Would refuse an ordinary close; the idle close must free it all the same, or one window
        // could keep an abandoned program open.
        tab->Refuse = true;
        TAppExitGuard::SetIdleMinutes(1);
        // Moves the guard's clock by exactly the one minute that is allowed, so the next check
        // finds the time used up.
        FNow = FNow.addSecs(60);
        QStringList seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Notes each new text of the countdown. After the first text the captions of the
            // buttons are added once, so entry 0 is the warning and entry 1 the one button
            // offered.
            if (auto* dialog = qobject_cast<TfrmAppDialog*>(QApplication::activeModalWidget()))
                if (seen.isEmpty() || seen.last() != dialog->MessageLabel()->text()) {
                    seen << dialog->MessageLabel()->text();
                    if (seen.size() == 1)
                        seen << TModalScript::VisibleCaptions(dialog);
                }
        });
        watch.start(0);
        // Shortened so that the test need not wait: 60 steps of 5 ms take about a third of a
        // second instead of a minute.
        AppExitGuardTesting::SetCountdownInterval(5);
        AppExitGuardTesting::SetCheckInterval(10);
        QTRY_VERIFY_WITH_TIMEOUT(!FWindow->isVisible(), 10000);
        watch.stop();
        QVERIFY(seen.size() >= 3);
        QCOMPARE(seen.at(0),
                 QStringLiteral("Brak pracy w programie od 1 min. Program zostanie zamknięty za 60 s - "
                                "niezapisane zmiany w otwartych oknach przepadną."));
        QCOMPARE(seen.at(1), QStringLiteral("Nie zamykaj"));
        QVERIFY(!tab);
        QCOMPARE(FTerminated, 1);
    }

    // Once the window is open, another sign-in of the same user or an administrator's logout
    // request ends the session: windows closed without asking, the lock released, a log line and
    // a message, and the program closed.
    void takeoverEndsTheSession_data()
    {
        QTest::addColumn<QString>("administrator");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("message");
        // A request without an administrator's name means that the same user signed in elsewhere;
        // with a name it is a logout by that administrator. The two differ in log line and
        // message. The message is a pattern, because it contains the time of the request.
        QTest::newRow("sign-in elsewhere")
            << QString()
            << QStringLiteral(
                   "[OSTRZEŻENIE] Sesja zakończona - użytkownik Administrator (Admin) zalogował się w "
                   "programie na komputerze BIURO-2.")
            << QStringLiteral(
                   "^Użytkownik Administrator \\(Admin\\) zalogował się w programie na komputerze BIURO-2 "
                   "o \\d\\d:\\d\\d, więc ten program zostanie zamknięty\\.$");
        QTest::newRow("administrator")
            << QStringLiteral("Kierownik")
            << QStringLiteral(
                   "[OSTRZEŻENIE] Sesja zakończona - administrator Kierownik wylogował użytkownika "
                   "Administrator (Admin) (komputer BIURO-2).")
            << QStringLiteral(
                   "^Administrator Kierownik wylogował użytkownika Administrator \\(Admin\\) z programu "
                   "na komputerze BIURO-2 o \\d\\d:\\d\\d\\. Program zostanie zamknięty\\.$");
    }

    void takeoverEndsTheSession()
    {
        QFETCH(QString, administrator);
        QFETCH(QString, logLine);
        QFETCH(QString, message);
        // The window looks for a takeover every two seconds from the start, without being shown
        // first.
        QCOMPARE(FWindow->TakeoverTimer()->interval(), 2000);
        QVERIFY(FWindow->TakeoverTimer()->isActive());
        ShowWindow();
        QPointer<TfrmSampleList> tab = OpenSample(QStringLiteral("PROJECTS"));
        tab->Refuse = true;
        // A modal editor stands in the way, shown without exec so that the test goes on. It has to
        // disappear without being asked, as does the refusing tab.
        QDialog editor(FWindow.get());
        editor.setModal(true);
        editor.show();

        // Nothing asked for yet: the look finds nothing.
        QVERIFY(!FWindow->CheckTakeover());
        // A second lock on the same database under another computer name plays the other
        // workstation.
        TUserSessionLock other(&FSession.Database->UniConnection(), TOrvelaApp::ProductCode,
                               QStringLiteral("BIURO-2"));
        QVERIFY(other.RequestLogout(FSession.User.Id, administrator));
        TModalScript script;
        bool editorSeen = false;
        // The first step merely records the editor and leaves it open; the message of the ended
        // session is the second window.
        script.Then([&](QWidget* AWindow) { editorSeen = AWindow == &editor; });
        script.ThenDialog(dbOk);
        QTRY_VERIFY(editorSeen);
        // Sped up after the editor has been seen, so the takeover is sure to meet an open modal
        // window and the script takes its steps in order.
        FWindow->TakeoverTimer()->setInterval(10);
        QTRY_VERIFY(!FWindow->isVisible());
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(script.Dialogs.at(0).Title, QStringLiteral("Sesja zakończona"));
        QVERIFY2(QRegularExpression(message).match(script.Dialogs.at(0).Message).hasMatch(),
                 qPrintable(script.Dialogs.at(0).Message));
        QVERIFY(FWindow->TakenOver());
        QVERIFY(!editor.isVisible());
        QVERIFY(!tab);
        // The lock is released and no longer active in the database, so the user can sign in
        // elsewhere. No backup is made on this way out.
        QCOMPARE(FSession.UserLock->UserId(), 0);
        QVERIFY(!other.IsActive(FSession.User.Id));
        QCOMPARE(FBackups, 0);
        QCOMPARE(FTerminated, 1);
        QVERIFY(ReadLog().contains(logLine));
    }

    // A forced close while a command of a tab waits in a modal window that opened a second one:
    // both are cancelled, the newest first, the command finishes with its window still there, and
    // only then are the tabs freed and the program ended, once.
    void forcedCloseWaitsForTheModalWindowsOfACommand_data()
    {
        QTest::addColumn<bool>("takeover");
        QTest::newRow("exit guard") << false;
        QTest::newRow("takeover") << true;
    }

    void forcedCloseWaitsForTheModalWindowsOfACommand()
    {
        QFETCH(bool, takeover);
        ShowWindow();
        QPointer<TfrmSampleList> tab = OpenSample(QStringLiteral("PROJECTS"));
        tab->Refuse = true;
        std::unique_ptr<TUserSessionLock> other;
        if (takeover) {
            other = std::make_unique<TUserSessionLock>(&FSession.Database->UniConnection(),
                                                       TOrvelaApp::ProductCode, QStringLiteral("BIURO-2"));
            // Requested in advance; the takeover is noticed when force calls CheckTakeover inside
            // the second modal window.
            QVERIFY(other->RequestLogout(FSession.User.Id, QString()));
        }
        // One trigger for both rows, so the nested windows and the expected order of events are
        // the same for the two kinds of forced close.
        const auto force = [&] {
            if (takeover)
                FWindow->CheckTakeover();
            else
                TAppExitGuard::CloseWithoutQuestion(FWindow.get());
        };

        QStringList events;
        int outerResult = -1, innerResult = -1;
        // The raw pointer is captured on purpose: the command goes on using its window after both
        // dialogs, as real commands do, so the window must not be freed before the handler
        // returns.
        QObject::connect(tab->btnAdd, &QPushButton::clicked, tab, [&, form = tab.data()] {
            QDialog outer(form);
            // The timer fires inside outer.exec and opens the second dialog from there; the timer
            // of the inner one does the same. This builds two nested event loops below one click.
            QTimer::singleShot(0, &outer, [&] {
                QDialog inner(&outer);
                QTimer::singleShot(0, &inner, [&] {
                    events << QStringLiteral("forced");
                    force();
                    // The close waits for the windows: the tab is still there.
                    events << (FWindow->isVisible() ? QStringLiteral("still open")
                                                    : QStringLiteral("closed"));
                });
                innerResult = inner.exec();
                events << QStringLiteral("inner ended");
            });
            outerResult = outer.exec();
            events << QStringLiteral("outer ended");
            // The command goes on with its own window, as commands do after a dialog.
            form->SetStatus(QStringLiteral("Po oknach."));
            events << form->StatusText();
        });
        // The session's message after a takeover is answered as it comes.
        QStringList messages;
        QTimer answer;
        // The message of the ended session is itself modal and would hold up the close. Its title
        // is noted, so the row without a takeover can show that no message came.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<TfrmAppDialog*>(QApplication::activeModalWidget())) {
                messages << dialog->Options().Title;
                dialog->ButtonControl(dbOk)->click();
            }
        });
        answer.start(5);
        // Clicked from the event loop, so the test can reach the wait below; the handler runs its
        // nested loops inside that wait.
        QTimer::singleShot(0, tab->btnAdd, &QPushButton::click);
        QTRY_VERIFY(!FWindow->isVisible());
        answer.stop();

        // The order is the point: the forced close returns while the window is still open, then
        // the inner dialog ends, then the outer one, and the command still sets its status text.
        QCOMPARE(events, (QStringList{QStringLiteral("forced"), QStringLiteral("still open"),
                                      QStringLiteral("inner ended"), QStringLiteral("outer ended"),
                                      QStringLiteral("Po oknach.")}));
        QCOMPARE(innerResult, int(mrCancel));
        QCOMPARE(outerResult, int(mrCancel));
        QCOMPARE(messages, takeover ? QStringList{QStringLiteral("Sesja zakończona")} : QStringList());
        QCOMPARE(TAppMdi::Count(), 0);
        // Waited for, because the tab may be deleted a moment after the window has closed.
        QTRY_VERIFY(!tab);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(FTerminated, 1);
        // The guard's close makes the usual backup once, while a takeover leaves it out.
        QCOMPARE(FBackups, takeover ? 0 : 1);
    }

    // Another program of the same user asks this one to close: it closes without the question.
    void closeRequestOfTheSameUser()
    {
        ShowWindow();
        TModalScript script;
        bool accepted = false;
        // RequestClose waits up to five seconds for an answer, and the window can answer only
        // while the event loop of this thread runs. The request therefore comes from a second
        // thread.
        std::thread request([&] { accepted = TAppExitGuard::RequestClose(5000); });
        QTRY_VERIFY_WITH_TIMEOUT(!FWindow->isVisible(), 10000);
        // Joined before accepted is read, since the other thread writes it by reference. No script
        // step is queued, so an exit question would appear among the unexpected windows.
        request.join();
        QVERIFY(accepted);
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(FTerminated, 1);
    }

    void screenshots_data() { AddThemeScaleRows(); }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, scale);
        // Theme and scale are set before the window is shown, so the first picture already has the
        // final layout.
        SetThemeMode(dark ? tmDark : tmLight, false);
        SetScale(scale, false);
        ShowWindow();
        QCOMPARE(FormScalePercent(FWindow.get()), scale);
        QCOMPARE(FindControl<QLabel>(FWindow, "lblWelcome")->font().bold(), true);
        // Lets layout and painting finish before the picture is taken; the same is done ahead of
        // the other two.
        QCoreApplication::processEvents();
        SaveScreenshot(FWindow.get(), ScreenshotName(QStringLiteral("orvela-main-welcome"), dark, scale));

        // The notices of new items and the appearance groups of the help tab.
        TAppTaskbarBadge::SetAction(QStringLiteral("Wiadomosci"), [] {});
        TAppTaskbarBadge::SetCount(QStringLiteral("Wiadomosci"), 3,
                                   QStringLiteral("Nieprzeczytane wiadomości od Varno: 3."));
        TAppRibbon* ribbon = FWindow->Ribbon();
        // The appearance groups are on the help tab, the last one; the first tab is put back for
        // the picture with an open window.
        ribbon->SetActiveTab(ribbon->Tabs().last());
        QCoreApplication::processEvents();
        SaveScreenshot(FWindow.get(), ScreenshotName(QStringLiteral("orvela-main-notices"), dark, scale));
        ribbon->SetActiveTab(ribbon->Tabs().first());

        FWindow->InstallCommands([](TOrvelaCommands& ACommands) {
            ACommands.At(QStringLiteral("btnProjects")).OpenChild = [](const TOrvelaCommandCall&) {
                return new TfrmSampleList;
            };
        });
        FWindow->ExecuteCommand(QStringLiteral("btnProjects"));
        QCoreApplication::processEvents();
        SaveScreenshot(FWindow.get(), ScreenshotName(QStringLiteral("orvela-main-tabs"), dark, scale));
    }

    // The program body from the sign-in to the end: start-up fills the session, the main window
    // shows it, "Zakończ" and "Zamknij" end the message loop.
    void theProgramFromSignInToTheEnd()
    {
        // This test runs the whole program with a session and a window of its own, so those made
        // by init are ended first, the window before its session.
        FWindow.reset();
        TOrvelaApp::EndSession(FSession);
        const QString file = FFolder->filePath(QStringLiteral("Program.db"));
        {
            // The block ends this connection before the program opens the same file.
            TdmDatabase setup;
            QVERIFY(setup.Connect(SqliteParams(QStringLiteral("x"), file)));
            QString error;
            QVERIFY2(TDbMigrator::Global().Migrate(&setup.UniConnection(), error), qPrintable(error));
            TCompanyRepository companies(&setup.UniConnection());
            TCompany alfa = Business(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
            companies.Save(alfa);
            TUserRepository users(&setup.UniConnection());
            TUser jan = NewUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
            // The one company in this database is also his, so the program has no company to ask
            // for and no selection window is expected.
            jan.CompanyIds = {alfa.Id};
            users.Save(jan);
        }
        // Written under the default file name with this connection named as the chosen one, so
        // StartSession finds it without being given a path.
        WriteConnections(TDbConnectionConfig::DefaultFileName(),
                         {SqliteParams(QStringLiteral("Biuro"), file)}, QStringLiteral("Biuro"));

        TModalScript script;
        script.ThenWindow<TfrmLogin>(
            [](TfrmLogin* AForm) { SignIn(AForm, QStringLiteral("jan"), JanPassword); });
        script.ThenDialog(dbYes);
        QString caption, company;
        // RunMainWindow returns only when the program ends, so the window has to be looked at and
        // closed from a timer.
        QTimer seeMainWindow;
        QObject::connect(&seeMainWindow, &QTimer::timeout, [&] {
            auto* window = qobject_cast<TfrmOrvelaMain*>(AppMainWindow());
            // Waits until the main window is visible and the login window is gone. A caption
            // already noted stops further ticks from clicking the exit item a second time.
            if (!window || !window->isVisible() || QApplication::activeModalWidget() || !caption.isEmpty())
                return;
            caption = window->windowTitle();
            company = window->StatusPanelText(3);
            window->Ribbon()->ClickItem(window->Ribbon()->FindItem(QStringLiteral("btnExit")));
        });
        seeMainWindow.start(10);
        TOrvelaSession session;
        // Includes the login window, which the first step of the script answers; the exit question
        // is the second step, during RunMainWindow.
        QVERIFY(TOrvelaApp::StartSession(session));
        RunMainWindow(session, &TOrvelaApp::InstallCommands);
        seeMainWindow.stop();
        QVERIFY(script.Done());
        QVERIFY2(script.Unexpected.isEmpty(), qPrintable(script.Unexpected.join(QLatin1Char(','))));
        QCOMPARE(caption, QStringLiteral("Orvela - Alfa - Jan Kowalski (jan)"));
        QCOMPARE(company, QStringLiteral("Firma: Alfa (NIP 526-025-02-74)"));
        QCOMPARE(script.Dialogs.at(0).Message, QStringLiteral("Zamknąć program Orvela?"));
        // The main window is gone once RunMainWindow has returned, so EndSession no longer has a
        // window working on the session.
        QVERIFY(!AppMainWindow());
        TOrvelaApp::EndSession(session);
        QVERIFY(ReadLog().contains(QStringLiteral("[INFORMACJA] Zamknięto program (użytkownik jan).")));
    }
};

ORVELA_TEST_MAIN(TTestOrvelaMainForm)
#include "tst_uOrvelaMainForm.moc"
