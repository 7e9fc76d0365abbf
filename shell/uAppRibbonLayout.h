#pragma once
// Places groups on ribbon tabs and items in groups in a fixed order, and answers where an item or
// a group sits. Short-lived: made for one layout pass over a ribbon and dropped.
//
//   TAppRibbonLayout layout(ribbon);
//   TAppRibbonTab* start = layout.AddTab("Start");
//   TAppRibbonGroup* projects = layout.AddBar("Projekty");
//   layout.SetItems(projects, {actProjects, actTasks}, {actBillings});
//   layout.SetGroups(start, {projects});

#include "ui/uAppRibbon.h"

#include <QList>

class TAppRibbonLayout
{
public:
    // Raises EArgumentNilException "Nie podano wstążki." without a ribbon.
    explicit TAppRibbonLayout(TAppRibbon* ARibbon);

    TAppRibbon* Ribbon() const { return FRibbon; }

    // A new tab; AIndex >= 0 moves it to min(AIndex, last position), -1 appends it.
    TAppRibbonTab* AddTab(const QString& ACaption, int AIndex = -1);
    // A new group on no tab yet.
    TAppRibbonGroup* AddBar(const QString& ACaption);
    // Puts the items into the group from its first position on: the main ones, always large,
    // then the secondary ones, which may shrink. An item leaves every other group (the
    // quick-access bar and the application menu keep theirs). Missing items are skipped; an item
    // already in the group moves to its place; other links of the group stay after the new ones.
    void SetItems(TAppRibbonGroup* ABar, const QList<QAction*>& AMain,
                  const QList<QAction*>& ASecondary = {});
    // Puts the groups on the tab in this order from its first position on, taking each off any
    // other tab; groups already there that are not listed stay after them.
    void SetGroups(TAppRibbonTab* ATab, const QList<TAppRibbonGroup*>& ABars);
    // Takes the group off whichever tab shows it.
    void RemoveGroup(TAppRibbonGroup* ABar);

    // The tab showing the group; none when none does or either is missing.
    static TAppRibbonTab* TabOf(const TAppRibbon* ARibbon, const TAppRibbonGroup* ABar);
    // The first group linking the item that is on a tab of the ribbon.
    static TAppRibbonGroup* BarOf(const TAppRibbon* ARibbon, const QAction* AItem);
    // The tab's groups in order (empty for none).
    static QList<TAppRibbonGroup*> GroupBars(const TAppRibbonTab* ATab);
    // The items of the bar's links in order (empty for none).
    static QList<QAction*> ItemsOf(const TAppRibbonBar* ABar);
    static bool IsMain(const TAppRibbonLink* ALink);
    static bool IsSecondary(const TAppRibbonLink* ALink);
    // The bar's first link to the item; none when there is none.
    static const TAppRibbonLink* LinkOf(const TAppRibbonBar* ABar, const QAction* AItem);

private:
    TAppRibbon* FRibbon;
};
