/*
 * Asks systemctl about the local SQL Server unit, turns the answer into a status and reads the
 * boot clock. A query maps the service name to a unit, runs the command through a replaceable
 * runner and parses the output. A failure at any of these steps yields the default status. The
 * runner is one object shared by all callers and has no lock.
 */
#include "uSqlServerService.h"

#include "foundation/uAppText.h"

#include <QProcess>
#include <QStandardPaths>
#include <time.h>

namespace {

const QString DefaultInstanceService = QStringLiteral("MSSQLSERVER");
const QString ServerUnit = QStringLiteral("mssql-server");
constexpr int CommandTimeoutMs = 3000;

// Blocks the caller for up to 3 s to start and 3 s to finish, plus up to 3 s after a kill. AOutput
// stays empty unless the command succeeds.
bool RunCommand(const QString& AProgram, const QStringList& AArguments, QString& AOutput)
{
    AOutput.clear();
    const QString program = QStandardPaths::findExecutable(AProgram);
    if (program.isEmpty())
        return false;
    QProcess process;
    // The answer is parsed: the command's own language must not change its words.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    environment.insert(QStringLiteral("SYSTEMD_PAGER"), QString());
    process.setProcessEnvironment(environment);
    process.start(program, AArguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(CommandTimeoutMs))
        return false;
    if (!process.waitForFinished(CommandTimeoutMs)) {
        process.kill();
        process.waitForFinished(CommandTimeoutMs);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    AOutput = QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

TServiceCommandRunner& CommandRunner()
{
    // Created at first use, so it is ready even for a call made during static initialization.
    static TServiceCommandRunner runner = RunCommand;
    return runner;
}

} // namespace

QString SqlServerUnitName(const QString& AServiceName)
{
    return SameTextAscii(TrimText(AServiceName), DefaultInstanceService) ? ServerUnit : QString();
}

TSqlServerServiceStatus ParseSystemctlShow(const QString& AOutput)
{
    QString loadState, activeState, unitFileState;
    for (const QString& line : SplitLines(AOutput)) {
        // Splits at the first "=": "ActiveState=active" gives position 11. Lines with no "=" or no
        // key are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = TrimText(line.left(eq));
        const QString value = TrimText(line.mid(eq + 1));
        if (key == QStringLiteral("LoadState"))
            loadState = value;
        else if (key == QStringLiteral("ActiveState"))
            activeState = value;
        else if (key == QStringLiteral("UnitFileState"))
            unitFileState = value;
    }
    TSqlServerServiceStatus status;
    // Returning here also leaves AutoStart false, whatever UnitFileState says.
    if (loadState != QStringLiteral("loaded"))
        return status;
    if (activeState == QStringLiteral("active"))
        status.State = sssRunning;
    else if (activeState == QStringLiteral("activating") || activeState == QStringLiteral("reloading"))
        status.State = sssStartPending;
    else if (activeState == QStringLiteral("inactive") || activeState == QStringLiteral("failed"))
        status.State = sssStopped;
    else
        status.State = sssOther;
    // The prefix test accepts "enabled-runtime" as well as "enabled".
    status.AutoStart = unitFileState.startsWith(QStringLiteral("enabled"));
    return status;
}

void SetServiceCommandRunner(TServiceCommandRunner ARunner)
{
    // An empty function restores RunCommand, so the runner can always be called.
    CommandRunner() = ARunner ? std::move(ARunner) : TServiceCommandRunner(RunCommand);
}

TSqlServerServiceStatus QuerySqlServerService(const QString& AServiceName)
{
    const QString unit = SqlServerUnitName(AServiceName);
    if (unit.isEmpty())
        return TSqlServerServiceStatus();
    QString output;
    try {
        if (!CommandRunner()(QStringLiteral("systemctl"),
                             {QStringLiteral("show"),
                              QStringLiteral("--property=LoadState,ActiveState,UnitFileState"),
                              QStringLiteral("--"), unit},
                             output))
            return TSqlServerServiceStatus();
    } catch (...) {
        // A replaced runner may throw anything, and the query promises not to raise.
        return TSqlServerServiceStatus();
    }
    return ParseSystemctlShow(output);
}

qint64 MillisecondsSinceBoot()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return 0;
    // Widened before multiplying; 12 s and 345678901 ns give 12345.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
