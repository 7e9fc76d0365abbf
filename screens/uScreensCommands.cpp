/*
 * Registers the three project windows as commands and builds each window when its command runs.
 * InstallScreensCommands gives every command a factory, which reads the repository, the company
 * and the user from the call's session and returns a new window. The project list also gets its
 * two hooks here: one opens the billing editor, the other runs the board's command with a project
 * id. That id travels as the call's argument, to the factory when a board is created and to
 * ReuseTaskBoard when one is already open.
 */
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
    // An argument that cannot be read as a number gives 0 as well, and with 0 the board shows all
    // current projects.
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
            // The lambda holds the repository as a plain pointer, so the repository must outlive
            // the window. The company and the rights are its own copies, taken when the list was
            // opened.
            return TfrmProjectBilling::Execute(store, company, ABilling, access, nullptr, AProjectId);
        });
    // The board opens through its own command, which checks the board's right at every run.
    if (ACall.RunCommand) {
        // The click comes long after this call, so the main window is watched through a QPointer:
        // once it is destroyed the pointer reads null and the command is not run. CalledProjectId
        // reads the id back from the argument.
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
    // A window of another class is left alone. A call without an id passes 0, which takes the open
    // board back to all current projects and reads it again.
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
    ACommands.AddFunctionWindow(
        QStringLiteral("btnProjects"), ProjectsFunctionCode, cnProjects, QStringLiteral("Projekty"),
        {.Caption = QStringLiteral("Projekty"),
         .Hint = QStringLiteral("Projekty firmy: klient, okres, budżet i stawki, kolumny tablicy zadań; "
                                "rozliczenie zakończonych zadań z klientem"),
         .Icon = aiProject,
         .Group = rgProjects},
        OpenProjects);
    // The board of all current projects; a call with a project id (an int) shows that project,
    // also on the board already open.
    ACommands.AddFunctionWindow(
        QStringLiteral("btnTasks"), ProjectTasksFunctionCode, cnProjects, QStringLiteral("Zadania"),
        {.Caption = QStringLiteral("Zadania"),
         .Hint = QStringLiteral(
             "Tablica Kanban zadań: wykonawcy, terminy, podzadania, roboczogodziny, komentarze"),
         .Icon = aiBoard,
         .Group = rgProjects},
        OpenTaskBoard);
    // Has to follow the registration above, since At looks the command up by its name.
    ACommands.At(QStringLiteral("btnTasks")).Reuse = ReuseTaskBoard;
    ACommands.AddFunctionWindow(
        QStringLiteral("btnBillings"), ProjectBillingFunctionCode, cnProjects, QStringLiteral("Rozliczenia"),
        {.Caption = QStringLiteral("Rozliczenia"),
         .Hint =
             QStringLiteral("Rozliczenia zakończonych zadań z klientami: zestawienie prac, numer faktury, "
                            "koszty i rentowność"),
         .Icon = aiBilling,
         .Group = rgProjects,
         .Secondary = true},
        OpenBillings);
}
