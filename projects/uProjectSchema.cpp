#include "uProjectSchema.h"

#include "uProjectRepository.h"
#include "uProjectTypes.h"

#include "foundation/uAppFormat.h"
#include "foundation/uDbConnection.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

namespace {

const QString Money = QStringLiteral("DECIMAL(18,2)");
const QString Hours = QStringLiteral("DECIMAL(9,2)"); // also percentages

// The pieces of one database's column definitions.
class TColumns
{
public:
    explicit TColumns(const TDbConnection& AConnection)
        : Key(SqlIdentityPrimaryKey(AConnection)), DateTime(SqlDateTimeType(AConnection)),
          LongText(SqlLongTextType(AConnection)), SmallInt(SqlSmallIntType(AConnection)),
          Integer(SqlIntegerType(AConnection)), FConnection(AConnection)
    {
    }
    QString Text(int ALength) const { return SqlTextType(FConnection, ALength); }

    const QString Key;
    const QString DateTime;
    const QString LongText;
    const QString SmallInt;
    const QString Integer;

private:
    const TDbConnection& FConnection;
};

QString Nullable(const QString& AName, const QString& AType)
{
    return AName + QLatin1Char(' ') + AType;
}

QString NotNull(const QString& AName, const QString& AType)
{
    return AName + QLatin1Char(' ') + AType + QStringLiteral(" NOT NULL");
}

QString Default(const QString& AName, const QString& AType, const QString& ADefault)
{
    return AName + QLatin1Char(' ') + AType + QStringLiteral(" DEFAULT ") + ADefault +
           QStringLiteral(" NOT NULL");
}

QString Constraint(const QString& AName, const QString& AClause)
{
    return QStringLiteral("CONSTRAINT ") + AName + QLatin1Char(' ') + AClause;
}

QString CreateTable(const QString& AName, const QStringList& AParts)
{
    return QStringLiteral("CREATE TABLE ") + AName + QStringLiteral(" (") +
           AParts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString AddColumn(const QString& ATable, const QString& ADefinition)
{
    return QStringLiteral("ALTER TABLE ") + ATable + QStringLiteral(" ADD ") + ADefinition;
}

void ExecuteAll(TDbConnection& AConnection, const QStringList& AStatements)
{
    for (const QString& statement : AStatements)
        AConnection.ExecuteDirect(statement);
}

} // namespace

QStringList ProjectTablesV1Sql(const TDbConnection& AConnection)
{
    const TColumns t(AConnection);
    const QString projekt = CreateTable(
        QStringLiteral("projekt"),
        {QStringLiteral("id ") + t.Key,
         NotNull(QStringLiteral("id_firma"), t.Integer),
         NotNull(QStringLiteral("kod"), t.Text(20)),
         NotNull(QStringLiteral("nazwa"), t.Text(200)),
         Default(QStringLiteral("rodzaj"), t.SmallInt, QStringLiteral("1")),
         Default(QStringLiteral("stan"), t.SmallInt, QStringLiteral("2")),
         Nullable(QStringLiteral("klient_nazwa"), t.Text(200)),
         Nullable(QStringLiteral("klient_nip"), t.Text(20)),
         Nullable(QStringLiteral("data_rozpoczecia"), t.DateTime),
         Nullable(QStringLiteral("data_zakonczenia"), t.DateTime),
         Default(QStringLiteral("budzet_przychod"), Money, QStringLiteral("0")),
         Default(QStringLiteral("budzet_koszt"), Money, QStringLiteral("0")),
         Nullable(QStringLiteral("opis"), t.Text(1000)),
         Default(QStringLiteral("nastepny_numer_zadania"), t.Integer, QStringLiteral("1")),
         Nullable(QStringLiteral("utworzyl"), t.Text(100)),
         Nullable(QStringLiteral("data_utworzenia"), t.DateTime),
         Nullable(QStringLiteral("zmienil"), t.Text(100)),
         Nullable(QStringLiteral("data_modyfikacji"), t.DateTime),
         Default(QStringLiteral("wersja"), t.Integer, QStringLiteral("0")),
         Constraint(QStringLiteral("fk_projekt_firma"),
                    QStringLiteral("FOREIGN KEY (id_firma) REFERENCES firma (id)")),
         Constraint(QStringLiteral("uq_projekt_kod"), QStringLiteral("UNIQUE (id_firma, kod)")),
         Constraint(QStringLiteral("ck_projekt_rodzaj"), QStringLiteral("CHECK (rodzaj BETWEEN 1 AND 4)")),
         Constraint(QStringLiteral("ck_projekt_stan"), QStringLiteral("CHECK (stan BETWEEN 1 AND 4)"))});

    const QString kolumna = CreateTable(
        QStringLiteral("projekt_kolumna"),
        {QStringLiteral("id ") + t.Key, NotNull(QStringLiteral("id_projekt"), t.Integer),
         NotNull(QStringLiteral("nazwa"), t.Text(50)), NotNull(QStringLiteral("kolejnosc"), t.SmallInt),
         NotNull(QStringLiteral("rodzaj"), t.SmallInt),
         Default(QStringLiteral("limit_zadan"), t.SmallInt, QStringLiteral("0")),
         Constraint(QStringLiteral("fk_projekt_kolumna_projekt"),
                    QStringLiteral("FOREIGN KEY (id_projekt) REFERENCES projekt (id)")),
         Constraint(QStringLiteral("ck_projekt_kolumna_rodzaj"),
                    QStringLiteral("CHECK (rodzaj BETWEEN 1 AND 4)")),
         Constraint(QStringLiteral("ck_projekt_kolumna_limit"), QStringLiteral("CHECK (limit_zadan >= 0)"))});

    const QString zadanie = CreateTable(
        QStringLiteral("zadanie"),
        {QStringLiteral("id ") + t.Key,
         NotNull(QStringLiteral("id_projekt"), t.Integer),
         NotNull(QStringLiteral("id_projekt_kolumna"), t.Integer),
         Nullable(QStringLiteral("id_zadanie_nadrzedne"), t.Integer),
         NotNull(QStringLiteral("numer"), t.Integer),
         Default(QStringLiteral("kolejnosc"), t.Integer, QStringLiteral("0")),
         NotNull(QStringLiteral("tytul"), t.Text(200)),
         Nullable(QStringLiteral("opis"), t.LongText),
         Default(QStringLiteral("priorytet"), t.SmallInt, QStringLiteral("2")),
         Nullable(QStringLiteral("termin"), t.DateTime),
         Nullable(QStringLiteral("id_uzytkownik_wykonawca"), t.Integer),
         Nullable(QStringLiteral("id_uzytkownik_zglaszajacy"), t.Integer),
         Default(QStringLiteral("wstrzymane"), t.SmallInt, QStringLiteral("0")),
         Nullable(QStringLiteral("powod_wstrzymania"), t.Text(200)),
         Nullable(QStringLiteral("data_zakonczenia"), t.DateTime),
         Nullable(QStringLiteral("utworzyl"), t.Text(100)),
         Nullable(QStringLiteral("data_utworzenia"), t.DateTime),
         Nullable(QStringLiteral("zmienil"), t.Text(100)),
         Nullable(QStringLiteral("data_modyfikacji"), t.DateTime),
         Default(QStringLiteral("wersja"), t.Integer, QStringLiteral("0")),
         Constraint(QStringLiteral("fk_zadanie_projekt"),
                    QStringLiteral("FOREIGN KEY (id_projekt) REFERENCES projekt (id)")),
         Constraint(QStringLiteral("fk_zadanie_projekt_kolumna"),
                    QStringLiteral("FOREIGN KEY (id_projekt_kolumna) REFERENCES projekt_kolumna (id)")),
         Constraint(QStringLiteral("fk_zadanie_nadrzedne"),
                    QStringLiteral("FOREIGN KEY (id_zadanie_nadrzedne) REFERENCES zadanie (id)")),
         Constraint(QStringLiteral("fk_zadanie_wykonawca"),
                    QStringLiteral("FOREIGN KEY (id_uzytkownik_wykonawca) REFERENCES uzytkownik (id)")),
         Constraint(QStringLiteral("fk_zadanie_zglaszajacy"),
                    QStringLiteral("FOREIGN KEY (id_uzytkownik_zglaszajacy) REFERENCES uzytkownik (id)")),
         Constraint(QStringLiteral("uq_zadanie_numer"), QStringLiteral("UNIQUE (id_projekt, numer)")),
         Constraint(QStringLiteral("ck_zadanie_priorytet"),
                    QStringLiteral("CHECK (priorytet BETWEEN 1 AND 4)"))});

    const QString punkt = CreateTable(
        QStringLiteral("zadanie_punkt"),
        {QStringLiteral("id ") + t.Key, NotNull(QStringLiteral("id_zadanie"), t.Integer),
         NotNull(QStringLiteral("kolejnosc"), t.SmallInt), NotNull(QStringLiteral("tresc"), t.Text(200)),
         Default(QStringLiteral("wykonany"), t.SmallInt, QStringLiteral("0")),
         Constraint(QStringLiteral("fk_zadanie_punkt_zadanie"),
                    QStringLiteral("FOREIGN KEY (id_zadanie) REFERENCES zadanie (id) ON DELETE CASCADE"))});

    const QString zdarzenie = CreateTable(
        QStringLiteral("zadanie_zdarzenie"),
        {QStringLiteral("id ") + t.Key, NotNull(QStringLiteral("id_zadanie"), t.Integer),
         Nullable(QStringLiteral("uzytkownik"), t.Text(100)), NotNull(QStringLiteral("czas"), t.DateTime),
         NotNull(QStringLiteral("rodzaj"), t.SmallInt), Nullable(QStringLiteral("tresc"), t.Text(1000)),
         Nullable(QStringLiteral("wartosc_przed"), t.Text(100)),
         Nullable(QStringLiteral("wartosc_po"), t.Text(100)),
         Constraint(QStringLiteral("fk_zadanie_zdarzenie_zadanie"),
                    QStringLiteral("FOREIGN KEY (id_zadanie) REFERENCES zadanie (id) ON DELETE CASCADE")),
         Constraint(QStringLiteral("ck_zadanie_zdarzenie_rodzaj"),
                    QStringLiteral("CHECK (rodzaj BETWEEN 1 AND 7)"))});

    return {
        projekt,
        kolumna,
        QStringLiteral("CREATE INDEX ix_projekt_kolumna_projekt ON projekt_kolumna (id_projekt, kolejnosc)"),
        zadanie,
        QStringLiteral("CREATE INDEX ix_zadanie_kolumna ON zadanie (id_projekt_kolumna, kolejnosc)"),
        QStringLiteral("CREATE INDEX ix_zadanie_wykonawca ON zadanie (id_uzytkownik_wykonawca)"),
        QStringLiteral("CREATE INDEX ix_zadanie_nadrzedne ON zadanie (id_zadanie_nadrzedne)"),
        punkt,
        QStringLiteral("CREATE INDEX ix_zadanie_punkt_zadanie ON zadanie_punkt (id_zadanie, kolejnosc)"),
        zdarzenie,
        QStringLiteral("CREATE INDEX ix_zadanie_zdarzenie_zadanie ON zadanie_zdarzenie (id_zadanie, czas)")};
}

QStringList ProjectBillingV2Sql(const TDbConnection& AConnection)
{
    const TColumns t(AConnection);
    const QString projekt = QStringLiteral("projekt");
    const QString zadanie = QStringLiteral("zadanie");
    const QString rozliczenie =
        CreateTable(QStringLiteral("projekt_rozliczenie"),
                    {QStringLiteral("id ") + t.Key,
                     NotNull(QStringLiteral("id_firma"), t.Integer),
                     NotNull(QStringLiteral("rok"), t.SmallInt),
                     NotNull(QStringLiteral("numer_kolejny"), t.Integer),
                     NotNull(QStringLiteral("data"), t.DateTime),
                     NotNull(QStringLiteral("klient_nazwa"), t.Text(200)),
                     Nullable(QStringLiteral("klient_nip"), t.Text(20)),
                     NotNull(QStringLiteral("podstawa"), t.SmallInt),
                     Default(QStringLiteral("stan"), t.SmallInt, QStringLiteral("1")),
                     Nullable(QStringLiteral("id_faktura"), t.Integer),
                     Nullable(QStringLiteral("numer_faktury"), t.Text(256)),
                     Nullable(QStringLiteral("uwagi"), t.Text(500)),
                     Nullable(QStringLiteral("utworzyl"), t.Text(100)),
                     Nullable(QStringLiteral("data_utworzenia"), t.DateTime),
                     Nullable(QStringLiteral("zmienil"), t.Text(100)),
                     Nullable(QStringLiteral("data_modyfikacji"), t.DateTime),
                     Default(QStringLiteral("wersja"), t.Integer, QStringLiteral("0")),
                     Constraint(QStringLiteral("fk_projekt_rozliczenie_firma"),
                                QStringLiteral("FOREIGN KEY (id_firma) REFERENCES firma (id)")),
                     Constraint(QStringLiteral("uq_projekt_rozliczenie_numer"),
                                QStringLiteral("UNIQUE (id_firma, rok, numer_kolejny)")),
                     Constraint(QStringLiteral("ck_projekt_rozliczenie_podstawa"),
                                QStringLiteral("CHECK (podstawa BETWEEN 1 AND 2)")),
                     Constraint(QStringLiteral("ck_projekt_rozliczenie_stan"),
                                QStringLiteral("CHECK (stan BETWEEN 1 AND 2)"))});

    const QString pozycja = CreateTable(
        QStringLiteral("projekt_rozliczenie_pozycja"),
        {QStringLiteral("id ") + t.Key, NotNull(QStringLiteral("id_rozliczenie"), t.Integer),
         NotNull(QStringLiteral("id_zadanie"), t.Integer), NotNull(QStringLiteral("kolejnosc"), t.SmallInt),
         NotNull(QStringLiteral("nazwa"), t.Text(512)), NotNull(QStringLiteral("godziny"), Hours),
         NotNull(QStringLiteral("stawka"), Money), NotNull(QStringLiteral("netto"), Money),
         NotNull(QStringLiteral("stawka_vat"), t.Text(5)),
         NotNull(QStringLiteral("godziny_planowane"), Hours),
         NotNull(QStringLiteral("godziny_rzeczywiste"), Hours),
         NotNull(QStringLiteral("stawka_wewnetrzna"), Money),
         NotNull(QStringLiteral("koszt_planowany"), Money),
         NotNull(QStringLiteral("koszt_rzeczywisty"), Money),
         Constraint(
             QStringLiteral("fk_projekt_rozliczenie_pozycja_rozliczenie"),
             QStringLiteral(
                 "FOREIGN KEY (id_rozliczenie) REFERENCES projekt_rozliczenie (id) ON DELETE CASCADE")),
         Constraint(QStringLiteral("fk_projekt_rozliczenie_pozycja_zadanie"),
                    QStringLiteral("FOREIGN KEY (id_zadanie) REFERENCES zadanie (id)")),
         Constraint(QStringLiteral("uq_projekt_rozliczenie_pozycja_zadanie"),
                    QStringLiteral("UNIQUE (id_zadanie)"))});

    return {
        AddColumn(projekt, Default(QStringLiteral("stawka_klient"), Money, QStringLiteral("0"))),
        AddColumn(projekt, Default(QStringLiteral("stawka_wewnetrzna"), Money, QStringLiteral("0"))),
        AddColumn(projekt, Default(QStringLiteral("stawka_vat"), t.Text(5), QStringLiteral("'23'"))),
        AddColumn(projekt, Default(QStringLiteral("podstawa_rozliczenia"), t.SmallInt, QStringLiteral("2"))),
        AddColumn(zadanie, Default(QStringLiteral("godziny_planowane"), Hours, QStringLiteral("0"))),
        AddColumn(zadanie, Default(QStringLiteral("godziny_rzeczywiste"), Hours, QStringLiteral("0"))),
        AddColumn(zadanie, Default(QStringLiteral("do_rozliczenia"), t.SmallInt, QStringLiteral("1"))),
        AddColumn(zadanie, Default(QStringLiteral("stawka_klient"), Money, QStringLiteral("0"))),
        AddColumn(zadanie, Default(QStringLiteral("stawka_wewnetrzna"), Money, QStringLiteral("0"))),
        AddColumn(zadanie, Nullable(QStringLiteral("opis_dla_klienta"), t.Text(512))),
        rozliczenie,
        pozycja,
        QStringLiteral("CREATE INDEX ix_projekt_rozliczenie_pozycja ON projekt_rozliczenie_pozycja "
                       "(id_rozliczenie, kolejnosc)")};
}

QStringList ProjectCostsV3Sql(const TDbConnection& AConnection)
{
    const TColumns t(AConnection);
    const QString koszt = CreateTable(
        QStringLiteral("projekt_rozliczenie_koszt"),
        {QStringLiteral("id ") + t.Key, NotNull(QStringLiteral("id_rozliczenie"), t.Integer),
         NotNull(QStringLiteral("id_projekt"), t.Integer), NotNull(QStringLiteral("kolejnosc"), t.SmallInt),
         NotNull(QStringLiteral("zrodlo"), t.SmallInt), NotNull(QStringLiteral("id_zrodla"), t.Integer),
         Default(QStringLiteral("pozycja_zrodla"), t.Integer, QStringLiteral("0")),
         NotNull(QStringLiteral("nazwa"), t.Text(512)),
         Nullable(QStringLiteral("numer_dokumentu"), t.Text(256)), NotNull(QStringLiteral("koszt"), Money),
         NotNull(QStringLiteral("narzut"), Hours), NotNull(QStringLiteral("netto"), Money),
         NotNull(QStringLiteral("stawka_vat"), t.Text(5)),
         Constraint(
             QStringLiteral("fk_projekt_rozliczenie_koszt_rozliczenie"),
             QStringLiteral(
                 "FOREIGN KEY (id_rozliczenie) REFERENCES projekt_rozliczenie (id) ON DELETE CASCADE")),
         Constraint(QStringLiteral("fk_projekt_rozliczenie_koszt_projekt"),
                    QStringLiteral("FOREIGN KEY (id_projekt) REFERENCES projekt (id)")),
         Constraint(QStringLiteral("ck_projekt_rozliczenie_koszt_zrodlo"),
                    QStringLiteral("CHECK (zrodlo BETWEEN 1 AND 3)")),
         Constraint(QStringLiteral("uq_projekt_rozliczenie_koszt_zrodlo"),
                    QStringLiteral("UNIQUE (zrodlo, id_zrodla, pozycja_zrodla)"))});
    return {AddColumn(QStringLiteral("projekt"),
                      QStringLiteral("budzet_koszt_zewnetrzny DECIMAL(18,2) DEFAULT 0 NOT NULL")),
            AddColumn(QStringLiteral("projekt"), QStringLiteral("narzut DECIMAL(9,2) DEFAULT 0 NOT NULL")),
            koszt,
            QStringLiteral(
                "CREATE INDEX ix_projekt_rozliczenie_koszt ON projekt_rozliczenie_koszt (id_rozliczenie, "
                "kolejnosc)")};
}

QStringList InternalProjectFlagV5Sql(const TDbConnection& AConnection)
{
    return {AddColumn(QStringLiteral("projekt"), QStringLiteral("wewnetrzny ") +
                                                     SqlSmallIntType(AConnection) +
                                                     QStringLiteral(" DEFAULT 0 NOT NULL"))};
}

void CreateProjectTablesV1(TDbConnection& AConnection)
{
    if (!TProjectRepository::IsSupportedProvider(AConnection.ProviderName()))
        throw EProjectError(
            Format(QStringLiteral("Projekty są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
                   {AConnection.ProviderName()}));
    ExecuteAll(AConnection, ProjectTablesV1Sql(AConnection));
}

void CreateProjectBillingV2(TDbConnection& AConnection)
{
    ExecuteAll(AConnection, ProjectBillingV2Sql(AConnection));
}

void CreateProjectCostsV3(TDbConnection& AConnection)
{
    ExecuteAll(AConnection, ProjectCostsV3Sql(AConnection));
}

void AddInternalProjectFlagV5(TDbConnection& AConnection)
{
    ExecuteAll(AConnection, InternalProjectFlagV5Sql(AConnection));
}

// ---------------------------------------------------------------------------------------------

QString ConvertLegacyDueDateText(const QString& AText)
{
    if (AText.size() != 10 || AText[2] != QLatin1Char('.') || AText[5] != QLatin1Char('.'))
        return AText;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (AText[i] < QLatin1Char('0') || AText[i] > QLatin1Char('9'))
            return AText;
    return AText.mid(6, 4) + QLatin1Char('-') + AText.mid(3, 2) + QLatin1Char('-') + AText.mid(0, 2);
}

int ConvertLegacyDueDateEvents(TDbConnection& AConnection)
{
    struct TChange
    {
        int Id;
        QString Column; // one of the two fixed names below
        QString Value;
    };
    QList<TChange> changes;
    const TDbRows rows = AConnection.Query(
        QStringLiteral("SELECT id, wartosc_przed, wartosc_po FROM zadanie_zdarzenie WHERE rodzaj = :rodzaj"),
        {{QStringLiteral("rodzaj"), TaskEventKindToDb(tekDueDate)}});
    for (const TDbRow& row : rows)
        for (const QString& column : {QStringLiteral("wartosc_przed"), QStringLiteral("wartosc_po")}) {
            const QString value = row.Text(column);
            const QString converted = ConvertLegacyDueDateText(value);
            if (converted != value)
                changes.append({row.Int(QStringLiteral("id")), column, converted});
        }
    for (const TChange& change : changes)
        AConnection.Execute(QStringLiteral("UPDATE zadanie_zdarzenie SET ") + change.Column +
                                QStringLiteral(" = :wartosc WHERE id = :id"),
                            {{QStringLiteral("wartosc"), change.Value}, {QStringLiteral("id"), change.Id}});
    return int(changes.size());
}

void RegisterProjectSchema(TDbMigrator& AMigrator)
{
    const QString module = QString::fromLatin1(ProjectsModuleName);
    AMigrator.AddProc(
        module, 1,
        QStringLiteral(
            "Projekty i zadania: projekty, kolumny tablicy Kanban, zadania, lista kontrolna, historia"),
        CreateProjectTablesV1);
    AMigrator.AddProc(
        module, 2,
        QStringLiteral(
            "Projekty: rozliczenia zadań z klientem (stawki, roboczogodziny, rozliczenia z pozycjami)"),
        CreateProjectBillingV2);
    AMigrator.AddProc(
        module, 3,
        QStringLiteral("Projekty: koszty zewnętrzne (budżet, narzut, refaktura kosztów w rozliczeniach)"),
        CreateProjectCostsV3);
    AMigrator.AddProc(
        module, 4, QStringLiteral("Projekty: termin zadania w historii zmian zapisany stale jako yyyy-MM-dd"),
        [](TDbConnection& AConnection) { ConvertLegacyDueDateEvents(AConnection); });
    AMigrator.AddProc(module, 5, QStringLiteral("Projekty: projekt wewnętrzny (poza fakturami sprzedaży)"),
                      AddInternalProjectFlagV5);
}

void RegisterProjectSchema()
{
    RegisterProjectSchema(TDbMigrator::Global());
}

// ---------------------------------------------------------------------------------------------

QString ProjectsUserUsage(TDbConnection& AConnection, int AUserId)
{
    if (!TableExists(&AConnection, QStringLiteral("zadanie")))
        return QString();
    const int count =
        AConnection
            .Value(QStringLiteral("SELECT COUNT(*) FROM zadanie WHERE id_uzytkownik_wykonawca = :id "
                                  "OR id_uzytkownik_zglaszajacy = :id"),
                   {{QStringLiteral("id"), AUserId}})
            .toInt();
    return count > 0
               ? Format(QStringLiteral("jest wykonawcą lub zgłaszającym zadań w projektach (%d)"), {count})
               : QString();
}

void RegisterProjectsUserUsage(const TUserUsageCheckRegistrar& ARegister)
{
    ARegister(QString::fromLatin1(ProjectsModuleName), ProjectsUserUsage);
}
