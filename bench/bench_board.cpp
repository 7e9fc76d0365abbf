// The store's side of the task board, on one project of 5,000 tasks in 8 columns (SQLite file):
//
// board.insert.5000  5,000 new tasks saved by the project store in one transaction (numbers,
//                    positions, history). Baseline: 5,000 bare INSERTs of the same rows in one
//                    transaction.
// board.open.5000    the task board window opened on the project and shown: built on a store
//                    created for it, it reads the project's columns and its tasks as the board's
//                    filter reads them (subtasks, closed in the last 30 days), builds the board
//                    model and its lanes of cards, and is shown until every lane in sight has
//                    painted its cards once (offscreen).
//                    Baseline: one bare query of the same task rows.
// board.reload.5000  what the board's reload asks of the store again, on the same store: the same
//                    read and the board model built from it.
// board.move         one move of a card from the middle of one column into the middle of
//                    another (version check, history, both columns numbered 1..n). Baseline: one
//                    bare single-row UPDATE of a task.
//
// The database file lies in memory (/dev/shm where there is one), so that the disk's sync at
// every commit does not blur the figures of the store's own work.

#include "uBenchSupport.h"

#include "access/uCompanyRepository.h"
#include "access/uUserSchema.h"
#include "foundation/uAppDate.h"
#include "foundation/uDatabase.h"
#include "projects/uProjectRepository.h"
#include "projects/uProjectRules.h"
#include "projects/uProjectSchema.h"
#include "projects/uTaskBoard.h"
#include "screens/uTaskBoardForm.h"
#include "ui/uAppUi.h"

#include <QApplication>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <memory>

namespace {

constexpr int TaskCount = 5000;
const QDate Today(2026, 3, 2);

TDbConnectionParams Params(const QString& AFile)
{
    TDbConnectionParams params;
    params.Name = QStringLiteral("bench");
    params.Provider = QStringLiteral("SQLite");
    params.Database = AFile;
    params.SpecificOptions = QStringLiteral("SQLite.ForceCreateDatabase=True\r\n");
    return params;
}

struct TBoardData
{
    int CompanyId = 0;
    TProject Project;
    TProjectColumnArray Columns;
};

TBoardData MakeProject(TProjectRepository& AStore)
{
    TBoardData data;
    TCompany company;
    InitCompany(company, ckBusiness);
    company.ShortName = QStringLiteral("Varno");
    company.Name = QStringLiteral("Varno sp. z o.o.");
    company.Nip = QStringLiteral("1234563218");
    AStore.Companies().Save(company);
    data.CompanyId = company.Id;
    InitProject(data.Project, company.Id);
    data.Project.Code = QStringLiteral("WWW");
    data.Project.Name = QStringLiteral("Strona firmy");
    AStore.Board().SaveProject(data.Project, QStringLiteral("Tester"));
    for (const auto& [name, kind] :
         {std::pair{QStringLiteral("Analiza"), bckToDo}, std::pair{QStringLiteral("Testy"), bckInProgress},
          std::pair{QStringLiteral("Wdrożenie"), bckInProgress}}) {
        TProjectColumn column = MakeProjectColumn(name, kind, 0);
        column.ProjectId = data.Project.Id;
        AStore.Board().SaveColumn(column);
    }
    data.Columns = AStore.Board().GetColumns(data.Project.Id);
    return data;
}

TTask NewTask(const TBoardData& AData, int AIndex)
{
    TTask task;
    InitTask(task, AData.Project.Id, AData.Columns.at(AIndex % AData.Columns.size()).Id);
    task.Title = QStringLiteral("Zadanie numer %1 - poprawki strony głównej").arg(AIndex + 1);
    task.Description = QStringLiteral("Opis zadania %1").arg(AIndex + 1);
    task.PlannedHours = Currency::FromRaw(2500 * (1 + AIndex % 16));
    task.ActualHours = Currency::FromRaw(2500 * (AIndex % 9));
    if (AIndex % 3 == 0)
        task.DueDate = Today.addDays(AIndex % 40 - 20);
    return task;
}

void InsertTasks(TProjectRepository& AStore, const TBoardData& AData)
{
    TDbConnection& connection = AStore.Connection();
    connection.StartTransaction();
    for (int i = 0; i < TaskCount; ++i) {
        TTask task = NewTask(AData, i);
        AStore.Tasks().SaveTask(task, QStringLiteral("Tester"), false);
    }
    connection.Commit();
}

// The same rows put in by hand: the cheapest way to store them.
void InsertBare(TDbConnection& AConnection, const TBoardData& AData)
{
    AConnection.StartTransaction();
    for (int i = 0; i < TaskCount; ++i) {
        const TTask task = NewTask(AData, i);
        AConnection.Execute(
            QStringLiteral(
                "INSERT INTO zadanie (id_projekt, id_projekt_kolumna, numer, kolejnosc, tytul, opis, "
                "priorytet, termin, godziny_planowane, godziny_rzeczywiste, do_rozliczenia, wersja) "
                "VALUES (:p, :k, :n, :o, :t, :d, 2, :termin, :gp, :gr, 1, 0)"),
            {DbParam("p", task.ProjectId), DbParam("k", task.ColumnId), DbParam("n", i + 1),
             DbParam("o", i / int(AData.Columns.size()) + 1), DbParam("t", task.Title),
             DbParam("d", task.Description), DbParam("termin", task.DueDate),
             DbParam("gp", DbDecimal(task.PlannedHours.Raw())),
             DbParam("gr", DbDecimal(task.ActualHours.Raw()))});
    }
    AConnection.Commit();
}

// What the board reads and builds on every load of one project.
int ReadBoard(TProjectRepository& AStore, const TBoardData& AData)
{
    TTaskFilter filter;
    InitTaskFilter(filter, AData.CompanyId);
    filter.ProjectId = AData.Project.Id;
    filter.ClosedSince = Today.addDays(-30);
    const TProjectColumnArray columns = AStore.Board().GetColumns(AData.Project.Id);
    const TTaskArray tasks = AStore.Tasks().GetTasks(filter);
    const TTaskBoard board(AData.Project.Id, columns, tasks, Today);
    return int(board.Lanes().size());
}

// Notes which of the widgets it watches have had a paint event.
class TPaintWatch : public QObject
{
public:
    QSet<QObject*> Painted;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            Painted.insert(AWatched);
        return false;
    }
};

// The board window opened on the project by a user with every right over tasks and shown, until
// each lane it shows has painted its cards once. (Grabbing the window would paint it all a second
// time.)
std::unique_ptr<TfrmTaskBoard> OpenBoard(TProjectRepository& AStore, const TBoardData& AData)
{
    TCompany company;
    AStore.Companies().FindById(AData.CompanyId, company);
    TProjectAccess access;
    access.UserId = 1;
    access.UserName = QStringLiteral("Tester");
    access.Tasks = TUserPermissions{upView, upAdd, upEdit, upDelete};
    auto board = std::make_unique<TfrmTaskBoard>(nullptr, &AStore, company, access, TUserArray(),
                                                 AData.Project.Id, Today);
    board->SetAutoRefresh(false);
    TPaintWatch watch;
    for (const TBoardLaneControl& lane : board->Lanes())
        lane.View->viewport()->installEventFilter(&watch);
    board->show();
    // The lanes the window shows (the others lie beyond its scroll area's edge).
    auto allShownPainted = [&] {
        for (const TBoardLaneControl& lane : board->Lanes())
            if (!lane.View->viewport()->visibleRegion().isEmpty() &&
                !watch.Painted.contains(lane.View->viewport()))
                return false;
        return !watch.Painted.isEmpty();
    };
    QCoreApplication::processEvents();
    for (int turn = 0; turn < 100 && !allShownPainted(); ++turn)
        QCoreApplication::processEvents();
    const bool painted = allShownPainted();
    for (const TBoardLaneControl& lane : board->Lanes())
        lane.View->viewport()->removeEventFilter(&watch);
    return painted ? std::move(board) : nullptr;
}

int ReadBare(TDbConnection& AConnection, const TBoardData& AData)
{
    return AConnection
        .Query(QStringLiteral("SELECT * FROM zadanie WHERE id_projekt = :p"),
               {DbParam("p", AData.Project.Id)})
        .Count();
}

} // namespace

int main(int argc, char** argv)
{
    // The window is shown on the offscreen platform unless another one is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeAppUi();
    KeepStartupTimeZone(); // as the program's start-up does
    RegisterCompanySchema();
    RegisterUserSchemaSteps();
    RegisterProjectSchema();
    const QString memoryFolder = QStringLiteral("/dev/shm");
    const auto folder =
        QFileInfo(memoryFolder).isDir()
            ? std::make_unique<QTemporaryDir>(memoryFolder + QStringLiteral("/orvela-bench-XXXXXX"))
            : std::make_unique<QTemporaryDir>();
    const QTemporaryDir& dir = *folder;

    // Inserts, each run into a fresh database.
    int run = 0;
    std::unique_ptr<TDbConnection> connection;
    std::unique_ptr<TProjectRepository> store;
    TBoardData data;
    auto freshDatabase = [&] {
        store.reset();
        connection =
            TdmDatabase::NewConnection(Params(dir.filePath(QStringLiteral("insert%1.db").arg(++run))));
        store = std::make_unique<TProjectRepository>(connection.get());
        store->CreateSchema();
        store->SetClock([] { return QDateTime(Today, QTime(10, 0)); });
        data = MakeProject(*store);
    };
    const double insert = bench::MedianMs(
        3, [&] { InsertTasks(*store, data); }, freshDatabase);
    const double insertBare = bench::MedianMs(
        3, [&] { InsertBare(*connection, data); }, freshDatabase);
    bench::Report("board.insert.5000", insert, "ms", insertBare);

    // The board of 5,000 tasks, with checklists and comments on some of them.
    freshDatabase();
    InsertTasks(*store, data);
    connection->StartTransaction();
    for (int id = 1; id <= TaskCount; id += 5) {
        TTaskChecklistItem item;
        item.TaskId = id;
        item.Text = QStringLiteral("Sprawdzić w przeglądarkach");
        item.Done = id % 2 == 0;
        store->Tasks().SaveChecklistItem(item);
        store->Tasks().AddComment(id, QStringLiteral("Klient prosi o zmianę"), QStringLiteral("Tester"));
    }
    connection->Commit();

    int lanes = 0;
    int cards = 0;
    std::unique_ptr<TProjectRepository> fresh;
    std::unique_ptr<TfrmTaskBoard> window;
    int modelLanes = 0;
    int rows = 0;
    // The three in turn, so that the machine's slow spells fall on the baseline as well.
    const std::vector<double> medians =
        bench::MedianMsInTurn(11, {{[&] {
                                        window = OpenBoard(*fresh, data);
                                        lanes = window ? int(window->Lanes().size()) : 0;
                                    },
                                    [&] {
                                        window.reset();
                                        fresh = std::make_unique<TProjectRepository>(connection.get());
                                    }},
                                   {[&] { modelLanes = ReadBoard(*store, data); }},
                                   {[&] { rows = ReadBare(*connection, data); }}});
    const double open = medians[0];
    const double reload = medians[1];
    const double bare = medians[2];
    if (window)
        for (const TBoardLaneControl& lane : window->Lanes())
            cards += lane.View->LaneModel()->rowCount();
    window.reset();
    fresh.reset();
    bench::Report("board.open.5000", open, "ms", bare);
    bench::Report("board.reload.5000", reload, "ms", bare);
    if (lanes != 8 || modelLanes != 8 || cards != TaskCount || rows != TaskCount) {
        std::fprintf(stderr, "tablica: %d kolumn, %d kart, %d zadań\n", lanes, cards, rows);
        return 1;
    }

    // Moves between the middles of two columns of 625 tasks each, back and forth.
    const int from = data.Columns.at(1).Id;
    const int to = data.Columns.at(2).Id;
    auto middleOf = [&](int AColumnId) {
        return connection
            ->Value(QStringLiteral("SELECT id FROM zadanie WHERE id_projekt_kolumna = :k ORDER BY kolejnosc "
                                   "LIMIT 1 OFFSET 300"),
                    {DbParam("k", AColumnId)})
            .toInt();
    };
    int moving = 0;
    int before = 0;
    int target = 0;
    int step = 0;
    const double move = bench::MedianMs(
        21, [&] { store->Tasks().MoveTask(moving, target, before, -1, QStringLiteral("Tester"), false); },
        [&] {
            const bool forth = step++ % 2 == 0;
            moving = middleOf(forth ? from : to);
            target = forth ? to : from;
            before = middleOf(target);
        });
    const double update = bench::MedianMs(21, [&] {
        connection->Execute(
            QStringLiteral("UPDATE zadanie SET kolejnosc = :o, wersja = wersja + 1 WHERE id = :id"),
            {DbParam("o", 300), DbParam("id", moving)});
    });
    bench::Report("board.move", move, "ms", update);
    return 0;
}
