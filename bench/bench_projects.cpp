// The project list of a company of 1,000 projects over 100,000 tasks (SQLite file):
//
// projects.list.1000  what opening the project list costs: the store's project list with every
//                     project's task counts, overdue tasks, hours, labour costs and billed
//                     amounts, the current projects taken out of it with the list's totals, and
//                     the list's model filled with them.
//                     Baseline: one bare aggregate query giving the same per-project sums (task
//                     counts, open and overdue tasks, hours, hours times rates), its rows read.
//
// The database file lies in memory (/dev/shm where there is one), as in the board's benchmark.

#include "uBenchCompany.h"
#include "uBenchSupport.h"

#include "access/uCompanyRepository.h"
#include "access/uUserSchema.h"
#include "foundation/uAppDate.h"
#include "foundation/uDatabase.h"
#include "projects/uProjectRepository.h"
#include "projects/uProjectRules.h"
#include "projects/uProjectSchema.h"
#include "screens/uProjectsForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace {

constexpr int ProjectCount = 1000;
constexpr int TasksPerProject = 100;
const QDate Today(2026, 3, 2);

// 1,000 projects (every tenth finished) with their five default columns, 100 tasks each spread
// over the columns, and a billing naming every tenth done task.
void MakeData(TProjectRepository& AStore, int ACompanyId)
{
    TDbConnection& connection = AStore.Connection();
    connection.StartTransaction();
    for (int i = 0; i < ProjectCount; ++i) {
        TProject project;
        InitProject(project, ACompanyId);
        project.Code = QStringLiteral("P%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        project.Name = QStringLiteral("Projekt numer %1").arg(i + 1);
        project.State = i % 10 == 9 ? pstFinished : pstActive;
        project.RevenueBudget = Currency::FromInt(10000 + i);
        project.CostBudget = Currency::FromInt(4000);
        project.InternalRate = Currency::FromRaw(855000); // 85,50 zł/h
        AStore.Board().SaveProject(project, QStringLiteral("Tester"));
    }
    const TProjectColumnArray columns = AStore.Board().GetCompanyColumns(ACompanyId);
    connection.Execute(QStringLiteral("INSERT INTO projekt_rozliczenie (id_firma, rok, numer_kolejny, data, "
                                      "klient_nazwa, podstawa) VALUES (:f, 2026, 1, :d, 'Klient', 2)"),
                       {DbParam("f", ACompanyId), DbParam("d", Today.startOfDay())});
    const int billing = connection.Value(QStringLiteral("SELECT MAX(id) FROM projekt_rozliczenie")).toInt();
    int number = 0;
    for (const TProjectColumn& column : columns) {
        // Each project has five columns; each gets a fifth of the project's tasks.
        for (int t = 0; t < TasksPerProject / 5; ++t) {
            ++number;
            connection.Execute(
                QStringLiteral(
                    "INSERT INTO zadanie (id_projekt, id_projekt_kolumna, numer, kolejnosc, tytul, "
                    "priorytet, "
                    "termin, godziny_planowane, godziny_rzeczywiste, stawka_wewnetrzna, do_rozliczenia, "
                    "wersja) VALUES (:p, :k, :n, :o, :t, 2, :termin, :gp, :gr, :sw, 1, 0)"),
                {DbParam("p", column.ProjectId), DbParam("k", column.Id), DbParam("n", number),
                 DbParam("o", t + 1), DbParam("t", QStringLiteral("Zadanie %1").arg(number)),
                 DbParam("termin",
                         number % 3 == 0 ? Today.addDays(number % 40 - 20).startOfDay() : QDateTime()),
                 DbParam("gp", DbDecimal(2500 * (1 + number % 16))),
                 DbParam("gr", DbDecimal(2500 * (number % 9))),
                 DbParam("sw", DbDecimal(number % 7 == 0 ? 1200000 : 0))});
            if (column.Kind == bckDone && t % 10 == 0) {
                const int task = connection.Value(QStringLiteral("SELECT last_insert_rowid()")).toInt();
                connection.Execute(
                    QStringLiteral(
                        "INSERT INTO projekt_rozliczenie_pozycja (id_rozliczenie, id_zadanie, kolejnosc, "
                        "nazwa, godziny, stawka, netto, stawka_vat, godziny_planowane, "
                        "godziny_rzeczywiste, stawka_wewnetrzna, koszt_planowany, koszt_rzeczywisty) "
                        "VALUES (:r, :z, 1, 'Pozycja', 1, 100, 100, '23', 1, 1, 0, 0, 0)"),
                    {DbParam("r", billing), DbParam("z", task)});
            }
        }
    }
    connection.Commit();
}

// What opening the list does with the store's answer.
int OpenList(TProjectRepository& AStore, int ACompanyId)
{
    TProjectListModel model(true, false);
    const TProjectArray all = AStore.Board().GetProjects(ACompanyId, true, Today);
    TProjectArray visible;
    TProjectListTotals totals;
    for (const TProject& project : all)
        if (!IsClosedProjectState(project.State)) {
            visible.append(project);
            totals.Add(project);
        }
    model.SetRecords(visible);
    return totals.SummaryText(!all.isEmpty(), true).isEmpty() ? 0 : model.RecordCount();
}

// The same sums in one bare query: the cheapest way to have them.
int ReadBare(TDbConnection& AConnection, int ACompanyId)
{
    const TDbRows rows =
        AConnection.Query(QStringLiteral(R"(SELECT z.id_projekt, COUNT(*) AS zadania,
                SUM(CASE WHEN k.rodzaj IN (1, 2) THEN 1 ELSE 0 END) AS otwarte,
                SUM(CASE WHEN k.rodzaj IN (1, 2) AND z.termin < :dzis THEN 1 ELSE 0 END) AS po_terminie,
                SUM(z.godziny_planowane) AS godziny_planowane, SUM(z.godziny_rzeczywiste) AS godziny_rzeczywiste,
                SUM(z.godziny_planowane * COALESCE(NULLIF(z.stawka_wewnetrzna, 0), p.stawka_wewnetrzna))
                    AS koszt_planowany,
                SUM(z.godziny_rzeczywiste * COALESCE(NULLIF(z.stawka_wewnetrzna, 0), p.stawka_wewnetrzna))
                    AS koszt_rzeczywisty
            FROM zadanie z INNER JOIN projekt_kolumna k ON k.id = z.id_projekt_kolumna
                INNER JOIN projekt p ON p.id = z.id_projekt
            WHERE p.id_firma = :id_firma GROUP BY z.id_projekt)"),
                          {DbParam("id_firma", ACompanyId), DbParam("dzis", Today.startOfDay())});
    int count = 0;
    for (const TDbRow& row : rows) {
        count += row.Int(QStringLiteral("zadania")) > 0 ? 1 : 0;
        DbMoneyField(row, QStringLiteral("koszt_rzeczywisty"));
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    KeepStartupTimeZone(); // as the program's start-up does
    RegisterCompanySchema();
    RegisterUserSchemaSteps();
    RegisterProjectSchema();
    const auto folder = bench::BenchFolder();

    const auto connection =
        TdmDatabase::NewConnection(bench::SqliteParams(folder->filePath(QStringLiteral("projects.db"))));
    auto store = std::make_unique<TProjectRepository>(connection.get());
    store->CreateSchema();
    store->SetClock([] { return QDateTime(Today, QTime(10, 0)); });
    const int companyId = bench::MakeCompany(*store).Id;
    MakeData(*store, companyId);

    int shown = 0;
    const double open = bench::MedianMs(9, [&] { shown = OpenList(*store, companyId); });
    int rows = 0;
    const double bare = bench::MedianMs(9, [&] { rows = ReadBare(*connection, companyId); });
    bench::Report("projects.list.1000", open, "ms", bare);
    const int current = ProjectCount - ProjectCount / 10;
    if (shown != current || rows != ProjectCount) {
        std::fprintf(stderr, "lista: %d projektów, zapytanie: %d wierszy\n", shown, rows);
        return 1;
    }
    return 0;
}
