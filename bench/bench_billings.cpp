// The client billings of a company with 10,000 billings (SQLite file):
//
// billings.list.10000  the list "Rozliczenia z klientami" opened and shown: built on a store
//                      created for it, it reads every billing of the company with its lines and
//                      costs, fills its list and is shown until the list has painted once
//                      (offscreen). Baseline: one bare query of the same billing rows and one of
//                      their lines, their rows read.
//
// The billings, one line each over a task of its own, are put in by bare INSERTs. The database
// file lies in memory (/dev/shm where there is one), as in the board's benchmark.

#include "uBenchCompany.h"
#include "uBenchSupport.h"

#include "access/uCompanyRepository.h"
#include "access/uUserSchema.h"
#include "foundation/uAppDate.h"
#include "foundation/uDatabase.h"
#include "projects/uProjectRepository.h"
#include "projects/uProjectRules.h"
#include "projects/uProjectSchema.h"
#include "screens/uProjectBillingsForm.h"
#include "ui/uAppUi.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace {

constexpr int BillingCount = 10000;
const QDate Today(2026, 3, 2);

// A company, one project with a client, its done column holding one task per billing, and the
// billings, each over one of the tasks.
TCompany MakeData(TProjectRepository& AStore)
{
    const TCompany company = bench::MakeCompany(AStore);
    TProject project;
    InitProject(project, company.Id);
    project.Code = QStringLiteral("WWW");
    project.Name = QStringLiteral("Strona firmy");
    AStore.Board().SaveProject(project, QStringLiteral("Tester"));
    int done = 0;
    for (const TProjectColumn& column : AStore.Board().GetColumns(project.Id))
        if (column.Kind == bckDone)
            done = column.Id;

    TDbConnection& connection = AStore.Connection();
    connection.StartTransaction();
    for (int i = 1; i <= BillingCount; ++i) {
        connection.Execute(
            QStringLiteral("INSERT INTO zadanie (id_projekt, id_projekt_kolumna, numer, kolejnosc, tytul, "
                           "priorytet, godziny_planowane, godziny_rzeczywiste, do_rozliczenia, wersja, "
                           "data_zakonczenia) VALUES (:p, :k, :n, :n, :t, 2, 4, 4, 1, 0, :d)"),
            {DbParam("p", project.Id), DbParam("k", done), DbParam("n", i),
             DbParam("t", QStringLiteral("Zadanie %1").arg(i)), DbParam("d", Today.startOfDay())});
        const int task = connection.Value(QStringLiteral("SELECT last_insert_rowid()")).toInt();
        connection.Execute(
            QStringLiteral(
                "INSERT INTO projekt_rozliczenie (id_firma, rok, numer_kolejny, data, klient_nazwa, "
                "klient_nip, podstawa, uwagi) VALUES (:f, 2026, :n, :d, :k, '1234563218', 2, :u)"),
            {DbParam("f", company.Id), DbParam("n", i), DbParam("d", Today.addDays(-(i % 365)).startOfDay()),
             DbParam("k", QStringLiteral("Klient numer %1 sp. z o.o.").arg(i % 97)),
             DbParam("u", QStringLiteral("Uwagi %1").arg(i))});
        const int billing = connection.Value(QStringLiteral("SELECT last_insert_rowid()")).toInt();
        connection.Execute(
            QStringLiteral("INSERT INTO projekt_rozliczenie_pozycja (id_rozliczenie, id_zadanie, kolejnosc, "
                           "nazwa, godziny, stawka, netto, stawka_vat, godziny_planowane, "
                           "godziny_rzeczywiste, stawka_wewnetrzna, koszt_planowany, koszt_rzeczywisty) "
                           "VALUES (:r, :z, 1, :t, 4, 150, 600, '23', 4, 4, 80, 320, 320)"),
            {DbParam("r", billing), DbParam("z", task), DbParam("t", QStringLiteral("Zadanie %1").arg(i))});
    }
    connection.Commit();
    return company;
}

// The list opened by a user with every right over billings, shown until it has painted.
std::unique_ptr<TfrmProjectBillings> OpenList(TProjectRepository& AStore, const TCompany& ACompany)
{
    TProjectAccess access;
    access.UserId = 1;
    access.UserName = QStringLiteral("Tester");
    access.Billing = TUserPermissions{upView, upAdd, upEdit, upDelete, upPrint};
    auto list = std::make_unique<TfrmProjectBillings>(nullptr, &AStore, ACompany, access, nullptr, Today);
    list->show();
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    return list;
}

int ReadBare(TDbConnection& AConnection, int ACompanyId)
{
    const TDbParams params{DbParam("f", ACompanyId)};
    return AConnection.Query(QStringLiteral("SELECT * FROM projekt_rozliczenie WHERE id_firma = :f"), params)
               .Count() +
           AConnection
               .Query(
                   QStringLiteral("SELECT rp.* FROM projekt_rozliczenie_pozycja rp INNER JOIN "
                                  "projekt_rozliczenie r ON r.id = rp.id_rozliczenie WHERE r.id_firma = :f"),
                   params)
               .Count();
}

} // namespace

int main(int argc, char** argv)
{
    bench::UseOffscreenUnlessAsked();
    QApplication app(argc, argv);
    bench::PrepareProjectBench();
    const auto folder = bench::BenchFolder();

    const auto connection =
        TdmDatabase::NewConnection(bench::SqliteParams(folder->filePath(QStringLiteral("billings.db"))));
    auto store = std::make_unique<TProjectRepository>(connection.get());
    store->CreateSchema();
    store->SetClock([] { return QDateTime(Today, QTime(10, 0)); });
    const TCompany company = MakeData(*store);

    int shown = 0;
    int rows = 0;
    std::unique_ptr<TProjectRepository> fresh;
    std::unique_ptr<TfrmProjectBillings> list;
    const std::vector<double> medians =
        bench::MedianMsInTurn(5, {{[&] {
                                       list = OpenList(*fresh, company);
                                       shown = list->Model()->RecordCount();
                                   },
                                   [&] {
                                       list.reset();
                                       fresh = std::make_unique<TProjectRepository>(connection.get());
                                   }},
                                  {[&] { rows = ReadBare(*connection, company.Id); }}});
    list.reset();
    bench::Report("billings.list.10000", medians[0], "ms", medians[1]);
    if (shown != BillingCount || rows != 2 * BillingCount) {
        std::fprintf(stderr, "rozliczenia: %d na liście, %d wierszy\n", shown, rows);
        return 1;
    }
    return 0;
}
