// The second program of the start-up race test (tst_uStartupRace): one start of the program on a
// database, up to the prepared database, as StartSession does it before the sign-in.
//
//     shell_startup_racer <database file> <start at, ms since the epoch>
//
// It waits for the given moment, so that two of them start together, connects (creating the file
// when missing), prepares the database and prints "ok <admin created 0/1> <one-time password>"
// or "error <message>".

#include "uShellTestSupport.h"

#include "shell/uOrvelaApp.h"

#include <QApplication>
#include <QDateTime>
#include <QTextStream>
#include <QThread>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: " << args.value(0) << " <database file> <start at>\n";
        return 2;
    }
    TOrvelaApp::RegisterModules();
    const qint64 wait = args[2].toLongLong() - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(ulong(wait));

    TOrvelaSession session;
    session.Database = std::make_unique<TdmDatabase>();
    if (!session.Database->Connect(SqliteParams(QStringLiteral("Wspólna"), args[1]))) {
        out << "error not connected\n";
        return 1;
    }
    bool created = false;
    QString error;
    const bool prepared = TOrvelaApp::PrepareDatabase(session, created, error);
    if (prepared)
        out << "ok " << int(created) << ' ' << session.InitialAdminPassword << '\n';
    else
        out << "error " << error << '\n';
    out.flush();
    TOrvelaApp::EndSession(session);
    return prepared ? 0 : 1;
}
