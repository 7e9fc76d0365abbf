// The first program of the session-takeover test (tst_uSessionTakeover): a program instance that
// signs in and then waits in the company choice, as a user does at start-up.
//
//     shell_session_holder <database file> <login> <password> <watch interval ms>
//
// It uses the data folder of its environment, writes its own default connection to the database
// file, signs in, and prints one line per event: "ready" once the company choice is shown,
// "dialog <title>\t<message>" for every message dialog (answered with OK), then
// "result <started> <terminated>", "log <log file>" and, for any window it did not expect,
// "unexpected <class>". It gives up after 30 s (exit code 3).

#include "uShellTestSupport.h"

#include "shell/uAppStartup.h"
#include "shell/uCompanySelectForm.h"
#include "shell/uLoginForm.h"
#include "shell/uOrvelaApp.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    const auto say = [&out](const QString& ALine) {
        out << ALine << '\n';
        out.flush();
    };
    if (args.size() != 5) {
        QTextStream(stderr) << "usage: " << args.value(0)
                            << " <database file> <login> <password> <watch interval ms>\n";
        return 2;
    }
    QTimer::singleShot(30000, [&] {
        say(QStringLiteral("timeout"));
        std::_Exit(3);
    });

    TOrvelaApp::RegisterModules();
    TAppStartup::SetTakeoverWatchInterval(args[4].toInt());
    WriteConnections(TDbConnectionConfig::DefaultFileName(),
                     {SqliteParams(QStringLiteral("Wspólna"), args[1])}, QStringLiteral("Wspólna"));

    TModalScript script;
    script.ThenWindow<TfrmLogin>([&](TfrmLogin* AForm) {
        AForm->LoginEdit()->setText(args[2]);
        AForm->PasswordEdit()->setText(args[3]);
        FindControl<QPushButton>(AForm, "btnLogin")->click();
    });
    script.ThenWindow<TfrmCompanySelect>([&](TfrmCompanySelect*) { say(QStringLiteral("ready")); });
    script.ThenDialog(dbOk, [&](TfrmAppDialog* ADialog) {
        say(QStringLiteral("dialog ") + ADialog->Options().Title + QLatin1Char('\t') +
            ADialog->Options().Message);
    });

    TOrvelaSession session;
    const bool started = TOrvelaApp::StartSession(session);
    say(QStringLiteral("result %1 %2").arg(int(started)).arg(int(TAppStartup::StartupTerminated())));
    say(QStringLiteral("log ") + LogFileName());
    for (const QString& window : script.Unexpected)
        say(QStringLiteral("unexpected ") + window);
    TOrvelaApp::EndSession(session);
    return 0;
}
