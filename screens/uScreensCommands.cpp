#include "uScreensCommands.h"

#include "projects/uProjectTypes.h"

void InstallScreensCommands(TOrvelaCommands& ACommands)
{
    // The windows come with their screens; until then the rows have no opener.
    ACommands.AddWindow(QStringLiteral("btnProjects"), QStringLiteral("PROJECTS"),
                        TOrvelaRight::View(QString::fromLatin1(ProjectsFunctionCode)), cnProjects,
                        QStringLiteral("Projekty"));
    // The board of all current projects; a call with a project id (an int) shows that project,
    // also on the board already open.
    ACommands.AddWindow(QStringLiteral("btnTasks"), QStringLiteral("PROJECT_TASKS"),
                        TOrvelaRight::View(QString::fromLatin1(ProjectTasksFunctionCode)), cnProjects,
                        QStringLiteral("Zadania"));
    ACommands.AddWindow(QStringLiteral("btnBillings"), QStringLiteral("PROJECT_BILLING"),
                        TOrvelaRight::View(QString::fromLatin1(ProjectBillingFunctionCode)), cnProjects,
                        QStringLiteral("Rozliczenia"));
}
