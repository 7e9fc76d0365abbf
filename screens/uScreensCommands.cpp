#include "uScreensCommands.h"

#include "uProjectBillingForm.h"
#include "uProjectBillingsForm.h"
#include "uProjectsForm.h"
#include "uTaskBoardForm.h"

#include "projects/uProjectAccess.h"
#include "projects/uProjectTypes.h"

#include <QPointer>

namespace {

// The project a call names (an int); 0 for a click on the ribbon.
int CalledProjectId(const TOrvelaCommandCall& ACall)
{
    return ACall.Argument.isValid() ? ACall.Argument.toInt() : 0;
}

QWidget* OpenTaskBoard(const TOrvelaCommandCall& ACall)
{
    TOrvelaSession& session = ACall.Session;
    const TUserArray users = session.Users ? session.Users->GetUsers(false) : TUserArray();
    auto* board = new TfrmTaskBoard(nullptr, session.Projects.get(), session.Company,
                                    ProjectAccessOf(session.User), users, CalledProjectId(ACall));
    return board;
}

QWidget* OpenProjects(const TOrvelaCommandCall& ACall)
{
    TOrvelaSession& session = ACall.Session;
    auto* projects =
        new TfrmProjects(nullptr, session.Projects.get(), session.Company, ProjectAccessOf(session.User));
    // A billing of one project's finished work, offered by the list to users who may add billings.
    projects->SetBillingEditor(
        [store = session.Projects.get(), company = session.Company,
         access = ProjectAccessOf(session.User)](TProjectBilling& ABilling, int AProjectId) {
            return TfrmProjectBilling::Execute(store, company, ABilling, access, nullptr, AProjectId);
        });
    // The board opens through its own command, which checks the board's right at every run.
    if (ACall.RunCommand) {
        QPointer<QWidget> mainWindow = ACall.MainWindow;
        projects->SetBoardOpener([mainWindow, run = ACall.RunCommand](int AProjectId) {
            if (mainWindow)
                run(QStringLiteral("btnTasks"), AProjectId);
        });
    }
    return projects;
}

void ReuseTaskBoard(QWidget* AWindow, const TOrvelaCommandCall& ACall)
{
    if (auto* board = qobject_cast<TfrmTaskBoard*>(AWindow))
        board->SwitchProject(CalledProjectId(ACall));
}

QWidget* OpenBillings(const TOrvelaCommandCall& ACall)
{
    TOrvelaSession& session = ACall.Session;
    return new TfrmProjectBillings(nullptr, session.Projects.get(), session.Company,
                                   ProjectAccessOf(session.User), nullptr);
}

} // namespace

void InstallScreensCommands(TOrvelaCommands& ACommands)
{
    // The windows come with their screens; until then their rows have no opener.
    ACommands.AddWindow(QStringLiteral("btnProjects"), QStringLiteral("PROJECTS"),
                        TOrvelaRight::View(QString::fromLatin1(ProjectsFunctionCode)), cnProjects,
                        QStringLiteral("Projekty"), OpenProjects);
    // The board of all current projects; a call with a project id (an int) shows that project,
    // also on the board already open.
    ACommands.AddWindow(QStringLiteral("btnTasks"), QStringLiteral("PROJECT_TASKS"),
                        TOrvelaRight::View(QString::fromLatin1(ProjectTasksFunctionCode)), cnProjects,
                        QStringLiteral("Zadania"), OpenTaskBoard);
    ACommands.At(QStringLiteral("btnTasks")).Reuse = ReuseTaskBoard;
    ACommands.AddWindow(QStringLiteral("btnBillings"), QStringLiteral("PROJECT_BILLING"),
                        TOrvelaRight::View(QString::fromLatin1(ProjectBillingFunctionCode)), cnProjects,
                        QStringLiteral("Rozliczenia"), OpenBillings);
}
