#pragma once
// The background work of the backup windows: one job on a thread of its own, whose progress texts
// and result come back to the main thread through queued calls. Each call first asks the window's
// token: once the window has gone (it released the token), what arrives late is dropped.
//
//     StartBackupJob<TResult>(FToken, work, failed, [this](QString text) { ... }, [this](TResult r) { ... });
//
// The work runs on the job's thread with copies only; it reaches the window through the two
// callbacks alone, which run on the main thread.

#include "foundation/uAppException.h"
#include "foundation/uDbMaintenance.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

// Whether the window of a job is still there. Created, released and read on the main thread.
class IDbBackupToken
{
public:
    virtual ~IDbBackupToken() = default;
    virtual bool IsReleased() const = 0;
    virtual void Release() = 0;
};

class TDbBackupToken : public IDbBackupToken
{
public:
    bool IsReleased() const override { return FReleased; }
    void Release() override { FReleased = true; }

private:
    bool FReleased = false;
};

// The token of the automatic backup window is the same kind of thing.
using IDbAutoBackupToken = IDbBackupToken;
using TDbAutoBackupToken = TDbBackupToken;

using TDbBackupTokenPtr = std::shared_ptr<IDbBackupToken>;

// Runs AWork on a new thread. Each progress text goes to AOnProgress, the result to AOnDone, both
// on the main thread and only while the token stands; AOnSettled runs on the main thread in
// every case once the result has arrived (applied or dropped). An exception of the work becomes
// the result AFailed makes of its text.
template <class TResult>
void StartBackupJob(TDbBackupTokenPtr AToken, std::function<TResult(const TDbMaintenanceProgress&)> AWork,
                    std::function<TResult(const QString& AError)> AFailed,
                    std::function<void(const QString& AText)> AOnProgress,
                    std::function<void(const TResult& AResult)> AOnDone,
                    std::function<void()> AOnSettled = {})
{
    QObject* main = QCoreApplication::instance();
    QThread* thread = QThread::create([=] {
        const TDbMaintenanceProgress progress = [main, AToken, AOnProgress](const QString& AText) {
            QMetaObject::invokeMethod(
                main,
                [AToken, AOnProgress, AText] {
                    if (!AToken->IsReleased() && AOnProgress)
                        AOnProgress(AText);
                },
                Qt::QueuedConnection);
        };
        TResult result;
        try {
            result = AWork(progress);
        } catch (...) {
            result = AFailed(ExceptionText(std::current_exception()));
        }
        QMetaObject::invokeMethod(
            main,
            [AToken, AOnDone, AOnSettled, result] {
                if (!AToken->IsReleased() && AOnDone)
                    AOnDone(result);
                if (AOnSettled)
                    AOnSettled();
            },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
