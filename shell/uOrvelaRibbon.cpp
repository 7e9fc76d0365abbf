/*
 * Sets up the ribbon's fixed frame and fills it from the command table. BuildOrvelaRibbon creates
 * the separators, tabs and groups and passes their pointers to PlaceOrvelaRibbonItems, which can
 * run again with the same struct once the table has more rows. Placement takes two passes: the
 * first makes the missing items, the second lists the contents of the groups anew. A click goes
 * from the item through its captured name to the caller's callback.
 */
#include "uOrvelaRibbon.h"

#include "uAppRibbonLayout.h"

#include "ui/uAppRibbon.h"

#include <QMenu>

// Gives nullptr for rgNone, and also for a group whose pointer is not filled in yet. With no
// default branch, a compiler that checks enum switches can point out a group added later.
TAppRibbonGroup* TOrvelaRibbonItems::Bar(TOrvelaRibbonGroup AGroup) const
{
    switch (AGroup) {
    case rgProjects:
        return ProjectsBar;
    case rgUsers:
        return UsersBar;
    case rgProgram:
        return ProgramBar;
    case rgDatabase:
        return DatabaseBar;
    case rgHelp:
        return HelpBar;
    case rgNone:
        break;
    }
    return nullptr;
}

TOrvelaRibbonItems BuildOrvelaRibbon(TAppRibbon* ARibbon, const TOrvelaCommands& ACommands,
                                     const TOrvelaRibbonClick& AOnClick)
{
    TAppRibbonLayout layout(ARibbon);
    ARibbon->BeginUpdate();
    TOrvelaRibbonItems r;
    ARibbon->SetApplicationCaption(QStringLiteral("Plik"));
    ARibbon->ApplicationButton()->setObjectName(QStringLiteral("amMain"));
    QMenu* menu = ARibbon->ApplicationMenu();
    // The items of a section go before its separator; two separators in a row show as one while
    // a section is still empty.
    r.AccountEnd = menu->addSeparator();
    r.SettingsEnd = menu->addSeparator();
    r.AboutEnd = menu->addSeparator();
    ARibbon->QuickAccessBar()->SetCaption(QStringLiteral("Pasek szybkiego dostępu"));

    r.HomeTab = layout.AddTab(QStringLiteral("Start"));
    r.AdminTab = layout.AddTab(QStringLiteral("Administracja"));
    r.HelpTab = layout.AddTab(QStringLiteral("Pomoc"));
    r.ProjectsBar = layout.AddBar(QStringLiteral("Projekty"));
    r.UsersBar = layout.AddBar(QStringLiteral("Użytkownicy"));
    r.ProgramBar = layout.AddBar(QStringLiteral("Program"));
    r.DatabaseBar = layout.AddBar(QStringLiteral("Baza danych"));
    r.HelpBar = layout.AddBar(QStringLiteral("Pomoc"));
    layout.SetGroups(r.HomeTab, {r.ProjectsBar});
    layout.SetGroups(r.AdminTab, {r.UsersBar, r.ProgramBar, r.DatabaseBar});
    layout.SetGroups(r.HelpTab, {r.HelpBar});
    // Needs r complete: placement inserts before its separators and finds the groups through Bar.
    // It opens its own update pair inside the one begun above.
    PlaceOrvelaRibbonItems(ARibbon, r, ACommands, AOnClick);
    ARibbon->SetActiveTab(r.HomeTab);
    ARibbon->EndUpdate();
    return r;
}

void PlaceOrvelaRibbonItems(TAppRibbon* ARibbon, const TOrvelaRibbonItems& AItems,
                            const TOrvelaCommands& ACommands, const TOrvelaRibbonClick& AOnClick)
{
    TAppRibbonLayout layout(ARibbon);
    ARibbon->BeginUpdate();
    QMenu* menu = ARibbon->ApplicationMenu();
    for (const TOrvelaCommand& command : ACommands.Rows()) {
        const TOrvelaRibbonItem& ribbon = command.Ribbon;
        // An item already on the ribbon is skipped whole, so a repeated call adds no second link
        // to the menu or the quick-access bar.
        if (ribbon.IsEmpty() || ARibbon->FindItem(command.Item))
            continue;
        const QString name = command.Item;
        // The name and the callback are captured by value, because the click comes long after the
        // row reference and the arguments are gone.
        QAction* item = ARibbon->AddItem(name, ribbon.Caption, ribbon.Hint, ribbon.Icon, [AOnClick, name] {
            if (AOnClick)
                AOnClick(name);
        });
        switch (ribbon.Menu) {
        case msNone:
            break;
        case msAccount:
            // Inserting before the closing separator appends to the section: with A already there,
            // B gives A, B, separator.
            menu->insertAction(AItems.AccountEnd, item);
            break;
        case msSettings:
            menu->insertAction(AItems.SettingsEnd, item);
            break;
        case msAbout:
            menu->insertAction(AItems.AboutEnd, item);
            break;
        case msEnd:
            // The last section has no separator after it, so its items go to the end of the menu.
            menu->addAction(item);
            break;
        }
        if (ribbon.QuickAccess)
            ARibbon->QuickAccessBar()->InsertLink(item, rlMain);
    }
    // Each group again with all its items, so that the items of a later install fall into the
    // rows' order among those placed before.
    for (TOrvelaRibbonGroup group : {rgProjects, rgUsers, rgProgram, rgDatabase, rgHelp}) {
        // Rows A (main), B (secondary) and C (main) give main = A, C and secondary = B.
        QList<QAction*> main, secondary;
        for (const TOrvelaCommand& command : ACommands.Rows())
            if (command.Ribbon.Group == group && !command.Ribbon.IsEmpty())
                if (QAction* item = ARibbon->FindItem(command.Item))
                    (command.Ribbon.Secondary ? secondary : main) << item;
        // A group without items is left as it is instead of being set to two empty lists.
        if (!main.isEmpty() || !secondary.isEmpty())
            layout.SetItems(AItems.Bar(group), main, secondary);
    }
    ARibbon->EndUpdate();
}
