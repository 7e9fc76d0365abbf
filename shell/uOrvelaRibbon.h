#pragma once
// The program's ribbon: its items with their names, captions, hints and icons, the application
// menu, the quick-access bar, and the tabs "Start", "Administracja" and "Pomoc" with their groups.
// The main window builds it with its commands; the tests build the same ribbon on windows of their
// own.
//
//   const TOrvelaRibbonItems items = BuildOrvelaRibbon(ribbon, [](const QString& AName) { ... });
//   items.Projects->setEnabled(false);

#include <QString>
#include <functional>

class QAction;
class TAppRibbon;
class TAppRibbonGroup;
class TAppRibbonTab;

struct TOrvelaRibbonItems
{
    QAction* Projects = nullptr;        // "btnProjects"
    QAction* Tasks = nullptr;           // "btnTasks"
    QAction* Billings = nullptr;        // "btnBillings"
    QAction* Password = nullptr;        // "btnChangePassword"
    QAction* Logout = nullptr;          // "btnLogout"
    QAction* Company = nullptr;         // "btnCompany"
    QAction* Settings = nullptr;        // "btnSettings" (application menu)
    QAction* Exit = nullptr;            // "btnExit"
    QAction* Users = nullptr;           // "btnUsers"
    QAction* ProgramSettings = nullptr; // "btnProgramSettings" (tab "Administracja")
    QAction* Connections = nullptr;     // "btnDbConnections"
    QAction* Backup = nullptr;          // "btnBackup"
    QAction* About = nullptr;           // "btnAbout"
    QAction* Messages = nullptr;        // "btnMessages"
    QAction* Questions = nullptr;       // "btnQuestions"
    TAppRibbonTab *HomeTab = nullptr, *AdminTab = nullptr, *HelpTab = nullptr;
    TAppRibbonGroup *ProjectsBar = nullptr, *UsersBar = nullptr, *ProgramBar = nullptr,
                    *DatabaseBar = nullptr, *HelpBar = nullptr;
};

// Fills the empty ribbon and activates "Start". A click on an item calls AOnClick with the item's
// name ("btnProjects").
TOrvelaRibbonItems BuildOrvelaRibbon(TAppRibbon* ARibbon, std::function<void(const QString& AName)> AOnClick);
