/*
 * Checks what happens when one user is signed in by two programs sharing a SQLite file: a takeover
 * at sign-in, and a logout ordered by an administrator. The database with its users, companies and
 * connection file is built once and serves both tests. Each test starts the holder process and
 * waits for its "ready" line, because there is no session to contend for earlier. It then acts
 * from this process, waits for the holder to end and reads the holder's printed lines to learn
 * what its user was shown. Sessions are kept in the shared file, which is how the two processes
 * reach each other.
 */
#include "uTestSupport.h"

#include "uTestControls.h"

#include "uShellTestSupport.h"

#include "shell/uAppStartup.h"
#include "shell/uCompanySelectForm.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"

#include "admin/uUserSessionsForm.h"

#include "foundation/uAppDataFolder.h"
#include "foundation/uDbMigrator.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

namespace {

const QString Password = QStringLiteral("Tajne#Haslo1");

// Everything the process printed so far, waiting (at most ATimeoutMs) until a line starts with
// APrefix or the process ends.
QString WaitForLine(QProcess& AProcess, QString& AOutput, const QString& APrefix, int ATimeoutMs = 20000)
{
    // AOutput belongs to the caller and grows from call to call, so a line read during an earlier
    // wait is still found by a later one. The first matching line is returned trimmed, or an empty
    // string when none came.
    QElapsedTimer timer;
    timer.start();
    // The prefix must stand at the start of the text or after a line break. Without that, "log "
    // would also match inside "dialog ", which the holder prints too.
    const QRegularExpression line(QStringLiteral("(^|\\n)") + QRegularExpression::escape(APrefix) +
                                  QStringLiteral("[^\\n]*"));
    while (timer.elapsed() < ATimeoutMs) {
        // Matched before the process state is looked at, so text already collected counts even
        // when the process has ended.
        const QRegularExpressionMatch match = line.match(AOutput);
        if (match.hasMatch())
            return match.captured().trimmed();
        if (AProcess.state() == QProcess::NotRunning)
            break;
        // Waits in slices of at most 100 ms, so that the time limit and the end of the process are
        // noticed soon.
        AProcess.waitForReadyRead(100);
        AOutput += QString::fromUtf8(AProcess.readAllStandardOutput());
    }
    // Picks up what the process printed between the last read and its end, then tries the match
    // once more.
    AOutput += QString::fromUtf8(AProcess.readAllStandardOutput());
    const QRegularExpressionMatch match = line.match(AOutput);
    return match.hasMatch() ? match.captured().trimmed() : QString();
}

} // namespace

// Two programs on one SQLite file, the same user: the second sign-in finds the session of the
// first, may take it over, and the first then ends its start-up. The first program is a real
// second process (shell_session_holder); the "other computer" of each is its COMPUTERNAME.
class TTestSessionTakeover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TOrvelaApp::RegisterModules();
        FDatabaseFile = QDir(AppDataDirectory()).filePath(QStringLiteral("wspolna.db"));
        // SQLite creates a missing file but not a missing folder, so the folder must exist before
        // Connect.
        QDir().mkpath(AppDataDirectory());
        TdmDatabase setup;
        QVERIFY(setup.Connect(SqliteParams(QStringLiteral("x"), FDatabaseFile)));
        QString error;
        // The migration creates the tables, so it has to come before the repositories save
        // anything.
        QVERIFY2(TDbMigrator::Global().Migrate(&setup.UniConnection(), error), qPrintable(error));
        TUserRepository users(&setup.UniConnection());
        TUser jan;
        InitUser(jan);
        jan.Login = QStringLiteral("jan");
        jan.FullName = QStringLiteral("Jan Kowalski");
        jan.SetPassword(Password);
        users.Save(jan);
        // Read after Save, because the id is given to the user when it is stored. FSzef is copied
        // after its Save for the same reason.
        FJanId = jan.Id;
        TUser szef;
        InitUser(szef);
        szef.Login = QStringLiteral("szef");
        szef.FullName = QStringLiteral("Adam Szef");
        szef.IsAdmin = true;
        szef.SetPassword(Password);
        users.Save(szef);
        FSzef = szef;
        // Two companies: both programs stop in the company choice.
        TCompanyRepository companies(&setup.UniConnection());
        TCompany alfa = Business(QStringLiteral("Alfa"), QStringLiteral("5260250274"));
        companies.Save(alfa);
        TCompany beta = Business(QStringLiteral("Beta"), QStringLiteral("7740001454"));
        companies.Save(beta);
        // StartSession is given no database path and finds the file through this default
        // connection; the holder process gets the path as an argument.
        WriteConnections(TDbConnectionConfig::DefaultFileName(),
                         {SqliteParams(QStringLiteral("Wspólna"), FDatabaseFile)}, QStringLiteral("Wspólna"));
    }

    void cleanup()
    {
        // Runs after a failed test as well, so a session taken over does not stay in the shared
        // file. It also runs after the second test, which does not start FSession, so EndSession
        // has to accept a session with nobody signed in.
        TOrvelaApp::EndSession(FSession);
        qunsetenv("COMPUTERNAME");
    }

    // "Nie" keeps the other session and refuses with the busy text; "Tak" (Wyloguj tamtą sesję)
    // takes it over: the first program shows why it ends and its start-up ends.
    void aSecondSignInTakesTheSessionOver()
    {
        QProcess holder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set for the child process alone. This process takes its own name later with qputenv,
        // which no longer reaches the running child.
        environment.insert(QStringLiteral("COMPUTERNAME"), QStringLiteral("STANOWISKO-A"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        holder.setProcessEnvironment(environment);
        holder.start(QStringLiteral(ORVELA_SESSION_HOLDER),
                     {FDatabaseFile, QStringLiteral("jan"), Password, QStringLiteral("50")});
        QString output;
        // The holder must have its session before this process signs in, otherwise there would be
        // no conflict and no question.
        QVERIFY2(!WaitForLine(holder, output, QStringLiteral("ready")).isEmpty(), qPrintable(output));

        qputenv("COMPUTERNAME", "STANOWISKO-B");
        TModalScript script;
        QString refusal;
        // One window handler makes both attempts. Each click opens a question while the handler is
        // still running, and the two queued answers are used in order: first No, then Yes.
        script.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
            AForm->LoginEdit()->setText(QStringLiteral("jan"));
            AForm->PasswordEdit()->setText(Password);
            FindControl<QPushButton>(AForm, "btnLogin")->click(); // answered "Nie"
            refusal = AForm->StatusText();
            QCOMPARE(AForm->Stage(), lsCredentials);
            // The password was right, so a refusal because of the other session must not count as
            // a failed attempt.
            QCOMPARE(AForm->FailedAttempts(), 0);
            AForm->PasswordEdit()->setText(Password);
            FindControl<QPushButton>(AForm, "btnLogin")->click(); // answered "Wyloguj tamtą sesję"
        });
        script.ThenDialog(dbNo);
        script.ThenDialog(dbYes);
        // After the takeover the start-up goes on to the company choice. Closing it without a
        // choice is what makes StartSession return false.
        script.ThenWindow<TfrmCompanySelect>([](TfrmCompanySelect* AForm) { AForm->CloseButton()->click(); });
        QVERIFY(!TOrvelaApp::StartSession(FSession));
        QVERIFY(script.Done());
        QVERIFY2(script.Unexpected.isEmpty(), qPrintable(script.Unexpected.join(QLatin1Char(','))));

        // The question names the other computer and since when the user works there.
        const QString place =
            QStringLiteral(" na komputerze STANOWISKO-A od \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d");
        // One question for each click; a third would mean that the takeover itself asked again.
        QCOMPARE(script.Dialogs.size(), 2);
        QCOMPARE(script.Dialogs[0].Title, QStringLiteral("Użytkownik jest już zalogowany"));
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Użytkownik Jan Kowalski \\(jan\\) jest już zalogowany w "
                                              "programie") +
                               place +
                               QStringLiteral("\\.\\r\\n\\r\\nWylogować tamtą sesję i zalogować się tutaj\\? "
                                              "Zmiany niezapisane w oknach otwartych w tamtym programie mogą "
                                              "zostać utracone\\.$"))
                .match(script.Dialogs[0].Message)
                .hasMatch(),
            qPrintable(script.Dialogs[0].Message));
        QCOMPARE(script.Captions[0].value(0), QStringLiteral("Wyloguj tamtą sesję"));
        QVERIFY2(QRegularExpression(QStringLiteral("^Użytkownik Jan Kowalski \\(jan\\) jest już zalogowany w "
                                                   "programie") +
                                    place +
                                    QStringLiteral("\\. Zamknij tamten program albo zaloguj się jako inny "
                                                   "użytkownik\\.$"))
                     .match(refusal)
                     .hasMatch(),
                 qPrintable(refusal));
        // The warning comes from the first click, answered with No; the request and the takeover
        // entries come from the second.
        const QString log = ReadLog();
        QVERIFY(log.contains(QStringLiteral(
            "[OSTRZEŻENIE] Odmowa logowania - użytkownik jan jest już zalogowany (komputer STANOWISKO-A).")));
        QVERIFY(log.contains(QStringLiteral(
            "[INFORMACJA] Żądanie wylogowania użytkownika jan z innego programu (komputer STANOWISKO-A).")));
        QVERIFY(log.contains(
            QStringLiteral("[INFORMACJA] Przejęto sesję użytkownika jan (komputer STANOWISKO-A).")));
        // The start-up was broken off at the company choice, yet the user and the lock are already
        // in the session, so the takeover was complete before that window. The cleanup releases
        // them.
        QCOMPARE(FSession.User.Id, FJanId);
        QCOMPARE(FSession.UserLock->UserId(), FJanId);

        // The first program gave the session up, said why, and ended its start-up.
        QVERIFY2(holder.state() == QProcess::NotRunning || holder.waitForFinished(20000), qPrintable(output));
        output += QString::fromUtf8(holder.readAllStandardOutput());
        QCOMPARE(holder.exitCode(), 0);
        // The holder prints a dialog as its title, a tab and the message. The message must name
        // this process's computer, STANOWISKO-B, and not the holder's own.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("\\ndialog Sesja zakończona\\tUżytkownik Jan Kowalski \\(jan\\) "
                                    "zalogował się w programie na komputerze STANOWISKO-B o "
                                    "\\d\\d:\\d\\d, więc ten program zostanie zamknięty\\.\\n"))
                     .match(output)
                     .hasMatch(),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("\nresult 0 1\n")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("unexpected")), qPrintable(output));
        // The process has ended, but its lines are in output, so the wait returns at once. mid(4)
        // cuts off the four characters of "log " and leaves the file name.
        QFile holderLog(WaitForLine(holder, output, QStringLiteral("log ")).mid(4));
        QVERIFY(holderLog.open(QIODevice::ReadOnly));
        const QString firstLog = QString::fromUtf8(holderLog.readAll());
        QVERIFY(firstLog.contains(
            QStringLiteral("[OSTRZEŻENIE] Start programu przerwany - użytkownik Jan Kowalski "
                           "(jan) zalogował się w programie na komputerze STANOWISKO-B.")));
        // The holder's company window was closed by the takeover and not by its user, so its log
        // must not say that no company was chosen.
        QVERIFY(!firstLog.contains(QStringLiteral("nie wybrano firmy")));
    }

    // An administrator's "Wyloguj" in the list of signed-in users: the other program (a second
    // process on the same file) sees the request on its session row, says who ended it and gives
    // the session up within seconds.
    void anAdministratorLogsAnotherProgramOut()
    {
        QProcess holder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("COMPUTERNAME"), QStringLiteral("STANOWISKO-A"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        holder.setProcessEnvironment(environment);
        // The last argument is how often the holder looks at its session, in milliseconds: 2000
        // here for the pace of the running program, 50 in the other test to keep it quick.
        holder.start(QStringLiteral(ORVELA_SESSION_HOLDER),
                     {FDatabaseFile, QStringLiteral("jan"), Password, QStringLiteral("2000")});
        QString output;
        QVERIFY2(!WaitForLine(holder, output, QStringLiteral("ready")).isEmpty(), qPrintable(output));

        TdmDatabase database;
        QVERIFY(database.Connect(SqliteParams(QStringLiteral("x"), FDatabaseFile)));
        TUserRepository users(&database.UniConnection());
        // The computer name is passed in directly, so COMPUTERNAME plays no part here; BIURO must
        // come back in the message the holder shows.
        TUserSessionLock lock(&database.UniConnection(), TOrvelaApp::ProductCode, QStringLiteral("BIURO"));
        TUserSessionInfo info;
        // The administrator needs a session of his own, for the request is sent through this lock.
        // It is also the one session left in the list at the end.
        QVERIFY(lock.Acquire(FSzef.Id, info));
        TfrmUserSessions form(nullptr, &lock, FSzef, &users);
        // Answers the form's question with yes, so LogoutSelected can run without a window to
        // click.
        form.SetConfirm([](const QString&) { return true; });
        QVERIFY(form.SelectUser(FJanId));
        QVERIFY(form.LogoutSelected());
        // Sending the request does not end the session. Until the other program sees it, the row
        // stays in the list and shows that the logout is under way.
        QCOMPARE(
            form.View()->SourceModel()->DisplayText(form.SelectedIndex(), TUserSessionListModel::scState),
            QStringLiteral("wylogowywanie..."));
        QCOMPARE(form.StatusText(),
                 QStringLiteral("Wysłano wylogowanie użytkownika Jan Kowalski - jego program "
                                "wyloguje się w ciągu kilku sekund."));

        // The other program looks every 2 s, as the running program does.
        QElapsedTimer elapsed;
        elapsed.start();
        // With a look every 2 s, the 10 s limit leaves room for about five looks.
        QVERIFY2(holder.waitForFinished(10000), qPrintable(output));
        QVERIFY(elapsed.elapsed() < 10000);
        output += QString::fromUtf8(holder.readAllStandardOutput());
        QVERIFY2(QRegularExpression(
                     QStringLiteral("\\ndialog Sesja zakończona\\tAdministrator Adam Szef \\(szef\\) "
                                    "wylogował użytkownika Jan Kowalski \\(jan\\) z programu na "
                                    "komputerze BIURO o \\d\\d:\\d\\d\\. Program zostanie "
                                    "zamknięty\\.\\n"))
                     .match(output)
                     .hasMatch(),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("\nresult 0 1\n")), qPrintable(output));
        // The session is gone from the list, and the lock of that user is free again.
        form.LoadSessions();
        // The list held two sessions, jan's and the administrator's; after reloading just the
        // administrator's is left.
        QCOMPARE(form.Sessions().size(), 1);
        QVERIFY(!lock.IsActive(FJanId));
        // The cleanup ends FSession alone, so this separate lock has to be released here.
        lock.Release();
    }

private:
    QString FDatabaseFile;
    TUser FSzef;
    int FJanId = 0;
    // A member and not a local variable, because a failed check leaves the test function early and
    // cleanup must still be able to end the session.
    TOrvelaSession FSession;
};

ORVELA_TEST_MAIN(TTestSessionTakeover)
#include "tst_uSessionTakeover.moc"
