/*
 * Keeps one atomic count of background jobs, raised and lowered by TRunningJob on whichever thread
 * creates or frees it, and logs exceptions that escape the work.
 */
#include "uAppBackgroundJob.h"

#include "foundation/uAppException.h"
#include "foundation/uAppLog.h"

#include <atomic>

namespace {

std::atomic<int> GRunningJobs{0};

} // namespace

int RunningBackgroundJobs()
{
    return GRunningJobs.load();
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

void LogEscapedError(std::exception_ptr AError)
{
    LogError(QStringLiteral("Błąd pracy w tle: ") + ExceptionText(AError));
}

} // namespace AppBackgroundJobDetail
