// Orvela: projects, task boards and billing for small firms.

#include "foundation/uAppDataFolder.h"
#include "foundation/uAppLog.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    EnsureAppDataDirectory();
    LogInfoFmt(QStringLiteral("Start programu Orvela %s."), {QStringLiteral(ORVELA_VERSION)});
    return 0;
}
