#pragma once
// What the connections window needs of the SQL Server set-up: the provider option that a local
// instance is reached directly, and the entry point of the set-up window. Installing SQL Server
// on this computer comes with the administration windows; until they register their set-up,
// SqlServerSetupFunc() is empty and the connections window says the installation is not
// available here.

#include "foundation/uDbConnectionParams.h"

#include <QString>
#include <functional>

// The option lines with "SQL Server.Provider=prDirect" appended when neither
// "SQL Server.Provider" nor "Provider" is set (names ignoring case); trimmed.
QString EnsureDirectProvider(const QString& AOptions);

// Installs or picks a local instance; true with its connection (provider, server, port, user,
// password) and a message for the user; false, possibly with a message, when it did not.
using TSqlServerSetupFunc = std::function<bool(TDbConnectionParams& AParams, QString& AMessage)>;
void SetSqlServerSetupFunc(TSqlServerSetupFunc AFunc);
const TSqlServerSetupFunc& SqlServerSetupFunc();
