/*
 * Fills ribbon tabs and groups in a given order and looks up where an item or a group sits. The
 * ribbon itself makes the tabs and groups; SetItems then fills a group and SetGroups puts groups
 * on a tab, both walking their lists with a running target position. The static lookups only read.
 * The one thing kept between calls is the borrowed ribbon pointer.
 */
#include "uAppRibbonLayout.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"

TAppRibbonLayout::TAppRibbonLayout(TAppRibbon* ARibbon) : FRibbon(ARibbon)
{
    // Checked once here because the other methods use FRibbon without a test.
    if (!ARibbon)
        throw EArgumentNilException(QStringLiteral("Nie podano wstążki."));
}

TAppRibbonTab* TAppRibbonLayout::AddTab(const QString& ACaption, int AIndex)
{
    TAppRibbonTab* tab = FRibbon->AddTab(ACaption);
    // The new tab is already counted, so the last position is TabCount() - 1: with three tabs
    // including the new one, an AIndex of 9 becomes 2.
    if (AIndex >= 0)
        FRibbon->MoveTab(tab, qMin(AIndex, FRibbon->TabCount() - 1));
    return tab;
}

TAppRibbonGroup* TAppRibbonLayout::AddBar(const QString& ACaption)
{
    return FRibbon->AddGroup(ACaption);
}

void TAppRibbonLayout::SetItems(TAppRibbonGroup* ABar, const QList<QAction*>& AMain,
                                const QList<QAction*>& ASecondary)
{
    if (!ABar)
        throw EArgumentNilException(QStringLiteral("Nie podano paska grupy wstążki."));
    FRibbon->BeginUpdate();
    try {
        // Advances only for items really placed, so a null entry leaves no gap. For a group
        // holding X, B and the main items A, B: A is inserted at 0 (A, X, B), then B is found at 2
        // and moved to 1 (A, B, X).
        int position = 0;
        auto place = [&](QAction* AItem, TAppRibbonLevel ALevel) {
            if (!AItem)
                return;
            // An item lives in one group; the quick-access bar and the menu are not groups.
            for (TAppRibbonGroup* group : FRibbon->Groups())
                if (group != ABar)
                    group->RemoveLinks(AItem);
            if (const int present = ABar->IndexOfLink(AItem); present >= 0) {
                ABar->MoveLink(present, position);
                ABar->SetLinkLevel(position, ALevel);
            } else {
                ABar->InsertLink(AItem, ALevel, position);
            }
            ++position;
        };
        for (QAction* item : AMain)
            place(item, rlMain);
        for (QAction* item : ASecondary)
            place(item, rlSecondary);
    } catch (...) {
        // Pairs the BeginUpdate above before the exception goes on; otherwise the update would
        // stay open.
        FRibbon->EndUpdate();
        throw;
    }
    FRibbon->EndUpdate();
}

void TAppRibbonLayout::SetGroups(TAppRibbonTab* ATab, const QList<TAppRibbonGroup*>& ABars)
{
    if (!ATab)
        throw EArgumentNilException(QStringLiteral("Nie podano zakładki wstążki."));
    FRibbon->BeginUpdate();
    try {
        // A null entry raises when its turn comes, so the groups before it are already on the tab
        // and stay there. The message counts from 1.
        for (int i = 0; i < ABars.size(); ++i) {
            TAppRibbonGroup* bar = ABars.at(i);
            if (!bar)
                throw EArgumentNilException(Format(
                    QStringLiteral("Nie podano paska %d. grupy zakładki „%s”."), {i + 1, ATab->Caption()}));
            // InsertGroup takes it off the tab it was on, so a group never shows on two tabs.
            ATab->InsertGroup(bar, i);
        }
    } catch (...) {
        FRibbon->EndUpdate();
        throw;
    }
    FRibbon->EndUpdate();
}

void TAppRibbonLayout::RemoveGroup(TAppRibbonGroup* ABar)
{
    if (!ABar)
        return;
    for (TAppRibbonTab* tab : FRibbon->Tabs())
        tab->RemoveGroup(ABar);
}

TAppRibbonTab* TAppRibbonLayout::TabOf(const TAppRibbon* ARibbon, const TAppRibbonGroup* ABar)
{
    if (!ARibbon || !ABar)
        return nullptr;
    for (TAppRibbonTab* tab : ARibbon->Tabs())
        if (tab->IndexOfGroup(ABar) >= 0)
            return tab;
    return nullptr;
}

// The search goes through the tabs, so a group that AddBar made and SetGroups has not placed yet
// is not found.
TAppRibbonGroup* TAppRibbonLayout::BarOf(const TAppRibbon* ARibbon, const QAction* AItem)
{
    if (!ARibbon || !AItem)
        return nullptr;
    for (TAppRibbonTab* tab : ARibbon->Tabs())
        for (TAppRibbonGroup* group : tab->Groups())
            if (group->IndexOfLink(AItem) >= 0)
                return group;
    return nullptr;
}

QList<TAppRibbonGroup*> TAppRibbonLayout::GroupBars(const TAppRibbonTab* ATab)
{
    return ATab ? ATab->Groups() : QList<TAppRibbonGroup*>();
}

QList<QAction*> TAppRibbonLayout::ItemsOf(const TAppRibbonBar* ABar)
{
    QList<QAction*> items;
    if (!ABar)
        return items;
    // Links without an item are left out, so an index in the result need not match a link
    // position.
    for (const TAppRibbonLink& link : ABar->Links())
        if (link.Item)
            items << link.Item.data();
    return items;
}

bool TAppRibbonLayout::IsMain(const TAppRibbonLink* ALink)
{
    return ALink && ALink->Level == rlMain;
}

bool TAppRibbonLayout::IsSecondary(const TAppRibbonLink* ALink)
{
    return ALink && ALink->Level == rlSecondary;
}

const TAppRibbonLink* TAppRibbonLayout::LinkOf(const TAppRibbonBar* ABar, const QAction* AItem)
{
    if (!ABar)
        return nullptr;
    const int index = ABar->IndexOfLink(AItem);
    // The address of the link itself, not a copy: do not keep it past a change to the bar's links.
    return index >= 0 ? &ABar->Links()[index] : nullptr;
}
