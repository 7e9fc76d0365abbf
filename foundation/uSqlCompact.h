#pragma once
// SQL Server Compact 4.0 files. Their runtime (a Windows COM provider, activated from a private
// folder beside the program) does not exist on this platform: the rules that find a runtime
// folder and recognise the Compact option are kept, and every attempt to use the runtime ends
// with the program's own message, so the provider "SQL Server Compact" reports itself
// unavailable.

#include <QString>
#include <QStringList>

// The Compact OLE DB provider's registration; there is no such registry here: false.
bool IsSqlCompactRegistered(bool AView64);
bool IsSqlCompactInstalled();
// The folder holds both "Varno.SqlCompact40.manifest" and "sqlceoledb40.dll".
bool IsSqlCompactRuntimeFolder(const QString& AFolder);
// The private runtime folder: "<exe folder>/SQLCompact/amd64", else "Base/SQLCompact/amd64"
// under the executable's folder or one of its seven nearest ancestors; empty when none.
// AExeFolder empty: the running program's folder.
QString SqlCompactRuntimeFolder(const QString& AExeFolder = QString());
// A runtime folder is found or the provider is installed.
bool IsSqlCompactUsable();
// Activation contexts do not exist here: false with the program's message.
bool CreateSqlCompactActCtx(const QString& AFolder, QString& AError);
// Whether Compact files can be used on the calling thread; false with the reason.
bool EnsureSqlCompactActivated(QString& AError);
// Creates an empty Compact file; false with the reason (always, here).
bool CreateSqlCompactDatabase(const QString& AFileName, QString& AError, int ALcid = 1045);
