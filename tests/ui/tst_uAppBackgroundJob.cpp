#include "uTestSupport.h"

#include "foundation/uAppLog.h"
#include "ui/uAppBackgroundJob.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <stdexcept>

namespace {

QString ReadLog()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A job that waits for its gate and then answers AValue from the pool's thread.
struct TGatedJob
{
    std::shared_ptr<QSemaphore> Gate = std::make_shared<QSemaphore>();
    int Value = 0;

    auto Work() const
    {
        return [gate = Gate, value = Value] {
            gate->acquire();
            return qMakePair(value, QThread::currentThread());
        };
    }
};

} // namespace

class TTestAppBackgroundJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Two jobs of one test wait at once.
        QThreadPool::globalInstance()->setMaxThreadCount(
            qMax(4, QThreadPool::globalInstance()->maxThreadCount()));
    }

    void cleanup() { QTRY_COMPARE(RunningBackgroundJobs(), 0); }

    // The work runs on the pool and its result reaches the owner on the main thread; once the
    // owner is gone the result is dropped, and the job counts as done either way.
    void theResultReachesTheOwnerWhileItExists_data()
    {
        QTest::addColumn<bool>("ownerGone");
        QTest::newRow("owner there") << false;
        QTest::newRow("owner gone") << true;
    }

    void theResultReachesTheOwnerWhileItExists()
    {
        QFETCH(bool, ownerGone);
        auto owner = std::make_unique<QObject>();
        TGatedJob job{.Value = 7};
        QList<int> delivered;
        QThread* workThread = nullptr;
        QThread* doneThread = nullptr;
        RunBackgroundJob(owner.get(), job.Work(), [&](const QPair<int, QThread*>& AResult) {
            delivered << AResult.first;
            workThread = AResult.second;
            doneThread = QThread::currentThread();
        });
        QCOMPARE(RunningBackgroundJobs(), 1);
        if (ownerGone)
            owner.reset();
        job.Gate->release();
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        QCoreApplication::processEvents();
        if (ownerGone) {
            QVERIFY(delivered.isEmpty());
            return;
        }
        QCOMPARE(delivered, QList<int>{7});
        QVERIFY(workThread != QThread::currentThread());
        QCOMPARE(doneThread, QThread::currentThread());
    }

    // Of one request only the newest answer counts, whichever comes first; Drop turns down the
    // answer on its way.
    void aNewerRequestSupersedesTheOlder_data()
    {
        QTest::addColumn<bool>("olderAnswersLast");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QList<int>>("delivered");
        QTest::newRow("older answers last") << true << false << QList<int>{2};
        QTest::newRow("older answers first") << false << false << QList<int>{2};
        QTest::newRow("dropped") << true << true << QList<int>();
    }

    void aNewerRequestSupersedesTheOlder()
    {
        QFETCH(bool, olderAnswersLast);
        QFETCH(bool, dropped);
        QFETCH(QList<int>, delivered);
        QObject owner;
        TAppJobRequest request;
        TGatedJob older{.Value = 1};
        TGatedJob newer{.Value = 2};
        QList<int> answers;
        const auto done = [&](const QPair<int, QThread*>& AResult) { answers << AResult.first; };
        request.Start(&owner, older.Work(), done);
        request.Start(&owner, newer.Work(), done);
        if (dropped)
            request.Drop();
        (olderAnswersLast ? newer : older).Gate->release();
        QTRY_COMPARE(RunningBackgroundJobs(), 1);
        (olderAnswersLast ? older : newer).Gate->release();
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(answers, delivered);
    }

    // Work that raises delivers nothing and says so in the log.
    void anEscapedErrorIsLogged()
    {
        QObject owner;
        bool delivered = false;
        RunBackgroundJob(
            &owner, []() -> int { throw std::runtime_error("serwer nie odpowiada"); },
            [&](int) { delivered = true; });
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
        QVERIFY(ReadLog().contains(QStringLiteral("[BŁĄD] Błąd pracy w tle: serwer nie odpowiada")));
    }
};

ORVELA_TEST_MAIN(TTestAppBackgroundJob)
#include "tst_uAppBackgroundJob.moc"
