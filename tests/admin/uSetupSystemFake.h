#pragma once
// The operating system's side of the SQL Server installation as a test wants it: a Windows that
// meets the requirements, a register of instances, a signer check that passes or refuses, and an
// elevated run that does what the installation script would (writes its log into the protected
// folder and registers the instance) or what the test asks of it instead. Restores this system's
// own side when it goes.

#include "admin/uSqlServerSetup.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>

class TSetupSystemFake
{
public:
    // What the elevated run saw and did.
    struct TRun
    {
        QString Program;
        QString Parameters;
        QString Verb;
    };
    using TElevatedRun = std::function<bool(const TRun& ARun, quint32& AExitCode, QString& AMessage)>;

    TSetupSystemFake()
    {
        TSqlServerSetupSystem system;
        system.CheckSystem = [](QString& AMessage) {
            AMessage.clear();
            return true;
        };
        system.IsInstanceRegistered = [this](const QString& AName) {
            QMutexLocker lock(&FMutex);
            return FRegistered.contains(AName.toUpper());
        };
        system.VerifySigner = [this](const QString& AFileName, QString& AMessage) {
            if (SignerAccepted)
                return true;
            AMessage = QStringLiteral("Plik %1 nie ma podpisu cyfrowego.").arg(AFileName);
            return false;
        };
        system.RunAndWait = [this](const QString& AProgram, const QString& AParameters, const QString& AVerb,
                                   quint64, TProcessShow, const TProcessKeepGoing& AKeepGoing,
                                   quint32& AExitCode, QString& AMessage) {
            ++Runs;
            const TRun run{AProgram, AParameters, AVerb};
            if (AVerb == QStringLiteral("runas"))
                return Elevated ? Elevated(run, AExitCode, AMessage) : DefaultElevated(AExitCode);
            return Unelevated ? Unelevated(run, AKeepGoing, AExitCode, AMessage) : true;
        };
        FPrevious = SetSqlServerSetupSystem(system);
    }
    ~TSetupSystemFake() { SetSqlServerSetupSystem(FPrevious); }
    TSetupSystemFake(const TSetupSystemFake&) = delete;
    TSetupSystemFake& operator=(const TSetupSystemFake&) = delete;

    void Register(const QString& AName)
    {
        QMutexLocker lock(&FMutex);
        FRegistered.insert(AName.toUpper());
    }

    // The log the elevated run leaves, as the script would write it.
    static void WriteLog(const QByteArray& ALog)
    {
        QDir().mkpath(ProtectedSetupFolder());
        QFile log(QDir(ProtectedSetupFolder()).filePath(QStringLiteral("install.log")));
        QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write(ALog);
    }

    std::atomic<bool> SignerAccepted{true};
    std::atomic<int> Runs{0};
    // Unset: the elevated run logs a clean installation and registers "VARNO".
    TElevatedRun Elevated;
    // The web installer's run; unset: it ends at once, having downloaded nothing.
    std::function<bool(const TRun& ARun, const TProcessKeepGoing& AKeepGoing, quint32& AExitCode,
                       QString& AMessage)>
        Unelevated;

private:
    bool DefaultElevated(quint32& AExitCode)
    {
        WriteLog("extract=0\r\nsetup=0\r\nfirewall=0\r\n");
        Register(QStringLiteral("VARNO"));
        AExitCode = 0;
        return true;
    }

    TSqlServerSetupSystem FPrevious;
    QMutex FMutex;
    QSet<QString> FRegistered;
};
