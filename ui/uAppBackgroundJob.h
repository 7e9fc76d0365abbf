#pragma once
// Background work of a window. The work runs on the thread pool and touches no control and no
// state it shares with the window (it gets copies of what it needs). Its result comes back to
// the main thread through one queued call and goes to the window's handler there, unless by then
// the window is gone (the owner is held weakly, as the token) or, for a request, a newer request
// of the same kind or Drop has superseded it. A result nobody wants is dropped without a word.
//
//   RunBackgroundJob(this, [params] { return FindServers(params); },
//                    [this](const TServerAnswer& AAnswer) { ShowServers(AAnswer); });
//
//   TAppJobRequest FDatabases;          // a member: only the newest list of databases counts
//   FDatabases.Start(this, work, done); // drops the answer of any earlier Start
//   FDatabases.Drop();                  // the server changed: the answer on its way is not wanted
//
// The work answers its failures in its result, as the database layer's background work does;
// an exception that escapes it anyway is logged and nothing is delivered. Owners and handlers
// live on the main thread (windows do); the work's result type must be copyable.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Jobs of the whole program started and not yet delivered or dropped (tests wait for none).
int RunningBackgroundJobs();

namespace AppBackgroundJobDetail {

// Counts a job from its start until its result was delivered or dropped.
class TRunningJob
{
public:
    TRunningJob();
    ~TRunningJob();
    TRunningJob(const TRunningJob&) = delete;
    TRunningJob& operator=(const TRunningJob&) = delete;
};

void LogEscapedError(std::exception_ptr AError);

// AWanted, asked on the main thread once the owner is known to be there, may still turn the
// result down.
template <typename TWork, typename TDone>
void Start(QObject* AOwner, std::function<bool()> AWanted, TWork AWork, TDone ADone)
{
    using TResult = std::decay_t<std::invoke_result_t<TWork&>>;
    auto running = std::make_shared<TRunningJob>();
    // The weak reference itself is read on the main thread only.
    auto owner = std::make_shared<QPointer<QObject>>(AOwner);
    QThreadPool::globalInstance()->start([running, owner, wanted = std::move(AWanted),
                                          work = std::move(AWork), done = std::move(ADone)]() mutable {
        std::optional<TResult> result;
        try {
            result.emplace(work());
        } catch (...) {
            LogEscapedError(std::current_exception());
            return;
        }
        QMetaObject::invokeMethod(
            qApp,
            [running, owner, wanted = std::move(wanted), done = std::move(done),
             result = std::move(*result)]() mutable {
                if (!owner->isNull() && (!wanted || wanted()))
                    done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace AppBackgroundJobDetail

// Runs AWork() on the pool and ADone(result) on the main thread while AOwner still exists.
template <typename TWork, typename TDone> void RunBackgroundJob(QObject* AOwner, TWork AWork, TDone ADone)
{
    AppBackgroundJobDetail::Start(AOwner, {}, std::move(AWork), std::move(ADone));
}

// One kind of request of an owner whose newest answer alone counts (a list asked for again, for
// another server). Main thread only.
class TAppJobRequest
{
public:
    // As RunBackgroundJob; the answer of every earlier Start of this request is dropped.
    template <typename TWork, typename TDone> void Start(QObject* AOwner, TWork AWork, TDone ADone)
    {
        const quint64 ticket = ++*FTicket;
        AppBackgroundJobDetail::Start(
            AOwner, [serial = FTicket, ticket] { return *serial == ticket; }, std::move(AWork),
            std::move(ADone));
    }
    // The answer on its way, if any, is no longer wanted.
    void Drop() { ++*FTicket; }

private:
    // Shared with the jobs' deliveries, so a request that went before its owner is still safe.
    std::shared_ptr<quint64> FTicket = std::make_shared<quint64>(0);
};
