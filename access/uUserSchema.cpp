/*
 * Builds the SQL for the user store's tables and hands it to a migrator as eight numbered steps.
 * Small builder functions return the statements of a step, two switches map a step number to its
 * description and its statements, and the registration at the end ties both to the migrator. A
 * later step builds on the tables of earlier ones: step 6, for instance, alters rights tables made
 * in steps 1 and 3. Registration itself runs no SQL; statements reach a database when the migrator
 * runs a step with a connection.
 */
#include "uUserSchema.h"

#include "uUser.h"

#include "foundation/uDbConnection.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

// The one key under which the steps are registered and looked up; the duplicate guard in
// RegisterUserSchemaSteps depends on the same value being used throughout.
const QString UserSchemaModule = QStringLiteral("Uzytkownicy");

namespace {

// The stored form of a two-factor secret is 116 characters; the columns leave room for more.
constexpr int TwoFactorSecretLength = 256;

// Gives the table as step 1 creates it. The column skala_okien is missing on purpose: step 2 adds
// it, and listing it here as well would make that ALTER TABLE fail on a new database.
QString UserTableSql(const TDbConnection& AConnection)
{
    // The key is a plain integer, unlike the identity keys of the detail tables, because the store
    // picks the next user id itself. Two simultaneous inserts can therefore collide on the key.
    return TDbTable(AConnection, "uzytkownik")
        .IntegerKey()
        .Text("login", MaxLoginLength, DbNotNull())
        .Text("imie_nazwisko", MaxFullNameLength)
        .Text("email", MaxEmailLength)
        .Text("skrot_hasla", 128, DbNotNull())
        .SmallInt("administrator", DbDefault(0))
        .SmallInt("aktywny", DbDefault(1))
        .SmallInt("wymagana_zmiana_hasla", DbDefault(0))
        .Text("uwagi", MaxUserNotesLength)
        .DateTime("data_utworzenia")
        .DateTime("data_modyfikacji")
        .DateTime("data_ostatniego_logowania")
        .Unique("uq_uzytkownik_login", "login")
        .CreateSql();
}

// The rights tables of users and of roles share one shape; the send and receive rights come
// with step 6.
QString PermissionTableSql(const TDbConnection& AConnection, const QString& ATable, const QString& AKeyColumn,
                           const QString& AOwnerTable, const QString& AForeignKey)
{
    // The constraint name follows the table name, so uzytkownik_uprawnienie gets
    // uq_uzytkownik_uprawnienie. It allows one row per owner and function code: a change of rights
    // has to replace or update the row, not add a second one.
    return TDbTable(AConnection, ATable)
        .IdentityKey()
        .Integer(AKeyColumn, DbNotNull())
        .Text("kod_funkcji", MaxFunctionCodeLength, DbNotNull())
        .SmallInt("podglad", DbDefault(0))
        .SmallInt("dodawanie", DbDefault(0))
        .SmallInt("edycja", DbDefault(0))
        .SmallInt("kasowanie", DbDefault(0))
        .SmallInt("wydruk", DbDefault(0))
        .Unique("uq_" + ATable, AKeyColumn + ", kod_funkcji")
        .ForeignKey(AForeignKey, AKeyColumn, AOwnerTable, true)
        .CreateSql();
}

// Kept apart because two callers need it: CreateUserTables, which may create this table alone, and
// the statement list of step 1.
QString UserPermissionTableSql(const TDbConnection& AConnection)
{
    return PermissionTableSql(AConnection, QStringLiteral("uzytkownik_uprawnienie"),
                              QStringLiteral("id_uzytkownik"), QStringLiteral("uzytkownik"),
                              QStringLiteral("fk_uzytkownik_uprawnienie_uzytkownik"));
}

// The order matters: rola comes first because the next two tables have foreign keys to it, and
// uzytkownik must already exist from step 1. The index comes last, after its table.
QStringList RoleTablesSql(const TDbConnection& AConnection)
{
    // The unique key of uzytkownik_rola starts with the user, so it helps little when searching by
    // role. The separate index on id_rola serves questions such as who holds a role, which is
    // asked before a role is deleted.
    return {TDbTable(AConnection, "rola")
                .IntegerKey()
                .Text("nazwa", MaxRoleNameLength, DbNotNull())
                .Text("opis", MaxRoleDescriptionLength)
                .SmallInt("aktywny", DbDefault(1))
                .DateTime("data_utworzenia")
                .DateTime("data_modyfikacji")
                .Unique("uq_rola_nazwa", "nazwa")
                .CreateSql(),
            PermissionTableSql(AConnection, QStringLiteral("rola_uprawnienie"), QStringLiteral("id_rola"),
                               QStringLiteral("rola"), QStringLiteral("fk_rola_uprawnienie_rola")),
            TDbTable(AConnection, "uzytkownik_rola")
                .IdentityKey()
                .Integer("id_uzytkownik", DbNotNull())
                .Integer("id_rola", DbNotNull())
                .Unique("uq_uzytkownik_rola", "id_uzytkownik, id_rola")
                .ForeignKey("fk_uzytkownik_rola_uzytkownik", "id_uzytkownik", "uzytkownik", true)
                .ForeignKey("fk_uzytkownik_rola_rola", "id_rola", "rola", false)
                .CreateSql(),
            CreateIndexSql("ix_uzytkownik_rola_rola", "uzytkownik_rola", "id_rola")};
}

QStringList RememberedLoginTableSql(const TDbConnection& AConnection)
{
    // Only selektor is unique, so one user can have many remembered logins, one row each. A
    // SHA-256 digest has 256 bits, and at 4 bits per hexadecimal character that makes the 64
    // characters of skrot_klucza.
    return {TDbTable(AConnection, "uzytkownik_zapamietanie")
                .IdentityKey()
                .Integer("id_uzytkownik", DbNotNull())
                .Text("selektor", 32, DbNotNull())
                .Text("skrot_klucza", 64, DbNotNull())
                .Text("stanowisko", 100)
                .DateTime("utworzono")
                .DateTime("wazny_do", DbNotNull())
                .DateTime("ostatnie_uzycie")
                .ForeignKey("fk_uzytkownik_zapamietanie_uzytkownik", "id_uzytkownik", "uzytkownik", true)
                .Unique("uq_uzytkownik_zapamietanie", "selektor")
                .CreateSql(),
            CreateIndexSql("ix_uzytkownik_zapamietanie_uzytk", "uzytkownik_zapamietanie", "id_uzytkownik")};
}

QStringList CompanyAccessTablesSql(const TDbConnection& AConnection)
{
    // No foreign key covers id_firma, so the database accepts a company number that does not exist
    // and keeps rows of a removed company. In uzytkownik_rola_firma user 5 may hold role 2 in
    // companies 1 and 3 as two rows, while a second row 5, 2, 1 is refused.
    return {TDbTable(AConnection, "uzytkownik_firma")
                .IdentityKey()
                .Integer("id_uzytkownik", DbNotNull())
                .Integer("id_firma", DbNotNull())
                .Unique("uq_uzytkownik_firma", "id_uzytkownik, id_firma")
                .ForeignKey("fk_uzytkownik_firma_uzytkownik", "id_uzytkownik", "uzytkownik", true)
                .CreateSql(),
            TDbTable(AConnection, "uzytkownik_rola_firma")
                .IdentityKey()
                .Integer("id_uzytkownik", DbNotNull())
                .Integer("id_rola", DbNotNull())
                .Integer("id_firma", DbNotNull())
                .Unique("uq_uzytkownik_rola_firma", "id_uzytkownik, id_rola, id_firma")
                .ForeignKey("fk_uzytkownik_rola_firma_uzytk", "id_uzytkownik", "uzytkownik", true)
                .ForeignKey("fk_uzytkownik_rola_firma_rola", "id_rola", "rola", false)
                .CreateSql(),
            CreateIndexSql("ix_uzytkownik_rola_firma_rola", "uzytkownik_rola_firma", "id_rola")};
}

// Steps 2 and 6 are plain statements, the same for every database.
QStringList WindowScaleSql()
{
    // The default fills the rows that already exist, which a NOT NULL column needs when it is
    // added to a table with data. Existing users thus start with 100, not with the 0 that stands
    // for no choice.
    return {QStringLiteral("ALTER TABLE uzytkownik ADD skala_okien SMALLINT DEFAULT 100 NOT NULL")};
}

QStringList SendReceiveRightsSql()
{
    // The columns must exist before the two updates fill them. The updates carry old rights over:
    // a row with dodawanie 1 and edycja 0 gets both new rights, a row with only podglad keeps 0 in
    // both. They belong to the upgrade alone, since running them later would give back rights an
    // administrator had since taken away.
    return {
        QStringLiteral("ALTER TABLE uzytkownik_uprawnienie ADD wysylanie SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("ALTER TABLE uzytkownik_uprawnienie ADD pobieranie SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("ALTER TABLE rola_uprawnienie ADD wysylanie SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral("ALTER TABLE rola_uprawnienie ADD pobieranie SMALLINT DEFAULT 0 NOT NULL"),
        QStringLiteral(
            "UPDATE uzytkownik_uprawnienie SET wysylanie = 1, pobieranie = 1 WHERE dodawanie = 1 OR "
            "edycja = 1"),
        QStringLiteral(
            "UPDATE rola_uprawnienie SET wysylanie = 1, pobieranie = 1 WHERE dodawanie = 1 OR edycja = 1")};
}

QStringList TwoFactorTablesSql(const TDbConnection& AConnection)
{
    // The unique key allows one uzytkownik_totp row per user, while codes and trusted computers
    // may have many. Both secret columns accept null, so a row can exist, for example with
    // wymagane set, before any secret is stored.
    return {TDbTable(AConnection, "uzytkownik_totp")
                .IdentityKey()
                .Integer("id_uzytkownik", DbNotNull())
                .Text("sekret", TwoFactorSecretLength)
                .Text("sekret_nowy", TwoFactorSecretLength)
                .SmallInt("wlaczone", DbDefault(0))
                .SmallInt("wymagane", DbDefault(0))
                .Integer("ostatni_krok", DbDefault(0))
                .SmallInt("bledy", DbDefault(0))
                .DateTime("blokada_do")
                .DateTime("data_wlaczenia")
                .DateTime("data_modyfikacji")
                .Unique("uq_uzytkownik_totp", "id_uzytkownik")
                .ForeignKey("fk_uzytkownik_totp_uzytkownik", "id_uzytkownik", "uzytkownik", true)
                .CreateSql(),
            TDbTable(AConnection, "uzytkownik_totp_kod")
                .IdentityKey()
                .Integer("id_uzytkownik", DbNotNull())
                .Text("skrot_kodu", 64, DbNotNull())
                .DateTime("uzyty")
                .ForeignKey("fk_uzytkownik_totp_kod_uzytk", "id_uzytkownik", "uzytkownik", true)
                .CreateSql(),
            CreateIndexSql("ix_uzytkownik_totp_kod_uzytk", "uzytkownik_totp_kod", "id_uzytkownik"),
            TDbTable(AConnection, "uzytkownik_totp_zaufane")
                .IdentityKey()
                .Integer("id_uzytkownik", DbNotNull())
                .Text("selektor", 32, DbNotNull())
                .Text("skrot_klucza", 64, DbNotNull())
                .Text("stanowisko", 100)
                .DateTime("utworzono")
                .DateTime("wazny_do", DbNotNull())
                .ForeignKey("fk_uzytkownik_totp_zauf_uzytk", "id_uzytkownik", "uzytkownik", true)
                .Unique("uq_uzytkownik_totp_zaufane", "selektor")
                .CreateSql(),
            CreateIndexSql("ix_uzytkownik_totp_zauf_uzytk", "uzytkownik_totp_zaufane", "id_uzytkownik")};
}

QString UserSettingsTableSql(const TDbConnection& AConnection)
{
    // One row per user and key, so storing a setting again means updating its row. Different users
    // can use the same klucz.
    return TDbTable(AConnection, "uzytkownik_ustawienie")
        .IdentityKey()
        .Integer("id_uzytkownik", DbNotNull())
        .Text("klucz", 200, DbNotNull())
        .LongText("wartosc")
        .DateTime("data_modyfikacji")
        .ForeignKey("fk_uzytkownik_ustawienie_uzytk", "id_uzytkownik", "uzytkownik", true)
        .Unique("uq_uzytkownik_ustawienie", "id_uzytkownik, klucz")
        .CreateSql();
}

// Step 1 takes over the tables of databases that had them before steps were recorded.
void CreateUserTables(TDbConnection& AConnection)
{
    // Each table is tested on its own, so a database holding only uzytkownik still gets the other
    // one. An existing table is left as it is, without comparing its columns. uzytkownik goes
    // first because the rights table refers to it.
    if (!TableExists(&AConnection, QStringLiteral("uzytkownik")))
        AConnection.ExecuteDirect(UserTableSql(AConnection));
    if (!TableExists(&AConnection, QStringLiteral("uzytkownik_uprawnienie")))
        AConnection.ExecuteDirect(UserPermissionTableSql(AConnection));
}

} // namespace

QString UserSchemaStepDescription(int AVersion)
{
    switch (AVersion) {
    case 1:
        return QStringLiteral("Tabele użytkowników i uprawnień");
    case 2:
        return QStringLiteral("Skala okien użytkownika");
    case 3:
        return QStringLiteral("Role użytkowników (nazwane zestawy uprawnień)");
    case 4:
        return QStringLiteral("Zapamiętane logowanie na komputerze");
    case 5:
        return QStringLiteral("Firmy użytkownika i role w firmie");
    case 6:
        return QStringLiteral("Uprawnienia: wysyłka i pobieranie");
    case 7:
        return QStringLiteral("Logowanie dwuetapowe (kod z aplikacji)");
    case 8:
        return QStringLiteral("Ustawienia użytkownika (przypięte okna, zakładka)");
    // An unknown number gives a null string and no error, so a new step without a case here would
    // be registered with no description.
    default:
        return QString();
    }
}

QStringList UserSchemaStepStatements(const TDbConnection& AConnection, int AVersion)
{
    switch (AVersion) {
    // Lists both tables unconditionally. The registered step 1 runs CreateUserTables instead,
    // which skips tables already present; a change to this step must keep the two in agreement.
    case 1:
        return {UserTableSql(AConnection), UserPermissionTableSql(AConnection)};
    case 2:
        return WindowScaleSql();
    case 3:
        return RoleTablesSql(AConnection);
    case 4:
        return RememberedLoginTableSql(AConnection);
    case 5:
        return CompanyAccessTablesSql(AConnection);
    case 6:
        return SendReceiveRightsSql();
    case 7:
        return TwoFactorTablesSql(AConnection);
    case 8:
        return {UserSettingsTableSql(AConnection)};
    // A step registered through codeStep without a case here would have an empty list and create
    // nothing.
    default:
        return {};
    }
}

void RegisterUserSchemaSteps(TDbMigrator& AMigrator)
{
    // Makes a repeated call harmless: once the module is known, no step is added a second time.
    if (AMigrator.HasModule(UserSchemaModule))
        return;
    // The outer lambda holds the migrator by reference and is used only during this call. The
    // inner one outlives it, so it copies just the version number, and it builds the SQL when the
    // step runs, for the connection it is given then.
    auto codeStep = [&AMigrator](int AVersion) {
        AMigrator.AddProc(UserSchemaModule, AVersion, UserSchemaStepDescription(AVersion),
                          [AVersion](TDbConnection& AConnection) {
                              ExecuteStatements(AConnection, UserSchemaStepStatements(AConnection, AVersion));
                          });
    };
    AMigrator.AddProc(UserSchemaModule, 1, UserSchemaStepDescription(1), CreateUserTables);
    // The text of this step needs no connection, so it is passed ready-made, as for step 6.
    AMigrator.AddCommon(UserSchemaModule, 2, UserSchemaStepDescription(2), WindowScaleSql());
    codeStep(3);
    codeStep(4);
    codeStep(5);
    AMigrator.AddCommon(UserSchemaModule, 6, UserSchemaStepDescription(6), SendReceiveRightsSql());
    codeStep(7);
    // A further step takes the next number and needs a case in both switches as well as a call
    // here. Databases that have already run a step do not gain from edits to it, so changes to
    // existing tables belong in a new step.
    codeStep(8);
}

void RegisterUserSchemaSteps()
{
    // Fills the process-wide migrator; this has to happen before TUserRepository::CreateSchema is
    // called.
    RegisterUserSchemaSteps(TDbMigrator::Global());
}
