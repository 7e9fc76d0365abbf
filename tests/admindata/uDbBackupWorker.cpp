// The second process of the crash test of backups (tst_uDbBackupCrash): makes a backup or a
// restore of a SQLite database and, when asked, is killed (SIGKILL) right after a named step.
//
//     admin_backup_worker backup <database> <zip> [<step>]
//     admin_backup_worker restore <database> <backup> <safety folder> [<step>]
//
// Every progress text is printed on its own line as it comes; the last line is "ok" or
// "error: <message>" (exit code 0 or 1).

#include "admindata/uDbFileBackup.h"
#include "uBackupTestSupport.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    const bool backup = args.value(1) == QStringLiteral("backup");
    const bool restore = args.value(1) == QStringLiteral("restore");
    if ((!backup || args.size() < 4) && (!restore || args.size() < 5)) {
        err << "usage: " << args.value(0)
            << " backup <database> <zip> [<step>] | restore <database> <backup> "
            << "<safety folder> [<step>]\n";
        return 2;
    }
    BackupTest::RegisterProgramModules();
    const QString killAt = args.value(backup ? 4 : 5);
    TDbFileBackup::SetStepObserver([killAt](const QString& AStep) {
        if (AStep == killAt)
            std::raise(SIGKILL);
    });
    const TDbMaintenanceProgress progress = [](const QString& AText) {
        std::printf("%s\n", AText.toUtf8().constData());
        std::fflush(stdout);
    };
    TDbConnectionParams params;
    params.Provider = QStringLiteral("SQLite");
    params.Database = args[2];
    QString message;
    bool done = false;
    if (backup) {
        done = TDbFileBackup::BackupSqlite(params, args[3], message, progress);
    } else {
        const TDbRestoreResult result = TDbFileBackup::RestoreSqlite(params, args[3], args[4], progress);
        done = result.Success;
        message = result.Message;
    }
    std::printf("%s\n", done ? "ok" : ("error: " + message).toUtf8().constData());
    return done ? 0 : 1;
}
