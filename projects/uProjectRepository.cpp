#include "uProjectRepository.h"

#include "uProjectRules.h"
#include "uProjectSchema.h"

#include "access/uUser.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uDbSchema.h"

#include <QHash>
#include <algorithm>

namespace {

const QString ProjectSelect = QStringLiteral(
    "SELECT id, id_firma, kod, nazwa, rodzaj, stan, wewnetrzny, klient_nazwa, klient_nip, "
    "data_rozpoczecia, data_zakonczenia, budzet_przychod, budzet_koszt, budzet_koszt_zewnetrzny, opis, "
    "stawka_klient, stawka_wewnetrzna, stawka_vat, podstawa_rozliczenia, narzut, utworzyl, "
    "data_utworzenia, zmienil, data_modyfikacji, wersja FROM projekt");

const QString ColumnSelect =
    QStringLiteral("SELECT id, id_projekt, nazwa, kolejnosc, rodzaj, limit_zadan FROM projekt_kolumna");

const QString TaskSelect = QStringLiteral(
    "SELECT z.id, z.id_projekt, z.id_projekt_kolumna, z.id_zadanie_nadrzedne, z.numer, z.kolejnosc, z.tytul, "
    "z.opis, "
    "z.priorytet, z.termin, z.id_uzytkownik_wykonawca, z.id_uzytkownik_zglaszajacy, z.wstrzymane, "
    "z.powod_wstrzymania, z.data_zakonczenia, z.utworzyl, z.data_utworzenia, z.zmienil, z.data_modyfikacji, "
    "z.wersja, z.godziny_planowane, z.godziny_rzeczywiste, z.do_rozliczenia, z.stawka_klient, "
    "z.stawka_wewnetrzna, z.opis_dla_klienta, p.id_firma, p.kod AS projekt_kod, p.nazwa AS projekt_nazwa, "
    "k.nazwa AS kolumna_nazwa, k.rodzaj AS kolumna_rodzaj, u.login AS wykonawca_login, "
    "u.imie_nazwisko AS wykonawca_nazwa, n.numer AS nadrzedne_numer, n.tytul AS nadrzedne_tytul, "
    "r.id AS rozliczenie_id, r.rok AS rozliczenie_rok, r.numer_kolejny AS rozliczenie_numer "
    "FROM zadanie z INNER JOIN projekt p ON p.id = z.id_projekt "
    "INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna "
    "LEFT JOIN uzytkownik u ON u.id = z.id_uzytkownik_wykonawca "
    "LEFT JOIN zadanie n ON n.id = z.id_zadanie_nadrzedne "
    "LEFT JOIN projekt_rozliczenie_pozycja rp ON rp.id_zadanie = z.id "
    "LEFT JOIN projekt_rozliczenie r ON r.id = rp.id_rozliczenie WHERE ");

const QString TaskOrder = QStringLiteral(" ORDER BY p.kod, k.kolejnosc, z.kolejnosc, z.numer");

const QString TaskNotFound = QStringLiteral("Nie znaleziono zadania - mogło zostać usunięte.");

TProjectColumn ReadColumn(const TDbRow& ARow)
{
    TProjectColumn c;
    c.Id = ARow.Int(QStringLiteral("id"));
    c.ProjectId = ARow.Int(QStringLiteral("id_projekt"));
    c.Name = ARow.Text(QStringLiteral("nazwa"));
    c.Position = ARow.Int(QStringLiteral("kolejnosc"));
    c.Kind = ColumnKindFromDb(ARow.Int(QStringLiteral("rodzaj")));
    c.TaskLimit = ARow.Int(QStringLiteral("limit_zadan"));
    return c;
}

void SortByCode(TProjectArray& AProjects)
{
    std::stable_sort(AProjects.begin(), AProjects.end(), [](const TProject& A, const TProject& B) {
        return CompareTextLocale(A.Code, B.Code) < 0;
    });
}

QString ProjectConflictMessage(const QString& ACode)
{
    return Format(
        QStringLiteral("Projekt %s zmienił w międzyczasie inny użytkownik - odśwież dane i wprowadź "
                       "zmiany ponownie."),
        {ACode});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Plain functions

QString FormatBillingNumber(int ASequence, int AYear)
{
    return ASequence > 0 ? Format(QStringLiteral("%d/%d"), {ASequence, AYear}) : QString();
}

int BoolToDb(bool AValue)
{
    return AValue ? 1 : 0;
}

QString UserDisplayText(const QString& ALogin, const QString& AFullName)
{
    TUser user;
    user.Login = ALogin;
    user.FullName = AFullName;
    return user.DisplayName();
}

QString IsoDateText(const QDate& ADate)
{
    return ADate.isValid() ? ADate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// ---------------------------------------------------------------------------------------------
// Frame

bool TProjectRepository::IsSupportedProvider(const QString& AProvider)
{
    return TCompanyRepository::IsSupportedProvider(AProvider); // projects live beside their companies
}

TProjectRepository::TProjectRepository(TDbConnection* AConnection) : FConnection(AConnection)
{
    if (!AConnection)
        throw EArgumentNilException(
            QStringLiteral("Repozytorium projektów wymaga połączenia z bazą danych."));
    if (!IsSupportedProvider(AConnection->ProviderName()))
        throw EProjectError(
            Format(QStringLiteral("Projekty są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
                   {AConnection->ProviderName()}));
    FIsSqlServer = SameTextAscii(AConnection->ProviderName(), QStringLiteral("SQL Server"));
    FCompanies = std::make_unique<TCompanyRepository>(AConnection);
}

TProjectRepository::~TProjectRepository() = default;

void TProjectRepository::SetClock(TClock AClock)
{
    FClock = std::move(AClock);
}

QDateTime TProjectRepository::Now() const
{
    return FClock ? FClock() : QDateTime::currentDateTime();
}

bool TProjectRepository::SchemaExists()
{
    return TableExists(FConnection, QStringLiteral("zadanie"));
}

void TProjectRepository::CreateSchema()
{
    FCompanies->CreateSchema();
    for (const QString& module : {QStringLiteral("Uzytkownicy"), QString::fromLatin1(ProjectsModuleName)}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(FConnection, module, error))
            throw EProjectError(error);
    }
}

int TProjectRepository::ConvertLegacyDueDateEvents(TDbConnection& AConnection)
{
    return ::ConvertLegacyDueDateEvents(AConnection);
}

void TProjectRepository::RunInTransaction(const std::function<void()>& AWork)
{
    const bool own = !FConnection->InTransaction();
    try {
        TDbTransaction transaction(*FConnection);
        AWork();
        transaction.Commit();
    } catch (const EDatabaseError& e) {
        // The guard has rolled its own transaction back by now, so nothing of the write remains
        // and the user can repeat it; a transaction of the caller is the caller's to end.
        if (!own || !IsDatabaseBusy(e))
            throw;
        throw EProjectConflictError(QStringLiteral("Baza danych jest chwilowo zajęta przez innego "
                                                   "użytkownika - nic nie zapisano, spróbuj ponownie."));
    }
}

QString TProjectRepository::InsertStatement(bool ASqlServer, const QString& AInsertHead,
                                            const QString& AValues)
{
    return AInsertHead + (ASqlServer ? QStringLiteral(" OUTPUT INSERTED.id") : QString()) + AValues;
}

int TProjectRepository::ExecuteInsert(const QString& AInsertHead, const QString& AValues,
                                      const TDbParams& AParams)
{
    const QString sql = InsertStatement(FIsSqlServer, AInsertHead, AValues);
    if (FIsSqlServer)
        return FConnection->Value(sql, AParams).toInt();
    FConnection->Execute(sql, AParams);
    return FConnection->Value(QStringLiteral("SELECT last_insert_rowid()")).toInt();
}

int TProjectRepository::ScalarInteger(const QString& ASql, const TDbParams& AParams)
{
    return FConnection->Value(ASql, AParams).toInt(); // no row and NULL both read as 0
}

void TProjectRepository::RequireEditable(int ACompanyId)
{
    TCompany company;
    if (!FCompanies->FindById(ACompanyId, company))
        throw EProjectError(Format(QStringLiteral("Nie znaleziono firmy (id %d)."), {ACompanyId}));
}

int TProjectRepository::ProjectCompanyId(int AProjectId)
{
    const int companyId = ScalarInteger(QStringLiteral("SELECT id_firma FROM projekt WHERE id = :id"),
                                        {DbParam("id", AProjectId)});
    if (companyId == 0)
        throw EProjectError(
            Format(QStringLiteral("Nie znaleziono projektu (id %d) - mógł zostać usunięty."), {AProjectId}));
    return companyId;
}

QString TProjectRepository::UserDisplayName(int AUserId)
{
    if (AUserId == 0)
        return QString();
    const TDbRows rows =
        FConnection->Query(QStringLiteral("SELECT login, imie_nazwisko FROM uzytkownik WHERE id = :id"),
                           {DbParam("id", AUserId)});
    if (rows.IsEmpty())
        return QString();
    return UserDisplayText(rows.First().Text(QStringLiteral("login")),
                           rows.First().Text(QStringLiteral("imie_nazwisko")));
}

QVariant TProjectRepository::MoneyParam(Currency AValue)
{
    return DbDecimal(AValue.Raw(), 2);
}

QVariant TProjectRepository::DateTimeParam(const QDateTime& AValue)
{
    return QVariant(AValue); // a null date-time binds NULL
}

QVariant TProjectRepository::DateParam(const QDate& AValue)
{
    // Date columns are date-time columns: a day is kept as its midnight, so it compares with
    // the other date-times of the database.
    return QVariant(AValue.isValid() ? AValue.startOfDay() : QDateTime());
}

QVariant TProjectRepository::RefParam(int AId)
{
    return DbIdOrNull(AId);
}

Currency TProjectRepository::MoneyField(const TDbRow& ARow, const QString& AColumn)
{
    return Currency::FromRaw(ARow.Decimal(AColumn));
}

// ---------------------------------------------------------------------------------------------
// Projects

namespace {

TProject ReadProject(const TDbRow& ARow)
{
    auto money = [&](const char* AColumn) {
        return TProjectRepository::MoneyField(ARow, QString::fromLatin1(AColumn));
    };
    TProject p;
    p.Id = ARow.Int(QStringLiteral("id"));
    p.CompanyId = ARow.Int(QStringLiteral("id_firma"));
    p.Code = ARow.Text(QStringLiteral("kod"));
    p.Name = ARow.Text(QStringLiteral("nazwa"));
    p.Kind = ProjectKindFromDb(ARow.Int(QStringLiteral("rodzaj")));
    p.State = ProjectStateFromDb(ARow.Int(QStringLiteral("stan")));
    p.Internal = ARow.Bool(QStringLiteral("wewnetrzny"));
    p.ClientName = ARow.Text(QStringLiteral("klient_nazwa"));
    p.ClientNip = ARow.Text(QStringLiteral("klient_nip"));
    p.StartDate = ARow.Date(QStringLiteral("data_rozpoczecia"));
    p.EndDate = ARow.Date(QStringLiteral("data_zakonczenia"));
    p.RevenueBudget = money("budzet_przychod");
    p.CostBudget = money("budzet_koszt");
    p.ExternalBudget = money("budzet_koszt_zewnetrzny");
    p.Description = ARow.Text(QStringLiteral("opis"));
    p.ClientRate = money("stawka_klient");
    p.InternalRate = money("stawka_wewnetrzna");
    p.VatRate = ARow.Text(QStringLiteral("stawka_vat"));
    p.BillingBasis = BillingBasisFromDb(ARow.Int(QStringLiteral("podstawa_rozliczenia")));
    p.CostMarkup = money("narzut");
    p.CreatedBy = ARow.Text(QStringLiteral("utworzyl"));
    p.CreatedAt = ARow.DateTime(QStringLiteral("data_utworzenia"));
    p.ModifiedBy = ARow.Text(QStringLiteral("zmienil"));
    p.ModifiedAt = ARow.DateTime(QStringLiteral("data_modyfikacji"));
    p.Version = ARow.Int(QStringLiteral("wersja"));
    return p;
}

} // namespace

TProjectArray TProjectRepository::ReadProjects(int ACompanyId, bool AIncludeClosed)
{
    TProjectArray projects;
    const QString sql = ProjectSelect + QStringLiteral(" WHERE id_firma = :id_firma") +
                        (AIncludeClosed ? QString() : QStringLiteral(" AND stan IN (1, 2)"));
    for (const TDbRow& row : FConnection->Query(sql, {DbParam("id_firma", ACompanyId)}))
        projects.append(ReadProject(row));
    return projects;
}

TProjectArray TProjectRepository::GetProjectList(int ACompanyId, bool AIncludeClosed)
{
    TProjectArray projects = ReadProjects(ACompanyId, AIncludeClosed);
    SortByCode(projects);
    return projects;
}

TProjectArray TProjectRepository::GetProjects(int ACompanyId, bool AIncludeClosed, const QDate& AToday)
{
    TProjectArray projects = ReadProjects(ACompanyId, AIncludeClosed);
    const QDate today = AToday.isValid() ? AToday : Now().date();
    QHash<int, qsizetype> indexOf;
    for (qsizetype i = 0; i < projects.size(); ++i)
        indexOf.insert(projects[i].Id, i);
    const TDbParams company{DbParam("id_firma", ACompanyId)};

    const TDbRows tasks = FConnection->Query(
        QStringLiteral(
            "SELECT z.id_projekt, z.termin, k.rodzaj, z.godziny_planowane, z.godziny_rzeczywiste, "
            "z.stawka_wewnetrzna FROM zadanie z INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna "
            "INNER JOIN projekt p ON p.id = z.id_projekt WHERE p.id_firma = :id_firma"),
        company);
    for (const TDbRow& row : tasks) {
        const auto it = indexOf.constFind(row.Int(QStringLiteral("id_projekt")));
        if (it == indexOf.constEnd())
            continue;
        TProject& project = projects[it.value()];
        TTask task; // only what the hours and costs need
        task.ColumnKind = ColumnKindFromDb(row.Int(QStringLiteral("rodzaj")));
        task.PlannedHours = MoneyField(row, QStringLiteral("godziny_planowane"));
        task.ActualHours = MoneyField(row, QStringLiteral("godziny_rzeczywiste"));
        task.InternalRate = MoneyField(row, QStringLiteral("stawka_wewnetrzna"));
        ++project.TaskCount;
        if (!IsClosedColumnKind(task.ColumnKind)) {
            ++project.OpenTaskCount;
            const QDate due = row.Date(QStringLiteral("termin"));
            if (due.isValid() && due < today)
                ++project.OverdueTaskCount;
        }
        if (task.ColumnKind != bckCancelled) {
            project.PlannedHours += task.HoursToBill(bbPlanned);
            project.PlannedCost += task.LabourCost(project, bbPlanned);
        }
        project.ActualHours += task.HoursToBill(bbActual);
        project.ActualCost += task.LabourCost(project, bbActual);
    }

    const TDbRows billed = FConnection->Query(
        QStringLiteral(
            "SELECT z.id_projekt, SUM(rp.netto) AS netto FROM projekt_rozliczenie_pozycja rp "
            "INNER JOIN zadanie z ON z.id = rp.id_zadanie INNER JOIN projekt p ON p.id = z.id_projekt "
            "WHERE p.id_firma = :id_firma GROUP BY z.id_projekt"),
        company);
    for (const TDbRow& row : billed) {
        const auto it = indexOf.constFind(row.Int(QStringLiteral("id_projekt")));
        if (it != indexOf.constEnd())
            projects[it.value()].BilledAmount = MoneyField(row, QStringLiteral("netto"));
    }
    const TDbRows rebilled = FConnection->Query(
        QStringLiteral("SELECT rk.id_projekt, SUM(rk.netto) AS netto FROM projekt_rozliczenie_koszt rk "
                       "INNER JOIN projekt p ON p.id = rk.id_projekt WHERE p.id_firma = :id_firma "
                       "GROUP BY rk.id_projekt"),
        company);
    for (const TDbRow& row : rebilled) {
        const auto it = indexOf.constFind(row.Int(QStringLiteral("id_projekt")));
        if (it != indexOf.constEnd())
            projects[it.value()].BilledAmount += MoneyField(row, QStringLiteral("netto"));
    }

    if (FCosts)
        for (const TProjectCost& cost : FCosts->GetCosts(ACompanyId, 0)) {
            const auto it = indexOf.constFind(cost.ProjectId);
            if (it != indexOf.constEnd())
                projects[it.value()].ExternalCost += cost.Amount;
        }
    for (const TProjectRevenue& revenue : GetRevenues(ACompanyId, 0)) {
        const auto it = indexOf.constFind(revenue.ProjectId);
        if (it != indexOf.constEnd())
            projects[it.value()].InvoicedAmount += revenue.Amount;
    }

    SortByCode(projects);
    return projects;
}

bool TProjectRepository::FindProject(int AId, TProject& AProject)
{
    AProject = TProject();
    const TDbRows rows =
        FConnection->Query(ProjectSelect + QStringLiteral(" WHERE id = :id"), {DbParam("id", AId)});
    if (rows.IsEmpty())
        return false;
    AProject = ReadProject(rows.First());
    return true;
}

void TProjectRepository::SaveProject(TProject& AProject, const QString& AUser)
{
    TProject p = NormalizeProject(AProject);
    const TProjectValidationResult validation = ValidateProject(p);
    if (!validation.IsValid())
        throw EProjectError(validation.Message);
    RequireEditable(p.CompanyId);
    // The id is bound as the number it is: a new project's 0 must compare with every stored id.
    if (ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM projekt WHERE id_firma = :id_firma AND kod = :kod "
                                     "AND id <> :id"),
                      {DbParam("id_firma", p.CompanyId), DbParam("kod", p.Code), DbParam("id", p.Id)}) > 0)
        throw EProjectError(Format(QStringLiteral("Projekt o kodzie %s już istnieje w firmie."), {p.Code}));

    const QDateTime now = Now();
    if (p.Id != 0) {
        TProject stored;
        if (!FindProject(p.Id, stored))
            throw EProjectError(
                Format(QStringLiteral("Nie znaleziono projektu %s - mógł zostać usunięty."), {p.Code}));
        if (stored.CompanyId != p.CompanyId)
            throw EProjectError(QStringLiteral("Projektu nie można przenieść do innej firmy."));
        p.CreatedBy = stored.CreatedBy;
        p.CreatedAt = stored.CreatedAt;
    } else {
        p.CreatedBy = AUser;
        p.CreatedAt = now;
    }
    p.ModifiedBy = AUser;
    p.ModifiedAt = now;

    const TDbParams params{DbParam("id_firma", p.CompanyId),
                           DbParam("kod", DbTextOrNull(p.Code)),
                           DbParam("nazwa", DbTextOrNull(p.Name)),
                           DbParam("rodzaj", ProjectKindToDb(p.Kind)),
                           DbParam("stan", ProjectStateToDb(p.State)),
                           DbParam("wewnetrzny", BoolToDb(p.Internal)),
                           DbParam("klient_nazwa", DbTextOrNull(p.ClientName)),
                           DbParam("klient_nip", DbTextOrNull(p.ClientNip)),
                           DbParam("data_rozpoczecia", DateParam(p.StartDate)),
                           DbParam("data_zakonczenia", DateParam(p.EndDate)),
                           DbParam("budzet_przychod", MoneyParam(p.RevenueBudget)),
                           DbParam("budzet_koszt", MoneyParam(p.CostBudget)),
                           DbParam("budzet_koszt_zewnetrzny", MoneyParam(p.ExternalBudget)),
                           DbParam("opis", DbTextOrNull(p.Description)),
                           DbParam("stawka_klient", MoneyParam(p.ClientRate)),
                           DbParam("stawka_wewnetrzna", MoneyParam(p.InternalRate)),
                           DbParam("stawka_vat", DbTextOrNull(p.VatRate)),
                           DbParam("podstawa_rozliczenia", BillingBasisToDb(p.BillingBasis)),
                           DbParam("narzut", MoneyParam(p.CostMarkup)),
                           DbParam("utworzyl", DbTextOrNull(p.CreatedBy)),
                           DbParam("data_utworzenia", DateTimeParam(p.CreatedAt)),
                           DbParam("zmienil", DbTextOrNull(p.ModifiedBy)),
                           DbParam("data_modyfikacji", DateTimeParam(p.ModifiedAt)),
                           DbParam("id", p.Id),
                           DbParam("wersja", p.Version)};

    RunInTransaction([&] {
        if (p.Id != 0) {
            const int updated = FConnection->Execute(
                QStringLiteral(
                    "UPDATE projekt SET kod = :kod, nazwa = :nazwa, rodzaj = :rodzaj, stan = :stan, "
                    "wewnetrzny = :wewnetrzny, klient_nazwa = :klient_nazwa, klient_nip = :klient_nip, "
                    "data_rozpoczecia = :data_rozpoczecia, data_zakonczenia = :data_zakonczenia, "
                    "budzet_przychod = :budzet_przychod, budzet_koszt = :budzet_koszt, "
                    "budzet_koszt_zewnetrzny = :budzet_koszt_zewnetrzny, opis = :opis, "
                    "stawka_klient = :stawka_klient, stawka_wewnetrzna = :stawka_wewnetrzna, "
                    "stawka_vat = :stawka_vat, podstawa_rozliczenia = :podstawa_rozliczenia, "
                    "narzut = :narzut, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, "
                    "wersja = wersja + 1 WHERE id = :id AND wersja = :wersja"),
                params);
            if (updated == 0)
                throw EProjectConflictError(ProjectConflictMessage(p.Code));
            return;
        }
        p.Id = ExecuteInsert(
            QStringLiteral(
                "INSERT INTO projekt (id_firma, kod, nazwa, rodzaj, stan, wewnetrzny, klient_nazwa, "
                "klient_nip, data_rozpoczecia, data_zakonczenia, budzet_przychod, budzet_koszt, "
                "budzet_koszt_zewnetrzny, opis, stawka_klient, stawka_wewnetrzna, stawka_vat, "
                "podstawa_rozliczenia, narzut, nastepny_numer_zadania, utworzyl, data_utworzenia, zmienil, "
                "data_modyfikacji, wersja)"),
            QStringLiteral(
                " VALUES (:id_firma, :kod, :nazwa, :rodzaj, :stan, :wewnetrzny, :klient_nazwa, :klient_nip, "
                ":data_rozpoczecia, :data_zakonczenia, :budzet_przychod, :budzet_koszt, "
                ":budzet_koszt_zewnetrzny, :opis, :stawka_klient, :stawka_wewnetrzna, :stawka_vat, "
                ":podstawa_rozliczenia, :narzut, 1, :utworzyl, :data_utworzenia, :zmienil, "
                ":data_modyfikacji, 0)"),
            params);
        for (TProjectColumn column : DefaultColumns()) {
            column.ProjectId = p.Id;
            InsertColumn(column);
        }
    });

    TProject stored;
    FindProject(p.Id, stored);
    AProject = stored;
}

void TProjectRepository::DeleteProject(int AId)
{
    TProject project;
    if (!FindProject(AId, project))
        return;
    RequireEditable(project.CompanyId);
    const int tasks =
        ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM zadanie WHERE id_projekt = :id_projekt"),
                      {DbParam("id_projekt", AId)});
    if (tasks > 0)
        throw EProjectError(
            Format(QStringLiteral("Projekt %s ma zadania (%d) - zamiast usuwać, oznacz go jako "
                                  "zakończony albo anulowany."),
                   {project.Code, tasks}));
    const TProjectCostArray costs = CostsWithBillings(project.CompanyId, AId);
    if (!costs.isEmpty())
        throw EProjectError(
            Format(QStringLiteral("Do projektu %s przypisano koszty (%d) - zamiast usuwać, oznacz go "
                                  "jako zakończony albo anulowany."),
                   {project.Code, int(costs.size())}));
    const TProjectRevenueArray revenues = GetRevenues(project.CompanyId, AId);
    if (!revenues.isEmpty())
        throw EProjectError(
            Format(QStringLiteral("Do projektu %s przypisano faktury sprzedaży (%d) - zamiast usuwać, "
                                  "oznacz go jako zakończony albo anulowany."),
                   {project.Code, int(revenues.size())}));
    RunInTransaction([&] {
        FConnection->Execute(QStringLiteral("DELETE FROM projekt_kolumna WHERE id_projekt = :id_projekt"),
                             {DbParam("id_projekt", AId)});
        FConnection->Execute(QStringLiteral("DELETE FROM projekt WHERE id = :id"), {DbParam("id", AId)});
    });
}

// ---------------------------------------------------------------------------------------------
// Board columns

TProjectColumnArray TProjectRepository::GetColumns(int AProjectId)
{
    TProjectColumnArray columns;
    for (const TDbRow& row : FConnection->Query(
             ColumnSelect + QStringLiteral(" WHERE id_projekt = :id_projekt ORDER BY kolejnosc, id"),
             {DbParam("id_projekt", AProjectId)}))
        columns.append(ReadColumn(row));
    return columns;
}

TProjectColumnArray TProjectRepository::GetCompanyColumns(int ACompanyId)
{
    TProjectColumnArray columns;
    for (const TDbRow& row : FConnection->Query(
             QStringLiteral(
                 "SELECT k.id, k.id_projekt, k.nazwa, k.kolejnosc, k.rodzaj, k.limit_zadan FROM "
                 "projekt_kolumna k INNER JOIN projekt p ON p.id = k.id_projekt WHERE p.id_firma = "
                 ":id_firma ORDER BY k.id_projekt, k.kolejnosc, k.id"),
             {DbParam("id_firma", ACompanyId)}))
        columns.append(ReadColumn(row));
    return columns;
}

bool TProjectRepository::FindColumn(int AId, TProjectColumn& AColumn)
{
    AColumn = TProjectColumn();
    const TDbRows rows =
        FConnection->Query(ColumnSelect + QStringLiteral(" WHERE id = :id"), {DbParam("id", AId)});
    if (rows.IsEmpty())
        return false;
    AColumn = ReadColumn(rows.First());
    return true;
}

int TProjectRepository::ColumnTaskCount(int AColumnId)
{
    return ScalarInteger(
        QStringLiteral("SELECT COUNT(*) FROM zadanie WHERE id_projekt_kolumna = :id_projekt_kolumna"),
        {DbParam("id_projekt_kolumna", AColumnId)});
}

void TProjectRepository::InsertColumn(TProjectColumn& AColumn)
{
    AColumn.Id = ExecuteInsert(
        QStringLiteral("INSERT INTO projekt_kolumna (id_projekt, nazwa, kolejnosc, rodzaj, limit_zadan)"),
        QStringLiteral(" VALUES (:id_projekt, :nazwa, :kolejnosc, :rodzaj, :limit_zadan)"),
        {DbParam("id_projekt", AColumn.ProjectId), DbParam("nazwa", CollapseSpaces(AColumn.Name)),
         DbParam("kolejnosc", AColumn.Position), DbParam("rodzaj", ColumnKindToDb(AColumn.Kind)),
         DbParam("limit_zadan", AColumn.TaskLimit)});
}

bool TProjectRepository::FindBilledTaskInColumn(int AColumnId, TTask& ATask)
{
    const TDbRows rows = FConnection->Query(
        QStringLiteral("SELECT z.numer, p.kod, r.rok, r.numer_kolejny FROM zadanie z "
                       "INNER JOIN projekt p ON p.id = z.id_projekt "
                       "INNER JOIN projekt_rozliczenie_pozycja rp ON rp.id_zadanie = z.id "
                       "INNER JOIN projekt_rozliczenie r ON r.id = rp.id_rozliczenie "
                       "WHERE z.id_projekt_kolumna = :id_projekt_kolumna ORDER BY z.kolejnosc, z.numer"),
        {DbParam("id_projekt_kolumna", AColumnId)});
    ATask = TTask();
    if (rows.IsEmpty())
        return false;
    const TDbRow& row = rows.First();
    ATask.Number = row.Int(QStringLiteral("numer"));
    ATask.ProjectCode = row.Text(QStringLiteral("kod"));
    ATask.BillingNumber =
        FormatBillingNumber(row.Int(QStringLiteral("numer_kolejny")), row.Int(QStringLiteral("rok")));
    return true;
}

void TProjectRepository::SaveColumn(TProjectColumn& AColumn)
{
    TProjectColumn c = AColumn;
    c.Name = CollapseSpaces(c.Name);
    QString error = ValidateColumn(c);
    if (!error.isEmpty())
        throw EProjectError(error);
    RequireEditable(ProjectCompanyId(c.ProjectId));
    TProjectColumnArray board = GetColumns(c.ProjectId);
    if (c.Id != 0) {
        const int index = ColumnArrayIndexOf(board, c.Id);
        if (index < 0)
            throw EProjectError(QStringLiteral("Nie znaleziono kolumny - mogła zostać usunięta."));
        const TProjectColumn stored = board[index];
        if (IsClosedColumnKind(stored.Kind) != IsClosedColumnKind(c.Kind) && ColumnTaskCount(c.Id) > 0)
            throw EProjectError(
                Format(QStringLiteral("Kolumna „%s” ma zadania - nie można zmienić jej rodzaju na %s. "
                                      "Przenieś najpierw zadania do innej kolumny."),
                       {stored.Name, IsClosedColumnKind(c.Kind) ? QStringLiteral("zamknięty")
                                                                : QStringLiteral("otwarty")}));
        // Billed tasks stay among the finished ones: a done column holding one keeps its kind.
        TTask billed;
        if (stored.Kind == bckDone && c.Kind != bckDone && FindBilledTaskInColumn(c.Id, billed))
            throw EProjectError(
                Format(QStringLiteral("Zadanie %s w kolumnie „%s” jest rozliczone z klientem "
                                      "(rozliczenie %s) - zostaje wśród zakończonych, więc kolumna "
                                      "nie może zmienić rodzaju na „%s”. Najpierw usuń rozliczenie."),
                       {billed.NumberText(), stored.Name, billed.BillingNumber, ColumnKindCaption(c.Kind)}));
        c.Position = stored.Position;
        board[index] = c;
    } else {
        int highest = 0;
        for (const TProjectColumn& column : std::as_const(board))
            highest = std::max(highest, column.Position);
        c.Position = highest + 1;
        board.append(c);
    }
    error = ValidateColumns(board);
    if (!error.isEmpty())
        throw EProjectError(error);

    if (c.Id != 0)
        FConnection->Execute(QStringLiteral("UPDATE projekt_kolumna SET nazwa = :nazwa, rodzaj = :rodzaj, "
                                            "limit_zadan = :limit_zadan WHERE id = :id"),
                             {DbParam("nazwa", c.Name), DbParam("rodzaj", ColumnKindToDb(c.Kind)),
                              DbParam("limit_zadan", c.TaskLimit), DbParam("id", c.Id)});
    else
        InsertColumn(c);
    AColumn = c;
}

void TProjectRepository::WriteColumnPositions(const TProjectColumnArray& AColumns)
{
    for (qsizetype i = 0; i < AColumns.size(); ++i)
        FConnection->Execute(
            QStringLiteral("UPDATE projekt_kolumna SET kolejnosc = :kolejnosc WHERE id = :id"),
            {DbParam("kolejnosc", int(i + 1)), DbParam("id", AColumns[i].Id)});
}

void TProjectRepository::DeleteColumn(int AId)
{
    TProjectColumn column;
    if (!FindColumn(AId, column))
        return;
    RequireEditable(ProjectCompanyId(column.ProjectId));
    const int tasks = ColumnTaskCount(AId);
    if (tasks > 0)
        throw EProjectError(Format(
            QStringLiteral("Kolumna „%s” ma zadania (%d) - przenieś je do innej kolumny przed usunięciem."),
            {column.Name, tasks}));
    TProjectColumnArray rest = GetColumns(column.ProjectId);
    const int index = ColumnArrayIndexOf(rest, AId);
    if (index >= 0)
        ColumnArrayDelete(rest, index);
    const QString error = ValidateColumns(rest);
    if (!error.isEmpty())
        throw EProjectError(error);
    RunInTransaction([&] {
        FConnection->Execute(QStringLiteral("DELETE FROM projekt_kolumna WHERE id = :id"),
                             {DbParam("id", AId)});
        WriteColumnPositions(rest);
    });
}

void TProjectRepository::MoveColumn(int AId, int ADelta)
{
    TProjectColumn column;
    if (!FindColumn(AId, column))
        return;
    RequireEditable(ProjectCompanyId(column.ProjectId));
    TProjectColumnArray board = GetColumns(column.ProjectId);
    const int from = ColumnArrayIndexOf(board, AId);
    const qint64 to = qint64(from) + ADelta;
    if (from < 0 || ADelta == 0 || to < 0 || to >= board.size())
        return;
    board.move(from, qsizetype(to));
    RunInTransaction([&] { WriteColumnPositions(board); });
}

// ---------------------------------------------------------------------------------------------
// Tasks

namespace {

TTask ReadTask(const TDbRow& ARow)
{
    auto text = [&](const char* AColumn) { return ARow.Text(QString::fromLatin1(AColumn)); };
    auto integer = [&](const char* AColumn) { return ARow.Int(QString::fromLatin1(AColumn)); };
    auto money = [&](const char* AColumn) {
        return TProjectRepository::MoneyField(ARow, QString::fromLatin1(AColumn));
    };
    auto dateTime = [&](const char* AColumn) { return ARow.DateTime(QString::fromLatin1(AColumn)); };
    TTask t;
    t.Id = integer("id");
    t.ProjectId = integer("id_projekt");
    t.ColumnId = integer("id_projekt_kolumna");
    t.ParentId = integer("id_zadanie_nadrzedne");
    t.Number = integer("numer");
    t.Position = integer("kolejnosc");
    t.Title = text("tytul");
    t.Description = text("opis");
    t.Priority = TaskPriorityFromDb(integer("priorytet"));
    t.DueDate = ARow.Date(QStringLiteral("termin"));
    t.AssigneeId = integer("id_uzytkownik_wykonawca");
    t.ReporterId = integer("id_uzytkownik_zglaszajacy");
    t.OnHold = integer("wstrzymane") != 0;
    t.HoldReason = text("powod_wstrzymania");
    t.CompletedAt = dateTime("data_zakonczenia");
    t.PlannedHours = money("godziny_planowane");
    t.ActualHours = money("godziny_rzeczywiste");
    t.Billable = integer("do_rozliczenia") != 0;
    t.ClientRate = money("stawka_klient");
    t.InternalRate = money("stawka_wewnetrzna");
    t.ClientDescription = text("opis_dla_klienta");
    t.CreatedBy = text("utworzyl");
    t.CreatedAt = dateTime("data_utworzenia");
    t.ModifiedBy = text("zmienil");
    t.ModifiedAt = dateTime("data_modyfikacji");
    t.Version = integer("wersja");
    t.ProjectCode = text("projekt_kod");
    t.ProjectName = text("projekt_nazwa");
    t.ColumnName = text("kolumna_nazwa");
    t.ColumnKind = ColumnKindFromDb(integer("kolumna_rodzaj"));
    if (t.AssigneeId != 0)
        t.AssigneeName = UserDisplayText(text("wykonawca_login"), text("wykonawca_nazwa"));
    t.ParentNumber = integer("nadrzedne_numer");
    t.ParentTitle = text("nadrzedne_tytul");
    t.BillingId = integer("rozliczenie_id");
    t.BillingNumber = FormatBillingNumber(integer("rozliczenie_numer"), integer("rozliczenie_rok"));
    return t;
}

} // namespace

TTaskArray TProjectRepository::QueryTasks(const QString& ACondition, const TTaskFilter& AFilter, int AId,
                                          TTaskCounts ACounts)
{
    const TDbRows rows = FConnection->Query(TaskSelect + ACondition + TaskOrder,
                                            {DbParam("id", AId), DbParam("id_firma", AFilter.CompanyId),
                                             DbParam("id_projekt", AFilter.ProjectId),
                                             DbParam("id_uzytkownik_wykonawca", AFilter.AssigneeId),
                                             DbParam("data_od", DateParam(AFilter.ClosedSince))});
    TTaskArray tasks;
    tasks.reserve(rows.Count());
    int companyId = 0;
    for (const TDbRow& row : rows) {
        tasks.append(ReadTask(row));
        companyId = row.Int(QStringLiteral("id_firma"));
    }
    if (ACounts != tcNone && !tasks.isEmpty())
        LoadTaskCounts(tasks, ACounts, AId, companyId);
    return tasks;
}

void TProjectRepository::LoadTaskCounts(TTaskArray& ATasks, TTaskCounts ACounts, int AId, int ACompanyId)
{
    QHash<int, qsizetype> indexOf;
    for (qsizetype i = 0; i < ATasks.size(); ++i)
        indexOf.insert(ATasks[i].Id, i);
    auto task = [&](const TDbRow& ARow) -> TTask* {
        const auto it = indexOf.constFind(ARow.Int(QStringLiteral("id_zadanie")));
        return it == indexOf.constEnd() ? nullptr : &ATasks[it.value()];
    };
    // Which tasks are counted: every task of the company, through the joins to its project, or
    // those the query's own condition named, as a condition on a task id.
    const bool company = ACounts == tcCompany;
    const QString ofCompany =
        QStringLiteral(" INNER JOIN projekt p ON p.id = z.id_projekt WHERE p.id_firma = :id_firma");
    const QString ofTask = QStringLiteral(" INNER JOIN zadanie z ON z.id = ");
    const QString named =
        ACounts == tcTask
            ? QStringLiteral(" = :id")
            : QStringLiteral(" IN (SELECT s.id FROM zadanie s WHERE s.id_zadanie_nadrzedne = :id)");
    const TDbParams params{DbParam("id_firma", ACompanyId), DbParam("id", AId),
                           DbParam("rodzaj", TaskEventKindToDb(tekComment))};

    for (const TDbRow& row : FConnection->Query(
             QStringLiteral("SELECT z.id_zadanie_nadrzedne AS id_zadanie, k.rodzaj, COUNT(*) AS liczba FROM "
                            "zadanie z INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna") +
                 (company ? ofCompany + QStringLiteral(" AND z.id_zadanie_nadrzedne IS NOT NULL")
                          : QStringLiteral(" WHERE z.id_zadanie_nadrzedne") + named) +
                 QStringLiteral(" GROUP BY z.id_zadanie_nadrzedne, k.rodzaj"),
             params))
        if (TTask* parent = task(row)) {
            const TBoardColumnKind kind = ColumnKindFromDb(row.Int(QStringLiteral("rodzaj")));
            const int count = row.Int(QStringLiteral("liczba"));
            if (kind != bckCancelled)
                parent->SubtaskCount += count;
            if (kind == bckDone)
                parent->SubtaskDoneCount += count;
        }
    for (const TDbRow& row : FConnection->Query(
             QStringLiteral("SELECT t.id_zadanie, COUNT(*) AS liczba, SUM(t.wykonany) AS wykonane FROM "
                            "zadanie_punkt t") +
                 (company ? ofTask + QStringLiteral("t.id_zadanie") + ofCompany
                          : QStringLiteral(" WHERE t.id_zadanie") + named) +
                 QStringLiteral(" GROUP BY t.id_zadanie"),
             params))
        if (TTask* item = task(row)) {
            item->ChecklistCount = row.Int(QStringLiteral("liczba"));
            item->ChecklistDoneCount = row.Int(QStringLiteral("wykonane"));
        }
    for (const TDbRow& row : FConnection->Query(
             QStringLiteral("SELECT e.id_zadanie, COUNT(*) AS liczba FROM zadanie_zdarzenie e") +
                 (company ? ofTask + QStringLiteral("e.id_zadanie") + ofCompany
                          : QStringLiteral(" WHERE e.id_zadanie") + named) +
                 QStringLiteral(" AND e.rodzaj = :rodzaj GROUP BY e.id_zadanie"),
             params))
        if (TTask* item = task(row))
            item->CommentCount = row.Int(QStringLiteral("liczba"));
}

TTaskArray TProjectRepository::GetTasks(const TTaskFilter& AFilter)
{
    QString condition = QStringLiteral("p.id_firma = :id_firma");
    if (AFilter.ProjectId != 0)
        condition += QStringLiteral(" AND z.id_projekt = :id_projekt");
    if (AFilter.AssigneeId == -1)
        condition += QStringLiteral(" AND z.id_uzytkownik_wykonawca IS NULL");
    else if (AFilter.AssigneeId != 0)
        condition += QStringLiteral(" AND z.id_uzytkownik_wykonawca = :id_uzytkownik_wykonawca");
    if (!AFilter.IncludeSubtasks)
        condition += QStringLiteral(" AND z.id_zadanie_nadrzedne IS NULL");
    if (AFilter.ClosedSince.isValid())
        condition += QStringLiteral(" AND (z.data_zakonczenia IS NULL OR z.data_zakonczenia >= :data_od)");
    if (!AFilter.IncludeClosedProjects)
        condition += QStringLiteral(" AND p.stan IN (1, 2)");
    TTaskArray tasks = QueryTasks(condition, AFilter);

    const QString needle = FoldSearchText(TrimText(AFilter.Search));
    if (needle.isEmpty())
        return tasks;
    TTaskArray found;
    for (const TTask& task : std::as_const(tasks)) {
        const QString haystack =
            FoldSearchText(task.NumberText() + QLatin1Char(' ') + task.Title + QLatin1Char(' ') +
                           task.Description + QLatin1Char(' ') + task.AssigneeName);
        if (haystack.contains(needle))
            found.append(task);
    }
    return found;
}

bool TProjectRepository::FindTask(int AId, TTask& ATask)
{
    const TTaskArray tasks = QueryTasks(QStringLiteral("z.id = :id"), TTaskFilter(), AId, tcTask);
    ATask = tasks.isEmpty() ? TTask() : tasks.first();
    return !tasks.isEmpty();
}

TTaskArray TProjectRepository::GetSubtasks(int AParentId)
{
    return QueryTasks(QStringLiteral("z.id_zadanie_nadrzedne = :id"), TTaskFilter(), AParentId, tcSubtasksOf);
}

int TProjectRepository::OpenSubtaskCount(int ATaskId)
{
    return ScalarInteger(
        QStringLiteral("SELECT COUNT(*) FROM zadanie z INNER JOIN projekt_kolumna k ON k.id = "
                       "z.id_projekt_kolumna WHERE z.id_zadanie_nadrzedne = :id AND k.rodzaj IN (1, 2)"),
        {DbParam("id", ATaskId)});
}

TTaskArray TProjectRepository::GetUnbilledTasks(int ACompanyId, int AProjectId)
{
    TTaskFilter filter;
    filter.CompanyId = ACompanyId;
    filter.ProjectId = AProjectId;
    QString condition = QStringLiteral("p.id_firma = :id_firma");
    if (AProjectId != 0)
        condition += QStringLiteral(" AND z.id_projekt = :id_projekt");
    condition += Format(QStringLiteral(" AND k.rodzaj = %d AND z.do_rozliczenia = 1 AND rp.id IS NULL"),
                        {ColumnKindToDb(bckDone)});
    return QueryTasks(condition, filter);
}

int TProjectRepository::OverdueTaskCount(int ACompanyId, int AUserId, const QDate& AToday)
{
    const QDate today = AToday.isValid() ? AToday : Now().date();
    int count = 0;
    for (const TDbRow& row : FConnection->Query(
             QStringLiteral(
                 "SELECT z.termin FROM zadanie z INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna "
                 "INNER JOIN projekt p ON p.id = z.id_projekt WHERE p.id_firma = :id_firma AND "
                 "z.id_uzytkownik_wykonawca = :id_uzytkownik_wykonawca AND k.rodzaj IN (1, 2) AND "
                 "z.termin IS NOT NULL"),
             {DbParam("id_firma", ACompanyId), DbParam("id_uzytkownik_wykonawca", AUserId)}))
        if (row.Date(QStringLiteral("termin")) < today)
            ++count;
    return count;
}

int TProjectRepository::UserTaskCount(int AUserId)
{
    return ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM zadanie WHERE id_uzytkownik_wykonawca = :id OR "
                                        "id_uzytkownik_zglaszajacy = :id"),
                         {DbParam("id", AUserId)});
}

// ---------------------------------------------------------------------------------------------
// Moving, saving and deleting tasks

namespace {

const QString ForeignColumn = QStringLiteral("Kolumna tablicy nie należy do projektu zadania.");

QString MoveConflictMessage(const TTask& ATask)
{
    return Format(
        QStringLiteral("Zadanie %s zmienił w międzyczasie inny użytkownik - tablica została odświeżona."),
        {ATask.NumberText()});
}

QString SaveConflictMessage(const TTask& ATask)
{
    return Format(
        QStringLiteral("Zadanie %s zmienił w międzyczasie inny użytkownik - odśwież dane i wprowadź "
                       "zmiany ponownie."),
        {ATask.NumberText()});
}

// The values a billing line was made of: fixed while the task is billed.
bool SameBillingValues(const TTask& A, const TTask& B)
{
    return A.PlannedHours == B.PlannedHours && A.ActualHours == B.ActualHours && A.Billable == B.Billable &&
           A.ClientRate == B.ClientRate && A.InternalRate == B.InternalRate &&
           A.ClientDescription == B.ClientDescription;
}

} // namespace

bool TProjectRepository::ReadTaskForWrite(int AId, TTask& ATask)
{
    const TTaskArray tasks = QueryTasks(QStringLiteral("z.id = :id"), TTaskFilter(), AId, tcNone);
    ATask = tasks.isEmpty() ? TTask() : tasks.first();
    return !tasks.isEmpty();
}

void TProjectRepository::CheckBilledTaskMove(const TTask& ATask, const TProjectColumn& ATarget)
{
    if (ATask.BillingId != 0 && ATarget.Kind != bckDone)
        throw EProjectError(
            Format(QStringLiteral("Zadanie %s jest rozliczone z klientem (rozliczenie %s) - zostaje wśród "
                                  "zakończonych (nie można go otworzyć ponownie ani anulować). Najpierw usuń "
                                  "rozliczenie."),
                   {ATask.NumberText(), ATask.BillingNumber}));
}

TTaskIds TProjectRepository::ColumnTaskIds(int AColumnId, int AExceptTaskId)
{
    TTaskIds ids;
    for (const TDbRow& row : FConnection->Query(
             QStringLiteral("SELECT id FROM zadanie WHERE id_projekt_kolumna = :id_projekt_kolumna "
                            "ORDER BY kolejnosc, numer"),
             {DbParam("id_projekt_kolumna", AColumnId)})) {
        const int id = row.Int(QStringLiteral("id"));
        if (id != AExceptTaskId)
            ids.append(id);
    }
    return ids;
}

void TProjectRepository::WriteTaskPositions(const TTaskIds& AIds)
{
    for (qsizetype i = 0; i < AIds.size(); ++i)
        FConnection->Execute(QStringLiteral("UPDATE zadanie SET kolejnosc = :kolejnosc WHERE id = :id"),
                             {DbParam("kolejnosc", int(i + 1)), DbParam("id", AIds[i])});
}

void TProjectRepository::MoveToColumn(const TTask& ATask, const TProjectColumn& ATarget, const QString& AUser,
                                      const QDateTime& ATime)
{
    QDateTime completedAt; // an open column: none
    if (IsClosedColumnKind(ATarget.Kind))
        completedAt = IsClosedColumnKind(ATask.ColumnKind) ? ATask.CompletedAt : ATime;
    if (FConnection->Execute(
            QStringLiteral("UPDATE zadanie SET id_projekt_kolumna = :id_projekt_kolumna, data_zakonczenia = "
                           ":data_zakonczenia, zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, "
                           "wersja = wersja + 1 WHERE id = :id AND wersja = :wersja"),
            {DbParam("id_projekt_kolumna", ATarget.Id),
             DbParam("data_zakonczenia", DateTimeParam(completedAt)), DbParam("zmienil", DbTextOrNull(AUser)),
             DbParam("data_modyfikacji", DateTimeParam(ATime)), DbParam("id", ATask.Id),
             DbParam("wersja", ATask.Version)}) == 0)
        throw EProjectConflictError(MoveConflictMessage(ATask));
    if (ATarget.Id == ATask.ColumnId)
        return;
    AddEvent(ATask.Id, tekMoved, AUser, QString(), ATask.ColumnName, ATarget.Name);
    // The column left behind keeps its positions 1..n as well, so no gap stays after a move.
    WriteTaskPositions(ColumnTaskIds(ATask.ColumnId, 0));
}

void TProjectRepository::MoveOpenSubtasks(int AParentId, const TProjectColumn& ATarget, const QString& AUser,
                                          const QDateTime& ATime)
{
    const TTaskArray subtasks =
        QueryTasks(QStringLiteral("z.id_zadanie_nadrzedne = :id"), TTaskFilter(), AParentId, tcNone);
    for (const TTask& subtask : subtasks) {
        if (subtask.IsClosed())
            continue;
        MoveToColumn(subtask, ATarget, AUser, ATime);
        TTaskIds ids = ColumnTaskIds(ATarget.Id, subtask.Id);
        ids.append(subtask.Id);
        WriteTaskPositions(ids);
    }
}

void TProjectRepository::MoveTask(int ATaskId, int ATargetColumnId, int ABeforeTaskId, int AExpectedVersion,
                                  const QString& AUser, bool ACloseSubtasks)
{
    TTask task;
    if (!ReadTaskForWrite(ATaskId, task))
        throw EProjectError(TaskNotFound);
    if (AExpectedVersion >= 0 && AExpectedVersion != task.Version)
        throw EProjectConflictError(MoveConflictMessage(task));
    TProjectColumn target;
    if (!FindColumn(ATargetColumnId, target) || target.ProjectId != task.ProjectId)
        throw EProjectError(ForeignColumn);
    CheckBilledTaskMove(task, target);
    RequireEditable(ProjectCompanyId(task.ProjectId));

    const QDateTime now = Now();
    RunInTransaction([&] {
        if (target.Id == task.ColumnId) {
            // A reorder within the column: the version guards it, the history does not record it.
            if (FConnection->Execute(
                    QStringLiteral(
                        "UPDATE zadanie SET zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, "
                        "wersja = wersja + 1 WHERE id = :id AND wersja = :wersja"),
                    {DbParam("zmienil", DbTextOrNull(AUser)), DbParam("data_modyfikacji", DateTimeParam(now)),
                     DbParam("id", task.Id), DbParam("wersja", task.Version)}) == 0)
                throw EProjectConflictError(
                    Format(QStringLiteral("Zadanie %s zmienił w międzyczasie inny użytkownik."),
                           {task.NumberText()}));
        } else {
            MoveToColumn(task, target, AUser, now);
        }
        TTaskIds ids = ColumnTaskIds(target.Id, task.Id);
        const int before = ABeforeTaskId != 0 ? TaskIdsIndexOf(ids, ABeforeTaskId) : -1;
        TaskIdsInsert(ids, before >= 0 ? before : int(ids.size()), task.Id);
        WriteTaskPositions(ids);
        if (IsClosedColumnKind(target.Kind) && ACloseSubtasks)
            MoveOpenSubtasks(task.Id, target, AUser, now);
    });
}

void TProjectRepository::SetTaskBillingParams(TDbParams& AParams, const TTask& ATask)
{
    AParams << DbParam("godziny_planowane", MoneyParam(ATask.PlannedHours))
            << DbParam("godziny_rzeczywiste", MoneyParam(ATask.ActualHours))
            << DbParam("do_rozliczenia", BoolToDb(ATask.Billable))
            << DbParam("stawka_klient", MoneyParam(ATask.ClientRate))
            << DbParam("stawka_wewnetrzna", MoneyParam(ATask.InternalRate))
            << DbParam("opis_dla_klienta", DbTextOrNull(ATask.ClientDescription));
}

void TProjectRepository::SaveTask(TTask& ATask, const QString& AUser, bool ACloseSubtasks)
{
    // The caller's values are judged, so hours below zero are refused rather than normalised
    // away; the normalised copy is what gets written.
    const TTaskValidationResult validation = ValidateTask(ATask);
    if (!validation.IsValid())
        throw EProjectError(validation.Message);
    TTask t = NormalizeTask(ATask);

    TProject project;
    if (!FindProject(t.ProjectId, project))
        throw EProjectError(QStringLiteral("Nie znaleziono projektu zadania - mógł zostać usunięty."));
    RequireEditable(project.CompanyId);
    TProjectColumn column;
    if (!FindColumn(t.ColumnId, column) || column.ProjectId != t.ProjectId)
        throw EProjectError(ForeignColumn);
    if (t.ParentId != 0) {
        TTask parent;
        if (!ReadTaskForWrite(t.ParentId, parent))
            throw EProjectError(
                QStringLiteral("Nie znaleziono zadania nadrzędnego - mogło zostać usunięte."));
        if (parent.ProjectId != t.ProjectId)
            throw EProjectError(QStringLiteral("Podzadanie musi należeć do projektu zadania nadrzędnego."));
        if (parent.ParentId != 0)
            throw EProjectError(
                QStringLiteral("Podzadanie nie może mieć własnych podzadań (jeden poziom podzadań)."));
        if (t.Id != 0 &&
            ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM zadanie WHERE id_zadanie_nadrzedne = :id"),
                          {DbParam("id", t.Id)}) > 0)
            throw EProjectError(QStringLiteral("Zadanie ma podzadania - nie może samo zostać podzadaniem."));
    }
    for (const int userId : {t.AssigneeId, t.ReporterId})
        if (userId != 0 && ScalarInteger(QStringLiteral("SELECT COUNT(*) FROM uzytkownik WHERE id = :id"),
                                         {DbParam("id", userId)}) == 0)
            throw EProjectError(
                QStringLiteral("Nie znaleziono użytkownika wybranego w zadaniu - mógł zostać usunięty."));

    TTask stored;
    if (t.Id != 0) {
        if (!ReadTaskForWrite(t.Id, stored))
            throw EProjectError(TaskNotFound);
        if (stored.ProjectId != t.ProjectId)
            throw EProjectError(QStringLiteral("Zadania nie można przenieść do innego projektu."));
        if (stored.Version != t.Version)
            throw EProjectConflictError(SaveConflictMessage(stored));
        if (stored.BillingId != 0) {
            if (t.ColumnId != stored.ColumnId)
                CheckBilledTaskMove(stored, column);
            if (!SameBillingValues(t, stored))
                throw EProjectError(Format(
                    QStringLiteral("Zadanie %s jest rozliczone z klientem (rozliczenie %s) - roboczogodzin, "
                                   "stawek i opisu dla klienta nie można już zmienić. Najpierw usuń "
                                   "rozliczenie."),
                    {stored.NumberText(), stored.BillingNumber}));
        }
    }

    const QDateTime now = Now();
    TDbParams params{DbParam("id_zadanie_nadrzedne", RefParam(t.ParentId)),
                     DbParam("tytul", DbTextOrNull(t.Title)),
                     DbParam("opis", DbTextOrNull(t.Description)),
                     DbParam("priorytet", TaskPriorityToDb(t.Priority)),
                     DbParam("termin", DateParam(t.DueDate)),
                     DbParam("id_uzytkownik_wykonawca", RefParam(t.AssigneeId)),
                     DbParam("id_uzytkownik_zglaszajacy", RefParam(t.ReporterId)),
                     DbParam("wstrzymane", BoolToDb(t.OnHold)),
                     DbParam("powod_wstrzymania", DbTextOrNull(t.HoldReason)),
                     DbParam("zmienil", DbTextOrNull(AUser)),
                     DbParam("data_modyfikacji", DateTimeParam(now))};
    SetTaskBillingParams(params, t);

    RunInTransaction([&] {
        if (t.Id == 0) {
            // The counter is raised before it is read: concurrent inserts never share a number.
            FConnection->Execute(
                QStringLiteral(
                    "UPDATE projekt SET nastepny_numer_zadania = nastepny_numer_zadania + 1 WHERE id = :id"),
                {DbParam("id", t.ProjectId)});
            const int number =
                ScalarInteger(QStringLiteral("SELECT nastepny_numer_zadania - 1 FROM projekt WHERE id = :id"),
                              {DbParam("id", t.ProjectId)});
            const int position =
                ScalarInteger(QStringLiteral("SELECT MAX(kolejnosc) FROM zadanie WHERE id_projekt_kolumna = "
                                             ":id_projekt_kolumna"),
                              {DbParam("id_projekt_kolumna", column.Id)}) +
                1;
            params << DbParam("id_projekt", t.ProjectId) << DbParam("id_projekt_kolumna", column.Id)
                   << DbParam("numer", number) << DbParam("kolejnosc", position)
                   << DbParam("data_zakonczenia",
                              DateTimeParam(IsClosedColumnKind(column.Kind) ? now : QDateTime()))
                   << DbParam("utworzyl", DbTextOrNull(AUser))
                   << DbParam("data_utworzenia", DateTimeParam(now));
            t.Id = ExecuteInsert(
                QStringLiteral(
                    "INSERT INTO zadanie (id_projekt, id_projekt_kolumna, id_zadanie_nadrzedne, numer, "
                    "kolejnosc, "
                    "tytul, opis, priorytet, termin, id_uzytkownik_wykonawca, id_uzytkownik_zglaszajacy, "
                    "wstrzymane, "
                    "powod_wstrzymania, data_zakonczenia, godziny_planowane, godziny_rzeczywiste, "
                    "do_rozliczenia, "
                    "stawka_klient, stawka_wewnetrzna, opis_dla_klienta, utworzyl, data_utworzenia, zmienil, "
                    "data_modyfikacji, wersja)"),
                QStringLiteral(
                    " VALUES (:id_projekt, :id_projekt_kolumna, :id_zadanie_nadrzedne, :numer, :kolejnosc, "
                    ":tytul, "
                    ":opis, :priorytet, :termin, :id_uzytkownik_wykonawca, :id_uzytkownik_zglaszajacy, "
                    ":wstrzymane, "
                    ":powod_wstrzymania, :data_zakonczenia, :godziny_planowane, :godziny_rzeczywiste, "
                    ":do_rozliczenia, :stawka_klient, :stawka_wewnetrzna, :opis_dla_klienta, :utworzyl, "
                    ":data_utworzenia, :zmienil, :data_modyfikacji, 0)"),
                params);
            AddEvent(t.Id, tekCreated, AUser, Format(QStringLiteral("w kolumnie „%s”"), {column.Name}));
            if (t.AssigneeId != 0)
                AddEvent(t.Id, tekAssigned, AUser, QString(), QString(), UserDisplayName(t.AssigneeId));
            if (t.OnHold)
                AddEvent(t.Id, tekOnHold, AUser, t.HoldReason);
            return;
        }

        int version = stored.Version;
        if (t.ColumnId != stored.ColumnId) {
            MoveToColumn(stored, column, AUser, now);
            TTaskIds ids = ColumnTaskIds(column.Id, stored.Id);
            ids.append(stored.Id);
            WriteTaskPositions(ids);
            ++version;
            if (IsClosedColumnKind(column.Kind) && ACloseSubtasks)
                MoveOpenSubtasks(stored.Id, column, AUser, now);
        }
        params << DbParam("id", t.Id) << DbParam("wersja", version);
        if (FConnection->Execute(
                QStringLiteral(
                    "UPDATE zadanie SET id_zadanie_nadrzedne = :id_zadanie_nadrzedne, tytul = :tytul, opis = "
                    ":opis, "
                    "priorytet = :priorytet, termin = :termin, id_uzytkownik_wykonawca = "
                    ":id_uzytkownik_wykonawca, "
                    "id_uzytkownik_zglaszajacy = :id_uzytkownik_zglaszajacy, wstrzymane = :wstrzymane, "
                    "powod_wstrzymania = :powod_wstrzymania, godziny_planowane = :godziny_planowane, "
                    "godziny_rzeczywiste = :godziny_rzeczywiste, do_rozliczenia = :do_rozliczenia, "
                    "stawka_klient = :stawka_klient, stawka_wewnetrzna = :stawka_wewnetrzna, "
                    "opis_dla_klienta = :opis_dla_klienta, zmienil = :zmienil, data_modyfikacji = "
                    ":data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja = :wersja"),
                params) == 0)
            throw EProjectConflictError(SaveConflictMessage(stored));
        if (t.AssigneeId != stored.AssigneeId)
            AddEvent(t.Id, tekAssigned, AUser, QString(), UserDisplayName(stored.AssigneeId),
                     UserDisplayName(t.AssigneeId));
        if (t.DueDate != stored.DueDate)
            AddEvent(t.Id, tekDueDate, AUser, QString(), IsoDateText(stored.DueDate), IsoDateText(t.DueDate));
        if (t.OnHold && !stored.OnHold)
            AddEvent(t.Id, tekOnHold, AUser, t.HoldReason);
        else if (!t.OnHold && stored.OnHold)
            AddEvent(t.Id, tekResumed, AUser, QString());
    });

    TTask saved;
    FindTask(t.Id, saved);
    ATask = saved;
}

void TProjectRepository::DeleteTask(int AId)
{
    TTask task;
    if (!ReadTaskForWrite(AId, task))
        return;
    RequireEditable(ProjectCompanyId(task.ProjectId));
    TTaskArray doomed =
        QueryTasks(QStringLiteral("z.id_zadanie_nadrzedne = :id"), TTaskFilter(), AId, tcNone);
    doomed.append(task); // subtasks go before their parent
    for (const TTask& item : std::as_const(doomed))
        if (item.BillingId != 0)
            throw EProjectError(
                Format(QStringLiteral(
                           "Zadanie %s jest rozliczone z klientem (rozliczenie %s) - nie można go usunąć. "
                           "Najpierw usuń rozliczenie."),
                       {item.NumberText(), item.BillingNumber}));
    RunInTransaction([&] {
        for (const TTask& item : std::as_const(doomed))
            for (const QString& table :
                 {QStringLiteral("zadanie_punkt"), QStringLiteral("zadanie_zdarzenie")})
                FConnection->Execute(QStringLiteral("DELETE FROM ") + table +
                                         QStringLiteral(" WHERE id_zadanie = :id_zadanie"),
                                     {DbParam("id_zadanie", item.Id)});
        for (const TTask& item : std::as_const(doomed))
            FConnection->Execute(QStringLiteral("DELETE FROM zadanie WHERE id = :id"),
                                 {DbParam("id", item.Id)});
    });
}

// ---------------------------------------------------------------------------------------------
// Checklist, comments and history

void TProjectRepository::AddEvent(int ATaskId, TTaskEventKind AKind, const QString& AUser,
                                  const QString& AText, const QString& AOldValue, const QString& ANewValue)
{
    FConnection->Execute(
        QStringLiteral("INSERT INTO zadanie_zdarzenie (id_zadanie, uzytkownik, czas, rodzaj, tresc, "
                       "wartosc_przed, wartosc_po) VALUES (:id_zadanie, :uzytkownik, :czas, :rodzaj, "
                       ":tresc, :wartosc_przed, :wartosc_po)"),
        {DbParam("id_zadanie", ATaskId), DbParam("uzytkownik", DbTextOrNull(CutText(AUser, 100))),
         DbParam("czas", DateTimeParam(Now())), DbParam("rodzaj", TaskEventKindToDb(AKind)),
         DbParam("tresc", DbTextOrNull(CutText(AText, 1000))),
         DbParam("wartosc_przed", DbTextOrNull(CutText(AOldValue, 100))),
         DbParam("wartosc_po", DbTextOrNull(CutText(ANewValue, 100)))});
}

TTaskEventArray TProjectRepository::GetEvents(int ATaskId)
{
    TTaskEventArray events;
    for (const TDbRow& row : FConnection->Query(
             QStringLiteral(
                 "SELECT id, id_zadanie, uzytkownik, czas, rodzaj, tresc, wartosc_przed, wartosc_po FROM "
                 "zadanie_zdarzenie WHERE id_zadanie = :id_zadanie ORDER BY czas DESC, id DESC"),
             {DbParam("id_zadanie", ATaskId)})) {
        TTaskEvent e;
        e.Id = row.Int(QStringLiteral("id"));
        e.TaskId = row.Int(QStringLiteral("id_zadanie"));
        e.UserName = row.Text(QStringLiteral("uzytkownik"));
        e.Time = row.DateTime(QStringLiteral("czas"));
        e.Kind = TaskEventKindFromDb(row.Int(QStringLiteral("rodzaj")));
        e.Text = row.Text(QStringLiteral("tresc"));
        e.OldValue = row.Text(QStringLiteral("wartosc_przed"));
        e.NewValue = row.Text(QStringLiteral("wartosc_po"));
        events.append(e);
    }
    return events;
}

void TProjectRepository::AddComment(int ATaskId, const QString& AText, const QString& AUser)
{
    const QString text = TrimText(AText);
    if (text.isEmpty())
        throw EProjectError(QStringLiteral("Wpisz treść komentarza."));
    if (text.size() > 1000)
        throw EProjectError(Format(QStringLiteral("Komentarz może mieć najwyżej %d znaków."), {1000}));
    TTask task;
    if (!ReadTaskForWrite(ATaskId, task))
        throw EProjectError(TaskNotFound);
    RequireEditable(ProjectCompanyId(task.ProjectId));
    AddEvent(ATaskId, tekComment, AUser, text);
}

TTaskChecklistArray TProjectRepository::GetChecklist(int ATaskId)
{
    TTaskChecklistArray items;
    for (const TDbRow& row : FConnection->Query(
             QStringLiteral(
                 "SELECT id, id_zadanie, kolejnosc, tresc, wykonany FROM zadanie_punkt WHERE id_zadanie = "
                 ":id_zadanie ORDER BY kolejnosc, id"),
             {DbParam("id_zadanie", ATaskId)})) {
        TTaskChecklistItem item;
        item.Id = row.Int(QStringLiteral("id"));
        item.TaskId = row.Int(QStringLiteral("id_zadanie"));
        item.Position = row.Int(QStringLiteral("kolejnosc"));
        item.Text = row.Text(QStringLiteral("tresc"));
        item.Done = row.Bool(QStringLiteral("wykonany"));
        items.append(item);
    }
    return items;
}

void TProjectRepository::SaveChecklistItem(TTaskChecklistItem& AItem)
{
    TTaskChecklistItem item = AItem;
    item.Text = CollapseSpaces(item.Text);
    if (item.Text.isEmpty())
        throw EProjectError(QStringLiteral("Podaj treść punktu listy kontrolnej."));
    if (item.Text.size() > 200)
        throw EProjectError(
            Format(QStringLiteral("Punkt listy kontrolnej może mieć najwyżej %d znaków."), {200}));
    TTask task;
    if (!ReadTaskForWrite(item.TaskId, task))
        throw EProjectError(TaskNotFound);
    RequireEditable(ProjectCompanyId(task.ProjectId));

    if (item.Id != 0) {
        if (FConnection->Execute(
                QStringLiteral("UPDATE zadanie_punkt SET tresc = :tresc, wykonany = :wykonany WHERE "
                               "id = :id AND id_zadanie = :id_zadanie"),
                {DbParam("tresc", item.Text), DbParam("wykonany", BoolToDb(item.Done)),
                 DbParam("id", item.Id), DbParam("id_zadanie", item.TaskId)}) == 0)
            throw EProjectError(
                QStringLiteral("Nie znaleziono punktu listy kontrolnej - mógł zostać usunięty."));
        // The position stays as stored.
        item.Position = ScalarInteger(QStringLiteral("SELECT kolejnosc FROM zadanie_punkt WHERE id = :id"),
                                      {DbParam("id", item.Id)});
    } else {
        item.Position =
            ScalarInteger(QStringLiteral("SELECT MAX(kolejnosc) FROM zadanie_punkt WHERE id_zadanie = "
                                         ":id_zadanie"),
                          {DbParam("id_zadanie", item.TaskId)}) +
            1;
        item.Id = ExecuteInsert(
            QStringLiteral("INSERT INTO zadanie_punkt (id_zadanie, kolejnosc, tresc, wykonany)"),
            QStringLiteral(" VALUES (:id_zadanie, :kolejnosc, :tresc, :wykonany)"),
            {DbParam("id_zadanie", item.TaskId), DbParam("kolejnosc", item.Position),
             DbParam("tresc", item.Text), DbParam("wykonany", BoolToDb(item.Done))});
    }
    AItem = item;
}

void TProjectRepository::DeleteChecklistItem(int AId)
{
    const int taskId = ScalarInteger(QStringLiteral("SELECT id_zadanie FROM zadanie_punkt WHERE id = :id"),
                                     {DbParam("id", AId)});
    if (taskId == 0)
        return;
    TTask task;
    if (ReadTaskForWrite(taskId, task))
        RequireEditable(ProjectCompanyId(task.ProjectId));
    FConnection->Execute(QStringLiteral("DELETE FROM zadanie_punkt WHERE id = :id"), {DbParam("id", AId)});
}

// ---------------------------------------------------------------------------------------------
// Costs and sales invoices of the host

TProjectCostArray TProjectRepository::CostsWithBillings(int ACompanyId, int AProjectId)
{
    if (!FCosts)
        return {};
    TProjectCostArray costs = FCosts->GetCosts(ACompanyId, AProjectId);
    for (TProjectCost& cost : costs) {
        cost.BillingId = 0;
        cost.BillingNumber.clear();
    }
    if (costs.isEmpty())
        return costs;
    for (const TDbRow& row : FConnection->Query(
             QStringLiteral(
                 "SELECT rk.zrodlo, rk.id_zrodla, rk.pozycja_zrodla, r.id, r.rok, r.numer_kolejny FROM "
                 "projekt_rozliczenie_koszt rk INNER JOIN projekt_rozliczenie r ON r.id = rk.id_rozliczenie "
                 "WHERE r.id_firma = :id_firma"),
             {DbParam("id_firma", ACompanyId)})) {
        const TProjectCostSource source = CostSourceFromDb(row.Int(QStringLiteral("zrodlo")));
        const int sourceId = row.Int(QStringLiteral("id_zrodla"));
        const int lineNo = row.Int(QStringLiteral("pozycja_zrodla"));
        for (TProjectCost& cost : costs)
            if (cost.Source == source && cost.SourceId == sourceId && cost.LineNo == lineNo) {
                cost.BillingId = row.Int(QStringLiteral("id"));
                cost.BillingNumber = FormatBillingNumber(row.Int(QStringLiteral("numer_kolejny")),
                                                         row.Int(QStringLiteral("rok")));
            }
    }
    return costs;
}

TProjectCostArray TProjectRepository::GetCosts(int ACompanyId, int AProjectId)
{
    TProjectCostArray costs = CostsWithBillings(ACompanyId, AProjectId);
    std::stable_sort(costs.begin(), costs.end(), [](const TProjectCost& A, const TProjectCost& B) {
        if (A.Date != B.Date)
            return A.Date < B.Date;
        const int order = CompareTextLocale(A.DocumentNo, B.DocumentNo);
        return order != 0 ? order < 0 : A.LineNo < B.LineNo;
    });
    return costs;
}

TProjectCostArray TProjectRepository::GetUnbilledCosts(int ACompanyId, int AProjectId)
{
    TProjectCostArray unbilled;
    for (const TProjectCost& cost : GetCosts(ACompanyId, AProjectId))
        if (CostRebillError(cost).isEmpty())
            unbilled.append(cost);
    return unbilled;
}

TProjectRevenueArray TProjectRepository::GetRevenues(int ACompanyId, int AProjectId)
{
    if (!FRevenues)
        return {};
    TProjectRevenueArray revenues = FRevenues->GetRevenues(ACompanyId, AProjectId);
    std::stable_sort(revenues.begin(), revenues.end(),
                     [](const TProjectRevenue& A, const TProjectRevenue& B) {
                         if (A.Date != B.Date)
                             return A.Date < B.Date;
                         return CompareTextLocale(A.DocumentNo, B.DocumentNo) < 0;
                     });
    return revenues;
}

QString TProjectRepository::BilledCostNumbers(TProjectCostSource ASource, int ASourceId)
{
    QStringList numbers;
    for (const TDbRow& row : FConnection->Query(
             QStringLiteral(
                 "SELECT DISTINCT r.rok, r.numer_kolejny FROM projekt_rozliczenie_koszt rk INNER JOIN "
                 "projekt_rozliczenie r ON r.id = rk.id_rozliczenie WHERE rk.zrodlo = :zrodlo AND "
                 "rk.id_zrodla = :id_zrodla ORDER BY r.rok, r.numer_kolejny"),
             {DbParam("zrodlo", CostSourceToDb(ASource)), DbParam("id_zrodla", ASourceId)}))
        numbers << FormatBillingNumber(row.Int(QStringLiteral("numer_kolejny")),
                                       row.Int(QStringLiteral("rok")));
    return numbers.join(QStringLiteral(", "));
}
