/*
 * Describes the tables of projects, tasks and billings, and turns those descriptions into the
 * seven numbered steps that build and upgrade them. Each table has one builder, shared by the step
 * that creates it and by later steps that add columns; Since(n) in a builder pairs with
 * AddColumnsSql(n) in step n. The ...Sql functions only compose statements, and the functions
 * registered with the migrator run them. Steps build on one another, since later ones alter or
 * refer to tables of earlier ones. Apart from the schema, a check reports how many tasks still
 * name a given user.
 */
#include "uProjectSchema.h"

#include "uProjectBilling.h"
#include "uProjectTypes.h"

#include "foundation/uAppFormat.h"
#include "foundation/uDbConnection.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"
#include "foundation/uDbStore.h"

namespace {

// Amounts of money, and hours (also percentages), at the scale the store binds them.
constexpr int MoneyPrecision = 18;
// Nine digits with two after the point leave seven before it, enough for the largest hours of a
// task, 9 999,75, and for a markup of 1000 percent.
constexpr int HoursPrecision = 9;
// Currency carries four decimal places, as MaxTaskHours shows (raw 99997500 for 9 999,75), while
// these columns keep two. Quarters of an hour fit exactly: 0,25, 0,50, 0,75.
constexpr int Scale = 2;

TDbTable ProjectTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "projekt")
        .IdentityKey()
        .Integer("id_firma", DbNotNull())
        .Text("kod", TProject::MaxCodeLength, DbNotNull())
        .Text("nazwa", TProject::MaxNameLength, DbNotNull())
        .SmallInt("rodzaj", DbDefault(1))
        .SmallInt("stan", DbDefault(2))
        .Text("klient_nazwa", TProject::MaxClientNameLength)
        .Text("klient_nip", TProject::MaxClientNipLength)
        .DateTime("data_rozpoczecia")
        .DateTime("data_zakonczenia")
        .Decimal("budzet_przychod", MoneyPrecision, Scale, DbDefault(0))
        .Decimal("budzet_koszt", MoneyPrecision, Scale, DbDefault(0))
        .Text("opis", TProject::MaxDescriptionLength)
        .Integer("nastepny_numer_zadania", DbDefault(1))
        .Text("utworzyl", 100)
        .DateTime("data_utworzenia")
        .Text("zmienil", 100)
        .DateTime("data_modyfikacji")
        .Integer("wersja", DbDefault(0))
        .Decimal("stawka_klient", MoneyPrecision, Scale, DbDefault(0).Since(2))
        .Decimal("stawka_wewnetrzna", MoneyPrecision, Scale, DbDefault(0).Since(2))
        .Text("stawka_vat", 5, DbDefault("'23'").Since(2))
        .SmallInt("podstawa_rozliczenia", DbDefault(2).Since(2))
        .Decimal("budzet_koszt_zewnetrzny", MoneyPrecision, Scale, DbDefault(0).Since(3))
        .Decimal("narzut", HoursPrecision, Scale, DbDefault(0).Since(3))
        .SmallInt("wewnetrzny", DbDefault(0).Since(5))
        .ForeignKey("fk_projekt_firma", "id_firma", "firma")
        .Unique("uq_projekt_kod", "id_firma, kod")
        .Check("ck_projekt_rodzaj", "rodzaj BETWEEN 1 AND 4")
        .Check("ck_projekt_stan", "stan BETWEEN 1 AND 4");
}

// The position has no unique key, so two columns of a board may share one; ColumnsOfProject then
// keeps their input order. The rule of at least one to-do and one done column spans several rows
// and is not expressed here: ValidateColumns holds it.
TDbTable ColumnTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "projekt_kolumna")
        .IdentityKey()
        .Integer("id_projekt", DbNotNull())
        .Text("nazwa", TProjectColumn::MaxNameLength, DbNotNull())
        .SmallInt("kolejnosc", DbNotNull())
        .SmallInt("rodzaj", DbNotNull())
        .SmallInt("limit_zadan", DbDefault(0))
        .ForeignKey("fk_projekt_kolumna_projekt", "id_projekt", "projekt")
        .Check("ck_projekt_kolumna_rodzaj", "rodzaj BETWEEN 1 AND 4")
        .Check("ck_projekt_kolumna_limit", "limit_zadan >= 0");
}

// Numbers are unique within a project, so WWW-1 and ABC-1 can exist side by side. Parent, assignee
// and reporter may be missing; TTask marks a missing parent or assignee with 0, but in the table
// it has to be NULL, as the foreign key would look for a row with id 0. The parent key points back
// to this same table. The description is declared without a length, so its limit rests on
// ValidateTask.
TDbTable TaskTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "zadanie")
        .IdentityKey()
        .Integer("id_projekt", DbNotNull())
        .Integer("id_projekt_kolumna", DbNotNull())
        .Integer("id_zadanie_nadrzedne")
        .Integer("numer", DbNotNull())
        .Integer("kolejnosc", DbDefault(0))
        .Text("tytul", TTask::MaxTitleLength, DbNotNull())
        .LongText("opis")
        .SmallInt("priorytet", DbDefault(2))
        .DateTime("termin")
        .Integer("id_uzytkownik_wykonawca")
        .Integer("id_uzytkownik_zglaszajacy")
        .SmallInt("wstrzymane", DbDefault(0))
        .Text("powod_wstrzymania", 200)
        .DateTime("data_zakonczenia")
        .Text("utworzyl", 100)
        .DateTime("data_utworzenia")
        .Text("zmienil", 100)
        .DateTime("data_modyfikacji")
        .Integer("wersja", DbDefault(0))
        .Decimal("godziny_planowane", HoursPrecision, Scale, DbDefault(0).Since(2))
        .Decimal("godziny_rzeczywiste", HoursPrecision, Scale, DbDefault(0).Since(2))
        .SmallInt("do_rozliczenia", DbDefault(1).Since(2))
        .Decimal("stawka_klient", MoneyPrecision, Scale, DbDefault(0).Since(2))
        .Decimal("stawka_wewnetrzna", MoneyPrecision, Scale, DbDefault(0).Since(2))
        .Text("opis_dla_klienta", 512, DbSince(2))
        .ForeignKey("fk_zadanie_projekt", "id_projekt", "projekt")
        .ForeignKey("fk_zadanie_projekt_kolumna", "id_projekt_kolumna", "projekt_kolumna")
        .ForeignKey("fk_zadanie_nadrzedne", "id_zadanie_nadrzedne", "zadanie")
        .ForeignKey("fk_zadanie_wykonawca", "id_uzytkownik_wykonawca", "uzytkownik")
        .ForeignKey("fk_zadanie_zglaszajacy", "id_uzytkownik_zglaszajacy", "uzytkownik")
        .Unique("uq_zadanie_numer", "id_projekt, numer")
        .Check("ck_zadanie_priorytet", "priorytet BETWEEN 1 AND 4");
}

// The order of the points is not unique within a task, so moving a point can pass through equal
// values.
TDbTable ChecklistTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "zadanie_punkt")
        .IdentityKey()
        .Integer("id_zadanie", DbNotNull())
        .SmallInt("kolejnosc", DbNotNull())
        .Text("tresc", TTaskChecklistItem::MaxTextLength, DbNotNull())
        .SmallInt("wykonany", DbDefault(0))
        .ForeignKey("fk_zadanie_punkt_zadanie", "id_zadanie", "zadanie", true);
}

// The values before and after a change are kept as text whatever the kind of event, which is why
// due dates in them depend on a fixed spelling; see ConvertLegacyDueDateEvents. An eighth kind of
// event would be refused by the check until a new step widens it.
TDbTable EventTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "zadanie_zdarzenie")
        .IdentityKey()
        .Integer("id_zadanie", DbNotNull())
        .Text("uzytkownik", 100)
        .DateTime("czas", DbNotNull())
        .SmallInt("rodzaj", DbNotNull())
        .Text("tresc", TTaskEvent::MaxTextLength)
        .Text("wartosc_przed", 100)
        .Text("wartosc_po", 100)
        .ForeignKey("fk_zadanie_zdarzenie_zadanie", "id_zadanie", "zadanie", true)
        .Check("ck_zadanie_zdarzenie_rodzaj", "rodzaj BETWEEN 1 AND 7");
}

// Numbering runs within a company and a year: number 1 can return in the next year, but not twice
// in the same one. The client's name and identifier have columns of their own here instead of a
// link to a project. id_faktura has no foreign key, so the database does not check that the
// invoice exists.
TDbTable BillingTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "projekt_rozliczenie")
        .IdentityKey()
        .Integer("id_firma", DbNotNull())
        .SmallInt("rok", DbNotNull())
        .Integer("numer_kolejny", DbNotNull())
        .DateTime("data", DbNotNull())
        .Text("klient_nazwa", TProject::MaxClientNameLength, DbNotNull())
        .Text("klient_nip", TProject::MaxClientNipLength)
        .SmallInt("podstawa", DbNotNull())
        .SmallInt("stan", DbDefault(1))
        .Integer("id_faktura")
        .Text("numer_faktury", TProjectBilling::MaxInvoiceNumberLength)
        .Text("uwagi", TProjectBilling::MaxNotesLength)
        .Text("utworzyl", 100)
        .DateTime("data_utworzenia")
        .Text("zmienil", 100)
        .DateTime("data_modyfikacji")
        .Integer("wersja", DbDefault(0))
        .ForeignKey("fk_projekt_rozliczenie_firma", "id_firma", "firma")
        .Unique("uq_projekt_rozliczenie_numer", "id_firma, rok, numer_kolejny")
        .Check("ck_projekt_rozliczenie_podstawa", "podstawa BETWEEN 1 AND 2")
        .Check("ck_projekt_rozliczenie_stan", "stan BETWEEN 1 AND 2");
}

// A task can appear in one line across all billings, because id_zadanie alone is unique; its line
// has to go before the task can be billed again. Hours, rates, net value and costs are stored with
// the line, so a later change to the task's own hours or rates leaves these columns as they are.
TDbTable BillingLineTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "projekt_rozliczenie_pozycja")
        .IdentityKey()
        .Integer("id_rozliczenie", DbNotNull())
        .Integer("id_zadanie", DbNotNull())
        .SmallInt("kolejnosc", DbNotNull())
        .Text("nazwa", TProjectBillingLine::MaxNameLength, DbNotNull())
        .Decimal("godziny", HoursPrecision, Scale, DbNotNull())
        .Decimal("stawka", MoneyPrecision, Scale, DbNotNull())
        .Decimal("netto", MoneyPrecision, Scale, DbNotNull())
        .Text("stawka_vat", 5, DbNotNull())
        .Decimal("godziny_planowane", HoursPrecision, Scale, DbNotNull())
        .Decimal("godziny_rzeczywiste", HoursPrecision, Scale, DbNotNull())
        .Decimal("stawka_wewnetrzna", MoneyPrecision, Scale, DbNotNull())
        .Decimal("koszt_planowany", MoneyPrecision, Scale, DbNotNull())
        .Decimal("koszt_rzeczywisty", MoneyPrecision, Scale, DbNotNull())
        .ForeignKey("fk_projekt_rozliczenie_pozycja_rozliczenie", "id_rozliczenie", "projekt_rozliczenie",
                    true)
        .ForeignKey("fk_projekt_rozliczenie_pozycja_zadanie", "id_zadanie", "zadanie")
        .Unique("uq_projekt_rozliczenie_pozycja_zadanie", "id_zadanie");
}

// A source is charged once across all billings: after (1, 50, 0) a second (1, 50, 0) is refused,
// while (1, 50, 1) is accepted. A source without a position has to carry 0 and not NULL, since
// SQLite treats NULLs in a unique key as different and would let the same source in twice. The
// markup is a percentage and so takes the precision of hours.
TDbTable BillingCostTable(const TDbConnection& AConnection)
{
    return TDbTable(AConnection, "projekt_rozliczenie_koszt")
        .IdentityKey()
        .Integer("id_rozliczenie", DbNotNull())
        .Integer("id_projekt", DbNotNull())
        .SmallInt("kolejnosc", DbNotNull())
        .SmallInt("zrodlo", DbNotNull())
        .Integer("id_zrodla", DbNotNull())
        .Integer("pozycja_zrodla", DbDefault(0))
        .Text("nazwa", TProjectBillingCost::MaxNameLength, DbNotNull())
        .Text("numer_dokumentu", TProjectBillingCost::MaxDocumentNoLength)
        .Decimal("koszt", MoneyPrecision, Scale, DbNotNull())
        .Decimal("narzut", HoursPrecision, Scale, DbNotNull())
        .Decimal("netto", MoneyPrecision, Scale, DbNotNull())
        .Text("stawka_vat", 5, DbNotNull())
        .ForeignKey("fk_projekt_rozliczenie_koszt_rozliczenie", "id_rozliczenie", "projekt_rozliczenie", true)
        .ForeignKey("fk_projekt_rozliczenie_koszt_projekt", "id_projekt", "projekt")
        .Check("ck_projekt_rozliczenie_koszt_zrodlo", "zrodlo BETWEEN 1 AND 3")
        .Unique("uq_projekt_rozliczenie_koszt_zrodlo", "zrodlo, id_zrodla, pozycja_zrodla");
}

} // namespace

// The order matters: a table comes after those its foreign keys name, projekt before
// projekt_kolumna and both before zadanie, because SQL Server refuses a key to a table that does
// not exist. Each index follows its own table. Indexes that end in kolejnosc or czas let the rows
// of one parent be read already in order.
QStringList ProjectTablesV1Sql(const TDbConnection& AConnection)
{
    return {ProjectTable(AConnection).CreateSql(),
            ColumnTable(AConnection).CreateSql(),
            CreateIndexSql("ix_projekt_kolumna_projekt", "projekt_kolumna", "id_projekt, kolejnosc"),
            TaskTable(AConnection).CreateSql(),
            CreateIndexSql("ix_zadanie_kolumna", "zadanie", "id_projekt_kolumna, kolejnosc"),
            CreateIndexSql("ix_zadanie_wykonawca", "zadanie", "id_uzytkownik_wykonawca"),
            CreateIndexSql("ix_zadanie_nadrzedne", "zadanie", "id_zadanie_nadrzedne"),
            ChecklistTable(AConnection).CreateSql(),
            CreateIndexSql("ix_zadanie_punkt_zadanie", "zadanie_punkt", "id_zadanie, kolejnosc"),
            EventTable(AConnection).CreateSql(),
            CreateIndexSql("ix_zadanie_zdarzenie_zadanie", "zadanie_zdarzenie", "id_zadanie, czas")};
}

// Billings are created before their lines, which refer to them. The columns added to projekt and
// zadanie are those marked Since(2) in the two builders; one marked so but missing from this
// step's tables would not be added.
QStringList ProjectBillingV2Sql(const TDbConnection& AConnection)
{
    return ProjectTable(AConnection).AddColumnsSql(2) + TaskTable(AConnection).AddColumnsSql(2) +
           QStringList{BillingTable(AConnection).CreateSql(), BillingLineTable(AConnection).CreateSql(),
                       CreateIndexSql("ix_projekt_rozliczenie_pozycja", "projekt_rozliczenie_pozycja",
                                      "id_rozliczenie, kolejnosc")};
}

// The cost table refers to projekt_rozliczenie from step 2 and to projekt from step 1, so it
// cannot come earlier.
QStringList ProjectCostsV3Sql(const TDbConnection& AConnection)
{
    return ProjectTable(AConnection).AddColumnsSql(3) +
           QStringList{BillingCostTable(AConnection).CreateSql(),
                       CreateIndexSql("ix_projekt_rozliczenie_koszt", "projekt_rozliczenie_koszt",
                                      "id_rozliczenie, kolejnosc")};
}

// Step 4 changes data and not tables, hence the jump from 3 to 5 in these functions and in the
// Since numbers.
QStringList InternalProjectFlagV5Sql(const TDbConnection& AConnection)
{
    return ProjectTable(AConnection).AddColumnsSql(5);
}

// The connection goes unused, as the statement is the same for each supported database; the
// parameter keeps the signature in line with the other steps.
QStringList TaskCommentIndexV6Sql(const TDbConnection&)
{
    // The board counts the comments of every task it shows: with the kind in the index the count
    // is read from the index alone, without visiting each entry of the history.
    return {CreateIndexSql("ix_zadanie_zdarzenie_rodzaj", "zadanie_zdarzenie", "id_zadanie, rodzaj")};
}

// The gain lasts as long as the index holds every column the query reads. If the list starts to
// sum another one, the rows are visited again until a new step builds a wider index.
QStringList ProjectSumsIndexV7Sql(const TDbConnection&)
{
    // The project list sums every task of the company by project: with the columns it sums in the
    // index, the sums are one pass over the index in project order, without visiting the tasks'
    // rows and without sorting them by project.
    return {CreateIndexSql("ix_zadanie_projekt_sumy", "zadanie",
                           "id_projekt, id_projekt_kolumna, termin, godziny_planowane, godziny_rzeczywiste, "
                           "stawka_wewnetrzna")};
}

void CreateProjectTablesV1(TDbConnection& AConnection)
{
    // Tested before the first statement, so an unsupported database is refused with nothing
    // created. The later steps do not repeat the test, as they need the tables made here.
    if (!IsSupportedConnection(AConnection))
        throw EProjectError(
            Format(QStringLiteral("Projekty są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
                   {AConnection.ProviderName()}));
    ExecuteStatements(AConnection, ProjectTablesV1Sql(AConnection));
}

void CreateProjectBillingV2(TDbConnection& AConnection)
{
    ExecuteStatements(AConnection, ProjectBillingV2Sql(AConnection));
}

void CreateProjectCostsV3(TDbConnection& AConnection)
{
    ExecuteStatements(AConnection, ProjectCostsV3Sql(AConnection));
}

void AddInternalProjectFlagV5(TDbConnection& AConnection)
{
    ExecuteStatements(AConnection, InternalProjectFlagV5Sql(AConnection));
}

void AddTaskCommentIndexV6(TDbConnection& AConnection)
{
    ExecuteStatements(AConnection, TaskCommentIndexV6Sql(AConnection));
}

void AddProjectSumsIndexV7(TDbConnection& AConnection)
{
    ExecuteStatements(AConnection, ProjectSumsIndexV7Sql(AConnection));
}

// ---------------------------------------------------------------------------------------------

QString ConvertLegacyDueDateText(const QString& AText)
{
    // The length is tested first, so the reads at 2 and 5 stay inside the text. An empty value or
    // free text comes back as it was.
    if (AText.size() != 10 || AText[2] != QLatin1Char('.') || AText[5] != QLatin1Char('.'))
        return AText;
    // The eight places left besides the two dots. Comparing with '0' and '9' admits ASCII digits
    // alone, where QChar::isDigit would accept those of other scripts.
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (AText[i] < QLatin1Char('0') || AText[i] > QLatin1Char('9'))
            return AText;
    // "05.03.2024" becomes "2024-03-05". Only the shape is checked, not the calendar. The result
    // has no dot at index 2, so converting it again leaves it unchanged.
    return AText.mid(6, 4) + QLatin1Char('-') + AText.mid(3, 2) + QLatin1Char('-') + AText.mid(0, 2);
}

// Rewrites the due dates in the task history and returns the number of values changed, not of
// events: one event with both dates rewritten counts as 2. A second run finds nothing left to
// change and returns 0.
int ConvertLegacyDueDateEvents(TDbConnection& AConnection)
{
    struct TChange
    {
        int Id;
        QString Column; // one of the two fixed names below
        QString Value;
    };
    // Changes are gathered first and written after the reading loop, so no row is updated while
    // the result is being walked.
    QList<TChange> changes;
    const TDbRows rows = AConnection.Query(
        QStringLiteral("SELECT id, wartosc_przed, wartosc_po FROM zadanie_zdarzenie WHERE rodzaj = :rodzaj"),
        {{QStringLiteral("rodzaj"), TaskEventKindToDb(tekDueDate)}});
    for (const TDbRow& row : rows)
        for (const QString& column : {QStringLiteral("wartosc_przed"), QStringLiteral("wartosc_po")}) {
            const QString value = row.Text(column);
            const QString converted = ConvertLegacyDueDateText(value);
            // Values that already have the new form, or are no date at all, bring no UPDATE.
            if (converted != value)
                changes.append({row.Int(QStringLiteral("id")), column, converted});
        }
    // A column name cannot be a bound parameter, so it is joined into the statement; it comes from
    // the two literals above and never from the data. The value and the id are bound.
    for (const TChange& change : changes)
        AConnection.Execute(QStringLiteral("UPDATE zadanie_zdarzenie SET ") + change.Column +
                                QStringLiteral(" = :wartosc WHERE id = :id"),
                            {{QStringLiteral("wartosc"), change.Value}, {QStringLiteral("id"), change.Id}});
    return int(changes.size());
}

// The version numbers tie the steps to the Since marks in the table builders, so they must not be
// reordered or reused. A further change belongs in a new step 8, in the way steps 2, 3 and 5
// extend the tables of step 1: a database that has passed a step would otherwise lack what was
// added to it later.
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
    // The lambda drops the count that ConvertLegacyDueDateEvents returns, leaving a step without a
    // result like the others.
    AMigrator.AddProc(
        module, 4, QStringLiteral("Projekty: termin zadania w historii zmian zapisany stale jako yyyy-MM-dd"),
        [](TDbConnection& AConnection) { ConvertLegacyDueDateEvents(AConnection); });
    AMigrator.AddProc(module, 5, QStringLiteral("Projekty: projekt wewnętrzny (poza fakturami sprzedaży)"),
                      AddInternalProjectFlagV5);
    AMigrator.AddProc(module, 6, QStringLiteral("Projekty: indeks komentarzy zadań"), AddTaskCommentIndexV6);
    AMigrator.AddProc(module, 7, QStringLiteral("Projekty: indeks sum zadań na liście projektów"),
                      AddProjectSumsIndexV7);
}

// The overload with a parameter lets the same seven steps be registered with a migrator other than
// the global one.
void RegisterProjectSchema()
{
    RegisterProjectSchema(TDbMigrator::Global());
}

// ---------------------------------------------------------------------------------------------

QString ProjectsUserUsage(TDbConnection& AConnection, int AUserId)
{
    // Before step 1 has run there is no zadanie table and the count would fail; no table means no
    // tasks, so the user counts as unused.
    if (!TableExists(&AConnection, QStringLiteral("zadanie")))
        return QString();
    // One condition over two columns counts each task once, even when the user is both its
    // assignee and its reporter. These are the two columns TaskTable ties to uzytkownik by foreign
    // keys.
    const int count =
        AConnection
            .Value(QStringLiteral("SELECT COUNT(*) FROM zadanie WHERE id_uzytkownik_wykonawca = :id "
                                  "OR id_uzytkownik_zglaszajacy = :id"),
                   {{QStringLiteral("id"), AUserId}})
            .toInt();
    // The text is a fragment without a subject, to be set into a longer sentence by the caller:
    // "jest wykonawcą ... (3)" for three tasks. Empty means the user appears in none.
    return count > 0
               ? Format(QStringLiteral("jest wykonawcą lub zgłaszającym zadań w projektach (%d)"), {count})
               : QString();
}

// The registrar is passed in, and the check is handed over under the same module name as the
// schema steps.
void RegisterProjectsUserUsage(const TUserUsageCheckRegistrar& ARegister)
{
    ARegister(QString::fromLatin1(ProjectsModuleName), ProjectsUserUsage);
}
