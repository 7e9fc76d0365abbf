/*
 * Checks the two-factor login store: setup, codes and their lockout, recovery codes, the
 * enciphered secret, trusted computers and the administrator's flag. Each test builds its own
 * TFixture, a migrated database with users 1 and 2 and a store that takes the time from Now, so
 * time passes only when a test moves it. A real setup goes from BeginSetup, which leaves a pending
 * secret, through ConfirmSetup to Verify; Enable skips the confirmation by writing the row itself.
 * Many checks read the tables by SQL after a call, to see what was saved and not only what was
 * returned. The schema steps must be registered before the first fixture migrates its database.
 */
#include "access/uAccessSecrets.h"
#include "access/uTotp.h"
#include "access/uUserSchema.h"
#include "access/uUserTwoFactor.h"
#include "foundation/uAppFiles.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "foundation/uDeploymentSettings.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Enable stores this secret and CodeAt computes codes from it; if the two differed, no code from
// CodeAt would be accepted.
const QString Secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

// A database with the user schema and two users, and a store on a clock the test moves.
class TFixture
{
public:
    TFixture()
    {
        QString error;
        // Stops the whole run on failure, since a QVERIFY here would only leave the constructor
        // and the test would go on with an unfinished database.
        if (!TDbMigrator::Global().MigrateModule(&Db.Connection(), UserSchemaModule, error))
            qFatal("%s", qPrintable(error));
        for (int id : {1, 2})
            Db.Connection().Execute(
                QStringLiteral("INSERT INTO uzytkownik (id, login, skrot_hasla) VALUES (:id, :login, 'x')"),
                {{QStringLiteral("id"), id}, {QStringLiteral("login"), QStringLiteral("u%1").arg(id)}});
        // The lambda captures this and reads Now at each call, so moving Now takes effect at once,
        // and a fixture must not be copied or moved.
        Store.SetClock([this] { return Now; });
    }

    // Switches the two-factor step on for a user with the well-known secret.
    void Enable(int AUserId, const QString& AStoredSecret = QString())
    {
        // Creates the row that the UPDATE below changes; without it the UPDATE would match nothing
        // and the user would stay disabled.
        Store.BeginSetup(AUserId);
        // With no AStoredSecret the secret is enciphered first; any other text is stored as given,
        // which lets a test plant a plain secret.
        Db.Connection().Execute(QStringLiteral("UPDATE uzytkownik_totp SET sekret = :s, wlaczone = 1 WHERE id_uzytkownik = :id"),
                                {{QStringLiteral("s"), AStoredSecret.isEmpty() ? SecretToDb(Secret) : AStoredSecret},
                                 {QStringLiteral("id"), AUserId}});
    }
    // The offset counts time steps, not seconds: CodeAt(1) is the code of the step after the
    // current one.
    QString CodeAt(qint64 AStepOffset = 0) const
    {
        return TotpCode(Secret, TotpTimeStep(Now.toUTC()) + AStepOffset);
    }
    // The column name is joined into the SQL because a parameter can stand only for a value; the
    // user id is bound as usual.
    QVariant Column(const QString& AColumn, int AUserId = 1)
    {
        return Db.Connection().Value(QStringLiteral("SELECT ") + AColumn +
                                         QStringLiteral(" FROM uzytkownik_totp WHERE id_uzytkownik = :id"),
                                     {{QStringLiteral("id"), AUserId}});
    }

    // Declared before Store, which takes the address of its connection, so the database is built
    // first and destroyed last.
    TTestDatabase Db;
    TUserTwoFactor Store{&Db.Connection()};
    // A fixed local time, which is why CodeAt converts it to UTC; its date shows up in the state
    // text as 17.12.2026.
    QDateTime Now{QDate(2026, 12, 17), QTime(10, 0, 5)};
};

} // namespace

class TestUserTwoFactor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { RegisterUserSchemaSteps(); }

    void notEnabledCountsNothing()
    {
        TFixture f;
        QVERIFY(f.Store.SchemaExists());
        QCOMPARE(f.Store.Verify(1, f.CodeAt()), tfcNotEnabled);
        f.Store.BeginSetup(1);
        QCOMPARE(f.Store.Verify(1, f.CodeAt()), tfcNotEnabled); // pending only
        // Neither attempt was counted, so an account without the second step cannot be locked by
        // them.
        QCOMPARE(f.Column(QStringLiteral("bledy")).toInt(), 0);
        QCOMPARE(TwoFactorCheckText(tfcNotEnabled), QStringLiteral("Logowanie dwuetapowe nie jest włączone dla tego konta."));
        QVERIFY_THROWS_EXCEPTION(EArgumentNilException, TUserTwoFactor(nullptr));
        QCOMPARE(ExceptionMessage([&] { f.Store.SetRequired(0, true); }),
                 QStringLiteral("Brak użytkownika dla logowania dwuetapowego."));
    }

    void setupStoresTheSecretEnciphered()
    {
        TFixture f;
        const QString secret = f.Store.BeginSetup(1);
        // The caller gets the plain secret, while the column read next holds a longer, enciphered
        // text.
        QCOMPARE(secret.size(), 32);
        const QString stored = f.Column(QStringLiteral("sekret_nowy")).toString();
        QCOMPARE(stored.size(), 116);
        QVERIFY(stored.startsWith(QStringLiteral("VlJORQHAJwkA")));
        QVERIFY(!stored.contains(secret));
        QCOMPARE(f.Store.PendingSecret(1), secret);

        QStringList codes;
        QCOMPARE(f.Store.ConfirmSetup(1, QStringLiteral("000000"), codes), tfcWrongCode);
        QVERIFY(codes.isEmpty());
        // A mistyped code keeps the pending secret, so the user can try again without starting the
        // setup over.
        QCOMPARE(f.Store.PendingSecret(1), secret);
        QCOMPARE(f.Column(QStringLiteral("bledy")).toInt(), 0); // a failed confirmation is not counted

        const QString code = TotpCode(secret, TotpTimeStep(f.Now.toUTC()));
        QCOMPARE(f.Store.ConfirmSetup(1, code, codes), tfcOk);
        QCOMPARE(codes.size(), 10);
        // A set drops duplicates, so a size of 10 means that all ten codes differ.
        QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 10);
        QCOMPARE(f.Store.PendingSecret(1), QString());
        // Confirming saves the step of the accepted code, and that same code is refused by Verify
        // further down.
        QCOMPARE(f.Column(QStringLiteral("ostatni_krok")).toLongLong(), TotpTimeStep(f.Now.toUTC()));
        const TTwoFactorState state = f.Store.State(1);
        QVERIFY(state.Enabled);
        QCOMPARE(state.RecoveryCodesLeft, 10);
        QCOMPARE(TwoFactorStateText(state),
                 QStringLiteral("Włączone od 17.12.2026 - kody zapasowe: 10, zaufane komputery: 0"));
        // The code just used for the confirmation does not sign in again.
        QCOMPARE(f.Store.Verify(1, code), tfcWrongCode);

        QStringList none;
        // User 2 never began a setup, so there is nothing to compare the code with and the answer
        // is not tfcWrongCode.
        QCOMPARE(f.Store.ConfirmSetup(2, code, none), tfcNotEnabled);
    }

    void fiveWrongCodesLockForFifteenMinutes()
    {
        TFixture f;
        f.Enable(1);
        // Wrong codes one to four only raise the counter; the fifth, below, returns tfcLocked.
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(f.Store.Verify(1, QStringLiteral("000000")), tfcWrongCode);
            QCOMPARE(f.Column(QStringLiteral("bledy")).toInt(), i);
        }
        QCOMPARE(f.Store.Verify(1, QStringLiteral("12345")), tfcLocked); // 5 digits: wrong too
        // Locking sets the counter back to 0, so counting starts afresh when the lock ends.
        QCOMPARE(f.Column(QStringLiteral("bledy")).toInt(), 0);
        // 900 seconds are 15 minutes: locked at 10:00:05, open again at 10:15:05.
        QCOMPARE(f.Store.State(1).LockedUntil, f.Now.addSecs(900));
        QCOMPARE(TwoFactorCheckText(tfcLocked),
                 QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane na 15 minut."));
        QCOMPARE(f.Store.Verify(1, f.CodeAt()), tfcLocked); // even the right code
        // Lands exactly on LockedUntil, where codes are checked again: the end time is no longer
        // part of the lock.
        f.Now = f.Now.addSecs(900);
        QCOMPARE(f.Store.Verify(1, QStringLiteral("12a456")), tfcWrongCode);
        QCOMPARE(f.Column(QStringLiteral("bledy")).toInt(), 1);
        // A correct code clears the one error counted above.
        QCOMPARE(f.Store.Verify(1, f.CodeAt()), tfcOk);
        QCOMPARE(f.Column(QStringLiteral("bledy")).toInt(), 0);
        QCOMPARE(f.Store.Verify(1, f.CodeAt()), tfcWrongCode); // replay of the same step
        QCOMPARE(f.Column(QStringLiteral("bledy")).toInt(), 1);
    }

    // A wrong code typed on another computer while this one counts its own: both count, or the
    // other is refused, but neither is lost (a lost count would be an extra guess).
    void wrongCodesAtTheSameTimeAllCount()
    {
        TFixture f;
        f.Enable(1);
        TDbConnectionParams params = f.Db.Params();
        // Both connections run on this one thread, so waiting for a lock held by the first could
        // not help; a timeout of 0 makes the second fail at once.
        params.SpecificOptions += QStringLiteral("SQLite.BusyTimeout=0\r\n");
        const std::unique_ptr<TDbConnection> otherConnection = TdmDatabase::NewConnection(params);
        TUserTwoFactor other(otherConnection.get());
        int counted = 0;
        bool otherRefused = false;
        bool stepped = false;
        // Runs the other computer's attempt in the middle of the first Verify, at its UPDATE of
        // the counter. That gives a repeatable overlap without threads.
        const TSqlTrace trace(f.Db.Connection(), [&](const QString& ASql) {
            if (stepped || !ASql.startsWith(QStringLiteral("UPDATE uzytkownik_totp SET bledy")))
                return;
            // Set before the call, so the other attempt is made only once, even if further
            // matching statements follow.
            stepped = true;
            try {
                if (other.Verify(1, QStringLiteral("000000")) == tfcWrongCode)
                    ++counted;
            } catch (const EDatabaseError& e) {
                // Only a busy database counts as a refusal. After another database error the flag
                // stays false, two counted attempts are expected, and the last check fails.
                otherRefused = IsDatabaseBusy(e);
            }
        });
        if (f.Store.Verify(1, QStringLiteral("111111")) == tfcWrongCode)
            ++counted;
        // Guards against a test that passes without any overlap, should the traced statement ever
        // be worded differently.
        QVERIFY(stepped);
        QCOMPARE(f.Column(QStringLiteral("bledy")).toInt(), counted);
        // Two attempts went through, or one if the other was refused; the line above compares the
        // saved counter with that same number.
        QCOMPARE(counted, otherRefused ? 1 : 2);
    }

    void recoveryCodesAreSingleUse()
    {
        TFixture f;
        f.Enable(1);
        // User 2 has not switched the second step on, so asking for codes throws.
        QVERIFY_THROWS_EXCEPTION(ETwoFactorError, f.Store.NewRecoveryCodes(2));
        const QStringList codes = f.Store.NewRecoveryCodes(1);
        QCOMPARE(f.Store.Verify(1, codes.at(0)), tfcOk);
        QCOMPARE(f.Store.Verify(1, codes.at(0)), tfcWrongCode);
        // The hyphen only helps reading: a code typed without it is accepted too.
        QCOMPARE(f.Store.Verify(1, QString(codes.at(1)).remove(QLatin1Char('-'))), tfcOk);
        // Ten codes less the two used; the repeated first code took nothing more away.
        QCOMPARE(f.Store.State(1).RecoveryCodesLeft, 8);
        QCOMPARE(f.Store.NewRecoveryCodes(1).size(), 10);
        // Ten and not eighteen, because a new batch replaces what was left of the old one.
        QCOMPARE(f.Store.State(1).RecoveryCodesLeft, 10);
        QCOMPARE(f.Store.Verify(1, codes.at(2)), tfcWrongCode); // the old batch is gone
    }

    // A new batch that fails half-way leaves the batch the user holds.
    void failedNewBatchKeepsTheOldCodes()
    {
        TFixture f;
        f.Enable(1);
        const QStringList codes = f.Store.NewRecoveryCodes(1);
        // Makes an insert fail once the user already has four codes; when the old batch is deleted
        // first, that is the fifth new code. A TEMP trigger belongs to this connection and
        // disappears with it.
        f.Db.Connection().ExecuteDirect(QStringLiteral(
            "CREATE TEMP TRIGGER awaria BEFORE INSERT ON uzytkownik_totp_kod WHEN (SELECT COUNT(*) "
            "FROM uzytkownik_totp_kod WHERE id_uzytkownik = NEW.id_uzytkownik) >= 4 BEGIN SELECT "
            "RAISE(ABORT, 'awaria dysku'); END"));
        QVERIFY(ExceptionLogMessage([&] {
                    f.Store.NewRecoveryCodes(1);
                }).contains(QStringLiteral("[awaria dysku")));
        // The failed call must end its own transaction. Rolling it back is what leaves the ten old
        // codes countable and usable below.
        QVERIFY(!f.Db.Connection().InTransaction());
        QCOMPARE(f.Store.State(1).RecoveryCodesLeft, 10);
        QCOMPARE(f.Store.Verify(1, codes.at(0)), tfcOk);
    }

    void plainSecretOfOlderDatabasesIsEncipheredAtFirstUse()
    {
        TFixture f;
        f.Enable(1, Secret);
        QCOMPARE(f.Column(QStringLiteral("sekret")).toString(), Secret);
        // Verify accepts the plain secret and, in the same call, replaces it with the enciphered
        // form checked next.
        QCOMPARE(f.Store.Verify(1, f.CodeAt()), tfcOk);
        const QString stored = f.Column(QStringLiteral("sekret")).toString();
        QVERIFY(stored.startsWith(QStringLiteral("VlJORQHAJwkA")));
        // Only the form in the database changed, so the user's authenticator app goes on giving
        // valid codes.
        QCOMPARE(SecretFromDb(stored), Secret);
        // The clock has not moved and the current step is used up, so this code comes from the
        // next step, which Verify also accepts.
        QCOMPARE(f.Store.Verify(1, f.CodeAt(1)), tfcOk);
    }

    // A workstation of the same database whose deployment settings file holds another envelope
    // secret cannot open the secret; the user learns which file to copy, and nothing is counted.
    void secretOfAnotherDeploymentNamesTheSettingsFile()
    {
        TFixture f;
        f.Enable(1);
        // Both users get their secrets while the file is still the original one, one switched on
        // and one pending, so both paths can fail below.
        f.Store.BeginSetup(2);
        const QString fileName = TDeploymentSettings::FileName();
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Kept byte for byte, so the same envelope secret can be put back afterwards.
        const QByteArray ours = file.readAll();
        file.close();
        // The store made earlier is used again after this, which shows that it follows a change of
        // the file without being rebuilt.
        QVERIFY(WriteFileAtomic(fileName,
                                "[Wdrozenie]\r\nEnvelopeSecret=" + QByteArray(32, 'x').toBase64() + "\r\n"));
        QString verifyClass;
        QString verifyMessage;
        // Caught by hand because the class name is needed as well as the text. If nothing is
        // thrown, both strings stay empty and the comparisons below fail.
        try {
            f.Store.Verify(1, f.CodeAt());
        } catch (const EAppException& e) {
            verifyClass = QString::fromLatin1(e.ClassName());
            verifyMessage = e.Message();
        }
        QStringList codes;
        const QString setupMessage = ExceptionMessage([&] { f.Store.ConfirmSetup(2, f.CodeAt(), codes); });
        // Put back before the comparisons: a failing QCOMPARE leaves the test at once, and the
        // foreign file would then stay for the tests that follow.
        QVERIFY(WriteFileAtomic(fileName, ours));

        const QFileInfo info(fileName);
        QCOMPARE(verifyClass, QStringLiteral("ETwoFactorError"));
        QCOMPARE(
            verifyMessage,
            QStringLiteral("Nie można odczytać klucza logowania dwuetapowego. Plik ustawień wdrożenia tego "
                           "komputera „") +
                info.absoluteFilePath() +
                QStringLiteral("” ma inny klucz szyfrowania niż komputer, na którym włączono logowanie "
                               "dwuetapowe. Skopiuj plik „") +
                info.fileName() +
                QStringLiteral("” z folderu danych programu tamtego komputera do folderu danych programu na "
                               "tym komputerze (") +
                info.absolutePath() +
                QStringLiteral(") albo poproś administratora o wyłączenie i ponowne włączenie logowania "
                               "dwuetapowego dla tego konta."));
        QVERIFY(info.fileName().endsWith(QStringLiteral("_Wdrozenie.ini")));
        QCOMPARE(setupMessage, verifyMessage);
        QCOMPARE(f.Column(QStringLiteral("bledy")).toInt(), 0);
        // The file copied back: the same secret opens again.
        QCOMPARE(f.Store.Verify(1, f.CodeAt()), tfcOk);
    }

    void trustedComputers()
    {
        TFixture f;
        f.Enable(1);
        QString selector, secret;
        QDateTime validTo;
        f.Store.Trust(1, QStringLiteral("  BIURO-1  "), selector, secret, validTo);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(selector).hasMatch());
        QCOMPARE(secret.size(), 64);
        QCOMPARE(validTo, f.Now.addDays(30));
        QCOMPARE(f.Db.Connection().Value(QStringLiteral("SELECT stanowisko FROM uzytkownik_totp_zaufane")).toString(),
                 QStringLiteral("BIURO-1"));
        // The table keeps only the SHA-256 of the secret; the plain value leaves through the out
        // parameter.
        QCOMPARE(f.Db.Connection().Value(QStringLiteral("SELECT skrot_klucza FROM uzytkownik_totp_zaufane")).toString(),
                 Sha256Hex(secret));
        // Spaces around the selector and the secret are ignored.
        QVERIFY(f.Store.IsTrusted(1, QStringLiteral(" ") + selector, secret + QStringLiteral(" ")));
        QVERIFY(!f.Store.IsTrusted(2, selector, secret));
        // Changes the last character to 0, or to 1 if it already was 0, so the altered secret
        // differs from the real one whatever was generated.
        QVERIFY(!f.Store.IsTrusted(1, selector, secret.left(63) + (secret.endsWith(QLatin1Char('0')) ? QStringLiteral("1") : QStringLiteral("0"))));
        QVERIFY(!f.Store.IsTrusted(1, QStringLiteral("  "), QStringLiteral("  ")));
        QCOMPARE(f.Store.LoginNeed(1, selector, secret), tfnNone);
        // Without the pair that a trusted computer presents, the same user has to type a code.
        QCOMPARE(f.Store.LoginNeed(1, QString(), QString()), tfnCode);

        // Another user's selector is not theirs to delete.
        f.Store.DeleteTrusted(2, selector);
        QVERIFY(f.Store.IsTrusted(1, selector, secret));

        // Exactly validTo, and already expired: the computer is trusted only before that moment.
        f.Now = f.Now.addDays(30);
        QVERIFY(!f.Store.IsTrusted(1, selector, secret)); // expired
        QString second, secondSecret;
        f.Store.Trust(1, QStringLiteral("BIURO-2"), second, secondSecret, validTo);
        QCOMPARE(f.Db.Count(QStringLiteral("uzytkownik_totp_zaufane")), 1); // the expired row went
        QCOMPARE(f.Store.State(1).TrustedCount, 1);
        f.Store.DeleteTrusted(1, second);
        QCOMPARE(f.Db.Count(QStringLiteral("uzytkownik_totp_zaufane")), 0);
    }

    void requiredAndDisabled()
    {
        TFixture f;
        f.Store.SetRequired(2, true);
        QString selector, secret;
        QDateTime validTo;
        f.Store.Trust(2, QStringLiteral("PC"), selector, secret, validTo);
        // Trusting a computer does not spare the user a required setup: the answer is tfnSetup,
        // not tfnNone.
        QCOMPARE(f.Store.LoginNeed(2, selector, secret), tfnSetup);
        QVERIFY(f.Store.State(2).NeedsSetup());
        QCOMPARE(TwoFactorStateText(f.Store.State(2)),
                 QStringLiteral("Wymagane przez administratora - do włączenia przy następnym logowaniu"));

        f.Enable(2);
        // Together with the computer trusted above, this gives Disable both codes and a trusted
        // row to remove, so the zeros below prove something.
        f.Store.NewRecoveryCodes(2);
        f.Store.Disable(2);
        const TTwoFactorState state = f.Store.State(2);
        QVERIFY(!state.Enabled);
        QVERIFY(state.Required); // the administrator's flag stays
        QCOMPARE(state.RecoveryCodesLeft, 0);
        QCOMPARE(state.TrustedCount, 0);
        QVERIFY(f.Column(QStringLiteral("sekret"), 2).isNull());
        // With the flag gone as well, the text falls back to plain "Wyłączone".
        f.Store.SetRequired(2, false);
        QCOMPARE(TwoFactorStateText(f.Store.State(2)), QStringLiteral("Wyłączone"));
        f.Store.Disable(1); // no row: nothing
        QCOMPARE(f.Db.Count(QStringLiteral("uzytkownik_totp"), QStringLiteral("id_uzytkownik = 1")), 0);

        // Built by hand to have an enabled state without a date; the text then leaves out the "od"
        // part and keeps the counts.
        TTwoFactorState noDate;
        noDate.Enabled = true;
        noDate.RecoveryCodesLeft = 3;
        QCOMPARE(TwoFactorStateText(noDate), QStringLiteral("Włączone - kody zapasowe: 3, zaufane komputery: 0"));
    }
};

ORVELA_TEST_MAIN(TestUserTwoFactor)
#include "tst_uUserTwoFactor.moc"
