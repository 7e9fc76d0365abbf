#pragma once
// A fresh SQLite database with the project store's schema (and the real company and user
// schemas under it), one company and a store whose clock the test sets. Tasks and billings can
// also be put in directly, for states the store's writes would not produce in one step.

#include "access/uCompanyRepository.h"
#include "access/uUserSchema.h"
#include "foundation/uDbMigrator.h"
#include "projects/uProjectRepository.h"
#include "projects/uProjectRules.h"
#include "projects/uProjectSchema.h"
#include "uTestCurrency.h"
#include "uTestDatabase.h"

#include <memory>

// The host's costs and sales invoices as a test hands them over.
class TFakeCosts : public IProjectCosts
{
public:
    TProjectCostArray Costs;
    // Project 0 asks for every project. With costs of projects 1, 1 and 2 in the list, asking for
    // 1 gives two, for 0 all three, for 5 an empty list. The first argument is ignored, so a test
    // cannot tell companies apart through this fake.
    TProjectCostArray GetCosts(int, int AProjectId) override
    {
        TProjectCostArray result;
        for (const TProjectCost& cost : std::as_const(Costs))
            if (AProjectId == 0 || cost.ProjectId == AProjectId)
                result.append(cost);
        return result;
    }
    // Does nothing, so a call leaves no trace a test could check.
    void OpenDocument(const TProjectCost&) override {}
};

class TFakeRevenues : public IProjectRevenues
{
public:
    TProjectRevenueArray Revenues;
    // Filters as TFakeCosts does: 0 gives all the revenues in the order the test added them, and
    // the first argument has no effect.
    TProjectRevenueArray GetRevenues(int, int AProjectId) override
    {
        TProjectRevenueArray result;
        for (const TProjectRevenue& revenue : std::as_const(Revenues))
            if (AProjectId == 0 || revenue.ProjectId == AProjectId)
                result.append(revenue);
        return result;
    }
    void OpenDocument(const TProjectRevenue&) override {}
};

// A task row put in directly, with whatever completion time or position a test needs.
struct TTaskRow
{
    // Bound as it is, with no turning of 0 into NULL, so a row needs a real column id set here.
    int ColumnId = 0;
    QString Title = QStringLiteral("Zadanie");
    // For this id and the two below, 0 means none: they are bound through DbIdOrNull.
    int ParentId = 0;
    int AssigneeId = 0;
    int ReporterId = 0;
    QDate DueDate;
    Currency PlannedHours;
    Currency ActualHours;
    Currency InternalRate;
    bool Billable = true;
    QString Description;
    // Written whatever the column's kind, so a task can be in a done column without a completion
    // time, or the other way round.
    QDateTime CompletedAt;
    // 0 means the task's number is used, so a position of 0 cannot itself be stored.
    int Position = 0;
};

class TProjectStoreDatabase : public TTestDatabase
{
public:
    static void RegisterSchemas()
    {
        // One flag for the whole process: a test program may make many databases, but the schemas
        // are registered with the first one only.
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        RegisterCompanySchema();
        RegisterUserSchemaSteps();
        RegisterProjectSchema();
    }

    explicit TProjectStoreDatabase(const QString& AFileName = QStringLiteral("test.db"))
        : TTestDatabase(AFileName)
    {
        RegisterSchemas();
        Store = std::make_unique<TProjectRepository>(&Connection());
        Store->CreateSchema();
        // The lambda reads the member at each call, so assigning Clock in the middle of a test
        // changes the time the store sees from then on. It holds this object's address, so the
        // store must not be used after the object is gone.
        Store->SetClock([this] { return Clock; });
        // Comes last because it saves through the store. The NIP has a correct check digit: the
        // weighted sum of its first nine digits is 118, and 118 mod 11 is 8, the last digit.
        CompanyId = AddCompany(QStringLiteral("Varno"), QStringLiteral("1234563218"));
    }

    int AddCompany(const QString& AShortName, const QString& ANip)
    {
        TCompany company;
        InitCompany(company, ckBusiness);
        company.ShortName = AShortName;
        company.Name = AShortName;
        company.Nip = ANip;
        Store->Companies().Save(company);
        return company.Id;
    }

    int AddUser(int AId, const QString& ALogin, const QString& AFullName)
    {
        // Only what tasks and history show of a user; the password digest is a placeholder.
        Connection().Execute(
            QStringLiteral(
                "INSERT INTO uzytkownik (id, login, imie_nazwisko, skrot_hasla) VALUES (:id, :l, :n, 'x')"),
            {{QStringLiteral("id"), AId},
             {QStringLiteral("l"), ALogin},
             {QStringLiteral("n"), DbTextOrNull(AFullName)}});
        return AId;
    }

    // Only fills the record, so a test can alter it before saving. Company 0 stands for the
    // fixture's own company.
    TProject NewProject(const QString& ACode, int ACompanyId = 0)
    {
        TProject project;
        InitProject(project, ACompanyId ? ACompanyId : CompanyId);
        project.Code = ACode;
        project.Name = QStringLiteral("Projekt ") + ACode;
        return project;
    }

    // Goes through the store's save; the record handed to SaveProject is the one returned.
    TProject AddProject(const QString& ACode, int ACompanyId = 0)
    {
        TProject project = NewProject(ACode, ACompanyId);
        Store->Board().SaveProject(project, QStringLiteral("Tester"));
        return project;
    }

    // The project's columns by position: to do, in progress, review, done, cancelled.
    TProjectColumnArray Columns(int AProjectId) { return Store->Board().GetColumns(AProjectId); }

    int AddTask(int AProjectId, const TTaskRow& ARow)
    {
        // Numbers run per project: the first task gets 1 because COALESCE turns the MAX of no rows
        // into 0, and after 1 and 2 comes 3. Deleting the highest task frees its number for the
        // next one.
        const int number =
            Connection()
                .Value(
                    QStringLiteral("SELECT COALESCE(MAX(numer), 0) + 1 FROM zadanie WHERE id_projekt = :p"),
                    {{QStringLiteral("p"), AProjectId}})
                .toInt();
        Connection().Execute(
            QStringLiteral(
                "INSERT INTO zadanie (id_projekt, id_projekt_kolumna, id_zadanie_nadrzedne, numer, "
                "kolejnosc, "
                "tytul, opis, termin, id_uzytkownik_wykonawca, id_uzytkownik_zglaszajacy, data_zakonczenia, "
                "godziny_planowane, godziny_rzeczywiste, do_rozliczenia, stawka_wewnetrzna) VALUES (:p, :k, "
                ":n, :numer, :pos, :t, :o, :termin, :w, :z, :dz, :gp, :gr, :dr, :sw)"),
            {{QStringLiteral("p"), AProjectId},
             {QStringLiteral("k"), ARow.ColumnId},
             {QStringLiteral("n"), DbIdOrNull(ARow.ParentId)},
             {QStringLiteral("numer"), number},
             {QStringLiteral("pos"), ARow.Position ? ARow.Position : number},
             {QStringLiteral("t"), ARow.Title},
             {QStringLiteral("o"), DbTextOrNull(ARow.Description)},
             {QStringLiteral("termin"), ARow.DueDate.isValid() ? ARow.DueDate.startOfDay() : QDateTime()},
             {QStringLiteral("w"), DbIdOrNull(ARow.AssigneeId)},
             {QStringLiteral("z"), DbIdOrNull(ARow.ReporterId)},
             {QStringLiteral("dz"), ARow.CompletedAt},
             {QStringLiteral("gp"), DbDecimal(ARow.PlannedHours.Raw())},
             {QStringLiteral("gr"), DbDecimal(ARow.ActualHours.Raw())},
             {QStringLiteral("dr"), ARow.Billable},
             {QStringLiteral("sw"), DbDecimal(ARow.InternalRate.Raw())}});
        // SQLite keeps this value per connection, so it must be read on the same connection before
        // another insert.
        return Connection().Value(QStringLiteral("SELECT last_insert_rowid()")).toInt();
    }

    int AddTask(int AProjectId, int AColumnId, const QString& ATitle = QStringLiteral("Zadanie"))
    {
        TTaskRow row;
        row.ColumnId = AColumnId;
        row.Title = ATitle;
        return AddTask(AProjectId, row);
    }

    // Inserts a header without lines, dated 31 January of the given year; BillTask and BillCost
    // add the items. The sequence number is the caller's choice and is not counted up here.
    int AddBilling(int ASequence, int AYear, int ACompanyId = 0)
    {
        Connection().Execute(
            QStringLiteral("INSERT INTO projekt_rozliczenie (id_firma, rok, numer_kolejny, data, "
                           "klient_nazwa, podstawa) VALUES (:f, :r, :n, :d, 'Klient', 2)"),
            {{QStringLiteral("f"), ACompanyId ? ACompanyId : CompanyId},
             {QStringLiteral("r"), AYear},
             {QStringLiteral("n"), ASequence},
             {QStringLiteral("d"), QDate(AYear, 1, 31).startOfDay()}});
        return Connection().Value(QStringLiteral("SELECT last_insert_rowid()")).toInt();
    }

    // Bills one hour at a rate equal to the net, so the line adds up: for 150 it is 1 × 150 = 150.
    // The order number is 1 for each line added.
    void BillTask(int ABillingId, int ATaskId, Currency ANet)
    {
        Connection().Execute(
            QStringLiteral(
                "INSERT INTO projekt_rozliczenie_pozycja (id_rozliczenie, id_zadanie, kolejnosc, nazwa, "
                "godziny, stawka, netto, stawka_vat, godziny_planowane, godziny_rzeczywiste, "
                "stawka_wewnetrzna, koszt_planowany, koszt_rzeczywisty) VALUES (:r, :z, 1, 'Pozycja', 1, "
                ":netto, :netto, '23', 1, 1, 0, 0, 0)"),
            {{QStringLiteral("r"), ABillingId},
             {QStringLiteral("z"), ATaskId},
             {QStringLiteral("netto"), DbDecimal(ANet.Raw())}});
    }

    // The markup is 0, so cost and net are the same amount. Source, source id and line number are
    // the fields HostCost sets too; pass the same three to point at the same host cost.
    void BillCost(int ABillingId, int AProjectId, TProjectCostSource ASource, int ASourceId, int ALineNo,
                  Currency ANet)
    {
        Connection().Execute(
            QStringLiteral(
                "INSERT INTO projekt_rozliczenie_koszt (id_rozliczenie, id_projekt, kolejnosc, zrodlo, "
                "id_zrodla, pozycja_zrodla, nazwa, koszt, narzut, netto, stawka_vat) VALUES (:r, :p, 1, :z, "
                ":id, :l, 'Koszt', :netto, 0, :netto, '23')"),
            {{QStringLiteral("r"), ABillingId},
             {QStringLiteral("p"), AProjectId},
             {QStringLiteral("z"), CostSourceToDb(ASource)},
             {QStringLiteral("id"), ASourceId},
             {QStringLiteral("l"), ALineNo},
             {QStringLiteral("netto"), DbDecimal(ANet.Raw())}});
    }

    // Declared before Store, so it is destroyed after it and the store's clock function never
    // outlives the value it reads.
    QDateTime Clock{QDate(2026, 3, 2), QTime(10, 0)};
    // Uses the base class's connection; as a member it is destroyed before the base.
    std::unique_ptr<TProjectRepository> Store;
    int CompanyId = 0;
};

// Builds a record for TFakeCosts::Costs. The source is fixed to pcsPurchase, so billing it with
// BillCost takes that source as well.
inline TProjectCost HostCost(int AProjectId, int ASourceId, int ALineNo, const QDate& ADate,
                             const QString& ADocumentNo, Currency AAmount)
{
    TProjectCost cost;
    cost.Source = pcsPurchase;
    cost.SourceId = ASourceId;
    cost.LineNo = ALineNo;
    cost.ProjectId = AProjectId;
    cost.Date = ADate;
    cost.DocumentNo = ADocumentNo;
    cost.Amount = AAmount;
    return cost;
}
