// The second program of the start-up race tests (tst_uStartupRace).
//
//     shell_startup_racer <database file> <start at, ms since the epoch>
//
// One start of the program on a database, up to the prepared database, as StartSession does it
// before the sign-in. It waits for the given moment, so that two of them start together, connects
// (creating the file when missing), prepares the database and prints
// "ok <admin created 0/1> <one-time password>" or "error <message>".
//
//     shell_startup_racer start <log text | ->
//
// The whole start of the program (StartSession) in the data folder of ORVELA_DATA_DIR, killed
// with SIGKILL the moment it logs a line beginning with the given text ("-": never). It prints a
// line for every window it meets: "question" (the first-start question, answered "Baza lokalna"),
// "login" (the login window, closed), "dialog <title>: <message>" (any other message, answered
// with the button that ends the program), then "end".

#include "uShellTestSupport.h"

#include "shell/uOrvelaApp.h"

#include "foundation/uAppLog.h"

#include <QApplication>
#include <QDateTime>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <csignal>

namespace {

int Race(const QStringList& AArgs)
{
    QTextStream out(stdout);
    const qint64 wait = AArgs[2].toLongLong() - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(ulong(wait));

    TOrvelaSession session;
    session.Database = std::make_unique<TdmDatabase>();
    if (!session.Database->Connect(SqliteParams(QStringLiteral("Wspólna"), AArgs[1]))) {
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

void Say(const QString& ALine)
{
    QTextStream out(stdout);
    out << ALine << '\n';
    out.flush();
}

int Start(const QString& AKillAt)
{
    // The log's table sink sees every line from the first one until the database is prepared.
    if (AKillAt != QStringLiteral("-"))
        SetLogTableWriter([AKillAt](const TLogEntry& AEntry) {
            if (AEntry.Text.startsWith(AKillAt))
                std::raise(SIGKILL);
            return true;
        });
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || !window->isVisible() || window->property("answered").toBool())
            return;
        window->setProperty("answered", true);
        if (auto* login = qobject_cast<TfrmLogin*>(window)) {
            Say(QStringLiteral("login"));
            login->CloseButton()->click();
        } else if (auto* dialog = qobject_cast<TfrmAppDialog*>(window)) {
            const TAppDialogOptions& options = dialog->Options();
            if (options.Title == QStringLiteral("Baza danych programu") && dialog->IsButtonVisible(dbYes)) {
                Say(QStringLiteral("question"));
                dialog->ButtonControl(dbYes)->click();
                return;
            }
            Say(QStringLiteral("dialog ") + options.Title + QStringLiteral(": ") + options.Message);
            const TAppDialogButton end = dialog->IsButtonVisible(dbCancel) ? dbCancel
                                         : dialog->IsButtonVisible(dbNo)   ? dbNo
                                                                           : dbOk;
            dialog->ButtonControl(end)->click();
        } else {
            Say(QStringLiteral("window ") + window->metaObject()->className());
            window->close();
        }
    });
    answer.start();
    TOrvelaSession session;
    TOrvelaApp::ClearSession(session);
    TOrvelaApp::StartSession(session);
    TOrvelaApp::EndSession(session);
    Say(QStringLiteral("end"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: " << args.value(0) << " <database file> <start at>\n"
                            << "       " << args.value(0) << " start <log text | ->\n";
        return 2;
    }
    TOrvelaApp::RegisterModules();
    if (args[1] == QStringLiteral("start"))
        return Start(args[2]);
    return Race(args);
}
