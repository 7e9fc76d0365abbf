/*
 * Checks that each user's settings live in that user's own database rows, and that the
 * workstation's registry takes over when the database store cannot hold a value. Most tests bind a
 * login and a store through SetSettingsUser and then call ReadUserValue and WriteUserValue, which
 * work on whoever is bound. Stored looks at the database row and Fallback at the registry, so a
 * test can tell where a value went. The bound user and the registry outlast a single test, so init
 * clears the registry and cleanup unbinds the user before the database is destroyed.
 */
#include "uTestSupport.h"

#include "access/uPasswordHash.h"
#include "access/uUserRepository.h"
#include "access/uUserSchema.h"
#include "access/uUserSettingsStore.h"
#include "foundation/uAppRegistry.h"
#include "foundation/uAppUserSettings.h"
#include "uTestDatabase.h"

namespace {

const QString Tab = QStringLiteral("Orvela\\Zakladka wstazki");

// A store whose database can be taken away and given back, as a network drops and returns.
class TFlakyStore : public IAppUserSettingsStore
{
public:
    // Keeps only a reference, so the wrapped store must stay alive for as long as calls come
    // through this one.
    explicit TFlakyStore(IAppUserSettingsStore& AStore) : FStore(AStore) {}
    bool Read(const QString& AKey, QString& AValue) override
    {
        // Checked before the wrapped store is called, so a refused call changes nothing in it.
        Check();
        return FStore.Read(AKey, AValue);
    }
    void Write(const QString& AKey, const QString& AValue) override
    {
        Check();
        FStore.Write(AKey, AValue);
    }
    bool Down = false;

private:
    void Check() const
    {
        if (Down)
            throw EDatabaseError(QStringLiteral("Serwer nie odpowiada."));
    }
    IAppUserSettingsStore& FStore;
};

// Reads the registry directly, because ReadUserValue would move the value into the database once
// that answers again.
QVariant Fallback(const QString& ASection, const QString& ALogin)
{
    return OpenUserRegistry()->value(RegistryGroup(ASection) + QLatin1Char('/') +
                                     UserSettingsValueName(ALogin));
}

} // namespace

class TTestUserSettingsStore : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TTestDatabase> FDb;
    std::unique_ptr<TUserRepository> FUsers;

    // Returns the Id that Save puts into the user; a settings store refuses an id of 0.
    int AddUser(const QString& ALogin)
    {
        TUser user;
        InitUser(user);
        user.Login = ALogin;
        user.PasswordHash =
            HashPasswordWith(QStringLiteral("haslo-haslo"), QByteArray("0123456789abcdef"), 1000);
        FUsers->Save(user);
        return user.Id;
    }
    // Gives a null QVariant both for a missing row and for a row holding NULL, so a test that must
    // tell them apart also needs Read's result.
    QVariant Stored(int AUserId, const QString& AKey)
    {
        return FDb->Connection().Value(
            QStringLiteral(
                "SELECT wartosc FROM uzytkownik_ustawienie WHERE id_uzytkownik = :u AND klucz = :k"),
            {DbParam("u", AUserId), DbParam("k", AKey)});
    }

private Q_SLOTS:
    void initTestCase() { RegisterUserSchemaSteps(); }
    void init()
    {
        FDb = std::make_unique<TTestDatabase>();
        // Uses the connection owned by FDb, so it is created after the database and released
        // before it in cleanup.
        FUsers = std::make_unique<TUserRepository>(&FDb->Connection());
        FUsers->CreateSchema();
        OpenUserRegistry()->clear();
    }
    void cleanup()
    {
        SetSettingsUser(QString(), nullptr);
        FUsers.reset();
        FDb.reset();
    }

    void StoreReadsWritesAndRefusesBadKeys()
    {
        const int anna = AddUser(QStringLiteral("anna"));
        TUserSettingsStore store(&FDb->Connection(), anna);
        // Starts non-empty to prove that Read clears the value when it finds no row.
        QString value = QStringLiteral("x");
        QVERIFY(!store.Read(Tab, value));
        QVERIFY(value.isEmpty());
        store.Write(Tab, QStringLiteral("Projekty"));
        store.Write(Tab, QStringLiteral("Pomoc"));
        QVERIFY(store.Read(Tab, value));
        QCOMPARE(value, QStringLiteral("Pomoc"));
        // Two writes to one key leave one row: the second replaced the first.
        QCOMPARE(
            FDb->Connection().Value(QStringLiteral("SELECT COUNT(*) FROM uzytkownik_ustawienie")).toInt(), 1);

        // An empty value is a row holding NULL: read back as empty, and found.
        store.Write(Tab, QString());
        QVERIFY(Stored(anna, Tab).isNull());
        QVERIFY(store.Read(Tab, value));
        QVERIFY(value.isEmpty());

        QCOMPARE(ExceptionMessage([&] { store.Write(QString(201, QLatin1Char('k')), QStringLiteral("v")); }),
                 QStringLiteral("Niepoprawny klucz ustawienia użytkownika „%1”.")
                     .arg(QString(201, QLatin1Char('k'))));
        QCOMPARE(ExceptionMessage([&] { store.Read(QString(), value); }),
                 QStringLiteral("Niepoprawny klucz ustawienia użytkownika „”."));
        QCOMPARE(ExceptionMessage([&] { TUserSettingsStore(&FDb->Connection(), 0); }),
                 QStringLiteral("Ustawienia zapisuje się tylko dla zapisanego użytkownika."));
        QCOMPARE(ExceptionMessage([&] { TUserSettingsStore(nullptr, anna); }),
                 QStringLiteral("Brak połączenia z bazą danych ustawień użytkownika."));
    }

    void UsersKeepTheirOwnValues()
    {
        const int anna = AddUser(QStringLiteral("anna"));
        const int jan = AddUser(QStringLiteral("jan"));
        SetSettingsUser(QStringLiteral("anna"),
                        std::make_shared<TUserSettingsStore>(&FDb->Connection(), anna));
        WriteUserValue(Tab, QStringLiteral("Projekty"));
        SetSettingsUser(QStringLiteral("jan"), std::make_shared<TUserSettingsStore>(&FDb->Connection(), jan));
        // Jan gets the default although Anna already has a value under the same key.
        QCOMPARE(ReadUserValue(Tab, QStringLiteral("brak")), QStringLiteral("brak"));
        WriteUserValue(Tab, QStringLiteral("Administracja"));
        QCOMPARE(Stored(anna, Tab).toString(), QStringLiteral("Projekty"));
        QCOMPARE(Stored(jan, Tab).toString(), QStringLiteral("Administracja"));

        // Unbound: defaults, and nothing written anywhere.
        SetSettingsUser(QString(), nullptr);
        QCOMPARE(ReadUserValue(Tab, QStringLiteral("brak")), QStringLiteral("brak"));
        WriteUserValue(QStringLiteral("Orvela\\Inne"), QStringLiteral("x"));
        // One row for each of the two users; the unbound write added no third.
        QCOMPARE(
            FDb->Connection().Value(QStringLiteral("SELECT COUNT(*) FROM uzytkownik_ustawienie")).toInt(), 2);
        // Without a login not even the workstation fallback is used.
        QVERIFY(OpenUserRegistry()->allKeys().isEmpty());
    }

    void AValueWrittenWhileTheDatabaseWasDownMovesIntoItLater()
    {
        const int anna = AddUser(QStringLiteral("anna"));
        TUserSettingsStore store(&FDb->Connection(), anna);
        auto flaky = std::make_shared<TFlakyStore>(store);
        SetSettingsUser(QStringLiteral("anna"), flaky);

        flaky->Down = true;
        // The store throws EDatabaseError here, but the caller sees no exception: the value lands
        // in the registry under the login.
        WriteUserValue(Tab, QStringLiteral("Projekty"));
        QCOMPARE(Fallback(Tab, QStringLiteral("anna")).toString(), QStringLiteral("Projekty"));
        QCOMPARE(ReadUserValue(Tab, QString()), QStringLiteral("Projekty"));
        QVERIFY(Stored(anna, Tab).isNull());

        flaky->Down = false;
        // This read returns the fallback value and also moves it into the database, so it must
        // come before the check of the row.
        QCOMPARE(ReadUserValue(Tab, QString()), QStringLiteral("Projekty"));
        QCOMPARE(Stored(anna, Tab).toString(), QStringLiteral("Projekty"));

        // A key the store refuses goes to the workstation instead.
        const QString longSection = QStringLiteral("Orvela\\") + QString(200, QLatin1Char('d'));
        // The key has 7 + 200 = 207 characters, longer than the 201 refused in the first test, so
        // the fallback is used although the database is up.
        WriteUserValue(longSection, QStringLiteral("v"));
        QCOMPARE(ReadUserValue(longSection, QString()), QStringLiteral("v"));
    }

    void LoginsCannotReachAnotherKey_data()
    {
        // Each login holds characters that could act as a path or an escape if they went into the
        // value name unchanged.
        QTest::addColumn<QString>("login");
        QTest::newRow("slash") << QStringLiteral("anna/../jan");
        QTest::newRow("backslash") << QStringLiteral("..\\jan");
        QTest::newRow("percent") << QStringLiteral("jan%2F");
    }
    void LoginsCannotReachAnotherKey()
    {
        QFETCH(QString, login);
        // A login with no store keeps its values in the registry alone, which is where two logins
        // could collide.
        SetSettingsUser(QStringLiteral("jan"), nullptr);
        WriteUserValue(Tab, QStringLiteral("jana"));
        SetSettingsUser(login, nullptr);
        QCOMPARE(ReadUserValue(Tab, QStringLiteral("brak")), QStringLiteral("brak"));
        WriteUserValue(Tab, QStringLiteral("obcy"));
        SetSettingsUser(QStringLiteral("jan"), nullptr);
        QCOMPARE(ReadUserValue(Tab, QString()), QStringLiteral("jana"));
        SetSettingsUser(login, nullptr);
        QCOMPARE(ReadUserValue(Tab, QString()), QStringLiteral("obcy"));
    }
};

// The Q_OBJECT class is defined in this .cpp file, so its moc output has to be included after it.
ORVELA_TEST_MAIN(TTestUserSettingsStore)
#include "tst_uUserSettingsStore.moc"
