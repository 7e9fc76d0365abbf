#pragma once
// The state of a local SQL Server's service, asked before start-up waits for a server that is
// still starting after the computer booted.
//
// The program names services as Windows does ("MSSQLSERVER" for the default instance,
// "MSSQL$<INSTANCE>" for a named one). Here a local SQL Server runs as the systemd unit
// "mssql-server", which is always the default instance: a named instance has no unit of its own,
// and a computer without that unit (or without systemd) has no local server to wait for. Every
// query that cannot be answered leaves the state undetermined, which means: do not wait.

#include <QString>
#include <QStringList>
#include <functional>

enum TSqlServerServiceState
{
    sssUndetermined, // no such service, or it could not be asked
    sssStopped,
    sssStartPending,
    sssRunning,
    sssOther
};

struct TSqlServerServiceStatus
{
    TSqlServerServiceState State = sssUndetermined;
    bool AutoStart = false; // the service starts with the computer

    bool operator==(const TSqlServerServiceStatus&) const = default;
};

// The systemd unit that runs the service; empty when no unit can run it.
QString SqlServerUnitName(const QString& AServiceName);

// The answer of "systemctl show --property=LoadState,ActiveState,UnitFileState <unit>": a unit
// that is not loaded is undetermined; "active" is running, "activating" and "reloading" start
// pending, "inactive" and "failed" stopped, anything else other; "enabled" (and its variants)
// starts automatically.
TSqlServerServiceStatus ParseSystemctlShow(const QString& AOutput);

// Runs a command and answers its standard output; false when it could not be started, did not
// end in time or ended with an error. Replaceable for tests.
using TServiceCommandRunner =
    std::function<bool(const QString& AProgram, const QStringList& AArguments, QString& AOutput)>;
void SetServiceCommandRunner(TServiceCommandRunner ARunner);

// The state of the service now; never raises.
TSqlServerServiceStatus QuerySqlServerService(const QString& AServiceName);

// Milliseconds since the computer started (the boot clock); 0 when unknown.
qint64 MillisecondsSinceBoot();
