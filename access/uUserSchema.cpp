#include "uUserSchema.h"

#include "foundation/uDbConnection.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

const QString UserSchemaModule = QStringLiteral("Uzytkownicy");

namespace {

// The stored form of a two-factor secret is 116 characters; the columns leave room for more.
constexpr int TwoFactorSecretLength = 256;

// One CREATE TABLE statement: the columns in order, then the constraints in order.
class TTableSql
{
public:
    TTableSql(const TDbConnection& AConnection, const QString& ATable)
        : FConnection(AConnection), FTable(ATable)
    {
    }

    TTableSql& Column(const QString& AName, const QString& ADefinition)
    {
        FParts << AName + QLatin1Char(' ') + ADefinition;
        return *this;
    }
    TTableSql& IdentityKey() { return Column(QStringLiteral("id"), SqlIdentityPrimaryKey(FConnection)); }
    TTableSql& IntegerKey()
    {
        return Column(QStringLiteral("id"),
                      SqlIntegerType(FConnection) + QStringLiteral(" NOT NULL PRIMARY KEY"));
    }
    TTableSql& Text(const QString& AName, int ALength, bool ARequired = false)
    {
        return Column(AName, SqlTextType(FConnection, ALength) + Required(ARequired));
    }
    TTableSql& LongText(const QString& AName) { return Column(AName, SqlLongTextType(FConnection)); }
    TTableSql& DateTime(const QString& AName, bool ARequired = false)
    {
        return Column(AName, SqlDateTimeType(FConnection) + Required(ARequired));
    }
    TTableSql& Integer(const QString& AName)
    {
        return Column(AName, SqlIntegerType(FConnection) + Required(true));
    }
    TTableSql& IntegerDefault(const QString& AName, int ADefault)
    {
        return Column(AName, SqlIntegerType(FConnection) + Default(ADefault));
    }
    TTableSql& Flag(const QString& AName, int ADefault)
    {
        return Column(AName, SqlSmallIntType(FConnection) + Default(ADefault));
    }
    TTableSql& Unique(const QString& AName, const QString& AColumns)
    {
        FParts << QStringLiteral("CONSTRAINT %1 UNIQUE (%2)").arg(AName, AColumns);
        return *this;
    }
    TTableSql& ForeignKey(const QString& AName, const QString& AColumn, const QString& ATable, bool ACascade)
    {
        FParts << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (id)")
                          .arg(AName, AColumn, ATable) +
                      (ACascade ? QStringLiteral(" ON DELETE CASCADE") : QString());
        return *this;
    }
    QString Sql() const
    {
        return QStringLiteral("CREATE TABLE ") + FTable + QStringLiteral(" (") +
               FParts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }

private:
    static QString Required(bool ARequired) { return ARequired ? QStringLiteral(" NOT NULL") : QString(); }
    static QString Default(int ADefault) { return QStringLiteral(" DEFAULT %1 NOT NULL").arg(ADefault); }

    const TDbConnection& FConnection;
    QString FTable;
    QStringList FParts;
};

QString IndexSql(const QString& AName, const QString& ATable, const QString& AColumn)
{
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(AName, ATable, AColumn);
}

QString UserTableSql(const TDbConnection& AConnection)
{
    return TTableSql(AConnection, QStringLiteral("uzytkownik"))
        .IntegerKey()
        .Text(QStringLiteral("login"), 50, true)
        .Text(QStringLiteral("imie_nazwisko"), 100)
        .Text(QStringLiteral("email"), 100)
        .Text(QStringLiteral("skrot_hasla"), 128, true)
        .Flag(QStringLiteral("administrator"), 0)
        .Flag(QStringLiteral("aktywny"), 1)
        .Flag(QStringLiteral("wymagana_zmiana_hasla"), 0)
        .Text(QStringLiteral("uwagi"), 1000)
        .DateTime(QStringLiteral("data_utworzenia"))
        .DateTime(QStringLiteral("data_modyfikacji"))
        .DateTime(QStringLiteral("data_ostatniego_logowania"))
        .Unique(QStringLiteral("uq_uzytkownik_login"), QStringLiteral("login"))
        .Sql();
}

// The rights tables of users and of roles share one shape; the send and receive rights come
// with step 6.
QString PermissionTableSql(const TDbConnection& AConnection, const QString& ATable, const QString& AKeyColumn,
                           const QString& AOwnerTable, const QString& AForeignKey)
{
    return TTableSql(AConnection, ATable)
        .IdentityKey()
        .Integer(AKeyColumn)
        .Text(QStringLiteral("kod_funkcji"), 50, true)
        .Flag(QStringLiteral("podglad"), 0)
        .Flag(QStringLiteral("dodawanie"), 0)
        .Flag(QStringLiteral("edycja"), 0)
        .Flag(QStringLiteral("kasowanie"), 0)
        .Flag(QStringLiteral("wydruk"), 0)
        .Unique(QStringLiteral("uq_") + ATable, AKeyColumn + QStringLiteral(", kod_funkcji"))
        .ForeignKey(AForeignKey, AKeyColumn, AOwnerTable, true)
        .Sql();
}

QString UserPermissionTableSql(const TDbConnection& AConnection)
{
    return PermissionTableSql(AConnection, QStringLiteral("uzytkownik_uprawnienie"),
                              QStringLiteral("id_uzytkownik"), QStringLiteral("uzytkownik"),
                              QStringLiteral("fk_uzytkownik_uprawnienie_uzytkownik"));
}

QStringList RoleTablesSql(const TDbConnection& AConnection)
{
    return {TTableSql(AConnection, QStringLiteral("rola"))
                .IntegerKey()
                .Text(QStringLiteral("nazwa"), 100, true)
                .Text(QStringLiteral("opis"), 500)
                .Flag(QStringLiteral("aktywny"), 1)
                .DateTime(QStringLiteral("data_utworzenia"))
                .DateTime(QStringLiteral("data_modyfikacji"))
                .Unique(QStringLiteral("uq_rola_nazwa"), QStringLiteral("nazwa"))
                .Sql(),
            PermissionTableSql(AConnection, QStringLiteral("rola_uprawnienie"), QStringLiteral("id_rola"),
                               QStringLiteral("rola"), QStringLiteral("fk_rola_uprawnienie_rola")),
            TTableSql(AConnection, QStringLiteral("uzytkownik_rola"))
                .IdentityKey()
                .Integer(QStringLiteral("id_uzytkownik"))
                .Integer(QStringLiteral("id_rola"))
                .Unique(QStringLiteral("uq_uzytkownik_rola"), QStringLiteral("id_uzytkownik, id_rola"))
                .ForeignKey(QStringLiteral("fk_uzytkownik_rola_uzytkownik"), QStringLiteral("id_uzytkownik"),
                            QStringLiteral("uzytkownik"), true)
                .ForeignKey(QStringLiteral("fk_uzytkownik_rola_rola"), QStringLiteral("id_rola"),
                            QStringLiteral("rola"), false)
                .Sql(),
            IndexSql(QStringLiteral("ix_uzytkownik_rola_rola"), QStringLiteral("uzytkownik_rola"),
                     QStringLiteral("id_rola"))};
}

QStringList RememberedLoginTableSql(const TDbConnection& AConnection)
{
    return {TTableSql(AConnection, QStringLiteral("uzytkownik_zapamietanie"))
                .IdentityKey()
                .Integer(QStringLiteral("id_uzytkownik"))
                .Text(QStringLiteral("selektor"), 32, true)
                .Text(QStringLiteral("skrot_klucza"), 64, true)
                .Text(QStringLiteral("stanowisko"), 100)
                .DateTime(QStringLiteral("utworzono"))
                .DateTime(QStringLiteral("wazny_do"), true)
                .DateTime(QStringLiteral("ostatnie_uzycie"))
                .ForeignKey(QStringLiteral("fk_uzytkownik_zapamietanie_uzytkownik"),
                            QStringLiteral("id_uzytkownik"), QStringLiteral("uzytkownik"), true)
                .Unique(QStringLiteral("uq_uzytkownik_zapamietanie"), QStringLiteral("selektor"))
                .Sql(),
            IndexSql(QStringLiteral("ix_uzytkownik_zapamietanie_uzytk"),
                     QStringLiteral("uzytkownik_zapamietanie"), QStringLiteral("id_uzytkownik"))};
}

QStringList CompanyAccessTablesSql(const TDbConnection& AConnection)
{
    return {TTableSql(AConnection, QStringLiteral("uzytkownik_firma"))
                .IdentityKey()
                .Integer(QStringLiteral("id_uzytkownik"))
                .Integer(QStringLiteral("id_firma"))
                .Unique(QStringLiteral("uq_uzytkownik_firma"), QStringLiteral("id_uzytkownik, id_firma"))
                .ForeignKey(QStringLiteral("fk_uzytkownik_firma_uzytkownik"), QStringLiteral("id_uzytkownik"),
                            QStringLiteral("uzytkownik"), true)
                .Sql(),
            TTableSql(AConnection, QStringLiteral("uzytkownik_rola_firma"))
                .IdentityKey()
                .Integer(QStringLiteral("id_uzytkownik"))
                .Integer(QStringLiteral("id_rola"))
                .Integer(QStringLiteral("id_firma"))
                .Unique(QStringLiteral("uq_uzytkownik_rola_firma"),
                        QStringLiteral("id_uzytkownik, id_rola, id_firma"))
                .ForeignKey(QStringLiteral("fk_uzytkownik_rola_firma_uzytk"), QStringLiteral("id_uzytkownik"),
                            QStringLiteral("uzytkownik"), true)
                .ForeignKey(QStringLiteral("fk_uzytkownik_rola_firma_rola"), QStringLiteral("id_rola"),
                            QStringLiteral("rola"), false)
                .Sql(),
            IndexSql(QStringLiteral("ix_uzytkownik_rola_firma_rola"), QStringLiteral("uzytkownik_rola_firma"),
                     QStringLiteral("id_rola"))};
}

// Steps 2 and 6 are plain statements, the same for every database.
QStringList WindowScaleSql()
{
    return {QStringLiteral("ALTER TABLE uzytkownik ADD skala_okien SMALLINT DEFAULT 100 NOT NULL")};
}

QStringList SendReceiveRightsSql()
{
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
    return {TTableSql(AConnection, QStringLiteral("uzytkownik_totp"))
                .IdentityKey()
                .Integer(QStringLiteral("id_uzytkownik"))
                .Text(QStringLiteral("sekret"), TwoFactorSecretLength)
                .Text(QStringLiteral("sekret_nowy"), TwoFactorSecretLength)
                .Flag(QStringLiteral("wlaczone"), 0)
                .Flag(QStringLiteral("wymagane"), 0)
                .IntegerDefault(QStringLiteral("ostatni_krok"), 0)
                .Flag(QStringLiteral("bledy"), 0)
                .DateTime(QStringLiteral("blokada_do"))
                .DateTime(QStringLiteral("data_wlaczenia"))
                .DateTime(QStringLiteral("data_modyfikacji"))
                .Unique(QStringLiteral("uq_uzytkownik_totp"), QStringLiteral("id_uzytkownik"))
                .ForeignKey(QStringLiteral("fk_uzytkownik_totp_uzytkownik"), QStringLiteral("id_uzytkownik"),
                            QStringLiteral("uzytkownik"), true)
                .Sql(),
            TTableSql(AConnection, QStringLiteral("uzytkownik_totp_kod"))
                .IdentityKey()
                .Integer(QStringLiteral("id_uzytkownik"))
                .Text(QStringLiteral("skrot_kodu"), 64, true)
                .DateTime(QStringLiteral("uzyty"))
                .ForeignKey(QStringLiteral("fk_uzytkownik_totp_kod_uzytk"), QStringLiteral("id_uzytkownik"),
                            QStringLiteral("uzytkownik"), true)
                .Sql(),
            IndexSql(QStringLiteral("ix_uzytkownik_totp_kod_uzytk"), QStringLiteral("uzytkownik_totp_kod"),
                     QStringLiteral("id_uzytkownik")),
            TTableSql(AConnection, QStringLiteral("uzytkownik_totp_zaufane"))
                .IdentityKey()
                .Integer(QStringLiteral("id_uzytkownik"))
                .Text(QStringLiteral("selektor"), 32, true)
                .Text(QStringLiteral("skrot_klucza"), 64, true)
                .Text(QStringLiteral("stanowisko"), 100)
                .DateTime(QStringLiteral("utworzono"))
                .DateTime(QStringLiteral("wazny_do"), true)
                .ForeignKey(QStringLiteral("fk_uzytkownik_totp_zauf_uzytk"), QStringLiteral("id_uzytkownik"),
                            QStringLiteral("uzytkownik"), true)
                .Unique(QStringLiteral("uq_uzytkownik_totp_zaufane"), QStringLiteral("selektor"))
                .Sql(),
            IndexSql(QStringLiteral("ix_uzytkownik_totp_zauf_uzytk"),
                     QStringLiteral("uzytkownik_totp_zaufane"), QStringLiteral("id_uzytkownik"))};
}

QString UserSettingsTableSql(const TDbConnection& AConnection)
{
    return TTableSql(AConnection, QStringLiteral("uzytkownik_ustawienie"))
        .IdentityKey()
        .Integer(QStringLiteral("id_uzytkownik"))
        .Text(QStringLiteral("klucz"), 200, true)
        .LongText(QStringLiteral("wartosc"))
        .DateTime(QStringLiteral("data_modyfikacji"))
        .ForeignKey(QStringLiteral("fk_uzytkownik_ustawienie_uzytk"), QStringLiteral("id_uzytkownik"),
                    QStringLiteral("uzytkownik"), true)
        .Unique(QStringLiteral("uq_uzytkownik_ustawienie"), QStringLiteral("id_uzytkownik, klucz"))
        .Sql();
}

void RunStatements(TDbConnection& AConnection, const QStringList& AStatements)
{
    for (const QString& statement : AStatements)
        AConnection.ExecuteDirect(statement);
}

// Step 1 takes over the tables of databases that had them before steps were recorded.
void CreateUserTables(TDbConnection& AConnection)
{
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
    default:
        return QString();
    }
}

QStringList UserSchemaStepStatements(const TDbConnection& AConnection, int AVersion)
{
    switch (AVersion) {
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
    default:
        return {};
    }
}

void RegisterUserSchemaSteps(TDbMigrator& AMigrator)
{
    if (AMigrator.HasModule(UserSchemaModule))
        return;
    auto codeStep = [&AMigrator](int AVersion) {
        AMigrator.AddProc(UserSchemaModule, AVersion, UserSchemaStepDescription(AVersion),
                          [AVersion](TDbConnection& AConnection) {
                              RunStatements(AConnection, UserSchemaStepStatements(AConnection, AVersion));
                          });
    };
    AMigrator.AddProc(UserSchemaModule, 1, UserSchemaStepDescription(1), CreateUserTables);
    AMigrator.AddCommon(UserSchemaModule, 2, UserSchemaStepDescription(2), WindowScaleSql());
    codeStep(3);
    codeStep(4);
    codeStep(5);
    AMigrator.AddCommon(UserSchemaModule, 6, UserSchemaStepDescription(6), SendReceiveRightsSql());
    codeStep(7);
    codeStep(8);
}

void RegisterUserSchemaSteps()
{
    RegisterUserSchemaSteps(TDbMigrator::Global());
}
