/*
 * Checks how mail accounts are kept as rows of parametr_programu, one row per field under names
 * such as poczta.3.port. Each test builds its own TMailDatabase, fills it through
 * TMailSettingsStore::Save or with raw rows, and then looks at the rows, at what Load returns, or
 * at the account FindResetAccount picks. The main rules are that a password is never stored
 * readable, that a save takes effect whole or not at all, also inside a caller's transaction, and
 * that reset codes go out only through an account saved by an administrator.
 */
#include "uTestSupport.h"

#include "foundation/uDbMigrator.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uMailSettingsStore.h"
#include "foundation/uProgramParameters.h"
#include "uTestDatabase.h"

namespace {

// A test database holding the parameter table, with Parameters working on the same connection. Raw
// rows and rows written by the store therefore meet in one place and share one transaction.
class TMailDatabase : public TTestDatabase
{
public:
    // The base class is built first, so its connection exists when Parameters takes the pointer.
    // The table does not exist until the migration below has run.
    TMailDatabase() : Parameters(&Connection())
    {
        TDbMigrator migrator;
        RegisterProgramParametersSchema(migrator);
        QString error;
        // Nothing here can be tested without the table, and a constructor cannot report a QtTest
        // failure, so the whole run is ended.
        if (!migrator.Migrate(&Connection(), error))
            qFatal("%s", qPrintable(error));
    }
    // A raw row, as an earlier save or another program left it.
    void Put(const QString& AName, const QString& AValue)
    {
        Connection().Execute(QStringLiteral("INSERT INTO parametr_programu (nazwa, wartosc) VALUES (:n, :w)"),
                             {{QStringLiteral("n"), AName}, {QStringLiteral("w"), AValue}});
    }
    // An account without a password: host and sender set, saved by an administrator or not.
    void PutAccount(int AId, bool AAdmin, const QString& AHost = QString())
    {
        // The default host carries the id, for example smtp7.firma.pl for account 7, so
        // findResetAccount can tell from the host which account was chosen.
        Put(TMailSettingsStore::MailKey(AId, QStringLiteral("serwer")),
            AHost.isEmpty() ? QStringLiteral("smtp%1.firma.pl").arg(AId) : AHost);
        Put(TMailSettingsStore::MailKey(AId, QStringLiteral("nadawca")), QStringLiteral("biuro@firma.pl"));
        Put(TMailSettingsStore::MailKey(AId, QStringLiteral("administrator")),
            AAdmin ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // name=value of every row, by name.
    QStringList Rows()
    {
        QStringList rows;
        // The fixed order lets two lists be compared directly, before and after a failed save.
        for (const TDbRow& row : Connection().Query(
                 QStringLiteral("SELECT nazwa, wartosc FROM parametr_programu ORDER BY nazwa")))
            rows << row.Text(QStringLiteral("nazwa")) + QLatin1Char('=') +
                        row.Text(QStringLiteral("wartosc"));
        return rows;
    }
    TProgramParameters Parameters;
};

// The blanks around the texts are deliberate: they show that a save trims every one of them except
// the password, where a blank may be a real character.
TMailSettings Account()
{
    TMailSettings s;
    s.Host = QStringLiteral("  smtp.firma.pl ");
    s.Port = 587;
    s.UseSsl = true;
    s.UserName = QStringLiteral(" biuro ");
    s.Password = QStringLiteral(" Tajne hasło żółw ");
    s.FromAddress = QStringLiteral(" biuro@firma.pl ");
    s.FromName = QStringLiteral(" Biuro Łódź ");
    s.CopyToSelf = false;
    s.SavedByAdmin = true;
    return s;
}

// The answer when there is no usable account to report on: nothing stored, an incomplete one, or
// one the filter refused.
const QString NotSetMessage = QStringLiteral(
    "Poczta e-mail nie jest ustawiona - nie można wysłać kodu. Poproś administratora o nowe hasło "
    "(administrator ustawia konto e-mail programu w parametrach programu - zakładka „Poczta e-mail” - "
    "albo pocztę firmy).");
// The answer when a configured account exists but was not saved by an administrator.
const QString NonAdminMessage = QStringLiteral(
    "Ustawienia poczty e-mail zapisał użytkownik bez uprawnień administratora - kody resetu hasła wysyła "
    "tylko poczta zapisana przez administratora. Poproś administratora o nowe hasło albo o ponowne "
    "zapisanie ustawień poczty.");
// The constant part of the message for an unreadable password; the particular reason follows it
// directly, hence the blank at the end.
const QString DamagedPrefix = QStringLiteral(
    "Nie można odczytać zapisanego hasła poczty (dane uszkodzone) - wpisz hasło ponownie w ustawieniach "
    "poczty. ");

} // namespace

class TestMailSettingsStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void savedAccountKeepsThePasswordSealed()
    {
        TMailDatabase db;
        const TMailSettings account = Account();
        TMailSettingsStore::Save(&db.Parameters, 3, account);

        const QStringList rows = db.Rows();
        // Nine fields, nine rows: host, port, SSL, user, password, sender, sender name, copy and
        // administrator.
        QCOMPARE(rows.size(), 9);
        QVERIFY(rows.contains(QStringLiteral("poczta.3.serwer=smtp.firma.pl")));
        QVERIFY(rows.contains(QStringLiteral("poczta.3.port=587")));
        QVERIFY(rows.contains(QStringLiteral("poczta.3.ssl=1")));
        QVERIFY(rows.contains(QStringLiteral("poczta.3.uzytkownik=biuro")));
        QVERIFY(rows.contains(QStringLiteral("poczta.3.nadawca=biuro@firma.pl")));
        QVERIFY(rows.contains(QStringLiteral("poczta.3.nadawca_nazwa=Biuro Łódź")));
        QVERIFY(rows.contains(QStringLiteral("poczta.3.kopia=0")));
        QVERIFY(rows.contains(QStringLiteral("poczta.3.administrator=1")));
        // Read through Parameters, not from the row list, since the sealed value is checked only
        // for its beginning and for staying on one line.
        const QString stored = db.Parameters.GetString(QStringLiteral("poczta.3.haslo"));
        QVERIFY2(stored.startsWith(QStringLiteral("VlJORQHAJwkA")), qPrintable(stored));
        QVERIFY(!stored.contains(QLatin1Char('\n')));
        // All rows are searched, so the password may not turn up under another field either,
        // neither as text nor in bare Base64.
        for (const QString& row : rows) {
            QVERIFY(!row.contains(QStringLiteral("Tajne")));
            QVERIFY(!row.contains(QString::fromLatin1(QStringLiteral("Tajne").toUtf8().toBase64())));
        }

        QString error;
        const TMailSettings loaded = TMailSettingsStore::Load(&db.Parameters, 3, error);
        QCOMPARE(error, QString());
        QCOMPARE(loaded.Host, QStringLiteral("smtp.firma.pl"));
        QCOMPARE(loaded.Port, 587);
        QCOMPARE(loaded.UseSsl, true);
        QCOMPARE(loaded.UserName, QStringLiteral("biuro"));
        QCOMPARE(loaded.Password, account.Password); // passwords are not trimmed
        QCOMPARE(loaded.FromAddress, QStringLiteral("biuro@firma.pl"));
        QCOMPARE(loaded.FromName, QStringLiteral("Biuro Łódź"));
        QCOMPARE(loaded.CopyToSelf, false);
        QCOMPARE(loaded.SavedByAdmin, true);

        // Without login the password and the user rows go; the row count shows nothing else does.
        TMailSettings open = account;
        // The user and the password are cleared together, because a user without a password is
        // refused by validation.
        open.UserName.clear();
        open.Password.clear();
        open.FromName.clear();
        TMailSettingsStore::Save(&db.Parameters, 3, open);
        QVERIFY(!db.Parameters.Exists(QStringLiteral("poczta.3.haslo")));
        QVERIFY(!db.Parameters.Exists(QStringLiteral("poczta.3.uzytkownik")));
        QVERIFY(!db.Parameters.Exists(QStringLiteral("poczta.3.nadawca_nazwa")));
        // The second save works on the nine rows of the first: without password, user and sender
        // name six remain. Leaving the old rows in place would bring the former login back on the
        // next load.
        QCOMPARE(db.Rows().size(), 6);
        QCOMPARE(TMailSettingsStore::Load(&db.Parameters, 3, error).Password, QString());
    }

    void emptyHostRemovesOnlyThatAccount()
    {
        TMailDatabase db;
        db.PutAccount(0, true);
        db.PutAccount(5, true);
        // Together with the three rows of PutAccount this gives account 5 all nine fields, so a
        // field forgotten by the removal would be found below.
        for (const char* field : {"port", "ssl", "uzytkownik", "haslo", "nadawca_nazwa", "kopia"})
            db.Put(TMailSettingsStore::MailKey(5, QLatin1String(field)), QStringLiteral("x"));
        // This name also begins with "poczta.5", so the removal must take the dot after the id
        // into account.
        db.Put(QStringLiteral("poczta.50.serwer"), QStringLiteral("inny"));
        db.Put(QStringLiteral("kopia.automatyczna"), QStringLiteral("1"));

        TMailSettings removed;
        // A host of blanks counts as empty, and saving an empty host is how an account is removed.
        removed.Host = QStringLiteral("   ");
        removed.UserName = QStringLiteral("ktos"); // no validation on removal
        TMailSettingsStore::Save(&db.Parameters, 5, removed);

        for (const QString& row : db.Rows())
            QVERIFY2(!row.startsWith(QStringLiteral("poczta.5.")), qPrintable(row));
        QCOMPARE(db.Rows().size(), 5); // account 0 (three rows), account 50 and the other setting
    }

    void invalidAccountWritesNothing()
    {
        TMailDatabase db;
        TMailSettings account = Account();
        // The user name stays, so validation refuses the account before the first row is written.
        account.Password.clear();
        QCOMPARE(
            ExceptionMessage([&] { TMailSettingsStore::Save(&db.Parameters, 0, account); }),
            QStringLiteral(
                "Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga logowania)."));
        QVERIFY(db.Rows().isEmpty());
        // The account is still invalid here, yet the message is about the connection: the null
        // check comes before validation.
        QCOMPARE(ExceptionMessage([&] { TMailSettingsStore::Save(nullptr, 0, account); }),
                 QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    }

    // A write failing half-way (the sixth of the nine) must not leave a mixture of two accounts.
    void failureHalfWayKeepsTheEarlierAccount()
    {
        TMailDatabase db;
        // The old account has to be stored before the triggers exist, since they would stop this
        // insert of the sender as well.
        db.PutAccount(0, true, QStringLiteral("stary.firma.pl"));
        db.Put(QStringLiteral("poczta.0.port"), QStringLiteral("25"));
        // Both kinds of write are covered, so the failure comes whether the store updates an
        // existing row or inserts a new one. In SQLite, RAISE(ABORT) undoes just the failing
        // statement and leaves the transaction open, so taking back the fields already written is
        // left to the code under test.
        for (const char* when : {"INSERT", "UPDATE"})
            db.Connection().ExecuteDirect(
                QStringLiteral(
                    "CREATE TRIGGER awaria_%1 BEFORE %1 ON parametr_programu "
                    "WHEN NEW.nazwa = 'poczta.0.nadawca' BEGIN SELECT RAISE(ABORT, 'awaria zapisu'); END")
                    .arg(QLatin1String(when)));
        const QStringList before = db.Rows();
        TMailSettings account = Account();
        // Without a login the account is valid, so the exception comes from the trigger and not
        // from validation.
        account.UserName.clear();
        account.Password.clear();

        QVERIFY(ExceptionLogMessage([&] {
                    TMailSettingsStore::Save(&db.Parameters, 0, account);
                }).contains(QStringLiteral("awaria zapisu")));
        QCOMPARE(db.Rows(), before);
        // The transaction opened for the save must be closed after the failure, or later work
        // would land in it unnoticed.
        QVERIFY(!db.Connection().InTransaction());

        // Inside the caller's transaction the failure dooms the caller's work too.
        db.Connection().StartTransaction();
        // A write of the caller's own, made before the save fails. It must vanish with the rest,
        // although it succeeded by itself.
        db.Parameters.SetString(QStringLiteral("inny.parametr"), QStringLiteral("1"));
        QVERIFY(!ExceptionMessage([&] { TMailSettingsStore::Save(&db.Parameters, 0, account); }).isEmpty());
        // The failed save does not end a transaction it did not start. The caller still holds it,
        // but Commit then throws and none of its rows remain.
        QVERIFY(db.Connection().InTransaction());
        QVERIFY(!ExceptionMessage([&] { db.Connection().Commit(); }).isEmpty());
        QCOMPARE(db.Rows(), before);
    }

    void saveJoinsTheCallersTransaction()
    {
        TMailDatabase db;
        TMailSettings account = Account();
        account.UserName.clear();
        account.Password.clear();
        db.Connection().StartTransaction();
        TMailSettingsStore::Save(&db.Parameters, 2, account);
        QVERIFY(db.Connection().InTransaction()); // left open for the caller
        // Had the save committed by itself, its rows would survive this rollback.
        db.Connection().Rollback();
        QVERIFY(db.Rows().isEmpty());
    }

    void accountIds()
    {
        TMailDatabase db;
        // Only a row named exactly poczta.<id>.serwer makes an account. Another field, different
        // letter case, a missing or negative id, a leading zero as in 07 and a number too large
        // for int are all passed over.
        for (const char* name : {"poczta.12.serwer", "poczta.0.serwer", "poczta.3.serwer", "poczta.x.serwer",
                                 "poczta.-1.serwer", "poczta.4.port", "Poczta.7.serwer", "poczta.8.Serwer",
                                 "poczta.07.serwer", "poczta..serwer", "poczta.99999999999.serwer"})
            db.Put(QLatin1String(name), QStringLiteral("h"));
        // The ids come in numeric order; sorted as text, 12 would stand before 3.
        QCOMPARE(TMailSettingsStore::AccountIds(&db.Parameters), (QList<int>{0, 3, 12}));
        QCOMPARE(TMailSettingsStore::AccountIds(nullptr), QList<int>());
    }

    void loadDefaultsAndNull()
    {
        TMailDatabase db;
        // The old text shows that a successful Load clears the error and does not merely leave it
        // alone.
        QString error = QStringLiteral("stare");
        const TMailSettings missing = TMailSettingsStore::Load(&db.Parameters, 9, error);
        QCOMPARE(error, QString());
        // An account with no rows gets the defaults: port 465, SSL and the copy to self switched
        // on, and not saved by an administrator.
        QCOMPARE(missing.Port, 465);
        QVERIFY(missing.UseSsl && missing.CopyToSelf && !missing.SavedByAdmin);
        QVERIFY(!missing.IsConfigured());

        // Without parameters there is nothing to apply defaults to: the port is 0 and the flags
        // are off, unlike the missing account above.
        const TMailSettings none = TMailSettingsStore::Load(nullptr, 0, error);
        QCOMPARE(none.Port, 0);
        QVERIFY(!none.UseSsl && !none.CopyToSelf);
    }

    void damagedPassword_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("reason");
        // The rows fail at successive steps of reading: the Base64 text, the envelope inside it,
        // and the decrypted bytes as UTF-8.
        QTest::newRow("not Base64") << QStringLiteral("%%% nie base64")
                                    << QStringLiteral("Nieprawidłowy zapis Base64.");
        QTest::newRow("no envelope") << QString::fromLatin1(QByteArray("zwykly tekst").toBase64())
                                     << QStringLiteral(
                                            "Dane nie są zaszyfrowane lub mają nieprawidłowy format.");
        QTest::newRow("cut envelope")
            << QStringLiteral("VlJORQHAJwkA")
            << QStringLiteral("Dane nie są zaszyfrowane lub mają nieprawidłowy format.");
        // This value is sealed properly and opens, but the bytes FF and FE never occur in UTF-8,
        // so only the last step can refuse it.
        QTest::newRow("not UTF-8") << QString::fromLatin1(TDeploymentSettings::Encrypt("\xFF\xFE").toBase64())
                                   << QStringLiteral("Hasło nie jest tekstem UTF-8.");
    }
    void damagedPassword()
    {
        QFETCH(QString, stored);
        QFETCH(QString, reason);
        TMailDatabase db;
        db.PutAccount(1, true);
        db.Put(QStringLiteral("poczta.1.uzytkownik"), QStringLiteral("biuro"));
        db.Put(QStringLiteral("poczta.1.haslo"), stored);
        QString error;
        // A damaged password does not throw. The reason comes back in error, the password is
        // empty, and the other fields are loaded so that only the password has to be typed again.
        const TMailSettings loaded = TMailSettingsStore::Load(&db.Parameters, 1, error);
        QCOMPARE(error, DamagedPrefix + reason);
        QCOMPARE(loaded.Password, QString());
        QCOMPARE(loaded.Host, QStringLiteral("smtp1.firma.pl"));
        QCOMPARE(loaded.UserName, QStringLiteral("biuro"));
        // A blank stored value means that there is no password, not that it is damaged.
        QCOMPARE(TMailSettingsStore::DecryptMailPassword(QStringLiteral("  ")), QString());
    }

    void findResetAccount_data()
    {
        QTest::addColumn<QStringList>("accounts"); // "<id>:admin", "<id>:user", "<id>:bare", "<id>:damaged"
        QTest::addColumn<QList<int>>("allowed");   // company accounts the filter admits; {-1}: no filter
        QTest::addColumn<int>("found");            // -1: none
        QTest::addColumn<QString>("error");
        QTest::newRow("nothing stored") << QStringList() << QList<int>{-1} << -1 << NotSetMessage;
        // Account 0 belongs to the program, so the filter is not applied to it and it is taken
        // before company account 4.
        QTest::newRow("program account despite a filter refusing all")
            << QStringList{QStringLiteral("0:admin"), QStringLiteral("4:admin")} << QList<int>{} << 0
            << QString();
        QTest::newRow("only a non-administrator account")
            << QStringList{QStringLiteral("0:user")} << QList<int>{-1} << -1 << NonAdminMessage;
        // Account 0 has a host but no sender and is not configured, and account 2 was not saved by
        // an administrator. Neither stops the search, which goes on to 7.
        QTest::newRow("unconfigured program account, company account")
            << QStringList{QStringLiteral("0:bare"), QStringLiteral("2:user"), QStringLiteral("7:admin")}
            << QList<int>{-1} << 7 << QString();
        // A refused account is treated as if it were absent: the message does not reveal that it
        // exists.
        QTest::newRow("company account refused by the filter")
            << QStringList{QStringLiteral("0:bare"), QStringLiteral("7:admin")} << QList<int>{2} << -1
            << NotSetMessage;
        // Both accounts are unusable for different reasons, and the damaged password is the one
        // reported.
        QTest::newRow("damaged password beats a non-administrator")
            << QStringList{QStringLiteral("1:damaged"), QStringLiteral("2:user")} << QList<int>{-1} << -1
            << QStringLiteral("damaged");
    }
    void findResetAccount()
    {
        QFETCH(QStringList, accounts);
        QFETCH(QList<int>, allowed);
        QFETCH(int, found);
        QFETCH(QString, error);
        TMailDatabase db;
        for (const QString& account : accounts) {
            const int id = account.section(QLatin1Char(':'), 0, 0).toInt();
            const QString kind = account.section(QLatin1Char(':'), 1);
            if (kind == QStringLiteral("bare")) {
                db.Put(TMailSettingsStore::MailKey(id, QStringLiteral("serwer")),
                       QStringLiteral("smtp.firma.pl"));
                continue;
            }
            // A damaged account is saved as an administrator's, otherwise it would be rejected for
            // that before its password mattered.
            db.PutAccount(id, kind != QStringLiteral("user"));
            if (kind == QStringLiteral("damaged"))
                db.Put(TMailSettingsStore::MailKey(id, QStringLiteral("haslo")), QStringLiteral("AAAA"));
        }
        TMailSettingsStore::TAccountFilter filter;
        // With {-1} the filter stays empty, which admits every account. An empty list is
        // different: it makes a filter that refuses each id it is asked about.
        if (allowed != QList<int>{-1})
            filter = [allowed](int AId) { return allowed.contains(AId); };

        TMailSettings settings;
        QString message;
        const bool ok = TMailSettingsStore::FindResetAccount(&db.Parameters, filter, settings, message);
        QCOMPARE(ok, found >= 0);
        // "damaged" is a mark of this table, not a message: the reason after the prefix is left
        // open here and is compared exactly in damagedPassword.
        if (error == QStringLiteral("damaged"))
            QVERIFY2(message.startsWith(DamagedPrefix), qPrintable(message));
        else
            QCOMPARE(message, error);
        if (ok) {
            QCOMPARE(settings.Host, QStringLiteral("smtp%1.firma.pl").arg(found));
            QVERIFY(settings.SavedByAdmin && settings.IsConfigured());
        } else {
            // After a failure the settings must not look usable, so a caller that overlooks the
            // result cannot send with a rejected account.
            QVERIFY(!settings.IsConfigured());
        }
    }
};

ORVELA_TEST_MAIN(TestMailSettingsStore)
#include "tst_uMailSettingsStore.moc"
