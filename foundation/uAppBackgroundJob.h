#pragma once
// Background work: the one way the program runs it. The work runs on the thread pool and touches
// no control and no state it shares with the window (it gets copies of what it needs). Its
// progress and its result come back to the main thread through queued calls and go to the
// owner's handlers there, unless by then nobody waits for them: the owner is gone (it is held
// weakly, as the token), the job's cancel was dropped, or a newer request of the same kind
// superseded it. What nobody wants is dropped without a word.
//
//   RunBackgroundJob(this, [params] { return FindServers(params); },
//                    [this](const TServerAnswer& AAnswer) { ShowServers(AAnswer); });
//
// Long work takes what it may know of its job: it reports its progress, and it looks at
// Cancelled() between its steps (the user stopped it, or nobody waits for it any more):
//
//   TAppJobOptions<> options;
//   options.Cancel = FStop;                  // FStop->Stop() from "Przerwij"
//   options.OnProgress = [this](const QString& AText) { ShowStatus(AText); };
//   options.OnError = [this](const QString& AError) { Fail(AError); };
//   RunBackgroundJob(
//       this,
//       [params](const TAppJobContext<>& AJob) {
//           for (const TStep& step : params.Steps) {
//               if (AJob.Cancelled())
//                   return TResult::Stopped();
//               AJob.Progress(step.Text);
//               ...
//           }
//       },
//       [this](const TResult& AResult) { Finish(AResult); }, std::move(options));
//
//   TAppJobRequest FDatabases;          // a member: only the newest list of databases counts
//   FDatabases.Start(this, work, done); // drops the answer of any earlier Start
//   FDatabases.Drop();                  // the server changed: the answer on its way is not wanted
//
// The work answers its failures in its result where it can, as the database layer's background
// work does; an exception that escapes it anyway goes, as its text, to OnError when the job has
// one, and otherwise to the log with nothing delivered. Owners and handlers live on the main
// thread (windows do); the result and progress types must be copyable.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Jobs of the whole program started and not yet delivered or dropped (tests wait for none).
int RunningBackgroundJobs();

// The cancel of one or more jobs, shared by them and whoever started them. Safe from any thread:
// a window sets it on the main thread, a test or the work itself may set it on the work's.
class TAppJobCancel
{
public:
    // The work should end at its next step; its result (saying it stopped) still comes.
    void Stop() noexcept { FStopped.store(true); }
    // Nobody waits any more: the work should end at its next step, and its progress and result
    // are dropped.
    void Drop() noexcept
    {
        FDropped.store(true);
        FStopped.store(true);
    }
    bool Stopped() const noexcept { return FStopped.load(); }
    bool Dropped() const noexcept { return FDropped.load(); }

private:
    std::atomic<bool> FStopped{false};
    std::atomic<bool> FDropped{false};
};
using TAppJobCancelPtr = std::shared_ptr<TAppJobCancel>;

TAppJobCancelPtr NewJobCancel();

// What a job may have besides its work and its result's handler. The handlers run on the main
// thread.
template <typename TProgress = QString> struct TAppJobOptions
{
    // Stops or drops the job from outside (the user's "Przerwij", a window that goes).
    TAppJobCancelPtr Cancel;
    // Each progress the work reports, while its result would still be delivered.
    std::function<void(const TProgress& AProgress)> OnProgress;
    // The text of an exception that escaped the work, in place of its result.
    std::function<void(const QString& AError)> OnError;
    // Once the job has ended, whether its result was delivered or dropped (a count of running
    // operations kept outside the owner).
    std::function<void()> OnSettled;
};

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

// Whom a job answers to. Made and settled on the main thread; Cancelled() is read anywhere.
class TJobState
{
public:
    TJobState(QObject* AOwner, TAppJobCancelPtr ACancel);
    TJobState(const TJobState&) = delete;
    TJobState& operator=(const TJobState&) = delete;

    // Main thread: the owner (when there was one) is still there and the job was not dropped.
    bool Wanted() const;
    // Any thread: stopped, dropped, or the owner has gone.
    bool Cancelled() const;
    // Main thread: the job has ended; the owner is no longer watched.
    void Settle();

private:
    QPointer<QObject> FOwner;
    bool FOwned = false;
    TAppJobCancelPtr FCancel;
    std::shared_ptr<std::atomic<bool>> FOwnerGone;
    QMetaObject::Connection FOwnerWatch;
};

void LogEscapedError(std::exception_ptr AError);
QString ErrorText(std::exception_ptr AError);
// Queues ACall to the main thread; nothing when the program is ending and nobody is left there.
void PostToMainThread(std::function<void()> ACall);

} // namespace AppBackgroundJobDetail

// What the work sees of its job, on the work's thread.
template <typename TProgress = QString> class TAppJobContext
{
public:
    TAppJobContext(std::shared_ptr<AppBackgroundJobDetail::TJobState> AState,
                   std::function<void(const TProgress&)> AOnProgress)
        : FState(std::move(AState)), FOnProgress(std::move(AOnProgress))
    {
    }

    // The user stopped the job, or nobody waits for its result any more: end at the next step.
    bool Cancelled() const { return FState->Cancelled(); }
    // Queued to the job's OnProgress; not waited for, so the work goes on at once.
    void Progress(TProgress AProgress) const
    {
        if (!FOnProgress)
            return;
        AppBackgroundJobDetail::PostToMainThread(
            [state = FState, handler = FOnProgress, progress = std::move(AProgress)] {
                if (state->Wanted())
                    handler(progress);
            });
    }

private:
    std::shared_ptr<AppBackgroundJobDetail::TJobState> FState;
    std::function<void(const TProgress&)> FOnProgress;
};

// Runs AWork on the pool and ADone(result) on the main thread while the job is wanted. AWork
// takes nothing, or a const TAppJobContext<TProgress>&. AOwner may be null: the cancel alone then
// decides (work started by a module without a window of its own).
template <typename TWork, typename TDone, typename TProgress = QString>
void RunBackgroundJob(QObject* AOwner, TWork AWork, TDone ADone, TAppJobOptions<TProgress> AOptions = {})
{
    using TContext = TAppJobContext<TProgress>;
    constexpr bool takesContext = std::is_invocable_v<TWork&, const TContext&>;
    using TResult =
        std::decay_t<typename std::conditional_t<takesContext, std::invoke_result<TWork&, const TContext&>,
                                                 std::invoke_result<TWork&>>::type>;
    auto running = std::make_shared<AppBackgroundJobDetail::TRunningJob>();
    auto state = std::make_shared<AppBackgroundJobDetail::TJobState>(AOwner, std::move(AOptions.Cancel));
    QThreadPool::globalInstance()->start([running, state, work = std::move(AWork), done = std::move(ADone),
                                          options = std::move(AOptions)]() mutable {
        std::optional<TResult> result;
        QString error;
        try {
            if constexpr (takesContext)
                result.emplace(work(TContext(state, options.OnProgress)));
            else
                result.emplace(work());
        } catch (...) {
            if (options.OnError)
                error = AppBackgroundJobDetail::ErrorText(std::current_exception());
            else
                AppBackgroundJobDetail::LogEscapedError(std::current_exception());
        }
        AppBackgroundJobDetail::PostToMainThread(
            [running, state, done = std::move(done), onError = std::move(options.OnError),
             onSettled = std::move(options.OnSettled), result = std::move(result), error]() mutable {
                if (state->Wanted()) {
                    if (result)
                        done(std::move(*result));
                    else if (onError)
                        onError(error);
                }
                state->Settle();
                if (onSettled)
                    onSettled();
            });
    });
}

// One kind of request of an owner whose newest answer alone counts (a list asked for again, for
// another server). Each Start has a cancel of its own, dropped by the next Start, by Drop and when
// the request goes; the work of a dropped request sees itself cancelled. Main thread only.
class TAppJobRequest
{
public:
    TAppJobRequest() = default;
    TAppJobRequest(const TAppJobRequest&) = delete;
    TAppJobRequest& operator=(const TAppJobRequest&) = delete;
    ~TAppJobRequest() { Drop(); }

    // As RunBackgroundJob (with the request's cancel in place of AOptions.Cancel); the answer of
    // every earlier Start of this request is dropped.
    template <typename TWork, typename TDone, typename TProgress = QString>
    void Start(QObject* AOwner, TWork AWork, TDone ADone, TAppJobOptions<TProgress> AOptions = {})
    {
        Drop();
        FCurrent = NewJobCancel();
        AOptions.Cancel = FCurrent;
        RunBackgroundJob(AOwner, std::move(AWork), std::move(ADone), std::move(AOptions));
    }
    // The answer on its way, if any, is no longer wanted.
    void Drop()
    {
        if (FCurrent)
            FCurrent->Drop();
        FCurrent.reset();
    }

private:
    TAppJobCancelPtr FCurrent;
};
