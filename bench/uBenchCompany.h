#pragma once
// The database and the company every project benchmark starts from.

#include "access/uCompany.h"
#include "access/uCompanyRepository.h"
#include "access/uUserSchema.h"
#include "foundation/uAppDate.h"
#include "foundation/uDbConnectionParams.h"
#include "projects/uProjectRepository.h"
#include "projects/uProjectSchema.h"
#include "ui/uAppUi.h"

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace bench {

// The windows of a benchmark are shown on the offscreen platform unless another one is asked
// for; called before the application is made.
inline void UseOffscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// What the program's start-up does before a project window opens: the look of the windows, the
// time zone and every module's schema steps.
inline void PrepareProjectBench()
{
    InitializeAppUi();
    KeepStartupTimeZone();
    RegisterCompanySchema();
    RegisterUserSchemaSteps();
    RegisterProjectSchema();
}

// The folder of the benchmark's databases: in memory where the system offers one, so the disk
// under a shared machine does not decide the figures.
inline std::unique_ptr<QTemporaryDir> BenchFolder()
{
    const QString memoryFolder = QStringLiteral("/dev/shm");
    return QFileInfo(memoryFolder).isDir()
               ? std::make_unique<QTemporaryDir>(memoryFolder + QStringLiteral("/orvela-bench-XXXXXX"))
               : std::make_unique<QTemporaryDir>();
}

// A new SQLite database file of the benchmark's own.
inline TDbConnectionParams SqliteParams(const QString& AFile)
{
    TDbConnectionParams params;
    params.Name = QStringLiteral("bench");
    params.Provider = QStringLiteral("SQLite");
    params.Database = AFile;
    params.SpecificOptions = QStringLiteral("SQLite.ForceCreateDatabase=True\r\n");
    return params;
}

// The one company of the benchmark's data, saved.
inline TCompany MakeCompany(TProjectRepository& AStore)
{
    TCompany company;
    InitCompany(company, ckBusiness);
    company.ShortName = QStringLiteral("Varno");
    company.Name = QStringLiteral("Varno sp. z o.o.");
    company.Nip = QStringLiteral("1234563218");
    AStore.Companies().Save(company);
    return company;
}

} // namespace bench
