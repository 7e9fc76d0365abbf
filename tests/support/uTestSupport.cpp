/*
 * Points the home, XDG and program data variables at folders under a temporary root, and finds the
 * folder for test output. The environment has to exist before code looks those folders up, so
 * ORVELA_TEST_MAIN creates it ahead of the application object.
 */
#include "uTestSupport.h"

#include <QDir>
#include <QStandardPaths>
#include <sys/stat.h>

TTestEnvironment::TTestEnvironment()
{
    const QString root = FRoot.path();
    auto setFolder = [&](const char* AVariable, const QString& AName) {
        const QString path = root + QLatin1Char('/') + AName;
        // The folder must exist before chmod; a runtime folder is expected to be open to its owner
        // alone.
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), 0700);
        qputenv(AVariable, QFile::encodeName(path));
    };
    setFolder("HOME", QStringLiteral("home"));
    setFolder("XDG_CONFIG_HOME", QStringLiteral("config"));
    setFolder("XDG_DATA_HOME", QStringLiteral("data"));
    setFolder("XDG_CACHE_HOME", QStringLiteral("cache"));
    setFolder("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    setFolder("ORVELA_DATA_DIR", QStringLiteral("appdata"));
    setFolder("ProgramData", QStringLiteral("programdata"));
    QStandardPaths::setTestModeEnabled(true);
}

QString TTestEnvironment::DataFolder() const
{
    return FRoot.path() + QStringLiteral("/appdata");
}

QString TestOutputFolder()
{
    QString folder = qEnvironmentVariable("ORVELA_TEST_OUTPUT");
    // Unset and empty both lead to the default.
    if (folder.isEmpty())
        folder = QDir::currentPath() + QStringLiteral("/test-output");
    QDir().mkpath(folder);
    return folder;
}
