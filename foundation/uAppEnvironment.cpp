#include "uAppEnvironment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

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
    const QString name = EnvText("USERNAME");
    return name.isEmpty() ? EnvText("USER") : name;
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
