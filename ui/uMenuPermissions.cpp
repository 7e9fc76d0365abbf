/*
 * Shows or hides menu entries, ribbon buttons and controls by the rights of a given user, and
 * hides submenus, groups and tabs left with nothing visible inside. Items are first bound to a
 * right and containers registered; Apply then works out one visibility map for both lists and
 * writes the differences, or in mpDisable mode sets only the enabled state of bound items. A
 * record for each ribbon keeps the user's tab through such changes. Bindings, containers and tab
 * records are dropped when their objects are destroyed, so Apply can be called again whenever the
 * user or a condition changes.
 */
#include "uMenuPermissions.h"

#include "foundation/uAppException.h"
#include "foundation/uAppFormat.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace {

// Gives null both for a null object and for one that does not implement the interface, so callers
// use the result as the test.
const IMenuPermissionContainer* AsContainer(const QObject* AObject)
{
    return dynamic_cast<const IMenuPermissionContainer*>(AObject);
}

IMenuPermissionContainer* AsContainer(QObject* AObject)
{
    return dynamic_cast<IMenuPermissionContainer*>(AObject);
}

// A ribbon that is no QObject gives null; its destruction could not be watched, so Apply,
// ChosenTab and SetChosenTab leave it out.
QObject* RibbonObject(IMenuPermissionRibbon* ARibbon)
{
    return dynamic_cast<QObject*>(ARibbon);
}

// A control's own flag: a child widget not hidden on purpose counts as visible, even while its
// window is not shown yet.
bool WidgetVisible(const QWidget* AWidget)
{
    if (AWidget->isWindow())
        return AWidget->isVisible();
    // Both attributes are needed: Qt marks a child never shown yet as hidden too, and only an
    // explicit show or hide sets the second one. A new button has the first alone and counts as
    // visible; after setVisible(false) it has both and counts as hidden.
    return !(AWidget->testAttribute(Qt::WA_WState_Hidden) &&
             AWidget->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// Undoes a nested begin on every exit, so an exception from a condition leaves no ribbon frozen.
class TUpdateScope
{
public:
    explicit TUpdateScope(const std::vector<IMenuPermissionRibbon*>& ARibbons) : FRibbons(ARibbons)
    {
        for (IMenuPermissionRibbon* ribbon : FRibbons)
            ribbon->BeginPermissionUpdate();
    }
    ~TUpdateScope()
    {
        // Ends in the reverse order of the begins, on the scope's own copy of the list.
        for (auto it = FRibbons.rbegin(); it != FRibbons.rend(); ++it)
            (*it)->EndPermissionUpdate();
    }

private:
    std::vector<IMenuPermissionRibbon*> FRibbons;
};

// Ignores null and keeps the order of first meeting, so ten buttons of one ribbon lead to a single
// begin and end.
void AddOnce(std::vector<IMenuPermissionRibbon*>& AList, IMenuPermissionRibbon* ARibbon)
{
    if (ARibbon && std::find(AList.begin(), AList.end(), ARibbon) == AList.end())
        AList.push_back(ARibbon);
}

// The ribbon an action was made by, when a ribbon made it.
IMenuPermissionRibbon* RibbonOfItem(const QObject* AItem)
{
    if (!AItem)
        return nullptr;
    if (const auto* container = AsContainer(AItem))
        return container->PermissionRibbon();
    // An action is tied to a ribbon only through its parent; a plain widget, or an action with
    // another parent, has none.
    if (qobject_cast<const QAction*>(AItem))
        return dynamic_cast<IMenuPermissionRibbon*>(AItem->parent());
    return nullptr;
}

} // namespace

bool TMenuPermissionBinding::IsAllowed(const TUser& AUser) const
{
    bool allowed = false;
    // The three kinds exclude each other in this order: administrator, function code, then any
    // active user. An administrator whose account is inactive is refused.
    if (AdminOnly)
        allowed = AUser.IsAdmin && AUser.IsActive;
    else if (!FunctionCode.isEmpty())
        allowed = AUser.HasPermission(FunctionCode, Permission);
    else
        allowed = AUser.IsActive;
    // A condition can only narrow the right. It is not called once the user is refused, so it may
    // not be relied on to run for every binding.
    if (allowed && Condition)
        allowed = Condition();
    return allowed;
}

TMenuPermissions::TMenuPermissions(QObject* AOwner) : QObject(AOwner) {}

void TMenuPermissions::Bind(QObject* AItem, const QString& AFunctionCode, TUserPermission APermission,
                            std::function<bool()> ACondition)
{
    const QString code = NormalizeFunctionCode(AFunctionCode);
    // An empty code must not get through: IsAllowed would take the binding for one without a code
    // and let in every active user.
    if (code.isEmpty())
        throw EArgumentException(QStringLiteral("Nie podano kodu funkcji programu dla pozycji menu."));
    TMenuPermissionBinding binding;
    binding.Item = AItem;
    binding.FunctionCode = code;
    binding.Permission = APermission;
    binding.Condition = std::move(ACondition);
    // Null has to stop here, because AddBinding reads the item's name and class for its own
    // message.
    if (!AItem)
        throw EArgumentNilException(QStringLiteral("Nie podano pozycji menu do powiązania z uprawnieniem."));
    AddBinding(std::move(binding));
}

void TMenuPermissions::BindAdminOnly(QObject* AItem)
{
    TMenuPermissionBinding binding;
    binding.Item = AItem;
    binding.AdminOnly = true;
    if (!AItem)
        throw EArgumentNilException(QStringLiteral("Nie podano pozycji menu do powiązania z uprawnieniem."));
    AddBinding(std::move(binding));
}

void TMenuPermissions::BindCondition(QObject* AItem, std::function<bool()> ACondition)
{
    if (!AItem)
        throw EArgumentNilException(QStringLiteral("Nie podano pozycji menu do powiązania z uprawnieniem."));
    // Without a condition the binding would hold for every active user.
    if (!ACondition)
        throw EArgumentNilException(QStringLiteral("Nie podano warunku widoczności pozycji menu."));
    TMenuPermissionBinding binding;
    binding.Item = AItem;
    binding.Condition = std::move(ACondition);
    AddBinding(std::move(binding));
}

void TMenuPermissions::AddBinding(TMenuPermissionBinding ABinding)
{
    QObject* item = ABinding.Item;
    if (!IsSupportedItem(item))
        throw EArgumentException(
            Format(QStringLiteral(
                       "Pozycja \"%s\" (%s) nie może być powiązana z uprawnieniem - obsługiwane są akcje, "
                       "pozycje menu, przyciski wstążki i kontrolki."),
                   {item->objectName(), QString::fromLatin1(item->metaObject()->className())}));
    for (TMenuPermissionBinding& binding : FBindings)
        if (binding.Item == item) {
            // An item has one binding at most, and a later one replaces the earlier instead of
            // adding to it: Bind followed by BindAdminOnly leaves the administrator rule alone.
            // The item is watched already.
            binding = std::move(ABinding);
            return;
        }
    FBindings.push_back(std::move(ABinding));
    Watch(item);
}

// The item keeps the visible or enabled state it has now; later calls of Apply no longer decide it
// by a right.
void TMenuPermissions::Unbind(QObject* AItem)
{
    std::erase_if(FBindings,
                  [AItem](const TMenuPermissionBinding& ABinding) { return ABinding.Item == AItem; });
}

void TMenuPermissions::AddContainer(QObject* AContainer)
{
    if (!AContainer)
        throw EArgumentNilException(QStringLiteral("Nie podano kontenera menu."));
    if (!IsSupportedContainer(AContainer))
        throw EArgumentException(Format(
            QStringLiteral(
                "Komponent \"%s\" (%s) nie jest obsługiwanym kontenerem menu - obsługiwane są podmenu, "
                "grupy i karty wstążki."),
            {AContainer->objectName(), QString::fromLatin1(AContainer->metaObject()->className())}));
    // Registering a container twice changes nothing. The order of registration does not matter for
    // nesting either, since Visible follows the children itself.
    if (IsContainer(AContainer))
        return;
    FContainers.emplace_back(AContainer);
    Watch(AContainer);
}

// The tab records stay, so a menu registered anew still returns to the tab the user chose.
// Visibility is left as it is.
void TMenuPermissions::Clear()
{
    FBindings.clear();
    FContainers.clear();
}

bool TMenuPermissions::IsBound(const QObject* AItem) const
{
    if (!AItem)
        return false;
    for (const TMenuPermissionBinding& binding : FBindings)
        if (binding.Item == AItem)
            return true;
    return false;
}

QList<QObject*> TMenuPermissions::Containers() const
{
    QList<QObject*> list;
    for (const QPointer<QObject>& container : FContainers)
        if (container)
            list << container.data();
    return list;
}

bool TMenuPermissions::IsContainer(const QObject* AObject) const
{
    if (!AObject)
        return false;
    for (const QPointer<QObject>& container : FContainers)
        if (container == AObject)
            return true;
    return false;
}

void TMenuPermissions::Watch(QObject* AObject)
{
    // The unique connection lets the same object be watched repeatedly, as item, container or tab,
    // with Forget still called once. Null is accepted because a ribbon may have no active tab.
    if (AObject)
        connect(AObject, &QObject::destroyed, this, &TMenuPermissions::Forget, Qt::UniqueConnection);
}

void TMenuPermissions::Forget(QObject* AObject)
{
    // Told from the object's destructor: only its address is compared.
    std::erase_if(FBindings, [AObject](const TMenuPermissionBinding& ABinding) {
        // Qt clears the QPointers before it sends destroyed, so the dying object's entry is
        // normally found as null and not by its address.
        return ABinding.Item.isNull() || ABinding.Item == AObject;
    });
    std::erase_if(FContainers, [AObject](const QPointer<QObject>& AEntry) {
        return AEntry.isNull() || AEntry == AObject;
    });
    std::erase_if(FRibbonTabs, [AObject](const TRibbonTabs& ATabs) {
        return ATabs.RibbonObject.isNull() || ATabs.RibbonObject == AObject;
    });
    // The ribbon's record outlives a lost tab. With no LastSet, the next visible active tab counts
    // as the user's choice; with no Preferred, Apply falls back on the first visible tab.
    for (TRibbonTabs& tabs : FRibbonTabs) {
        if (tabs.Preferred == AObject)
            tabs.Preferred = nullptr;
        if (tabs.LastSet == AObject)
            tabs.LastSet = nullptr;
    }
}

bool TMenuPermissions::IsSupportedItem(const QObject* AItem)
{
    // Ribbon containers are refused because their visibility follows from their children. A QMenu
    // passes as a widget, so it can be both bound and registered.
    if (!AItem || AsContainer(AItem))
        return false;
    return qobject_cast<const QAction*>(AItem) || qobject_cast<const QWidget*>(AItem);
}

bool TMenuPermissions::IsSupportedContainer(const QObject* AContainer)
{
    return AContainer && (qobject_cast<const QMenu*>(AContainer) || AsContainer(AContainer));
}

bool TMenuPermissions::IsItemVisible(const QObject* AItem)
{
    if (!AItem)
        return false;
    if (const auto* container = AsContainer(AItem))
        return container->PermissionVisible();
    if (const auto* action = qobject_cast<const QAction*>(AItem))
        return action->isVisible();
    // Has to come before the widget test: a QMenu is a QWidget too, but its own visibility only
    // tells whether it is popped up. What the user sees in the parent menu is its menuAction.
    if (const auto* menu = qobject_cast<const QMenu*>(AItem))
        return menu->menuAction()->isVisible();
    if (const auto* widget = qobject_cast<const QWidget*>(AItem))
        return WidgetVisible(widget);
    return false;
}

void TMenuPermissions::SetItemVisible(QObject* AItem, bool AVisible)
{
    // The tests run in the same order as in IsItemVisible, so what is written here is read back
    // there from the same object.
    if (auto* container = AsContainer(AItem))
        container->SetPermissionVisible(AVisible);
    else if (auto* action = qobject_cast<QAction*>(AItem))
        action->setVisible(AVisible);
    else if (auto* menu = qobject_cast<QMenu*>(AItem))
        menu->menuAction()->setVisible(AVisible);
    else if (auto* widget = qobject_cast<QWidget*>(AItem))
        widget->setVisible(AVisible);
}

void TMenuPermissions::SetItemEnabled(QObject* AItem, bool AEnabled)
{
    // No branch for ribbon containers is needed, since only bound items come here and AddBinding
    // refuses containers.
    if (auto* action = qobject_cast<QAction*>(AItem))
        action->setEnabled(AEnabled);
    else if (auto* menu = qobject_cast<QMenu*>(AItem))
        menu->menuAction()->setEnabled(AEnabled);
    else if (auto* widget = qobject_cast<QWidget*>(AItem))
        widget->setEnabled(AEnabled);
}

TMenuPermissions::TVisibility TMenuPermissions::VisibilityMap(const TUser& AUser) const
{
    TVisibility allowed;
    // Each condition runs once per map, here; the later steps use only the stored answers.
    for (const TMenuPermissionBinding& binding : FBindings)
        if (binding.Item)
            allowed.insert(binding.Item.data(), binding.IsAllowed(AUser));
    // Rights of registered containers stay out of this map. Placed here, they would be taken as
    // finished answers and Visible would never look at the children.
    TVisibility visible;
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it)
        if (!IsContainer(it.key()))
            visible.insert(it.key(), it.value());
    for (const QPointer<QObject>& container : FContainers)
        if (container)
            Visible(container, visible, allowed);
    return visible;
}

bool TMenuPermissions::Visible(const QObject* AObject, TVisibility& AMap, const TVisibility& AAllowed) const
{
    if (!AObject)
        return false;
    // The map serves as the memory of answers and as the guard against cycles. A bound item is
    // answered by its right, whatever its state on the screen.
    if (auto found = AMap.constFind(AObject); found != AMap.cend())
        return found.value();
    if (!IsContainer(AObject)) {
        // An entry that opens a registered submenu is decided by that submenu.
        if (const auto* action = qobject_cast<const QAction*>(AObject))
            if (const QMenu* menu = action->menu(); menu && IsContainer(menu))
                return Visible(menu, AMap, AAllowed);
        // An unbound entry counts as it stands now, so one visible entry without a binding keeps
        // its whole submenu visible.
        return IsItemVisible(AObject);
    }
    // A container met again while its own value is being computed counts as hidden.
    AMap.insert(AObject, false);
    bool visible = false;
    if (const auto* menu = qobject_cast<const QMenu*>(AObject)) {
        // One visible entry is enough and ends the search. Separators do not count: a menu of one
        // separator and two refused entries is hidden.
        for (const QAction* entry : menu->actions())
            if (!entry->isSeparator() && Visible(entry, AMap, AAllowed)) {
                visible = true;
                break;
            }
    } else if (const auto* container = AsContainer(AObject)) {
        for (const QObject* child : container->PermissionChildren())
            if (child && Visible(child, AMap, AAllowed)) {
                visible = true;
                break;
            }
    }
    // The container's own right can hide it but never show it: a permitted submenu with none of
    // its three entries visible stays hidden.
    if (visible) {
        // A bound submenu: its own right decides too. Its entry may be the bound object.
        if (auto own = AAllowed.constFind(AObject); own != AAllowed.cend())
            visible = own.value();
        else if (const auto* menu = qobject_cast<const QMenu*>(AObject))
            if (auto entry = AAllowed.constFind(menu->menuAction()); entry != AAllowed.cend())
                visible = entry.value();
    }
    AMap.insert(AObject, visible);
    return visible;
}

TMenuPermissions::TRibbonTabs& TMenuPermissions::TabsOf(IMenuPermissionRibbon* ARibbon)
{
    // The object is tested as well as the address, because a new ribbon may lie where a destroyed
    // one was and must not inherit its tabs.
    for (TRibbonTabs& tabs : FRibbonTabs)
        if (tabs.Ribbon == ARibbon && tabs.RibbonObject)
            return tabs;
    TRibbonTabs tabs;
    tabs.Ribbon = ARibbon;
    tabs.RibbonObject = RibbonObject(ARibbon);
    Watch(tabs.RibbonObject);
    FRibbonTabs.push_back(tabs);
    return FRibbonTabs.back();
}

void TMenuPermissions::Apply(const TUser& AUser)
{
    if (FMode == mpDisable) {
        // Works on a copy, since a condition or a slot reacting to the change may bind or unbind
        // items. Containers, visibility and tabs are not touched in this mode.
        for (const TMenuPermissionBinding& binding : std::vector<TMenuPermissionBinding>(FBindings))
            if (binding.Item)
                SetItemEnabled(binding.Item, binding.IsAllowed(AUser));
        return;
    }

    // 1. The ribbons touched: every one is redrawn once; those whose tabs are registered also
    // keep the user's tab.
    std::vector<IMenuPermissionRibbon*> ribbons;
    std::vector<IMenuPermissionRibbon*> tabRibbons;
    for (const TMenuPermissionBinding& binding : FBindings)
        AddOnce(ribbons, RibbonOfItem(binding.Item));
    for (const QPointer<QObject>& container : FContainers) {
        IMenuPermissionRibbon* ribbon = RibbonOfItem(container);
        AddOnce(ribbons, ribbon);
        if (const auto* asContainer = AsContainer(container.data());
            asContainer && asContainer->IsPermissionTab())
            AddOnce(tabRibbons, ribbon);
    }
    std::erase_if(ribbons, [](IMenuPermissionRibbon* ARibbon) { return !RibbonObject(ARibbon); });
    std::erase_if(tabRibbons, [](IMenuPermissionRibbon* ARibbon) { return !RibbonObject(ARibbon); });

    // 2. A visible active tab other than the one set last time: the user changed to it.
    for (IMenuPermissionRibbon* ribbon : tabRibbons) {
        TRibbonTabs& tabs = TabsOf(ribbon);
        QObject* active = ribbon->PermissionActiveTab();
        // Must be read before anything is hidden, as hiding may change the active tab. With
        // LastSet on tab A and the user now on B, B becomes preferred; on the first run LastSet is
        // empty, so a visible starting tab is taken.
        if (active && IsItemVisible(active) && active != tabs.LastSet)
            tabs.Preferred = active;
    }

    // 3 to 7.
    {
        // The map is complete before the ribbons are frozen, so a condition that throws leaves all
        // items as they were.
        TVisibility visible = VisibilityMap(AUser);
        TUpdateScope scope(ribbons);
        const std::vector<TMenuPermissionBinding> bindings = FBindings;
        for (const TMenuPermissionBinding& binding : bindings) {
            QObject* item = binding.Item;
            if (!item || IsContainer(item))
                continue;
            // An item without an answer in the map keeps its present state.
            const bool shown = visible.value(item, IsItemVisible(item));
            if (IsItemVisible(item) != shown)
                SetItemVisible(item, shown);
        }
        // Containers come after the items so that their value wins where both concern one action:
        // a bound menuAction with its right granted is shown above, then hidden here if its
        // registered submenu has no visible entry.
        for (const QPointer<QObject>& container : std::vector<QPointer<QObject>>(FContainers)) {
            if (!container)
                continue;
            const bool shown = visible.value(container.data(), IsItemVisible(container));
            if (IsItemVisible(container) != shown)
                SetItemVisible(container, shown);
        }
    }

    // 8. Back to the user's tab, or the first visible one.
    for (IMenuPermissionRibbon* ribbon : tabRibbons) {
        TRibbonTabs& tabs = TabsOf(ribbon);
        QObject* target = tabs.Preferred;
        // Preferred is kept even when its tab is hidden. If the user chose C and the next user may
        // not see it, A is shown and stored in LastSet; A is then not mistaken for a choice, and C
        // returns once it is allowed.
        if (!target || !IsItemVisible(target)) {
            target = nullptr;
            for (QObject* tab : ribbon->PermissionTabs())
                if (IsItemVisible(tab)) {
                    target = tab;
                    break;
                }
        }
        if (target && target != ribbon->PermissionActiveTab())
            ribbon->SetPermissionActiveTab(target);
        // Read back from the ribbon instead of copied from target, which may be null or not have
        // been accepted.
        tabs.LastSet = ribbon->PermissionActiveTab();
        Watch(tabs.LastSet);
        Watch(tabs.Preferred);
    }
}

// Changes no item and does not depend on the mode. Bound items come first, then containers, each
// in the order of registration; an item without an answer counts as hidden.
QList<QObject*> TMenuPermissions::VisibleItems(const TUser& AUser) const
{
    const TVisibility visible = VisibilityMap(AUser);
    QList<QObject*> items;
    for (const TMenuPermissionBinding& binding : FBindings)
        if (binding.Item && !IsContainer(binding.Item) && visible.value(binding.Item.data(), false))
            items << binding.Item.data();
    for (const QPointer<QObject>& container : FContainers)
        if (container && visible.value(container.data(), false))
            items << container.data();
    return items;
}

QObject* TMenuPermissions::ChosenTab(IMenuPermissionRibbon* ARibbon)
{
    if (!ARibbon || !RibbonObject(ARibbon))
        return nullptr;
    TRibbonTabs& tabs = TabsOf(ARibbon);
    QObject* active = ARibbon->PermissionActiveTab();
    // The same test as in Apply, but the choice is only returned, not recorded. A tab the user
    // changed to since the last Apply goes before the remembered one, which may be hidden at the
    // moment.
    if (active && IsItemVisible(active) && active != tabs.LastSet)
        return active;
    if (tabs.Preferred)
        return tabs.Preferred;
    return active;
}

void TMenuPermissions::SetChosenTab(IMenuPermissionRibbon* ARibbon, QObject* ATab)
{
    if (!ARibbon || !ATab || !RibbonObject(ARibbon))
        return;
    TRibbonTabs& tabs = TabsOf(ARibbon);
    // A tab hidden now is still remembered, and Apply opens it when it becomes visible.
    tabs.Preferred = ATab;
    Watch(ATab);
    if (IsItemVisible(ATab) && ARibbon->PermissionActiveTab() != ATab)
        ARibbon->SetPermissionActiveTab(ATab);
    // Stores the tab really active, so that the next Apply does not take it for a new choice of
    // the user and overwrite Preferred.
    tabs.LastSet = ARibbon->PermissionActiveTab();
    Watch(tabs.LastSet);
}
