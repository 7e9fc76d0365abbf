// The task board on one project of 5,000 and of 50,000 tasks in 8 columns (SQLite file):
//
// board.insert.5000      5,000 new tasks saved by the project store in one transaction (numbers,
//                        positions, history). Baseline: 5,000 bare INSERTs of the same rows in
//                        one transaction.
// board.open.N           the task board window opened on the project and shown: built on a store
//                        created for it, it reads the project's columns and its tasks as the
//                        board's filter reads them (subtasks, closed in the last 30 days), builds
//                        the board model and its lanes of cards, and is shown until every lane in
//                        sight has painted its cards once (offscreen).
//                        Baseline: one bare query of the same task rows.
// board.reload.N         what the board's reload asks of the store again, on the same store: the
//                        same read and the board model built from it. Baseline: as board.open.
// board.move.N           one move of a card from the middle of one column into the middle of
//                        another (version check, history, both columns numbered 1..n).
//                        Baseline: the same move in bare SQL, with its place and column known: in
//                        one transaction, the column left closes its gap, the target makes room
//                        (both ranged UPDATEs) and the card's row takes its new place.
// board.window_move.N    the same move as the open window makes it (MoveCard: its checks, the
//                        store's move, what the window reads back and shows) with the events it
//                        leaves handled (the lanes painted). Baseline: as board.move.
// board.search.50000     one key typed into the window's search box ("Szukaj:"), from the key to
//                        the lanes painted with the tasks found, the pause the search waits for
//                        after a key left out (the event loop idles through it).
//                        Baseline: the same tasks' titles searched by a bare loop in memory.
// board.all_projects.50000  the window opened on every current project (four lanes by column
//                        kind) over the same 50,000 tasks and shown, as board.open.
//                        Baseline: one bare query of every task row of the company.
//
// The 5,000 tasks are saved by the store; the 50,000 are put in by bare INSERTs (the store's own
// inserts are measured at 5,000). The database file lies in memory (/dev/shm where there is
// one), so that the disk's sync at every commit does not blur the figures of the store's own
// work.

#include "uBenchCompany.h"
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
#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

constexpr int InsertCount = 5000;
const QDate Today(2026, 3, 2);

struct TBoardData
{
    int CompanyId = 0;
    TProject Project;
    TProjectColumnArray Columns;
};

TBoardData MakeProject(TProjectRepository& AStore)
{
    TBoardData data;
    const TCompany company = bench::MakeCompany(AStore);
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

void InsertTasks(TProjectRepository& AStore, const TBoardData& AData, int ACount)
{
    TDbConnection& connection = AStore.Connection();
    connection.StartTransaction();
    for (int i = 0; i < ACount; ++i) {
        TTask task = NewTask(AData, i);
        AStore.Tasks().SaveTask(task, QStringLiteral("Tester"), false);
    }
    connection.Commit();
}

// The same rows put in by hand: the cheapest way to store them.
void InsertBare(TDbConnection& AConnection, const TBoardData& AData, int ACount)
{
    AConnection.StartTransaction();
    for (int i = 0; i < ACount; ++i) {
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
    // The project's next number follows the tasks put in, as the store would have left it.
    AConnection.Execute(QStringLiteral("UPDATE projekt SET nastepny_numer_zadania = :n WHERE id = :p"),
                        {DbParam("n", ACount + 1), DbParam("p", AData.Project.Id)});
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
std::unique_ptr<TfrmTaskBoard> OpenBoard(TProjectRepository& AStore, const TBoardData& AData, int AProjectId)
{
    TCompany company;
    AStore.Companies().FindById(AData.CompanyId, company);
    TProjectAccess access;
    access.UserId = 1;
    access.UserName = QStringLiteral("Tester");
    access.Tasks = TUserPermissions{upView, upAdd, upEdit, upDelete};
    auto board =
        std::make_unique<TfrmTaskBoard>(nullptr, &AStore, company, access, TUserArray(), AProjectId, Today);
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

int ReadBareCompany(TDbConnection& AConnection, const TBoardData& AData)
{
    return AConnection
        .Query(QStringLiteral("SELECT z.* FROM zadanie z INNER JOIN projekt p ON p.id = z.id_projekt "
                              "WHERE p.id_firma = :f"),
               {DbParam("f", AData.CompanyId)})
        .Count();
}

// Handles the events the work left behind (the lanes' paints among them).
void Settle()
{
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// Checklists and comments on every fifth task.
void AddChecklistsAndComments(TProjectRepository& AStore, int ACount)
{
    TDbConnection& connection = AStore.Connection();
    connection.StartTransaction();
    for (int id = 1; id <= ACount; id += 5) {
        TTaskChecklistItem item;
        item.TaskId = id;
        item.Text = QStringLiteral("Sprawdzić w przeglądarkach");
        item.Done = id % 2 == 0;
        AStore.Tasks().SaveChecklistItem(item);
        AStore.Tasks().AddComment(id, QStringLiteral("Klient prosi o zmianę"), QStringLiteral("Tester"));
    }
    connection.Commit();
}

// The id of the task at place 300 of the column (in its order), moved back and forth by the
// move benchmarks.
int MiddleOf(TDbConnection& AConnection, int AColumnId)
{
    return AConnection
        .Value(QStringLiteral("SELECT id FROM zadanie WHERE id_projekt_kolumna = :k ORDER BY kolejnosc "
                              "LIMIT 1 OFFSET 300"),
               {DbParam("k", AColumnId)})
        .toInt();
}

// A card's move as bare SQL: the card, where it is and where it goes.
struct TBareMove
{
    int TaskId = 0;
    int FromColumnId = 0;
    int FromPosition = 0;
    int ToColumnId = 0;
    int ToPosition = 0;
};

// The move of the card at place 300 of AFrom's order to the place of the card at place 300 of
// ATo's, as the store's benchmark moves it.
TBareMove BareMoveOf(TDbConnection& AConnection, int AFrom, int ATo)
{
    auto placeOf = [&](int ATaskId) {
        return AConnection
            .Value(QStringLiteral("SELECT kolejnosc FROM zadanie WHERE id = :id"), {DbParam("id", ATaskId)})
            .toInt();
    };
    TBareMove move;
    move.TaskId = MiddleOf(AConnection, AFrom);
    move.FromColumnId = AFrom;
    move.FromPosition = placeOf(move.TaskId);
    move.ToColumnId = ATo;
    move.ToPosition = placeOf(MiddleOf(AConnection, ATo));
    return move;
}

// The fewest statements that move a card and keep both columns numbered 1..n.
void MoveBare(TDbConnection& AConnection, const TBareMove& AMove)
{
    AConnection.StartTransaction();
    AConnection.Execute(QStringLiteral("UPDATE zadanie SET kolejnosc = kolejnosc - 1 "
                                       "WHERE id_projekt_kolumna = :k AND kolejnosc > :o"),
                        {DbParam("k", AMove.FromColumnId), DbParam("o", AMove.FromPosition)});
    AConnection.Execute(QStringLiteral("UPDATE zadanie SET kolejnosc = kolejnosc + 1 "
                                       "WHERE id_projekt_kolumna = :k AND kolejnosc >= :o"),
                        {DbParam("k", AMove.ToColumnId), DbParam("o", AMove.ToPosition)});
    AConnection.Execute(
        QStringLiteral("UPDATE zadanie SET id_projekt_kolumna = :k, kolejnosc = :o, "
                       "wersja = wersja + 1 WHERE id = :id"),
        {DbParam("k", AMove.ToColumnId), DbParam("o", AMove.ToPosition), DbParam("id", AMove.TaskId)});
    AConnection.Commit();
}

// Whether the column's tasks hold the places 1..n, each one once.
bool NumberedOneToN(TDbConnection& AConnection, int AColumnId)
{
    const TDbRow row =
        AConnection
            .Query(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT kolejnosc), MIN(kolejnosc), "
                                  "MAX(kolejnosc) FROM zadanie WHERE id_projekt_kolumna = :k"),
                   {DbParam("k", AColumnId)})
            .First();
    const int count = row.Value(0).toInt();
    return row.Value(1).toInt() == count && row.Value(2).toInt() == 1 && row.Value(3).toInt() == count;
}

// Open, reload, move and the window's move on a board of ACount tasks; false when the board did
// not show what it should.
bool BenchBoard(TDbConnection& AConnection, TProjectRepository& AStore, const TBoardData& AData, int ACount,
                int ARounds)
{
    const QByteArray size = QByteArray::number(ACount);
    int lanes = 0;
    int cards = 0;
    std::unique_ptr<TProjectRepository> fresh;
    std::unique_ptr<TfrmTaskBoard> window;
    int modelLanes = 0;
    int rows = 0;
    // The three in turn, so that the machine's slow spells fall on the baseline as well.
    const std::vector<double> medians =
        bench::MedianMsInTurn(ARounds, {{[&] {
                                             window = OpenBoard(*fresh, AData, AData.Project.Id);
                                             lanes = window ? int(window->Lanes().size()) : 0;
                                         },
                                         [&] {
                                             window.reset();
                                             fresh = std::make_unique<TProjectRepository>(&AConnection);
                                         }},
                                        {[&] { modelLanes = ReadBoard(AStore, AData); }},
                                        {[&] { rows = ReadBare(AConnection, AData); }}});
    if (window)
        for (const TBoardLaneControl& lane : window->Lanes())
            cards += lane.View->LaneModel()->rowCount();
    window.reset();
    fresh.reset();
    bench::Report(("board.open." + size).constData(), medians[0], "ms", medians[2]);
    bench::Report(("board.reload." + size).constData(), medians[1], "ms", medians[2]);
    if (lanes != 8 || modelLanes != 8 || cards != ACount || rows != ACount) {
        std::fprintf(stderr, "tablica: %d kolumn, %d kart, %d zadań\n", lanes, cards, rows);
        return false;
    }

    // Moves between the middles of two columns, back and forth.
    const int from = AData.Columns.at(1).Id;
    const int to = AData.Columns.at(2).Id;
    int moving = 0;
    int before = 0;
    int target = 0;
    int step = 0;
    TBareMove bare;
    // The store's move and the bare one in turn, each taking the card from where the other left
    // the columns.
    const std::vector<double> moves = bench::MedianMsInTurn(
        21, {{[&] { AStore.Tasks().MoveTask(moving, target, before, -1, QStringLiteral("Tester"), false); },
              [&] {
                  const bool forth = step++ % 2 == 0;
                  moving = MiddleOf(AConnection, forth ? from : to);
                  target = forth ? to : from;
                  before = MiddleOf(AConnection, target);
              }},
             {[&] { MoveBare(AConnection, bare); },
              [&] {
                  const bool forth = step++ % 2 == 0;
                  bare = BareMoveOf(AConnection, forth ? from : to, forth ? to : from);
              }}});
    const double bareMove = moves[1];
    bench::Report(("board.move." + size).constData(), moves[0], "ms", bareMove);
    if (!NumberedOneToN(AConnection, from) || !NumberedOneToN(AConnection, to)) {
        std::fprintf(stderr, "tablica: kolumny nie są ponumerowane 1..n po przeniesieniach\n");
        return false;
    }

    // The same moves made by the window, which shows the board before and after each.
    window = OpenBoard(AStore, AData, AData.Project.Id);
    if (!window)
        return false;
    bool moved = true;
    const double windowMove = bench::MedianMs(
        21,
        [&] {
            moved = window->MoveCard(moving, target, 300) && moved;
            Settle();
        },
        [&] {
            const bool forth = step++ % 2 == 0;
            moving = MiddleOf(AConnection, forth ? from : to);
            target = forth ? 2 : 1; // the lanes of the two columns
            Settle();
        });
    bench::Report(("board.window_move." + size).constData(), windowMove, "ms", bareMove);
    return moved;
}

// One key typed into the search box of the open window, until the lanes show what it found.
bool BenchSearch(TProjectRepository& AStore, const TBoardData& AData)
{
    std::unique_ptr<TfrmTaskBoard> window = OpenBoard(AStore, AData, AData.Project.Id);
    if (!window)
        return false;
    const QString typed = QStringLiteral("numer 12");
    int found = 0;
    auto key = [&](int AIndex) {
        const TTaskBoard* before = window->Board();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(window->SearchEdit(), typed.at(AIndex).toLatin1());
        qint64 busy = timer.nsecsElapsed();
        // The pause after the key is idle time: only the turns of the event loop that work count
        // (a key that changes nothing leaves the board as it is: the wait then ends after 0.4 s).
        for (int wait = 0; wait < 800 && window->Board() == before; ++wait) {
            QThread::usleep(500);
            timer.restart();
            QCoreApplication::processEvents();
            busy += timer.nsecsElapsed();
        }
        timer.restart();
        Settle();
        busy += timer.nsecsElapsed();
        found = int(window->Board()->Tasks().size());
        return double(busy) / 1e6;
    };
    std::vector<double> times;
    for (int round = 0; round < 3; ++round) {
        window->SearchEdit()->clear();
        Settle();
        QThread::msleep(300);
        Settle();
        for (int i = 0; i < typed.size(); ++i)
            times.push_back(key(i));
    }
    std::sort(times.begin(), times.end());
    const TTaskArray& tasks = AStore.Tasks().GetTasks([&] {
        TTaskFilter filter;
        InitTaskFilter(filter, AData.CompanyId);
        filter.ProjectId = AData.Project.Id;
        return filter;
    }());
    int bareFound = 0;
    const double bare = bench::MedianMs(11, [&] {
        bareFound = 0;
        for (const TTask& task : tasks)
            if (task.Title.contains(typed.left(1), Qt::CaseInsensitive))
                ++bareFound;
    });
    bench::Report("board.search.50000", times[times.size() / 2], "ms", bare);
    return found > 0 && bareFound > 0;
}

} // namespace

int main(int argc, char** argv)
{
    bench::UseOffscreenUnlessAsked();
    QApplication app(argc, argv);
    bench::PrepareProjectBench();
    const auto folder = bench::BenchFolder();
    const QTemporaryDir& dir = *folder;

    // Inserts, each run into a fresh database.
    int run = 0;
    std::unique_ptr<TDbConnection> connection;
    std::unique_ptr<TProjectRepository> store;
    TBoardData data;
    auto freshDatabase = [&] {
        store.reset();
        connection = TdmDatabase::NewConnection(
            bench::SqliteParams(dir.filePath(QStringLiteral("insert%1.db").arg(++run))));
        store = std::make_unique<TProjectRepository>(connection.get());
        store->CreateSchema();
        store->SetClock([] { return QDateTime(Today, QTime(10, 0)); });
        data = MakeProject(*store);
    };
    const double insert = bench::MedianMs(
        3, [&] { InsertTasks(*store, data, InsertCount); }, freshDatabase);
    const double insertBare = bench::MedianMs(
        3, [&] { InsertBare(*connection, data, InsertCount); }, freshDatabase);
    bench::Report("board.insert.5000", insert, "ms", insertBare);

    // The board of 5,000 tasks saved by the store, with checklists and comments on some of them.
    freshDatabase();
    InsertTasks(*store, data, 5000);
    AddChecklistsAndComments(*store, 5000);
    if (!BenchBoard(*connection, *store, data, 5000, 11))
        return 1;

    // The board of 50,000 tasks.
    freshDatabase();
    InsertBare(*connection, data, 50000);
    AddChecklistsAndComments(*store, 50000);
    if (!BenchBoard(*connection, *store, data, 50000, 5))
        return 1;
    if (!BenchSearch(*store, data))
        return 1;

    // Every current project's board over the same tasks.
    int allCards = 0;
    int allRows = 0;
    std::unique_ptr<TProjectRepository> fresh;
    std::unique_ptr<TfrmTaskBoard> window;
    const std::vector<double> all =
        bench::MedianMsInTurn(5, {{[&] {
                                       window = OpenBoard(*fresh, data, 0);
                                       allCards = 0;
                                       if (window)
                                           for (const TBoardLaneControl& lane : window->Lanes())
                                               allCards += lane.View->LaneModel()->rowCount();
                                   },
                                   [&] {
                                       window.reset();
                                       fresh = std::make_unique<TProjectRepository>(connection.get());
                                   }},
                                  {[&] { allRows = ReadBareCompany(*connection, data); }}});
    window.reset();
    fresh.reset();
    bench::Report("board.all_projects.50000", all[0], "ms", all[1]);
    if (allCards != 50000 || allRows != 50000) {
        std::fprintf(stderr, "wszystkie projekty: %d kart, %d zadań\n", allCards, allRows);
        return 1;
    }
    return 0;
}
