#pragma once
// Shows the signed-in user only the commands he may use. TMenuPermissions binds items (actions,
// menu entries, controls) to a right of a program function, to administrators only or to a
// condition, registers containers (submenus, ribbon groups, ribbon tabs) that disappear when
// nothing in them is visible, and applies it all for one user in one pass: it hides and shows
// (or, in mpDisable mode, disables and enables) the bound items, hides empty containers and keeps
// the ribbon tab the user chose across such changes.
//
// It knows Qt's own classes: QAction (an action, a menu entry, a ribbon item), QMenu (a submenu;
// bound as an item it stands for its menu entry) and QWidget (a control). The program's own
// ribbon takes part through the two small interfaces below, so this component needs nothing of
// the user-interface library above it.
//
//   permissions->Bind(actProjects, "PROJECTS", upView);
//   permissions->BindAdminOnly(actUsers);
//   permissions->AddContainer(grpProjects);   // a ribbon group
//   permissions->AddContainer(tabStart);      // its tab
//   permissions->Apply(session.User);         // after sign-in, change of user or of company

#include "access/uUser.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class IMenuPermissionRibbon;

// A command container of the program's own (a ribbon group, a ribbon tab): the permissions look
// into it and hide it when nothing in it is visible.
class IMenuPermissionContainer
{
public:
    virtual ~IMenuPermissionContainer() = default;
    // Its own visibility flag: whether it would be shown, not whether it is on screen now.
    virtual bool PermissionVisible() const = 0;
    virtual void SetPermissionVisible(bool AVisible) = 0;
    // What it shows, in order: items (actions) and nested containers.
    virtual QList<QObject*> PermissionChildren() const = 0;
    // The ribbon it belongs to; none for a container outside a ribbon.
    virtual IMenuPermissionRibbon* PermissionRibbon() const = 0;
    // A tab of its ribbon: the ribbon's chosen tab is then looked after.
    virtual bool IsPermissionTab() const = 0;
};

// A ribbon: changes are drawn once between BeginPermissionUpdate and EndPermissionUpdate, and
// one of its tabs is the active one.
class IMenuPermissionRibbon
{
public:
    virtual ~IMenuPermissionRibbon() = default;
    // The tabs in tab order (each an IMenuPermissionContainer).
    virtual QList<QObject*> PermissionTabs() const = 0;
    virtual QObject* PermissionActiveTab() const = 0;
    virtual void SetPermissionActiveTab(QObject* ATab) = 0;
    virtual void BeginPermissionUpdate() = 0;
    virtual void EndPermissionUpdate() = 0;
};

enum TMenuPermissionMode
{
    mpHide,   // forbidden items hidden, empty containers hidden
    mpDisable // forbidden items disabled; containers left alone
};

struct TMenuPermissionBinding
{
    QPointer<QObject> Item;
    QString FunctionCode; // normalised; empty for administrator-only and condition-only bindings
    TUserPermission Permission = upView;
    bool AdminOnly = false;
    std::function<bool()> Condition; // asked only when the rule already allows the item

    bool IsAllowed(const TUser& AUser) const;
};

class TMenuPermissions : public QObject
{
    Q_OBJECT
public:
    explicit TMenuPermissions(QObject* AOwner = nullptr);

    // Binds the item to a right of a function. An empty code raises EArgumentException, a
    // missing item EArgumentNilException, an item of another kind EArgumentException; binding an
    // item again replaces its binding in place.
    void Bind(QObject* AItem, const QString& AFunctionCode, TUserPermission APermission,
              std::function<bool()> ACondition = {});
    // Only active administrators see the item.
    void BindAdminOnly(QObject* AItem);
    // Any active user for whom the condition holds sees the item.
    void BindCondition(QObject* AItem, std::function<bool()> ACondition);
    void Unbind(QObject* AItem);
    // A container hidden when nothing inside is visible; registered once.
    void AddContainer(QObject* AContainer);
    // Forgets every binding and container; the remembered ribbon tabs stay.
    void Clear();
    bool IsBound(const QObject* AItem) const;

    const std::vector<TMenuPermissionBinding>& Bindings() const { return FBindings; }
    QList<QObject*> Containers() const;
    TMenuPermissionMode Mode() const { return FMode; }
    void SetMode(TMenuPermissionMode AMode) { FMode = AMode; }

    void Apply(const TUser& AUser);
    // The bound items (containers aside) the user would see, in binding order, then the
    // registered containers he would see, in registration order. Changes nothing.
    QList<QObject*> VisibleItems(const TUser& AUser) const;

    // The tab to remember as the user's: the active tab when he changed to it since the last
    // Apply, else the one he chose before, else the active one.
    QObject* ChosenTab(IMenuPermissionRibbon* ARibbon);
    // Makes ATab the user's tab and activates it when it is visible.
    void SetChosenTab(IMenuPermissionRibbon* ARibbon, QObject* ATab);

    static bool IsSupportedItem(const QObject* AItem);
    static bool IsSupportedContainer(const QObject* AContainer);
    // The item's own visibility as it stands; false for an object of another kind.
    static bool IsItemVisible(const QObject* AItem);

private:
    struct TRibbonTabs
    {
        IMenuPermissionRibbon* Ribbon = nullptr;
        QPointer<QObject> RibbonObject;
        QPointer<QObject> Preferred;
        QPointer<QObject> LastSet;
    };
    using TVisibility = QHash<const QObject*, bool>;

    void AddBinding(TMenuPermissionBinding ABinding);
    void Watch(QObject* AObject);
    void Forget(QObject* AObject);
    bool IsContainer(const QObject* AObject) const;
    TVisibility VisibilityMap(const TUser& AUser) const;
    bool Visible(const QObject* AObject, TVisibility& AMap, const TVisibility& AAllowed) const;
    TRibbonTabs& TabsOf(IMenuPermissionRibbon* ARibbon);
    static void SetItemVisible(QObject* AItem, bool AVisible);
    static void SetItemEnabled(QObject* AItem, bool AEnabled);

    std::vector<TMenuPermissionBinding> FBindings;
    std::vector<QPointer<QObject>> FContainers;
    TMenuPermissionMode FMode = mpHide;
    std::vector<TRibbonTabs> FRibbonTabs;
};
