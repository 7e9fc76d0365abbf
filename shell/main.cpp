// Orvela: projects, task boards and billing for small firms.
//
// The program body: it owns the application session for the whole run, lets the start-up
// sequence fill it, shows the main window with it, and in every case ends the session and, when
// asked for, starts the program again.

#include "uAppStartup.h"
#include "uOrvelaApp.h"
#include "uOrvelaMainForm.h"
#include "ui/uAppCommand.h"

#include "ui/uAppTheme.h"

int main(int argc, char* argv[])
{
    TAppApplication app(argc, argv);
    // The title is the program's own: Qt's application display name is not set, because the
    // window manager would append it to every window's caption.
    TOrvelaApp::RegisterModules();
    SetApplicationTitle(TOrvelaApp::ProgramTitle);

    int exitCode = 0;
    TOrvelaSession session;
    TOrvelaApp::ClearSession(session);
    try {
        if (TOrvelaApp::StartSession(session))
            RunMainWindow(session, &TOrvelaApp::InstallCommands);
        else
            exitCode = TOrvelaApp::ExitCode();
    } catch (...) {
        ReportException(std::current_exception());
        exitCode = 1;
    }
    TOrvelaApp::EndSession(session);
    TOrvelaApp::RestartIfRequested();
    return exitCode;
}
