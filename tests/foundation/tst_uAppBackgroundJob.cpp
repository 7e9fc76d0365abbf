#include "uTestSupport.h"

#include "foundation/uAppBackgroundJob.h"
#include "foundation/uAppLog.h"

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <atomic>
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

    // The work reads its cancel between its steps: the user's stop ends it early and its answer
    // still comes; a drop, the owner's end or a newer request of the same kind end it too, and
    // nothing of it arrives. OnSettled runs once in every case.
    void theWorkReadsItsCancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("running on") << "" << true;
        QTest::newRow("stopped by the user") << "stop" << true;
        QTest::newRow("dropped") << "drop" << false;
        QTest::newRow("owner gone") << "owner" << false;
        QTest::newRow("newer request") << "request" << false;
    }

    void theWorkReadsItsCancel()
    {
        QFETCH(QString, how);
        QFETCH(bool, delivered);
        auto owner = std::make_unique<QObject>();
        const TAppJobCancelPtr cancel = NewJobCancel();
        TAppJobRequest request;
        auto gate = std::make_shared<QSemaphore>();
        auto seen = std::make_shared<std::atomic<int>>(-1);
        QList<bool> answers;
        int settled = 0;
        const auto work = [gate, seen](const TAppJobContext<>& AJob) {
            gate->acquire();
            seen->store(AJob.Cancelled() ? 1 : 0);
            return AJob.Cancelled();
        };
        const auto done = [&](bool ACancelled) { answers << ACancelled; };
        TAppJobOptions<> options;
        options.OnSettled = [&] { ++settled; };
        if (how == "request") {
            request.Start(owner.get(), work, done, options);
            request.Start(
                owner.get(), [] { return false; }, [](bool) {});
        } else {
            options.Cancel = cancel;
            RunBackgroundJob(owner.get(), work, done, options);
        }
        if (how == "stop")
            cancel->Stop();
        else if (how == "drop")
            cancel->Drop();
        else if (how == "owner")
            owner.reset();
        gate->release();
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(seen->load(), how.isEmpty() ? 0 : 1);
        QCOMPARE(answers, delivered ? QList<bool>{!how.isEmpty()} : QList<bool>());
        QCOMPARE(settled, 1);
    }

    // Progress texts reach the owner on the main thread, in the order the work sent them and
    // before its result; once the owner has gone they are dropped like the result.
    void progressReachesTheOwnerWhileItExists_data()
    {
        QTest::addColumn<bool>("ownerGone");
        QTest::newRow("owner there") << false;
        QTest::newRow("owner gone") << true;
    }

    void progressReachesTheOwnerWhileItExists()
    {
        QFETCH(bool, ownerGone);
        auto owner = std::make_unique<QObject>();
        auto gate = std::make_shared<QSemaphore>();
        QStringList events;
        QList<QThread*> threads;
        TAppJobOptions<> options;
        options.OnProgress = [&](const QString& AText) {
            events << AText;
            threads << QThread::currentThread();
        };
        RunBackgroundJob(
            owner.get(),
            [gate](const TAppJobContext<>& AJob) {
                AJob.Progress(QStringLiteral("Kopia bazy..."));
                gate->acquire();
                AJob.Progress(QStringLiteral("Sprawdzanie kopii..."));
                return 3;
            },
            [&](int AResult) { events << QString::number(AResult); }, options);
        QTRY_COMPARE(events, QStringList{QStringLiteral("Kopia bazy...")});
        if (ownerGone)
            owner.reset();
        gate->release();
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        QCoreApplication::processEvents();
        if (ownerGone) {
            QCOMPARE(events, QStringList{QStringLiteral("Kopia bazy...")});
            return;
        }
        QCOMPARE(events,
                 (QStringList{QStringLiteral("Kopia bazy..."), QStringLiteral("Sprawdzanie kopii..."), "3"}));
        QCOMPARE(threads, (QList<QThread*>{QThread::currentThread(), QThread::currentThread()}));
    }

    // A job with OnError hands it the text of an escaped exception, on the main thread and only
    // while its owner exists; the log stays quiet, for the owner shows the text.
    void anEscapedErrorGoesToOnError_data()
    {
        QTest::addColumn<bool>("ownerGone");
        QTest::newRow("owner there") << false;
        QTest::newRow("owner gone") << true;
    }

    void anEscapedErrorGoesToOnError()
    {
        QFETCH(bool, ownerGone);
        auto owner = std::make_unique<QObject>();
        auto gate = std::make_shared<QSemaphore>();
        QStringList errors;
        bool delivered = false;
        int settled = 0;
        TAppJobOptions<> options;
        options.OnError = [&](const QString& AError) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            errors << AError;
        };
        options.OnSettled = [&] { ++settled; };
        RunBackgroundJob(
            owner.get(),
            [gate]() -> int {
                gate->acquire();
                throw std::runtime_error("brak miejsca na dysku");
            },
            [&](int) { delivered = true; }, options);
        if (ownerGone)
            owner.reset();
        gate->release();
        QTRY_COMPARE(RunningBackgroundJobs(), 0);
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
        QCOMPARE(errors, ownerGone ? QStringList() : QStringList{QStringLiteral("brak miejsca na dysku")});
        QCOMPARE(settled, 1);
        QVERIFY(!ReadLog().contains(QStringLiteral("brak miejsca na dysku")));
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
