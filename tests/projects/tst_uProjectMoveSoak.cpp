#include "uTestSupport.h"

#include "uProjectStoreFixture.h"
#include "uTaskMoveSoak.h"

#include <QProcess>
#include <QSet>

namespace {

constexpr int Attempts = 200;

} // namespace

// Two processes, each with its own connection to one SQLite file, move the same dozen tasks
// around one board at once. Whatever the interleaving, no task may be lost, every move must
// either go through whole or be refused as stale, and every column must end numbered 1..n.
class TestProjectMoveSoak : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void concurrentMovesFromTwoProcesses()
    {
        TProjectStoreDatabase db;
        const TProject project = db.AddProject(QStringLiteral("WWW"));
        const TProjectColumnArray columns = db.Columns(project.Id);
        QSet<int> ids;
        for (int i = 0; i < 12; ++i) {
            TTask task;
            InitTask(task, project.Id, columns[i % columns.size()].Id);
            task.Title = QStringLiteral("Zadanie %1").arg(i + 1);
            db.Store->Tasks().SaveTask(task, QStringLiteral("Anna"), false);
            ids.insert(task.Id);
        }

        QProcess worker;
        worker.setProcessChannelMode(QProcess::SeparateChannels);
        worker.start(QStringLiteral(ORVELA_TASK_MOVE_WORKER),
                     {db.FileName(), QString::number(project.Id), QStringLiteral("20260302"),
                      QString::number(Attempts)});
        QVERIFY2(worker.waitForStarted(10000), qPrintable(worker.errorString()));
        QVERIFY(worker.waitForReadyRead(10000));
        QCOMPARE(worker.readLine().trimmed(), QByteArray("ready"));

        const TMoveSoakResult here = RunMoveSoak(*db.Store, project.Id, 7, Attempts);
        QVERIFY2(worker.waitForFinished(60000), "the second process did not finish");
        const QString errors = QString::fromUtf8(worker.readAllStandardError());
        QVERIFY2(worker.exitStatus() == QProcess::NormalExit && worker.exitCode() == 0, qPrintable(errors));
        const TMoveSoakResult there =
            TMoveSoakResult::FromText(QString::fromUtf8(worker.readAllStandardOutput()).trimmed());
        QVERIFY2(here.Failure.isEmpty(), qPrintable(here.Failure));
        QVERIFY2(there.Failure.isEmpty(), qPrintable(there.Failure));
        QCOMPARE(here.Moves + here.Conflicts, Attempts);
        QCOMPARE(there.Moves + there.Conflicts, Attempts);
        qInfo("moves %d and %d, stale %d and %d", here.Moves, there.Moves, here.Conflicts, there.Conflicts);

        // Every task is still there, once.
        QSet<int> stored;
        for (const TDbRow& row : db.Connection().Query(QStringLiteral("SELECT id FROM zadanie")))
            stored.insert(row.Int(QStringLiteral("id")));
        QCOMPARE(stored, ids);
        // Every column numbered 1..n.
        for (const TProjectColumn& column : columns) {
            int expected = 1;
            for (const TDbRow& row : db.Connection().Query(
                     QStringLiteral(
                         "SELECT kolejnosc FROM zadanie WHERE id_projekt_kolumna = :k ORDER BY kolejnosc"),
                     {{QStringLiteral("k"), column.Id}}))
                QCOMPARE(row.Int(QStringLiteral("kolejnosc")), expected++);
        }
        // No move was lost or counted twice: each raised its task's version once, and each change
        // of column left one history entry.
        QCOMPARE(db.Connection().Value(QStringLiteral("SELECT SUM(wersja) FROM zadanie")).toInt(),
                 here.Moves + there.Moves);
        QCOMPARE(db.Count(QStringLiteral("zadanie_zdarzenie"), QStringLiteral("rodzaj = 3")),
                 qint64(here.ColumnChanges + there.ColumnChanges));
        // The completion time follows the kind of column the task ended in.
        QCOMPARE(db.Connection()
                     .Value(QStringLiteral("SELECT COUNT(*) FROM zadanie z INNER JOIN projekt_kolumna k ON "
                                           "k.id = z.id_projekt_kolumna "
                                           "WHERE (k.rodzaj IN (3, 4)) <> (z.data_zakonczenia IS NOT NULL)"))
                     .toInt(),
                 0);
    }
};

ORVELA_TEST_MAIN(TestProjectMoveSoak)
#include "tst_uProjectMoveSoak.moc"
