/*
 * Adds a direct-provider line to option text that names no provider, and keeps one process-wide
 * set-up function that one side registers and the other reads.
 */
#include "uSqlServerSetup.h"

#include "foundation/uAppText.h"

namespace {

TSqlServerSetupFunc GSetupFunc;

} // namespace

QString EnsureDirectProvider(const QString& AOptions)
{
    QString options = TrimText(AOptions);
    for (const QString& line : SplitLines(options)) {
        const QString name = TrimText(line.section(QLatin1Char('='), 0, 0));
        // A line without "=" counts whole as the name; "Encrypt=yes" alone matches neither and
        // gets the provider line after CR LF.
        if (SameTextAscii(name, QStringLiteral("SQL Server.Provider")) ||
            SameTextAscii(name, QStringLiteral("Provider")))
            return options;
    }
    if (!options.isEmpty())
        options += QStringLiteral("\r\n");
    return TrimText(options + QStringLiteral("SQL Server.Provider=prDirect"));
}

void SetSqlServerSetupFunc(TSqlServerSetupFunc AFunc)
{
    GSetupFunc = std::move(AFunc);
}

const TSqlServerSetupFunc& SqlServerSetupFunc()
{
    return GSetupFunc;
}
