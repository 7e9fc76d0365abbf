/*
 * Checks the user store against a real database: accounts, roles, company assignments, sign-in by
 * password or remembered token, and the refusals that guard saving and deleting. A test that needs
 * data builds a fresh TUserDatabase, fills it through the small helpers, calls the repository and
 * then compares both the returned object and, by plain SQL, the stored rows. Time comes from the
 * database object's Now, so dates are compared exactly and a test moves the clock by assigning it.
 * Two things outlive a single test, the registered usage checks and the deployment settings file,
 * and cleanup removes both. The schema steps are registered once, before the first database is
 * built.
 */
#include "uTestSupport.h"

#include "access/uAccessSecrets.h"
#include "access/uPasswordHash.h"
#include "access/uUserRepository.h"
#include "access/uUserSchema.h"
#include "foundation/uAppDataFolder.h"
#include "foundation/uAppEnvironment.h"
#include "foundation/uAppFiles.h"
#include "foundation/uDeploymentSettings.h"
#include "foundation/uIniText.h"
#include "uTestDatabase.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

// The moment each test database starts at. Expected times are written as offsets from it, such as
// Start.addDays(30) for the end of a token issued at Start.
const QDateTime Start(QDate(2024, 3, 4), QTime(9, 30));

// A fresh database with the user schema and a store whose clock the test moves.
class TUserDatabase : public TTestDatabase
{
public:
    // The repository is given the address of the connection that belongs to the base class. The
    // base is constructed first and destroyed last, so the connection outlives FUsers.
    TUserDatabase() : FUsers(&Connection())
    {
        FUsers.CreateSchema();
        // The lambda captures this and reads Now at each call, so a later assignment to Now takes
        // effect at once. It also ties the clock to this very object, which therefore must not be
        // copied or moved.
        FUsers.SetClock([this] { return Now; });
    }
    TUserRepository& Users() { return FUsers; }
    QVariant Value(const QString& ASql) { return Connection().Value(ASql); }

    // Public so that a test can move time forward between two calls of the repository.
    QDateTime Now = Start;

private:
    TUserRepository FUsers;
};

// Hashes at the lowest count the hash form allows keep the tests quick; the store's own hashes
// use the full count.
QString QuickHash(const QString& APassword)
{
    // The salt is fixed, so the same password gives the same hash in each call. The 1000
    // iterations are below the store's full count, so a successful sign-in replaces such a hash. A
    // test that expects the stored hash to stay unchanged after sign-in has to use HashPassword
    // instead.
    return HashPasswordWith(APassword, QByteArray("0123456789abcdef"), 1000);
}

TUser NewUser(const QString& ALogin, const QString& AFullName = QString(), bool AAdmin = false)
{
    // Starts from InitUser's defaults, which Save takes as a new account. A password hash is set
    // here because Save refuses a user without one; the password is the same for each user made
    // this way.
    TUser user;
    InitUser(user);
    user.Login = ALogin;
    user.FullName = AFullName;
    user.IsAdmin = AAdmin;
    user.PasswordHash = QuickHash(QStringLiteral("haslo"));
    return user;
}

int AddUser(TUserRepository& AUsers, const QString& ALogin, const QString& AFullName = QString(),
            bool AAdmin = false)
{
    // Save writes the new id into the object it is given, so the user is held in a local variable
    // and its id read afterwards.
    TUser user = NewUser(ALogin, AFullName, AAdmin);
    AUsers.Save(user);
    return user.Id;
}

int AddRole(TUserRepository& AUsers, const QString& AName, const TFunctionPermissionArray& APermissions,
            bool AActive = true)
{
    // Works as AddUser does: SaveRole fills in the id of the role it inserted. The permissions go
    // in as given, so a test can pass untidy codes and see how the store cleans them.
    TUserRole role;
    InitRole(role);
    role.Name = AName;
    role.IsActive = AActive;
    role.Permissions = APermissions;
    AUsers.SaveRole(role);
    return role.Id;
}

// A trusted computer as the two-factor store writes it.
void AddTrustedComputer(TDbConnection& AConnection, int AUserId, const QString& ASelector)
{
    // Written by plain SQL with an expiry 30 days after Start. The caller picks the selector,
    // while the key hash is the same fixed text each time, since these tests count the rows and do
    // not sign in with them.
    AConnection.Execute(
        QStringLiteral("INSERT INTO uzytkownik_totp_zaufane (id_uzytkownik, selektor, skrot_klucza, "
                       "wazny_do) VALUES (:u, :s, :k, :w)"),
        {{"u", AUserId}, {"s", ASelector}, {"k", Sha256Hex("x")}, {"w", Start.addDays(30)}});
}

// Every row of the store's tables that points at the user.
qint64 RowsOf(TTestDatabase& ADb, int AUserId)
{
    // Sums the rows over nine tables. After AddEveryDependentRow the result is 9, one row in each,
    // so both lists must stay in step: a further table pointing at the user has to be added here
    // and there, or the delete tests will not notice its leftovers.
    qint64 count = 0;
    for (const QString table : {"uzytkownik_uprawnienie", "uzytkownik_rola", "uzytkownik_rola_firma",
                                "uzytkownik_firma", "uzytkownik_zapamietanie", "uzytkownik_totp",
                                "uzytkownik_totp_kod", "uzytkownik_totp_zaufane", "uzytkownik_ustawienie"})
        count += ADb.Count(table, QStringLiteral("id_uzytkownik = %1").arg(AUserId));
    return count;
}

// Puts one row for the user into each table that RowsOf counts. The two role rows name role 1, so
// the callers first add a role, which gets id 1 in a fresh database.
void AddEveryDependentRow(TUserDatabase& ADb, int AUserId)
{
    TDbConnection& c = ADb.Connection();
    const TDbParams id{{"u", AUserId}};
    c.Execute(QStringLiteral("INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji, podglad) "
                             "VALUES (:u, 'X', 1)"),
              id);
    c.Execute(QStringLiteral("INSERT INTO uzytkownik_rola (id_uzytkownik, id_rola) VALUES (:u, 1)"), id);
    c.Execute(QStringLiteral(
                  "INSERT INTO uzytkownik_rola_firma (id_uzytkownik, id_rola, id_firma) VALUES (:u, 1, 3)"),
              id);
    c.Execute(QStringLiteral("INSERT INTO uzytkownik_firma (id_uzytkownik, id_firma) VALUES (:u, 3)"), id);
    c.Execute(QStringLiteral("INSERT INTO uzytkownik_totp (id_uzytkownik) VALUES (:u)"), id);
    c.Execute(QStringLiteral("INSERT INTO uzytkownik_totp_kod (id_uzytkownik, skrot_kodu) VALUES (:u, 'k')"),
              id);
    c.Execute(QStringLiteral("INSERT INTO uzytkownik_ustawienie (id_uzytkownik, klucz) VALUES (:u, 'okna')"),
              id);
    // The user id is part of the selector here and in the remembered login below, so rows of
    // different users get different selectors.
    AddTrustedComputer(c, AUserId, QStringLiteral("zaufany%1").arg(AUserId));
    c.Execute(QStringLiteral(
                  "INSERT INTO uzytkownik_zapamietanie (id_uzytkownik, selektor, skrot_klucza, wazny_do) "
                  "VALUES (:u, :s, 'k', :w)"),
              {{"u", AUserId}, {"s", QStringLiteral("pamiec%1").arg(AUserId)}, {"w", Start.addDays(30)}});
}

void WriteDeploymentPassword(const QString& APassword)
{
    // Writes the whole settings file anew with this single entry, so a second call replaces the
    // earlier password. The directory is created first because the file is written into it. A
    // failing QVERIFY returns only from this helper: the failure is recorded, but the calling test
    // runs on.
    TIniText settings;
    settings.WriteString(TDeploymentSettings::Section, QStringLiteral("InitialAdminPassword"), APassword);
    EnsureAppDataDirectory();
    QVERIFY(WriteFileAtomic(TDeploymentSettings::FileName(), settings.ToText().toUtf8()));
}

// The form of a hash made with the full count: scheme, count, salt and key, parted by dollar
// signs. In Base64 a salt of 16 bytes takes 22 characters and two equals signs, and a key of 32
// bytes takes 43 characters and one.
const QRegularExpression
    FullHash(QStringLiteral("^pbkdf2-sha256\\$600000\\$[A-Za-z0-9+/]{22}==\\$[A-Za-z0-9+/]{43}=$"));

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows for the slot of the same name, which then runs once for each row.
class TestUserRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots, so the steps are known by the time the first TUserDatabase
    // calls CreateSchema.
    void initTestCase() { RegisterUserSchemaSteps(); }
    // Runs after each test function and each data row, also when the test failed.
    void cleanup()
    {
        // The checks are static and may hold references to local variables of the test that
        // registered them, as in usageChecks. Left in place, they would be called by a later
        // Delete when those variables are gone.
        TUserRepository::ClearUsageChecks();
        // A file left behind would make the next EnsureDefaultAdmin take the configured password
        // instead of generating one.
        QFile::remove(TDeploymentSettings::FileName());
    }

    void needsAConnection()
    {
        // The null pointer is refused in the constructor itself, so no repository without a
        // connection comes into being.
        QCOMPARE(ExceptionMessage([] { TUserRepository users(nullptr); }),
                 QStringLiteral("Repozytorium użytkowników wymaga połączenia z bazą danych."));
    }

    void defaultAdministratorWithGeneratedPassword()
    {
        TUserDatabase db;
        QVERIFY(db.Users().SchemaExists());
        QString password;
        // With no settings file present the password is generated and handed back through the
        // argument. This is the one moment the caller can show it, as the table holds only its
        // hash.
        QVERIFY(db.Users().EnsureDefaultAdmin(password));
        QCOMPARE(password.size(), 16);

        const TDbRows rows = db.Connection().Query(QStringLiteral("SELECT * FROM uzytkownik"));
        QCOMPARE(rows.Count(), 1);
        const TDbRow& row = rows.First();
        QCOMPARE(row.Int("id"), 1);
        QCOMPARE(row.Text("login"), QStringLiteral("Admin"));
        QCOMPARE(row.Text("imie_nazwisko"), QStringLiteral("Administrator"));
        QCOMPARE(row.Int("administrator"), 1);
        QCOMPARE(row.Int("aktywny"), 1);
        QCOMPARE(row.Int("wymagana_zmiana_hasla"), 1);
        QCOMPARE(row.Int("skala_okien"), 0);
        QVERIFY2(FullHash.match(row.Text("skrot_hasla")).hasMatch(), qPrintable(row.Text("skrot_hasla")));
        // The administrator has no rights rows, roles or companies of its own. Counts cannot be
        // negative, so a sum of 0 means that each of the three tables is empty.
        QCOMPARE(db.Count("uzytkownik_uprawnienie") + db.Count("uzytkownik_rola") +
                     db.Count("uzytkownik_firma"),
                 0);
        QStringList versions;
        // The steps recorded for this module, in order. A new schema step needs its number added
        // to the expected list below.
        for (const TDbRow& step : db.Connection().Query(QStringLiteral(
                 "SELECT wersja FROM wersja_bazy WHERE modul = 'Uzytkownicy' ORDER BY wersja")))
            versions << step.Text("wersja");
        QCOMPARE(versions, QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));

        // The generated password is the only way in, and it is stored nowhere in the clear.
        TUser admin;
        // The login is typed in small letters although it is stored as "Admin": letter case does
        // not matter for the login, only for the password.
        QCOMPARE(db.Users().Authenticate(QStringLiteral("admin"), password, admin), lrSuccess);
        QVERIFY(admin.IsAdmin && admin.MustChangePassword);
        QVERIFY(!row.Text("skrot_hasla").contains(password));

        QString again;
        // The second call finds a user, returns false and leaves the password empty, so a caller
        // that shows a non-empty password shows nothing here.
        QVERIFY(!db.Users().EnsureDefaultAdmin(again));
        QVERIFY(again.isEmpty());
        QCOMPARE(db.Users().UserCount(), 1);
    }

    void defaultAdministratorWithDeploymentPassword()
    {
        // The file has to exist before EnsureDefaultAdmin runs, since that call reads the
        // configured password.
        WriteDeploymentPassword(QStringLiteral("Start#2024"));
        TUserDatabase db;
        QString generated;
        // True together with an empty string means that the account was created with the
        // configured password. A filled string would mean a generated one that must be shown to
        // somebody.
        QVERIFY(db.Users().EnsureDefaultAdmin(generated));
        QVERIFY(generated.isEmpty());
        TUser admin;
        QCOMPARE(db.Users().Authenticate(QStringLiteral("Admin"), QStringLiteral("Start#2024"), admin),
                 lrSuccess);
        QCOMPARE(admin.Id, 1);

        // Any user at all, active or not, means there is nothing to create.
        TUserDatabase other;
        TUser inactive = NewUser(QStringLiteral("ktos"));
        inactive.IsActive = false;
        other.Users().Save(inactive);
        QVERIFY(!other.Users().EnsureDefaultAdmin(generated));
        QCOMPARE(other.Users().UserCount(), 1);

        // A configured password the policy refuses creates nobody and names the setting.
        WriteDeploymentPassword(QStringLiteral("Start#1"));
        // "Start#1" has 7 characters, one fewer than the policy asks for. As nobody was created,
        // the database still counts as empty, and a later call with a better setting can create
        // the account.
        TUserDatabase weak;
        QCOMPARE(ExceptionMessage([&] { weak.Users().EnsureDefaultAdmin(generated); }),
                 QStringLiteral("Hasło początkowe administratora (InitialAdminPassword w pliku ") +
                     TDeploymentSettings::FileName() +
                     QStringLiteral(") jest niedozwolone: Hasło musi mieć co najmniej 8 znaków."));
        QCOMPARE(weak.Users().UserCount(), 0);
    }

    void generatedPasswords()
    {
        const QString a = GenerateInitialPassword();
        const QString b = GenerateInitialPassword();
        QVERIFY(a != b);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-HJ-NP-Za-km-z2-9]{16}$")).match(a).hasMatch());
    }

    void saveAndReadBack()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        // Two roles to tell the scopes apart: this one is given to the user everywhere, the next
        // one only within company 7.
        const int global = AddRole(users, QStringLiteral("Kierownik"), {{"PROJECTS", {upEdit}}});
        const int local =
            AddRole(users, QStringLiteral("Księgowa"), {{"PROJECT_BILLING", {upView, upPrint}}});

        // Outer spaces are dropped from the login, and runs of spaces inside the full name shrink
        // to one, so " Jan   Kowalski " is stored as "Jan Kowalski".
        TUser user = NewUser(QStringLiteral("  jan  "), QStringLiteral(" Jan   Kowalski "));
        user.Email = QStringLiteral("jan@firma.pl");
        user.Notes = QStringLiteral("uwagi");
        user.WindowScale = 125;
        // Codes are trimmed and put in capitals before they are compared, so the first two entries
        // merge into one for PROJECTS with print and add. The right to view is added because the
        // other rights imply it. The entry with a blank code and the one without any right are
        // dropped, which leaves a single row.
        user.Permissions = {
            {" projects ", {upPrint}}, {"PROJECTS", {upAdd}}, {"  ", {upView}}, {"PUSTE", {}}};
        // Doubled ids are stored once and ids below 1 are dropped, so this becomes just the global
        // role. In the same way the companies 7, 3, 7 are read back as 3, 7, and of the company
        // roles only the pair with two real ids stays.
        user.RoleIds = {global, global, -1};
        user.CompanyIds = {7, 3, 7};
        user.CompanyRoles = {{7, local}, {0, local}, {7, 0}};
        // Save also updates the object it is given: the id, both times and the tidied login are
        // there without reading the user again.
        users.Save(user);
        QCOMPARE(user.Id, 1);
        QCOMPARE(user.CreatedAt, Start);
        QCOMPARE(user.ModifiedAt, Start);
        QCOMPARE(user.Login, QStringLiteral("jan"));

        TUser stored;
        QVERIFY(users.FindById(1, stored));
        QCOMPARE(stored.Login, QStringLiteral("jan"));
        QCOMPARE(stored.FullName, QStringLiteral("Jan Kowalski"));
        QCOMPARE(stored.Email, QStringLiteral("jan@firma.pl"));
        QCOMPARE(stored.Notes, QStringLiteral("uwagi"));
        QCOMPARE(stored.WindowScale, 125);
        QCOMPARE(stored.CreatedAt, Start);
        QVERIFY(stored.LastLoginAt.isNull());
        QCOMPARE(stored.Permissions.size(), 1);
        QCOMPARE(stored.Permissions.at(0).FunctionCode, QStringLiteral("PROJECTS"));
        QCOMPARE(stored.Permissions.at(0).Permissions, TUserPermissions({upView, upAdd, upPrint}));
        QCOMPARE(stored.RoleIds, TUserRoleIds({global}));
        QCOMPARE(stored.CompanyIds, TUserRoleIds({3, 7}));
        QCOMPARE(stored.CompanyRoles, TUserCompanyRoleArray({{7, local}}));
        // Global roles only until a company is applied.
        QCOMPARE(stored.PermissionsCompanyId, 0);
        // The right to edit comes from the global role; the user's own row holds only view, add
        // and print. So HasPermission answers from both sources together.
        QVERIFY(stored.HasPermission("PROJECTS", upEdit));
        QVERIFY(!stored.CanView("PROJECT_BILLING"));
        // ApplyCompany works on the object in memory: it recomputes the rights for the given
        // company and notes that company in PermissionsCompanyId.
        users.ApplyCompany(stored, 7);
        QCOMPARE(stored.PermissionsCompanyId, 7);
        QVERIFY(stored.HasPermission("PROJECT_BILLING", upPrint));
        // The rights of company 7 do not linger: applying company 3 replaces them, and the billing
        // role, held only in company 7, no longer counts.
        users.ApplyCompany(stored, 3);
        QVERIFY(!stored.CanView("PROJECT_BILLING"));

        // The object still held user 1 before this call. A failed search resets it, so a caller
        // that ignores the result does not go on with the previous user.
        QVERIFY(!users.FindById(99, stored));
        QCOMPARE(stored.Id, 0);
        QVERIFY(users.FindByLogin(QStringLiteral(" JAN "), stored));
        QCOMPARE(stored.Id, 1);
        // The second argument is the id to leave out of the search. "Jan" belongs to user 1, so
        // the login is taken for user 2 but free for user 1, who may keep it.
        QVERIFY(users.LoginExists(QStringLiteral("Jan"), 2));
        QVERIFY(!users.LoginExists(QStringLiteral("Jan"), 1));
    }

    void listsAreSortedByThePolishAlphabet()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        AddUser(users, QStringLiteral("zenon"));
        AddUser(users, QStringLiteral("Ćwik"));
        AddUser(users, QStringLiteral("adam"));
        TUser inactive = NewUser(QStringLiteral("Celina"));
        inactive.IsActive = false;
        users.Save(inactive);
        QStringList logins;
        for (const TUser& user : users.GetUsers(false))
            logins << user.Login;
        // Sorting by character codes would give Celina, adam, zenon, Ćwik, with capitals first and
        // Polish letters last. Here letter case is ignored and Ć follows C.
        QCOMPARE(logins, QStringList({"adam", "Celina", "Ćwik", "zenon"}));
        logins.clear();
        // With true the inactive accounts are left out, so Celina disappears and the order of the
        // rest stays.
        for (const TUser& user : users.GetUsers(true))
            logins << user.Login;
        QCOMPARE(logins, QStringList({"adam", "Ćwik", "zenon"}));

        AddRole(users, QStringLiteral("źródła"), {});
        AddRole(users, QStringLiteral("Zakupy"), {});
        AddRole(users, QStringLiteral("archiwum"), {}, false);
        QStringList names;
        for (const TUserRole& role : users.GetRoles(false))
            names << role.Name;
        // The letter ź sorts after z, so "źródła" follows "Zakupy", and the capital Z does not
        // bring "Zakupy" ahead of "archiwum".
        QCOMPARE(names, QStringList({"archiwum", "Zakupy", "źródła"}));
        QCOMPARE(users.GetRoles(true).size(), 2);
    }

    void saveRefusals()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        const int adam = AddUser(users, QStringLiteral("adam"), QString(), true);
        const int role = AddRole(users, QStringLiteral("R"), {});

        TUser user = NewUser(QStringLiteral(" ADAM "));
        // The clash with "adam" is found after trimming and regardless of letter case. The message
        // quotes the login already trimmed but in the case that was typed.
        QCOMPARE(ExceptionMessage([&] { users.Save(user); }),
                 QStringLiteral("Login \"ADAM\" ma już inny użytkownik."));
        user = NewUser(QStringLiteral("ewa"));
        user.PasswordHash.clear();
        QCOMPARE(ExceptionMessage([&] { users.Save(user); }), QStringLiteral("Ustaw hasło użytkownika."));
        user = NewUser(QStringLiteral("ewa"));
        // Only one role exists, so role + 5 is an id that was not issued. An unknown role is
        // refused with an error, unlike a pair containing 0, which is quietly dropped further
        // down.
        user.CompanyRoles = {{4, role + 5}};
        QCOMPARE(
            ExceptionMessage([&] { users.Save(user); }),
            QStringLiteral("Rola o identyfikatorze %1 nie istnieje - mogła zostać usunięta.").arg(role + 5));
        // Still only adam: none of the three refused saves left a user row behind.
        QCOMPARE(users.UserCount(), 1);

        // Deleted meanwhile on another workstation: nothing of it is written.
        user = NewUser(QStringLiteral("ewa"));
        // An id that is already set makes Save update an existing row. When the row is gone, Save
        // refuses instead of inserting it again, and the right given below must not end up stored
        // under id 42 either.
        user.Id = 42;
        user.Permissions = {{"X", {upView}}};
        QCOMPARE(ExceptionMessage([&] { users.Save(user); }),
                 QStringLiteral("Użytkownik o identyfikatorze 42 nie istnieje - mógł zostać usunięty."));
        QCOMPARE(RowsOf(db, 42), 0);

        // The own login in another letter case is no clash; a pair with an id of 0 is dropped.
        TUser self;
        QVERIFY(users.FindById(adam, self));
        self.Login = QStringLiteral("Adam");
        self.CompanyRoles = {{0, role}, {3, 0}};
        users.Save(self);
        QCOMPARE(self.Login, QStringLiteral("Adam"));
        QVERIFY(self.CompanyRoles.isEmpty());
    }

    void lastActiveAdministrator()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        const int adminId = AddUser(users, QStringLiteral("admin"), QString(), true);
        const QString onlyAdmin =
            QStringLiteral("To jedyny aktywny administrator - nie można go wyłączyć ani odebrać mu uprawnień "
                           "administratora.");
        TUser admin;
        QVERIFY(users.FindById(adminId, admin));
        admin.IsAdmin = false;
        QCOMPARE(ExceptionMessage([&] { users.Save(admin); }), onlyAdmin);
        // The administrator flag is put back so that the next refusal comes from the inactive
        // state alone.
        admin.IsAdmin = true;
        admin.IsActive = false;
        QCOMPARE(ExceptionMessage([&] { users.Save(admin); }), onlyAdmin);
        QCOMPARE(ExceptionMessage([&] { users.Delete(adminId); }),
                 QStringLiteral("Nie można usunąć jedynego aktywnego administratora."));

        // An inactive administrator does not count as a second one.
        TUser sleeping = NewUser(QStringLiteral("zapas"), QString(), true);
        // Administrator but inactive: were it counted, deleting the only working administrator
        // would be allowed.
        sleeping.IsActive = false;
        users.Save(sleeping);
        QCOMPARE(ExceptionMessage([&] { users.Delete(adminId); }),
                 QStringLiteral("Nie można usunąć jedynego aktywnego administratora."));
        sleeping.IsAdmin = false; // an inactive administrator is changed freely
        users.Save(sleeping);

        AddUser(users, QStringLiteral("drugi"), QString(), true);
        QVERIFY(users.FindById(adminId, admin));
        // With a second active administrator in place the first one can be switched off and then
        // deleted. The two users left are "zapas" and "drugi".
        admin.IsActive = false;
        users.Save(admin);
        users.Delete(adminId);
        QCOMPARE(users.UserCount(), 2);
        users.Delete(adminId); // gone already: nothing happens
    }

    void savingEndsRememberedLoginsOnlyWhenItShould()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        const int jan = AddUser(users, QStringLiteral("jan"));
        const int ewa = AddUser(users, QStringLiteral("ewa"));
        QString selector, secret;
        // Both calls write to the same two strings. That is fine here, as the test only counts
        // tokens and does not sign in with them.
        users.CreateRememberToken(jan, QStringLiteral("PC1"), selector, secret);
        users.CreateRememberToken(ewa, QStringLiteral("PC1"), selector, secret);
        AddTrustedComputer(db.Connection(), jan, QStringLiteral("zaufany"));

        TUser user;
        QVERIFY(users.FindById(jan, user));
        user.Notes = QStringLiteral("bez zmiany hasła");
        // The hash is the same as the stored one, so neither the remembered login nor the trusted
        // computer is touched.
        users.Save(user);
        QCOMPARE(users.RememberTokenCount(jan), 1);
        QCOMPARE(db.Count("uzytkownik_totp_zaufane"), 1);

        // Save recognises a new password by the hash differing from the stored one. That ends this
        // user's remembered logins and trusted computers, while those of other users stay.
        user.PasswordHash = QuickHash(QStringLiteral("nowe"));
        users.Save(user);
        QCOMPARE(users.RememberTokenCount(jan), 0);
        QCOMPARE(db.Count("uzytkownik_totp_zaufane"), 0);
        QCOMPARE(users.RememberTokenCount(ewa), 1);

        QVERIFY(users.FindById(ewa, user));
        // Switching the account off through Save removes its tokens too, though the password is
        // unchanged.
        user.IsActive = false;
        users.Save(user);
        QCOMPARE(users.RememberTokenCount(ewa), 0);
    }

    void deleteLeavesNothingForTheNextUserOfTheId()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        AddUser(users, QStringLiteral("admin"), QString(), true);
        AddRole(users, QStringLiteral("R"), {});
        const int jan = AddUser(users, QStringLiteral("jan"));
        // As a database that does not enforce its foreign keys: nothing cascades by itself.
        db.Connection().ExecuteDirect(QStringLiteral("PRAGMA foreign_keys = OFF"));
        AddEveryDependentRow(db, jan);
        QCOMPARE(RowsOf(db, jan), 9);

        users.Delete(jan);
        QCOMPARE(users.UserCount(), 1);
        QCOMPARE(RowsOf(db, jan), 0);

        // Rows an older program left behind under the id the next user gets are not inherited.
        AddEveryDependentRow(db, jan);
        // The id of the deleted user is issued again, so without a clean-up on insert the new user
        // would take over the old one's rights, roles and remembered logins. The zero below also
        // shows that a plain new user has no dependent rows of its own.
        QCOMPARE(AddUser(users, QStringLiteral("nowy")), jan);
        QCOMPARE(RowsOf(db, jan), 0);
    }

    void deleteIsOneTransaction()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        AddRole(users, QStringLiteral("R"), {});
        const int jan = AddUser(users, QStringLiteral("jan"));
        AddEveryDependentRow(db, jan);
        // Makes the delete fail partway. The trigger fires for each row, so it needs the settings
        // row added above. ABORT undoes only the failing statement, so rows removed by earlier
        // statements come back only if the whole delete runs in a transaction.
        db.Connection().ExecuteDirect(
            QStringLiteral("CREATE TRIGGER stop BEFORE DELETE ON uzytkownik_ustawienie "
                           "BEGIN SELECT RAISE(ABORT, 'zablokowane'); END"));
        QVERIFY(!ExceptionMessage([&] { users.Delete(jan); }).isEmpty());
        QCOMPARE(users.UserCount(), 1);
        QCOMPARE(RowsOf(db, jan), 9);
    }

    void usageChecks()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        const int jan = AddUser(users, QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        // With no check registered there is nothing to report, and an empty description means the
        // user may be deleted.
        QCOMPARE(users.UsageDescription(jan), QString());

        int seenUser = 0;
        TDbConnection* seenConnection = nullptr;
        // The check gets the repository's own connection and the id of the user. It writes to
        // local variables of this test, which is why it must not stay registered after the test
        // ends.
        TUserRepository::RegisterUsageCheck(QStringLiteral("Projekty"),
                                            [&](TDbConnection& AConnection, int AUserId) {
                                                seenUser = AUserId;
                                                seenConnection = &AConnection;
                                                return QStringLiteral("prowadzi projekty");
                                            });
        // An empty answer means "not in use here": it neither blocks the delete nor leaves a gap
        // in the message.
        TUserRepository::RegisterUsageCheck(QStringLiteral("Puste"),
                                            [](TDbConnection&, int) { return QString(); });
        TUserRepository::RegisterUsageCheck(QStringLiteral("Zadania"),
                                            [](TDbConnection&, int) { return QStringLiteral("ma zadania"); });
        // The non-empty answers are joined with "; " in the order of registration, and one of them
        // is enough to stop the delete.
        QCOMPARE(
            ExceptionMessage([&] { users.Delete(jan); }),
            QStringLiteral("Nie można usunąć użytkownika Jan Kowalski (jan): prowadzi projekty; ma zadania. "
                           "Oznacz konto jako nieaktywne."));
        QCOMPARE(seenUser, jan);
        QCOMPARE(seenConnection, &db.Connection());

        // The same name in another letter case replaces the check in its place.
        TUserRepository::RegisterUsageCheck(
            QStringLiteral("PROJEKTY"), [](TDbConnection&, int) { return QStringLiteral("nowa odpowiedź"); });
        // Still three, because the name is compared without regard to letter case. The new answer
        // also keeps the first place in the description.
        QCOMPARE(TUserRepository::UsageChecks().size(), 3);
        QCOMPARE(users.UsageDescription(jan), QStringLiteral("nowa odpowiedź; ma zadania"));
        // Removal ignores letter case as well, and an unknown name does nothing. "Puste" stays
        // registered, yet the delete below succeeds because its answer is empty.
        TUserRepository::UnregisterUsageCheck(QStringLiteral("projekty"));
        TUserRepository::UnregisterUsageCheck(QStringLiteral("zadania"));
        TUserRepository::UnregisterUsageCheck(QStringLiteral("nie ma takiej"));
        users.Delete(jan);
        QCOMPARE(users.UserCount(), 0);
    }

    void roles()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        // Names and codes are tidied as they are for users: the double space becomes one, "
        // faktury " becomes "FAKTURY", and print brings the right to view with it.
        const int main = AddRole(users, QStringLiteral("Księgowa  Główna"), {{" faktury ", {upPrint}}});
        QCOMPARE(main, 1);
        TUserRole role;
        QVERIFY(users.FindRole(main, role));
        QCOMPARE(role.Name, QStringLiteral("Księgowa Główna"));
        QCOMPARE(role.CreatedAt, Start);
        QCOMPARE(role.Permissions.size(), 1);
        QCOMPARE(role.Permissions.at(0).FunctionCode, QStringLiteral("FAKTURY"));
        QCOMPARE(role.Permissions.at(0).Permissions, TUserPermissions({upView, upPrint}));

        TUserRole copy;
        InitRole(copy);
        // Differs from the stored name in letter case and outer spaces only. The pair ę and Ę
        // matters: SQLite's built-in NOCASE folds only the ASCII letters, so a comparison relying
        // on it would miss this duplicate.
        copy.Name = QStringLiteral(" KSIĘGOWA główna ");
        QCOMPARE(ExceptionMessage([&] { users.SaveRole(copy); }),
                 QStringLiteral("Rola \"KSIĘGOWA główna\" już istnieje."));
        copy.Name.clear();
        QCOMPARE(ExceptionMessage([&] { users.SaveRole(copy); }), QStringLiteral("Podaj nazwę roli."));
        copy.Name = QStringLiteral("Inna");
        // The name is free now, so the refusal comes from the id: as with users, a role that is
        // gone is not inserted again.
        copy.Id = 9;
        QCOMPARE(ExceptionMessage([&] { users.SaveRole(copy); }),
                 QStringLiteral("Rola o identyfikatorze 9 nie istnieje - mogła zostać usunięta."));
        QCOMPARE(users.GetRoles(false).size(), 1);

        // Its own name in another case; rights rewritten; the creation time kept.
        db.Now = Start.addDays(1);
        role.Name = QStringLiteral("KSIĘGOWA GŁÓWNA");
        // The new list replaces the stored rights. FAKTURY comes without any right and the blank
        // code is dropped, so RAPORTY is the only row left.
        role.Permissions = {{"FAKTURY", {}}, {"  ", {upView}}, {"RAPORTY", {upView}}};
        users.SaveRole(role);
        QVERIFY(users.FindRole(main, role));
        QCOMPARE(role.Name, QStringLiteral("KSIĘGOWA GŁÓWNA"));
        QCOMPARE(role.CreatedAt, Start);
        QCOMPARE(role.ModifiedAt, Start.addDays(1));
        QCOMPARE(db.Count("rola_uprawnienie"), 1);
        // A rights row with no right at all is not read.
        db.Connection().Execute(
            QStringLiteral("INSERT INTO rola_uprawnienie (id_rola, kod_funkcji) VALUES (1, 'ZERO')"));
        QVERIFY(users.FindRole(main, role));
        QCOMPARE(role.Permissions.size(), 1);

        const int zosia = AddUser(users, QStringLiteral("zosia"), QStringLiteral("Zofia"));
        const int adam = AddUser(users, QStringLiteral("Adam"), QStringLiteral("Adam Nowak"));
        AddUser(users, QStringLiteral("bez"));
        TUser user;
        QVERIFY(users.FindById(zosia, user));
        user.RoleIds = {main};
        users.Save(user);
        QVERIFY(users.FindById(adam, user));
        // Holds the role in two companies but not globally. That counts as having the role, and
        // the user must still be named only once.
        user.CompanyRoles = {{5, main}, {6, main}};
        users.Save(user);
        // Sorted by name, although zosia was added first. The user "bez" has no role and is not
        // listed.
        QCOMPARE(users.RoleUserNames(main), QStringLiteral("Adam Nowak (Adam), Zofia (zosia)"));
        QCOMPARE(ExceptionMessage([&] { users.DeleteRole(main); }),
                 QStringLiteral(
                     "Rolę \"KSIĘGOWA GŁÓWNA\" mają użytkownicy: Adam Nowak (Adam), Zofia (zosia). Odbierz "
                     "ją użytkownikom albo oznacz rolę jako nieaktywną."));

        // Nobody has this role, so it can be deleted, and its rights rows go with it.
        const int unused = AddRole(users, QStringLiteral("Stara"), {{"X", {upView}}}, false);
        users.DeleteRole(unused);
        QVERIFY(!users.FindRole(unused, role));
        QCOMPARE(db.Count("rola_uprawnienie", QStringLiteral("id_rola = %1").arg(unused)), 0);
        users.DeleteRole(unused); // gone already: nothing happens
    }

    void passwordSignIn()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        TUser jan = NewUser(QStringLiteral("jan"));
        // Hashed with the full count on purpose: a quick hash would be replaced at the first
        // successful sign-in, and the comparison with jan.PasswordHash below would fail.
        jan.PasswordHash = HashPassword(QStringLiteral("tajne"));
        users.Save(jan);
        TUser off = NewUser(QStringLiteral("off"));
        // Reusing the hash gives both accounts the same password and saves a second slow
        // derivation.
        off.PasswordHash = jan.PasswordHash;
        off.IsActive = false;
        users.Save(off);

        TUser signedIn;
        const TLoginResult wrong =
            users.Authenticate(QStringLiteral("jan"), QStringLiteral("Tajne"), signedIn);
        QCOMPARE(wrong, lrWrongPassword);
        QCOMPARE(signedIn.Id, 0);
        const TLoginResult unknown =
            users.Authenticate(QStringLiteral("nikt"), QStringLiteral("tajne"), signedIn);
        QCOMPARE(unknown, lrUnknownUser);
        QCOMPARE(LoginResultText(wrong), QStringLiteral("Nieprawidłowy login lub hasło."));
        // The results differ, but the text shown is the same, so the person signing in does not
        // learn whether the login exists.
        QCOMPARE(LoginResultText(unknown), LoginResultText(wrong));
        // The inactive state is reported only to somebody who knows the password. With a wrong
        // password the same account answers lrWrongPassword.
        QCOMPARE(users.Authenticate(QStringLiteral("off"), QStringLiteral("tajne"), signedIn), lrInactive);
        QCOMPARE(LoginResultText(lrInactive),
                 QStringLiteral("Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem."));
        QCOMPARE(users.Authenticate(QStringLiteral("off"), QStringLiteral("zle"), signedIn), lrWrongPassword);
        // None of the attempts so far succeeded, so no sign-in time may have been written.
        QCOMPARE(db.Count("uzytkownik", "data_ostatniego_logowania IS NOT NULL"), 0);

        QCOMPARE(users.Authenticate(QStringLiteral(" JAN "), QStringLiteral("tajne"), signedIn), lrSuccess);
        QCOMPARE(signedIn.Id, jan.Id);
        // LastLoginAt is the time of this very sign-in, while PreviousLoginAt holds the one before
        // it and is null the first time. After the second sign-in an hour later they are 10:30 and
        // 9:30.
        QCOMPARE(signedIn.LastLoginAt, Start);
        QVERIFY(signedIn.PreviousLoginAt.isNull());
        db.Now = Start.addSecs(3600);
        QCOMPARE(users.Authenticate(QStringLiteral("jan"), QStringLiteral("tajne"), signedIn), lrSuccess);
        QCOMPARE(signedIn.LastLoginAt, Start.addSecs(3600));
        QCOMPARE(signedIn.PreviousLoginAt, Start);
        // A full-count hash stays as it is.
        QCOMPARE(
            db.Value(QStringLiteral("SELECT skrot_hasla FROM uzytkownik WHERE login = 'jan'")).toString(),
            jan.PasswordHash);

        // A failed attempt a day later must not move the stored time, which stays at the last
        // success, one hour after Start.
        db.Now = Start.addDays(1);
        QCOMPARE(users.Authenticate(QStringLiteral("jan"), QStringLiteral("zle"), signedIn), lrWrongPassword);
        QCOMPARE(
            db.Connection()
                .Query(QStringLiteral("SELECT data_ostatniego_logowania FROM uzytkownik WHERE login = 'jan'"))
                .First()
                .DateTime("data_ostatniego_logowania"),
            Start.addSecs(3600));
    }

    void olderHashesAreReplacedAtSignIn_data()
    {
        // Each row is a form of stored hash that the store still accepts but replaces at the next
        // successful sign-in.
        QTest::addColumn<QString>("stored");
        QTest::newRow("unsalted MD5 of haslo") << "207023ccb44feb4d7dadca005ce29a64";
        QTest::newRow("fewer iterations") << QuickHash(QStringLiteral("haslo"));
    }
    void olderHashesAreReplacedAtSignIn()
    {
        QFETCH(QString, stored);
        TUserDatabase db;
        // The account is made in the normal way first; the update then puts the older hash
        // straight into the table.
        const int id = AddUser(db.Users(), QStringLiteral("jan"));
        db.Connection().Execute(QStringLiteral("UPDATE uzytkownik SET skrot_hasla = :h WHERE id = :id"),
                                {{"h", stored}, {"id", id}});
        TUser user;
        // The password differs in one capital letter. A failed sign-in must leave the old hash in
        // place, otherwise a wrong password could be stored as the new one.
        QCOMPARE(db.Users().Authenticate(QStringLiteral("jan"), QStringLiteral("Haslo"), user),
                 lrWrongPassword);
        QCOMPARE(db.Value(QStringLiteral("SELECT skrot_hasla FROM uzytkownik")).toString(), stored);

        // A new hash can be made only now, because the password itself is known to the store only
        // while somebody signs in with it.
        QCOMPARE(db.Users().Authenticate(QStringLiteral("jan"), QStringLiteral("haslo"), user), lrSuccess);
        const QString replaced = db.Value(QStringLiteral("SELECT skrot_hasla FROM uzytkownik")).toString();
        QVERIFY2(FullHash.match(replaced).hasMatch(), qPrintable(replaced));
        // The returned user carries the new hash as well. With the old one in it, a later Save of
        // this object would put the old hash back and, seeing a difference, end the remembered
        // logins.
        QCOMPARE(user.PasswordHash, replaced);
        QVERIFY(VerifyPassword(QStringLiteral("haslo"), replaced));
        QCOMPARE(db.Users().Authenticate(QStringLiteral("jan"), QStringLiteral("haslo"), user), lrSuccess);
        // The second sign-in leaves the hash alone: it is rewritten only while it is below the
        // full form.
        QCOMPARE(db.Value(QStringLiteral("SELECT skrot_hasla FROM uzytkownik")).toString(), replaced);
    }

    void failuresDoAsMuchWorkAsAWrongPassword()
    {
        // Without the extra derivation an unknown login, or an account whose hash is of an older
        // form, would answer hundreds of times faster than a wrong password. The work is counted,
        // not timed: a timing would depend on what else the machine runs.
        TUserDatabase db;
        // Three accounts with the same password but different hashes: the full count, the older
        // form, and the current form with only 1000 iterations.
        TUser full = NewUser(QStringLiteral("pelny"));
        full.PasswordHash = HashPassword(QStringLiteral("tajne"));
        db.Users().Save(full);
        TUser legacy = NewUser(QStringLiteral("stary"));
        legacy.PasswordHash = LegacyPasswordHash(QStringLiteral("tajne"));
        db.Users().Save(legacy);
        TUser weak = NewUser(QStringLiteral("slaby"));
        weak.PasswordHash = HashPasswordWith(QStringLiteral("tajne"), QByteArray(16, 's'), 1000);
        db.Users().Save(weak);

        TUser user;
        // Returns how many iterations one sign-in attempt ran, as the difference of a running
        // counter. The count of earlier calls, such as hashing the passwords above, therefore does
        // not matter.
        auto work = [&](const QString& ALogin, const QString& APassword) {
            const quint64 before = PasswordIterationsRun();
            db.Users().Authenticate(ALogin, APassword, user);
            return PasswordIterationsRun() - before;
        };
        const quint64 wrongPassword = work(QStringLiteral("pelny"), QStringLiteral("zle"));
        // The yardstick: a wrong password for a full-count hash costs exactly one full derivation.
        QCOMPARE(wrongPassword, quint64(PasswordHashIterations()));
        QCOMPARE(work(QStringLiteral("nikt"), QStringLiteral("zle")), wrongPassword);
        QCOMPARE(work(QStringLiteral("stary"), QStringLiteral("zle")), wrongPassword);
        // Checking the weak hash takes its own 1000 iterations, and the full derivation is then
        // run on top. With a full count of 600000 that makes 601000.
        QCOMPARE(work(QStringLiteral("slaby"), QStringLiteral("zle")), wrongPassword + 1000);
    }

    void rememberedLogin()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        const int jan = AddUser(users, QStringLiteral("jan"));
        QString selector, secret;
        users.CreateRememberToken(jan, QStringLiteral("  Biuro-PC  "), selector, secret);
        // In hexadecimal 32 characters are 16 bytes for the selector, and 64 characters are 32
        // bytes for the secret.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(selector).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(secret).hasMatch());

        const TDbRow row =
            db.Connection().Query(QStringLiteral("SELECT * FROM uzytkownik_zapamietanie")).First();
        QCOMPARE(row.Int("id_uzytkownik"), jan);
        QCOMPARE(row.Text("selektor"), selector);
        // Only the hash of the secret is stored, so the secret exists in readable form only with
        // the caller who received it.
        QCOMPARE(row.Text("skrot_klucza"), Sha256Hex(secret));
        QVERIFY(
            QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(row.Text("skrot_klucza")).hasMatch());
        QCOMPARE(row.Text("stanowisko"), QStringLiteral("Biuro-PC"));
        QCOMPARE(row.DateTime("utworzono"), Start);
        QCOMPARE(row.DateTime("wazny_do"), Start.addDays(30));
        QCOMPARE(row.DateTime("ostatnie_uzycie"), Start);

        // Used on day 29, from the same workstation written another way: valid 30 days from then.
        db.Now = Start.addDays(29);
        TUser user;
        // The workstation is compared without outer spaces and letter case. Each use starts the 30
        // days anew, so day 29 moves the end from day 30 to day 59.
        QCOMPARE(users.AuthenticateToken(selector, secret, QStringLiteral("BIURO-pc "), user), lrSuccess);
        QCOMPARE(user.Id, jan);
        QCOMPARE(user.LastLoginAt, db.Now);
        QCOMPARE(db.Connection()
                     .Query("SELECT wazny_do FROM uzytkownik_zapamietanie")
                     .First()
                     .DateTime("wazny_do"),
                 Start.addDays(59));
        // Exactly the moment of expiry, which still counts as valid. Selector and secret are the
        // ones first issued: using a token does not change them.
        db.Now = Start.addDays(59);
        QCOMPARE(users.AuthenticateToken(selector, secret, QStringLiteral("Biuro-PC"), user), lrSuccess);

        // An account switched off keeps its token but cannot use it.
        db.Connection().Execute(QStringLiteral("UPDATE uzytkownik SET aktywny = 0"));
        QCOMPARE(users.AuthenticateToken(selector, secret, QStringLiteral("Biuro-PC"), user), lrInactive);
        QCOMPARE(user.Id, 0);
        QCOMPARE(users.RememberTokenCount(jan), 1);

        users.DeleteRememberToken(selector);
        QCOMPARE(users.RememberTokenCount(jan), 0);
    }

    // Each row is a sign-in that must be refused. The last column says whether the attempt also
    // removes the issued token from the database.
    void refusedTokensAreEnded_data()
    {
        QTest::addColumn<QString>("selector"); // "*" stands for the issued one
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("station");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("ended");
        // The selector finds the token, but it is used from a computer other than the one it was
        // issued for. That ends the token, as a wrong secret does in the next row.
        QTest::newRow("another workstation") << "*"
                                             << "*"
                                             << "Dom-PC" << 1 << true;
        QTest::newRow("wrong secret") << "*" << QString(64, QLatin1Char('0')) << "Biuro-PC" << 1 << true;
        // Day 31 is one day past the 30 days of validity.
        QTest::newRow("expired") << "*"
                                 << "*"
                                 << "Biuro-PC" << 31 << true;
        // No stored token has this selector, so there is nothing to end and the issued one stays.
        QTest::newRow("unknown selector") << QString(32, QLatin1Char('a')) << "*"
                                          << "Biuro-PC" << 1 << false;
        // A blank secret is refused without touching the token, although the selector is right.
        // This sets it apart from a wrong secret, which ends the token.
        QTest::newRow("blank secret") << "*"
                                      << "   "
                                      << "Biuro-PC" << 1 << false;
    }
    void refusedTokensAreEnded()
    {
        QFETCH(QString, selector);
        QFETCH(QString, secret);
        QFETCH(QString, station);
        QFETCH(int, days);
        QFETCH(bool, ended);
        TUserDatabase db;
        const int jan = AddUser(db.Users(), QStringLiteral("jan"));
        QString issuedSelector, issuedSecret;
        db.Users().CreateRememberToken(jan, QStringLiteral("Biuro-PC"), issuedSelector, issuedSecret);
        db.Now = Start.addDays(days);
        TUser user;
        // The causes share one result, so the caller cannot tell them apart and shows the same
        // text for each.
        QCOMPARE(db.Users().AuthenticateToken(selector == "*" ? issuedSelector : selector,
                                              secret == "*" ? issuedSecret : secret, station, user),
                 lrRememberExpired);
        QCOMPARE(user.Id, 0);
        QCOMPARE(db.Users().RememberTokenCount(jan), ended ? 0 : 1);
        QVERIFY(db.Count("uzytkownik", "data_ostatniego_logowania IS NOT NULL") == 0);
        QCOMPARE(LoginResultText(lrRememberExpired),
                 QStringLiteral(
                     "Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się loginem i hasłem."));
    }

    void tokensAreBoundToThisComputerByDefault()
    {
        TUserDatabase db;
        const int jan = AddUser(db.Users(), QStringLiteral("jan"));
        QString selector, secret;
        // With an empty workstation name the store fills in the name of the computer the program
        // runs on, so the token is still bound to one machine.
        db.Users().CreateRememberToken(jan, QString(), selector, secret);
        QCOMPARE(db.Value(QStringLiteral("SELECT stanowisko FROM uzytkownik_zapamietanie")).toString(),
                 ComputerName());
        TUser user;
        QCOMPARE(db.Users().AuthenticateToken(selector, secret, ComputerName(), user), lrSuccess);
    }

    void passwordChange()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        TUser jan = NewUser(QStringLiteral("jan"));
        // Set so that the test can see the password change clear it.
        jan.MustChangePassword = true;
        users.Save(jan);
        const int ewa = AddUser(users, QStringLiteral("ewa"));
        QString selector, secret;
        // Two tokens on different workstations for jan and one for ewa: the change must end both
        // of the first user's and leave the other alone.
        users.CreateRememberToken(jan.Id, QStringLiteral("PC"), selector, secret);
        users.CreateRememberToken(jan.Id, QStringLiteral("Laptop"), selector, secret);
        users.CreateRememberToken(ewa, QStringLiteral("PC"), selector, secret);
        AddTrustedComputer(db.Connection(), jan.Id, QStringLiteral("zaufany"));

        db.Now = Start.addDays(2);
        // One call stores the full-count hash, clears the duty to change the password, stamps the
        // modification time and ends the remembered logins and trusted computers.
        users.ChangePassword(jan.Id, QStringLiteral("Nowe hasło 1"));
        TUser stored;
        QVERIFY(users.FindById(jan.Id, stored));
        QVERIFY(!stored.MustChangePassword);
        QCOMPARE(stored.ModifiedAt, db.Now);
        QVERIFY2(FullHash.match(stored.PasswordHash).hasMatch(), qPrintable(stored.PasswordHash));
        QVERIFY(stored.CheckPassword(QStringLiteral("Nowe hasło 1")));
        QCOMPARE(users.RememberTokenCount(jan.Id), 0);
        QCOMPARE(db.Count("uzytkownik_totp_zaufane"), 0);
        QCOMPARE(users.RememberTokenCount(ewa), 1);

        // The password satisfies the policy, so the refusal is due to the unknown id.
        QCOMPARE(ExceptionMessage([&] { users.ChangePassword(77, QStringLiteral("Nowe hasło 2")); }),
                 QStringLiteral("Użytkownik o identyfikatorze 77 nie istnieje."));

        // The policy is asked before anything is written: the password and the logins stand.
        users.CreateRememberToken(jan.Id, QStringLiteral("PC"), selector, secret);
        // "Krótkie" has 7 characters but takes 8 bytes in UTF-8 because of the ó, so it is refused
        // only if the length is counted in characters.
        for (const QString& weak : {QString(), QStringLiteral("Krótkie")})
            QCOMPARE(ExceptionMessage([&] { users.ChangePassword(jan.Id, weak); }),
                     QStringLiteral("Hasło musi mieć co najmniej 8 znaków."));
        QVERIFY(users.FindById(jan.Id, stored));
        QVERIFY(stored.CheckPassword(QStringLiteral("Nowe hasło 1")));
        QCOMPARE(users.RememberTokenCount(jan.Id), 1);
    }

    void passwordChangeIsOneTransaction()
    {
        TUserDatabase db;
        TUserRepository& users = db.Users();
        const int jan = AddUser(users, QStringLiteral("jan"));
        QString selector, secret;
        users.CreateRememberToken(jan, QStringLiteral("PC"), selector, secret);
        const QString before = db.Value(QStringLiteral("SELECT skrot_hasla FROM uzytkownik")).toString();
        // Blocks the removal of the remembered login, which belongs to the same change. If the new
        // hash stayed while the tokens could not be ended, the old logins would outlive the old
        // password.
        db.Connection().ExecuteDirect(
            QStringLiteral("CREATE TRIGGER stop BEFORE DELETE ON uzytkownik_zapamietanie "
                           "BEGIN SELECT RAISE(ABORT, 'zablokowane'); END"));
        // The text raised by the trigger is looked for in the log message of the exception, which
        // proves that the change failed at the trigger and not for another reason.
        QVERIFY(ExceptionLogMessage([&] {
                    users.ChangePassword(jan, QStringLiteral("Nowe hasło 1"));
                }).contains(QStringLiteral("zablokowane")));
        QCOMPARE(db.Value(QStringLiteral("SELECT skrot_hasla FROM uzytkownik")).toString(), before);
        QCOMPARE(users.RememberTokenCount(jan), 1);
    }

    void windowScale()
    {
        TUserDatabase db;
        const int jan = AddUser(db.Users(), QStringLiteral("jan"));
        TUser user;
        db.Users().SetWindowScale(jan, 150);
        QVERIFY(db.Users().FindById(jan, user));
        QCOMPARE(user.WindowScale, 150);
        // A scale of 110 is not refused: 0 is stored in its place and the earlier 150 is lost.
        db.Users().SetWindowScale(jan, 110);
        QCOMPARE(db.Value(QStringLiteral("SELECT skala_okien FROM uzytkownik")).toInt(), 0);
        // An update that finds no user is reported as an error instead of passing in silence.
        QCOMPARE(ExceptionMessage([&] { db.Users().SetWindowScale(5, 100); }),
                 QStringLiteral("Użytkownik o identyfikatorze 5 nie istnieje."));
    }
};

// The test class is declared in this source file with Q_OBJECT, so the moc output has to be
// included here, after the class, for the program to link.
ORVELA_TEST_MAIN(TestUserRepository)
#include "tst_uUserRepository.moc"
