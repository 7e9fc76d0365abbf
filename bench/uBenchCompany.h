#pragma once
// The database and the company every project benchmark starts from.

#include "access/uCompany.h"
#include "foundation/uDbConnectionParams.h"
#include "projects/uProjectRepository.h"

#include <QString>

namespace bench {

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
