/*
 * Plays two running programs against each other inside one test: two lock objects, each with its
 * own connection to the same database file, compete for the same user. They meet in the rows of
 * uzytkownik_sesja and in a lock held beside the row, so a row alone does not prove that a session
 * is alive. CheckLogin either takes the lock, refuses with a message, or, once the user has
 * confirmed, asks the holder to let go and waits for it. The tests replace the question, the sleep
 * and the wait with lambdas, so a takeover runs in one thread without real delays.
 */
#include "access/uUserSessionLock.h"
#include "foundation/uAppDate.h"
#include "foundation/uAppLog.h"
#include "foundation/uDbMigrator.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace {

// An empty full name is allowed; the messages then show the login alone.
TUser User(int AId, const QString& ALogin, const QString& AName)
{
    TUser user;
    user.Id = AId;
    user.Login = ALogin;
    user.FullName = AName;
    return user;
}

// The log is read whole and is not cleared between the tests here, so the checks search for texts
// naming a particular user and computer. An unreadable file gives an empty string, which makes
// those checks fail instead of passing unnoticed.
QString LogText()
{
    QFile f(LogFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestUserSessionLock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. Most tests use uzytkownik_sesja without creating it, so its
    // schema step has to be registered before a test database is opened.
    void initTestCase() { RegisterUserSessionSchema(TDbMigrator::Global()); }

    void createChecksItsArguments()
    {
        // Bad arguments stop the constructor with an exception, so no lock object exists without a
        // connection or a product.
        QCOMPARE(ExceptionMessage([] { TUserSessionLock lock(nullptr, QStringLiteral("X"), QString()); }),
                 QStringLiteral("Brak połączenia do blokady użytkownika."));
        TTestDatabase db;
        // A product of spaces counts as missing, because the code is trimmed before it is checked.
        QCOMPARE(ExceptionMessage(
                     [&] { TUserSessionLock lock(&db.Connection(), QStringLiteral("  "), QString()); }),
                 QStringLiteral("Nie podano kodu programu (produktu)."));
        // The product is trimmed and put in upper case, so programs that spell it differently
        // still compete for the same lock.
        TUserSessionLock lock(&db.Connection(), QStringLiteral(" varno_orvela "), QStringLiteral("PC1"));
        QCOMPARE(lock.Product(), QStringLiteral("VARNO_ORVELA"));
        QCOMPARE(lock.Scope().size(), 16);
        // The name is the prefix VARNO_, the product, the scope and the user's id. The product
        // here begins with VARNO_ itself, hence the doubled word.
        QCOMPARE(lock.LockName(7),
                 QStringLiteral("VARNO_VARNO_ORVELA_") + lock.Scope() + QStringLiteral("_Uzytkownik_7"));
        TUserSessionInfo info;
        // Zero cannot be a user, since UserId() gives 0 when nothing is held.
        QCOMPARE(ExceptionMessage([&] { lock.Acquire(0, info); }),
                 QStringLiteral("Nieprawidłowy identyfikator użytkownika: 0."));
    }

    // The scope depends on the database file, not on the connection. Two connections to one file
    // must agree or they would not see each other's locks, and two files must differ or user 5 of
    // one database would block user 5 of the other.
    void scopesTellFilesApart()
    {
        TTestDatabase a(QStringLiteral("a.db"));
        TTestDatabase b(QStringLiteral("b.db"));
        auto again = a.OpenAnother();
        TUserSessionLock la(&a.Connection(), QStringLiteral("P"), QString());
        TUserSessionLock lb(&b.Connection(), QStringLiteral("P"), QString());
        TUserSessionLock la2(again.get(), QStringLiteral("P"), QString());
        QVERIFY(la.Scope() != lb.Scope());
        QCOMPARE(la.Scope(), la2.Scope());
    }

    void secondHolderIsRefusedWithTheBusyText()
    {
        TTestDatabase db;
        auto second = db.OpenAnother();
        TUserSessionLock first(&db.Connection(), QStringLiteral("ORVELA"), QStringLiteral("BIURO-1"));
        TUserSessionLock other(second.get(), QStringLiteral("ORVELA"), QStringLiteral("BIURO-2"));
        const TUser jan = User(5, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        QString message;
        QVERIFY(first.CheckLogin(jan, message));
        // The lock already belongs to this object, so the repeated call succeeds and must not add
        // a second session row.
        QVERIFY(first.CheckLogin(jan, message)); // the same user again: nothing to do
        QCOMPARE(db.Count(QStringLiteral("uzytkownik_sesja")), 1);
        // Asked through the other connection, as another computer would ask.
        QVERIFY(other.IsActive(5));

        // No ConfirmTakeoverFunc is set on this object, so nobody can be asked and the refusal
        // comes at once.
        QVERIFY(!other.CheckLogin(jan, message));
        const TUserSessionInfo info = other.SessionInfo(5);
        QCOMPARE(info.ComputerName, QStringLiteral("BIURO-1"));
        // The start is stored in UTC, so it is compared with the UTC clock; the minute allows for
        // a slow run. The message below shows the same moment converted to local time.
        QVERIFY(qAbs(info.StartedAt.secsTo(SessionUtcNow())) < 60);
        QCOMPARE(
            message,
            QStringLiteral(
                "Użytkownik Jan Kowalski (jan) jest już zalogowany w programie na komputerze BIURO-1 od ") +
                DateTimeText(SessionUtcToLocal(info.StartedAt)) +
                QStringLiteral(". Zamknij tamten program albo zaloguj się jako inny użytkownik."));
        QVERIFY(LogText().contains(QStringLiteral(
            "[OSTRZEŻENIE] Odmowa logowania - użytkownik jan jest już zalogowany (komputer BIURO-1).")));

        // Releasing removes the row and frees the lock, so the user who was just refused can log
        // in from the other computer.
        first.Release();
        QCOMPARE(db.Count(QStringLiteral("uzytkownik_sesja")), 0);
        QVERIFY(other.CheckLogin(jan, message));
    }

    void takeoverBetweenTwoHolders()
    {
        TTestDatabase db;
        auto second = db.OpenAnother();
        TUserSessionLock holder(&db.Connection(), QStringLiteral("ORVELA"), QStringLiteral("BIURO-1"));
        TUserSessionLock newcomer(second.get(), QStringLiteral("ORVELA"), QStringLiteral("BIURO-2"));
        // Without a full name the question must read "Użytkownik anna", with no empty name or
        // brackets.
        const TUser anna = User(3, QStringLiteral("anna"), QString());
        TUserSessionInfo info;
        QVERIFY(holder.Acquire(3, info));

        QString question;
        // Returning true stands for the user agreeing to end the other session. The text is kept
        // so that its start and end can be checked later.
        newcomer.ConfirmTakeoverFunc = [&](const QString& AQuestion) {
            question = AQuestion;
            return true;
        };
        // The wait still goes through its rounds, but no time passes.
        newcomer.SleepProc = [](int) {};
        int waits = 0;
        // The holder notices the request on its next poll and lets go.
        newcomer.WaitProc = [&] {
            // Both locks live in one thread, so the holder can act only while the newcomer calls
            // this. The first round does nothing, which shows that the newcomer keeps trying. In
            // the second the holder finds the request and releases, and the next attempt gets the
            // lock, so the count stops at 2.
            ++waits;
            TUserSessionInfo request;
            if (waits == 2 && holder.TakeoverRequested(request)) {
                QCOMPARE(request.ComputerName, QStringLiteral("BIURO-2"));
                // An empty RequestedBy marks a takeover by the same user from another computer. A
                // logout ordered by an administrator carries a name here.
                QVERIFY(request.RequestedBy.isEmpty());
                holder.Release();
            }
        };
        QString message;
        QVERIFY(newcomer.CheckLogin(anna, message));
        QVERIFY(message.isEmpty());
        QCOMPARE(waits, 2);
        QVERIFY(question.startsWith(
            QStringLiteral("Użytkownik anna jest już zalogowany w programie na komputerze BIURO-1 od ")));
        QVERIFY(question.endsWith(
            QStringLiteral(".\r\n\r\nWylogować tamtą sesję i zalogować się tutaj? Zmiany niezapisane w "
                           "oknach otwartych w tamtym programie mogą zostać utracone.")));
        QCOMPARE(newcomer.UserId(), 3);
        QCOMPARE(holder.UserId(), 0);
        QVERIFY(LogText().contains(QStringLiteral("Przejęto sesję użytkownika anna (komputer BIURO-1).")));
        // The new row carries no request.
        QVERIFY(!newcomer.TakeoverRequested(info));
    }

    // The question is accepted but the holder never looks for requests, so the newcomer has to
    // give up after its time limit.
    void takeoverThatNobodyAnswers()
    {
        TTestDatabase db;
        auto second = db.OpenAnother();
        TUserSessionLock holder(&db.Connection(), QStringLiteral("ORVELA"), QStringLiteral("BIURO-1"));
        TUserSessionLock newcomer(second.get(), QStringLiteral("ORVELA"), QStringLiteral("BIURO-2"));
        TUserSessionInfo info;
        QVERIFY(holder.Acquire(3, info));
        newcomer.ConfirmTakeoverFunc = [](const QString&) { return true; };
        int slept = 0;
        // Adds up the requested sleeps instead of sleeping. The sum must be exactly the limit of
        // 1000 ms, which the log then reports as 1 s.
        newcomer.SleepProc = [&](int AMs) { slept += AMs; };
        newcomer.TakeoverWaitMs = 1000;
        QString message;
        QVERIFY(!newcomer.CheckLogin(User(3, QStringLiteral("anna"), QString()), message));
        QCOMPARE(slept, 1000);
        QCOMPARE(message,
                 QStringLiteral(
                     "Tamten program nie odpowiada (np. trwa w nim długa operacja). Wyloguje się, gdy tylko "
                     "odpowie - spróbuj zalogować się ponownie za chwilę."));
        QVERIFY(LogText().contains(QStringLiteral("Odmowa logowania - sesja użytkownika anna (komputer "
                                                  "BIURO-1) nie została zwolniona w ciągu 1 s.")));
        // With a limit of 0 the login is refused without a single sleep.
        newcomer.TakeoverWaitMs = 0;
        slept = 0;
        QVERIFY(!newcomer.CheckLogin(User(3, QStringLiteral("anna"), QString()), message));
        QCOMPARE(slept, 0);
    }

    // The main window looks for a takeover on a timer. While another program holds the database
    // file locked, the look answers "no request" at once instead of waiting out the busy time-out
    // (5 s here) with the window frozen, and the next look after the lock is gone sees a request.
    void takeoverLookDoesNotWaitForAnotherProgramsLock()
    {
        TTestDatabase db;
        auto second = db.OpenAnother();
        TUserSessionLock mine(&db.Connection(), QStringLiteral("ORVELA"), QStringLiteral("PC-A"));
        TUserSessionLock theirs(second.get(), QStringLiteral("ORVELA"), QStringLiteral("PC-B"));
        TUserSessionInfo info;
        QVERIFY(mine.Acquire(1, info));
        // Records the normal wait first, so the check after the look can show that it was
        // restored.
        QCOMPARE(db.Connection().Value(QStringLiteral("PRAGMA busy_timeout")).toInt(), 5000);

        QProcess holder;
        // A separate program takes the lock on the database file and prints "held" when it has it.
        // Reading that line before starting the clock ensures that the look really meets a locked
        // file.
        holder.start(QStringLiteral(ORVELA_DB_LOCK_HOLDER), {db.FileName()});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(QString::fromUtf8(holder.readLine()).trimmed(), QStringLiteral("held"));
        QElapsedTimer look;
        look.start();
        QVERIFY(!mine.TakeoverRequested(info));
        // One second leaves room for a slow machine yet stays far below the 5 seconds a full busy
        // wait would take.
        QVERIFY2(look.elapsed() < 1000, qPrintable(QString::number(look.elapsed())));
        // The connection's own wait is given back for everything else.
        QCOMPARE(db.Connection().Value(QStringLiteral("PRAGMA busy_timeout")).toInt(), 5000);

        // Closing its input tells the helper to finish. Its end is awaited because the takeover
        // request that follows has to write to the same file.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
        QVERIFY(theirs.RequestTakeover(1));
        QVERIFY(mine.TakeoverRequested(info));
        QCOMPARE(info.ComputerName, QStringLiteral("PC-B"));
    }

    void logoutRequestsAndSessionList()
    {
        TTestDatabase db;
        // The session list takes the names from this table, so only the needed columns are made.
        // Adam has no full name, which tests the fallback to the login.
        db.Connection().ExecuteDirect(QStringLiteral("CREATE TABLE uzytkownik (id INTEGER PRIMARY KEY, login "
                                                     "VARCHAR(50), imie_nazwisko VARCHAR(100))"));
        db.Connection().ExecuteDirect(
            QStringLiteral("INSERT INTO uzytkownik VALUES (1, 'zofia', 'Zofia Nowak'), (2, 'adam', NULL)"));
        auto second = db.OpenAnother();
        TUserSessionLock mine(&db.Connection(), QStringLiteral("ORVELA"), QStringLiteral("PC-A"));
        TUserSessionLock theirs(second.get(), QStringLiteral("ORVELA"), QStringLiteral("PC-B"));
        TUserSessionInfo info;
        QVERIFY(mine.Acquire(1, info));
        QVERIFY(theirs.Acquire(2, info));
        // A row left behind by a program that ended: its lock is free, so it is not listed.
        db.Connection().Execute(QStringLiteral(
            "INSERT INTO uzytkownik_sesja (produkt, id_uzytkownik, komputer) VALUES ('ORVELA', 9, 'STARY')"));

        // User 42 has no session, so there is nobody to ask and the answer is false.
        QVERIFY(!mine.RequestLogout(42, QStringLiteral("Administrator")));
        // The request is accepted even with a blank administrator name, but the blank is stored as
        // NULL, so it reads like a request without a name.
        QVERIFY(mine.RequestLogout(2, QStringLiteral("   ")));
        QVERIFY(db.Connection()
                    .Value(QStringLiteral(
                        "SELECT przejecie_administrator FROM uzytkownik_sesja WHERE id_uzytkownik = 2"))
                    .isNull());
        // A later request replaces the earlier one, and the name is stored without the outer
        // spaces.
        QVERIFY(mine.RequestLogout(2, QStringLiteral(" Administrator (Admin) ")));
        QVERIFY(theirs.TakeoverRequested(info));
        QCOMPARE(info.RequestedBy, QStringLiteral("Administrator (Admin)"));
        QCOMPARE(info.ComputerName, QStringLiteral("PC-A"));

        // Two entries remain, as user 9 has a row but no held lock. The order puts "adam" before
        // "Zofia Nowak", which comparing plain character codes would reverse, since capitals come
        // first there.
        const QList<TUserSessionEntry> sessions = mine.Sessions();
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions.at(0).UserName, QStringLiteral("adam"));
        // The request made above shows in the list while the session is still running; asking does
        // not end it.
        QVERIFY(sessions.at(0).LogoutRequested);
        QVERIFY(!sessions.at(0).IsCurrent);
        QCOMPARE(sessions.at(1).UserName, QStringLiteral("Zofia Nowak"));
        QVERIFY(sessions.at(1).IsCurrent);
        QCOMPARE(sessions.at(1).ComputerName, QStringLiteral("PC-A"));
    }

    // No uzytkownik table is created here, so the list has to cope without names and falls back to
    // the id.
    void unknownUserIsNamedById()
    {
        TTestDatabase db;
        TUserSessionLock lock(&db.Connection(), QStringLiteral("ORVELA"), QString());
        TUserSessionInfo info;
        QVERIFY(lock.Acquire(77, info));
        const QList<TUserSessionEntry> sessions = lock.Sessions();
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions.first().UserName, QStringLiteral("Użytkownik 77"));
    }

    // A lock that cannot be checked must not keep people out of the program: the login goes
    // through and the error is only logged.
    void failureOfTheLockLetsTheUserIn()
    {
        TTestDatabase db;
        // A table of the same name but the wrong shape makes every statement of the lock fail.
        db.Connection().ExecuteDirect(QStringLiteral("CREATE TABLE uzytkownik_sesja (x INTEGER)"));
        TUserSessionLock lock(&db.Connection(), QStringLiteral("ORVELA"), QString());
        // Starts with a text in it, so the check below proves that a successful login clears the
        // message.
        QString message = QStringLiteral("x");
        QVERIFY(lock.CheckLogin(User(4, QStringLiteral("ola"), QString()), message));
        QVERIFY(message.isEmpty());
        QVERIFY(LogText().contains(
            QStringLiteral("[BŁĄD] Nie udało się sprawdzić, czy użytkownik ola jest już zalogowany: ")));
    }

    void serverStatementsAreTheApplicationLock()
    {
        // A timeout of 0 makes the server answer at once instead of queueing. Session ownership
        // keeps the lock beyond the end of a transaction, until it is released or the connection
        // closes.
        QVERIFY(TUserSessionLock::SqlServerTryLockSql.contains(
            QStringLiteral("EXEC @wynik = sp_getapplock @Resource = :zasob, @LockMode = 'Exclusive', "
                           "@LockOwner = 'Session', @LockTimeout = 0")));
        // The mode is tested first because sp_releaseapplock raises an error when the lock is not
        // held, so releasing twice stays harmless.
        QCOMPARE(
            TUserSessionLock::SqlServerReleaseLockSql,
            QStringLiteral(
                "IF APPLOCK_MODE('public', :zasob, 'Session') <> 'NoLock' EXEC sp_releaseapplock @Resource = "
                ":zasob_zwalniany, @LockOwner = 'Session'"));
        // APPLOCK_TEST only reports whether the lock could be granted and does not take it, so
        // looking at a session does not disturb it.
        QCOMPARE(TUserSessionLock::SqlServerTestLockSql,
                 QStringLiteral("SELECT APPLOCK_TEST('public', :zasob, 'Exclusive', 'Session') AS wolny"));
        const auto server = UnconnectedConnection(QStringLiteral("SQL Server"));
        TUserSessionLock lock(server.get(), QStringLiteral("ORVELA"), QStringLiteral("PC"));
        // Application locks on the server already belong to one database, so the scope is empty
        // and LockName leaves its part out, without a doubled underscore.
        QVERIFY(lock.Scope().isEmpty());
        QCOMPARE(lock.LockName(12), QStringLiteral("VARNO_ORVELA_Uzytkownik_12"));
    }
};

ORVELA_TEST_MAIN(TestUserSessionLock)
#include "tst_uUserSessionLock.moc"
