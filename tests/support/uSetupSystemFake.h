#pragma once
// The workstation the SQL Server set-up tests pretend to run on, and the operating system's side
// of the installation as a test wants it: a Windows that
// meets the requirements, a register of instances, a signer check that passes or refuses, and an
// elevated run that does what the installation script would (writes its log into the protected
// folder and registers the instance) or what the test asks of it instead. Restores this system's
// own side when it goes.

#include "admindata/uSqlServerSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <functional>

// The environment of a Windows workstation "BIURO" of the user FIRMA\jan, with its program-files
// and system folders under ARoot.
inline void SetWorkstationEnvironment(const QTemporaryDir& ARoot)
{
    qputenv("COMPUTERNAME", "BIURO");
    qputenv("USERNAME", "jan");
    qputenv("USERDOMAIN", "FIRMA");
    qputenv("ProgramW6432", QFile::encodeName(ARoot.filePath(QStringLiteral("Program Files"))));
    qputenv("SystemRoot", QFile::encodeName(ARoot.filePath(QStringLiteral("Windows"))));
}

// A package file (not a real one: nothing here runs it) at ARoot/media/SQLEXPR_x64_ENU.exe.
inline QString WriteTestPackage(const QTemporaryDir& ARoot)
{
    const QString package = ARoot.filePath(QStringLiteral("media/SQLEXPR_x64_ENU.exe"));
    QDir().mkpath(QFileInfo(package).path());
    QFile file(package);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("MZ pakiet instalacyjny");
    return package;
}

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
