#pragma once
// The program's ribbon: the tabs "Start", "Administracja" and "Pomoc" with their groups, the
// application menu and the quick-access bar, and the items of the command table's rows placed in
// them (each row carries its item: session/uOrvelaCommands.h). The main window builds it with its
// own commands and places the items of the areas' rows once they are installed; the tests build
// the same ribbon on windows of their own.
//
//   const TOrvelaRibbonItems items = BuildOrvelaRibbon(ribbon, commands, [](const QString& AName) { ... });
//   ribbon->FindItem(QStringLiteral("btnProjects"))->setEnabled(false);

#include "session/uOrvelaCommands.h"

#include <QString>
#include <functional>

class QAction;
class TAppRibbon;
class TAppRibbonGroup;
class TAppRibbonTab;

// A click on an item, with the item's name ("btnProjects").
using TOrvelaRibbonClick = std::function<void(const QString& AName)>;

// The ribbon's tabs and groups, and where the sections of the application menu end.
struct TOrvelaRibbonItems
{
    TAppRibbonTab *HomeTab = nullptr, *AdminTab = nullptr, *HelpTab = nullptr;
    TAppRibbonGroup *ProjectsBar = nullptr, *UsersBar = nullptr, *ProgramBar = nullptr,
                    *DatabaseBar = nullptr, *HelpBar = nullptr;
    // The separators after the sections of the menu but the last (msAccount, msSettings, msAbout).
    QAction *AccountEnd = nullptr, *SettingsEnd = nullptr, *AboutEnd = nullptr;

    TAppRibbonGroup* Bar(TOrvelaRibbonGroup AGroup) const;
};

// Fills the empty ribbon with the tabs, groups, menu and quick-access bar, places the items of
// ACommands' rows (PlaceOrvelaRibbonItems) and activates "Start".
TOrvelaRibbonItems BuildOrvelaRibbon(TAppRibbon* ARibbon, const TOrvelaCommands& ACommands,
                                     const TOrvelaRibbonClick& AOnClick);
// Makes the item of every row that carries one and is not on the ribbon yet, and puts it in its
// group, its menu section and the quick-access bar. A group holds its rows' items in the rows'
// order, the main ones first; links of others (a notifier's) stay after them.
void PlaceOrvelaRibbonItems(TAppRibbon* ARibbon, const TOrvelaRibbonItems& AItems,
                            const TOrvelaCommands& ACommands, const TOrvelaRibbonClick& AOnClick);
