#include "uTestSupport.h"

#include "uTestControls.h"

#include "uShellTestSupport.h"

#include "shell/uAppStartup.h"
#include "shell/uCompanySelectForm.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"

#include "foundation/uAppLog.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppUi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <ctime>

namespace {

const QString JanPassword = QStringLiteral("Tajne#Haslo1");

} // namespace

// The sign-in half of start-up: the session lock, the login window's composition, the takeover
// watch, the window scale of the user and the company choice, on a prepared SQLite database.
class TTestAppStartupSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A zone one hour east of UTC without summer time, so the times the watch shows are known.
        qputenv("TZ", "<+01>-1");
        tzset();
        TOrvelaApp::RegisterModules();
        InitializeAppUi();
        SetScale(100, false);
    }

    void init()
    {
        FFolder = std::make_unique<QTemporaryDir>();
        FParams = SqliteParams(QStringLiteral("Testowa"), FFolder->filePath(QStringLiteral("orvela.db")));
        FSession.Database = std::make_unique<TdmDatabase>();
        QVERIFY(FSession.Database->Connect(FParams));
        TOrvelaApp::SetConnection(FSession, FParams);
        bool created = false;
        QString error;
        QVERIFY2(TOrvelaApp::PrepareDatabase(FSession, created, error), qPrintable(error));
        InitUser(FJan);
        FJan.Login = QStringLiteral("jan");
        FJan.FullName = QStringLiteral("Jan Kowalski");
        FJan.SetPassword(JanPassword);
        FSession.Users->Save(FJan);
        TAppStartup::SetTakeoverWatchInterval(20);
    }

    void cleanup()
    {
        TAppStartup::SetMainWindow(nullptr);
        TAppStartup::SetTakeoverWatchInterval(0);
        TOrvelaApp::EndSession(FSession);
        SetScale(100, false);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // On SQLite the lock works on the main connection; it is prepared once; a lock that cannot be
    // made is logged and start-up goes on without it.
    void theLockIsPreparedOnceOrLoggedAndLeftOut()
    {
        TOrvelaApp::OpenUserLock(FSession);
        QVERIFY(FSession.UserLock);
        QVERIFY(!FSession.StationDatabase);
        QVERIFY(FSession.UserLock->ConfirmTakeoverFunc && FSession.UserLock->WaitProc);
        TUserSessionLock* first = FSession.UserLock.get();
        TOrvelaApp::OpenUserLock(FSession);
        QCOMPARE(FSession.UserLock.get(), first);

        std::unique_ptr<TdmDatabase> station;
        std::unique_ptr<TUserSessionLock> lock;
        TAppStartup::OpenUserLock(FSession.Database.get(), station, FParams, QStringLiteral("  "), lock);
        QVERIFY(!lock);
        QVERIFY(ReadLog().contains(QStringLiteral("[BŁĄD] Nie udało się przygotować blokady zalogowanego "
                                                  "użytkownika (praca bez niej): Nie podano kodu programu "
                                                  "(produktu).")));
        TdmDatabase unconnected;
        TAppStartup::OpenUserLock(&unconnected, station, FParams, TOrvelaApp::ProductCode, lock);
        QVERIFY(!lock && !station);
        // Without a lock the login window has no check to make.
        QVERIFY(!TAppStartup::UserCheck(nullptr));
    }

    // The question of a busy session: its own title, "Wyloguj tamtą sesję" for Yes, Yes the
    // default; the answer is the dialog's.
    void takeoverIsAskedWithTheSessionQuestion()
    {
        TOrvelaApp::OpenUserLock(FSession);
        TModalScript script;
        script.ThenDialog(dbNo);
        script.ThenDialog(dbYes);
        QVERIFY(!FSession.UserLock->ConfirmTakeoverFunc(QStringLiteral("Pytanie")));
        QVERIFY(FSession.UserLock->ConfirmTakeoverFunc(QStringLiteral("Pytanie")));
        QCOMPARE(script.Dialogs.size(), 2);
        const TAppDialogOptions& question = script.Dialogs[0];
        QCOMPARE(question.Kind, dkConfirmation);
        QCOMPARE(question.Message, QStringLiteral("Pytanie"));
        QCOMPARE(question.Title, QStringLiteral("Użytkownik jest już zalogowany"));
        QCOMPARE(question.DefaultButton, dbYes);
        QCOMPARE(script.Captions[0].value(0), QStringLiteral("Wyloguj tamtą sesję"));
    }

    // A sign-in that did not happen says why in the log and starts no watch; one that did starts
    // the watch and is remembered as the current user.
    void loginOutcomes()
    {
        TOrvelaApp::OpenUserLock(FSession);
        TModalScript script;
        script.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) { AForm->CloseButton()->click(); });
        script.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) {
            for (int i = 0; i < LoginMaxAttempts; ++i)
                SignIn(AForm, QStringLiteral("jan"), QStringLiteral("zle"));
            QCOMPARE(AForm->CloseButton()->text(), QStringLiteral("Zamknij"));
            AForm->CloseButton()->click();
        });
        script.ThenWindow<TfrmLogin>([](TfrmLogin* AForm) {
            QVERIFY(AForm->CheckUserFunc());
            SignIn(AForm, QStringLiteral("JAN"), JanPassword);
        });
        TUser user;
        QVERIFY(!TAppStartup::Login(FSession.Users.get(), FSession.Database.get(), TOrvelaApp::ProgramTitle,
                                    FSession.UserLock.get(), {}, user));
        QVERIFY(ReadLog().contains(QStringLiteral("[INFORMACJA] Program zamknięty - logowanie anulowane.")));
        QVERIFY(!TAppStartup::Login(FSession.Users.get(), FSession.Database.get(), TOrvelaApp::ProgramTitle,
                                    FSession.UserLock.get(), {}, user));
        QVERIFY(ReadLog().contains(QStringLiteral(
            "[BŁĄD] Program zamknięty po przekroczeniu dopuszczalnej liczby prób logowania.")));
        QVERIFY(!TAppStartup::TakeoverWatch());
        QVERIFY(TAppStartup::Login(FSession.Users.get(), FSession.Database.get(), TOrvelaApp::ProgramTitle,
                                   FSession.UserLock.get(), {}, user));
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(user.Id, FJan.Id);
        QCOMPARE(TAppStartup::CurrentLogin(), QStringLiteral("jan"));
        QVERIFY(!TAppStartup::CurrentUserIsAdmin());
        // Signed in through the lock's check, which now holds the user's session.
        QCOMPARE(FSession.UserLock->UserId(), FJan.Id);
        QVERIFY(TAppStartup::TakeoverWatch());
        QVERIFY(TAppStartup::TakeoverWatch()->Timer().isActive());
    }

    // Another sign-in of the user, or an administrator, asks for the session while start-up waits
    // in the company choice: the watch gives the session up, says so, and ends the start-up.
    void aTakeoverEndsTheStartUp_data()
    {
        QTest::addColumn<QString>("administrator");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("shown");
        QTest::newRow("sign-in elsewhere")
            << QString()
            << QStringLiteral(
                   "[OSTRZEŻENIE] Start programu przerwany - użytkownik Jan Kowalski (jan) zalogował się "
                   "w programie na komputerze STANOWISKO-B.")
            << QStringLiteral("^Użytkownik Jan Kowalski \\(jan\\) zalogował się w programie na komputerze "
                              "STANOWISKO-B o \\d\\d:\\d\\d, więc ten program zostanie zamknięty\\.$");
        QTest::newRow("administrator")
            << QStringLiteral("Anna Nowak")
            << QStringLiteral("[OSTRZEŻENIE] Start programu przerwany - administrator Anna Nowak wylogował "
                              "użytkownika Jan Kowalski (jan) (komputer STANOWISKO-B).")
            << QStringLiteral(
                   "^Administrator Anna Nowak wylogował użytkownika Jan Kowalski \\(jan\\) z programu "
                   "na komputerze STANOWISKO-B o \\d\\d:\\d\\d\\. Program zostanie zamknięty\\.$");
    }

    void aTakeoverEndsTheStartUp()
    {
        QFETCH(QString, administrator);
        QFETCH(QString, logged);
        QFETCH(QString, shown);
        TOrvelaApp::OpenUserLock(FSession);
        QString message;
        QVERIFY(FSession.UserLock->CheckLogin(FJan, message));
        TAppStartup::StartTakeoverWatch(FSession.UserLock.get(), FJan.DisplayName());

        // The other program, on another computer.
        TdmDatabase other;
        QVERIFY(other.Connect(FParams));
        TUserSessionLock otherLock(&other.UniConnection(), TOrvelaApp::ProductCode,
                                   QStringLiteral("STANOWISKO-B"));
        TModalScript script;
        script.ThenWindow<TfrmCompanySelect>([&](TfrmCompanySelect*) {
            if (administrator.isEmpty())
                QVERIFY(otherLock.RequestTakeover(FJan.Id));
            else
                QVERIFY(otherLock.RequestLogout(FJan.Id, administrator));
        });
        script.ThenDialog(dbOk);
        TCompany company;
        QVERIFY(!TAppStartup::SelectCompany(FSession.Companies.get(), company, true, {}, {}, false));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QVERIFY(TAppStartup::StartupTerminated());
        QCOMPARE(script.Dialogs.value(0).Title, QStringLiteral("Sesja zakończona"));
        QCOMPARE(script.Dialogs.value(0).Kind, dkInformation);
        QVERIFY2(QRegularExpression(shown).match(script.Dialogs.value(0).Message).hasMatch(),
                 qPrintable(script.Dialogs.value(0).Message));
        QVERIFY(ReadLog().contains(logged));
        // The session is given up: the other program gets it.
        QCOMPARE(FSession.UserLock->UserId(), 0);
        TUserSessionInfo info;
        QVERIFY(otherLock.Acquire(FJan.Id, info));
        QVERIFY(!TAppStartup::TakeoverWatch()->Timer().isActive());
        QVERIFY(!TAppStartup::CheckTakeoverNow());
    }

    // Where and when the other sign-in happened, as far as the session row tells it.
    void takeoverTexts_data()
    {
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QDateTime>("requested");
        QTest::addColumn<QString>("administrator");
        QTest::addColumn<QString>("text");
        const QDateTime utc(QDate(2024, 3, 4), QTime(14, 5));
        QTest::newRow("computer and time")
            << QStringLiteral("BIURO-2") << utc << QString()
            << QStringLiteral(
                   "Użytkownik Jan Kowalski (jan) zalogował się w programie na komputerze BIURO-2 o 15:05, "
                   "więc ten program zostanie zamknięty.");
        QTest::newRow("no computer") << QString() << utc << QString()
                                     << QStringLiteral(
                                            "Użytkownik Jan Kowalski (jan) zalogował się w programie o "
                                            "15:05, więc ten program zostanie zamknięty.");
        QTest::newRow("no time") << QStringLiteral("BIURO-2") << QDateTime() << QString()
                                 << QStringLiteral(
                                        "Użytkownik Jan Kowalski (jan) zalogował się w programie na "
                                        "komputerze BIURO-2, więc ten program zostanie zamknięty.");
        QTest::newRow("administrator")
            << QStringLiteral("SERWIS") << utc << QStringLiteral("Anna Nowak")
            << QStringLiteral(
                   "Administrator Anna Nowak wylogował użytkownika Jan Kowalski (jan) z programu na "
                   "komputerze SERWIS o 15:05. Program zostanie zamknięty.");
    }

    void takeoverTexts()
    {
        QFETCH(QString, computer);
        QFETCH(QDateTime, requested);
        QFETCH(QString, administrator);
        QFETCH(QString, text);
        TUserSessionInfo info;
        info.ComputerName = computer;
        info.StartedAt = requested;
        info.RequestedBy = administrator;
        QCOMPARE(TAppStartup::TakeoverDialogText(QStringLiteral("Jan Kowalski (jan)"), info), text);
    }

    // Once the main window is shown the watch stops for good: a later request is the main
    // window's business.
    void theWatchStopsWhenTheMainWindowShows()
    {
        TOrvelaApp::OpenUserLock(FSession);
        QString message;
        QVERIFY(FSession.UserLock->CheckLogin(FJan, message));
        TAppStartup::StartTakeoverWatch(FSession.UserLock.get(), FJan.DisplayName());
        QWidget main;
        TAppStartup::SetMainWindow(&main);
        main.show();
        QTRY_VERIFY(!TAppStartup::TakeoverWatch()->Timer().isActive());
        TUserSessionLock otherLock(&FSession.Database->UniConnection(), TOrvelaApp::ProductCode,
                                   QStringLiteral("STANOWISKO-B"));
        QVERIFY(otherLock.RequestTakeover(FJan.Id));
        QCoreApplication::processEvents();
        QCOMPARE(FSession.UserLock->UserId(), FJan.Id);
        QVERIFY(!TAppStartup::StartupTerminated());
    }

    // The scale chosen while signed in is the user's; after the session it is no one's.
    void theChosenScaleIsStoredWithTheUser()
    {
        FSession.User = FJan;
        TOrvelaApp::BindWindowScale(FSession);
        SetScale(125, true);
        TUser stored;
        QVERIFY(FSession.Users->FindById(FJan.Id, stored));
        QCOMPARE(stored.WindowScale, 125);
        QVERIFY(ReadLog().contains(
            QStringLiteral("[INFORMACJA] Użytkownik jan zmienił wielkość okien na 125%.")));
        TAppStartup::Detach(FSession.Database.get());
        QVERIFY(!ScalePersistHook());
        TAppStartup::BindWindowScale(FSession.Users.get(), TUser());
        QVERIFY(!ScalePersistHook());
    }

    // The company choice follows the user: the companies given to them, the only one directly,
    // adding and editing for administrators only, the company's roles applied.
    void theCompanyChoiceFollowsTheUser()
    {
        TCompany alfa = Business(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
        FSession.Companies->Save(alfa);
        TCompany beta = Business(QStringLiteral("Beta"), QStringLiteral("7740001454"));
        FSession.Companies->Save(beta);
        FJan.CompanyIds = {beta.Id};
        FSession.Users->Save(FJan);
        FSession.User = FJan;

        TModalScript script;
        QVERIFY(TOrvelaApp::SelectCompany(FSession, false));
        QCOMPARE(FSession.Company.Id, beta.Id);
        QCOMPARE(FSession.User.PermissionsCompanyId, beta.Id);
        QVERIFY(ReadLog().contains(QStringLiteral("[INFORMACJA] Wybrano firmę Beta.")));

        // Asked for explicitly, the window shows even the only company, without the editor.
        script.ThenWindow<TfrmCompanySelect>([&](TfrmCompanySelect* AForm) {
            QCOMPARE(AForm->Companies().size(), 1);
            QVERIFY(!AForm->CanManage());
            QVERIFY(!FindControl<QPushButton>(AForm, "btnAdd")->isVisible());
            AForm->CloseButton()->click();
        });
        QVERIFY(!TOrvelaApp::SelectCompany(FSession, true));
        QCOMPARE(FSession.Company.Id, beta.Id);

        FSession.User.IsAdmin = true;
        script.ThenWindow<TfrmCompanySelect>([&](TfrmCompanySelect* AForm) {
            QCOMPARE(AForm->Companies().size(), 2);
            QVERIFY(AForm->CanManage());
            AForm->SelectById(alfa.Id);
            FindControl<QPushButton>(AForm, "btnChoose")->click();
        });
        QVERIFY(TOrvelaApp::SelectCompany(FSession, false));
        QVERIFY(script.Done());
        QVERIFY(script.Unexpected.isEmpty());
        QCOMPARE(FSession.Company.Id, alfa.Id);
    }

private:
    std::unique_ptr<QTemporaryDir> FFolder;
    TDbConnectionParams FParams;
    TOrvelaSession FSession;
    TUser FJan;
};

ORVELA_TEST_MAIN(TTestAppStartupSignIn)
#include "tst_uAppStartupSignIn.moc"
