#include "uAppEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

QString EnvText(const char* AName)
{
    return qEnvironmentVariable(AName);
}

} // namespace

QString ComputerName()
{
    QString name = EnvText("COMPUTERNAME");
    if (!name.isEmpty())
        return name;
    name = QSysInfo::machineHostName();
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.toUpper().left(15);
}

QString WindowsUserName()
{
    QString name = EnvText("USERNAME");
    if (name.isEmpty())
        name = EnvText("USER");
    if (!name.isEmpty())
        return name;
    // Services, cron and containers often start programs without USER: the account of the
    // process still says who ran a schema step or wrote a log line.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

QString UserDomain()
{
    return EnvText("USERDOMAIN");
}

QString ApplicationExeFileName()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Before the application object exists: the link of the running process.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}
