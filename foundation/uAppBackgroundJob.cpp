#include "uAppBackgroundJob.h"

#include "foundation/uAppException.h"
#include "foundation/uAppLog.h"

namespace {

std::atomic<int> GRunningJobs{0};

} // namespace

int RunningBackgroundJobs()
{
    return GRunningJobs.load();
}

TAppJobCancelPtr NewJobCancel()
{
    return std::make_shared<TAppJobCancel>();
}

namespace AppBackgroundJobDetail {

TRunningJob::TRunningJob()
{
    ++GRunningJobs;
}

TRunningJob::~TRunningJob()
{
    --GRunningJobs;
}

TJobState::TJobState(QObject* AOwner, TAppJobCancelPtr ACancel)
    : FOwner(AOwner), FOwned(AOwner != nullptr), FCancel(std::move(ACancel)),
      FOwnerGone(std::make_shared<std::atomic<bool>>(false))
{
    // The work cannot ask the weak reference from its thread; the owner's end is passed on to it
    // through a flag it can read.
    if (AOwner)
        FOwnerWatch =
            QObject::connect(AOwner, &QObject::destroyed, [gone = FOwnerGone] { gone->store(true); });
}

bool TJobState::Wanted() const
{
    if (FOwned && FOwner.isNull())
        return false;
    return !(FCancel && FCancel->Dropped());
}

bool TJobState::Cancelled() const
{
    return FOwnerGone->load() || (FCancel && FCancel->Stopped());
}

void TJobState::Settle()
{
    // A window that runs many jobs would otherwise gather one watch for each until it goes.
    if (FOwnerWatch)
        QObject::disconnect(FOwnerWatch);
    FOwnerWatch = {};
}

void LogEscapedError(std::exception_ptr AError)
{
    LogError(QStringLiteral("Błąd pracy w tle: ") + ExceptionLogText(AError));
}

QString ErrorText(std::exception_ptr AError)
{
    return ExceptionText(AError);
}

void PostToMainThread(std::function<void()> ACall)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(application, std::move(ACall), Qt::QueuedConnection);
}

} // namespace AppBackgroundJobDetail
