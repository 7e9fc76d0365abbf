#pragma once
// The program's ribbon: tab pages of titled groups of large and small buttons, a quick-access bar
// and the application menu behind the "Plik" button, drawn by the program itself in the light or
// dark appearance at every window scale.
//
// Items are QActions. The ribbon is their manager: AddItem makes one (owned by the ribbon, with
// its name, caption, hint and icon), and ItemClicked is told before the item's own handler runs,
// whichever button, menu entry or shortcut ran it. A bar holds links to items: a group of a tab
// page, or the quick-access bar. In a group every link has a display level: main items are always
// large buttons; secondary ones shrink to small buttons with their caption, then to their icon
// alone, when the tab's groups do not fit the window's width. An item sits in one group, and may
// also be on the quick-access bar and in the application menu. Hiding an item (QAction's visible
// flag) hides its buttons and entries everywhere.
//
//   TAppRibbon* ribbon = new TAppRibbon(mainWindow);
//   mainWindow->setMenuWidget(ribbon);
//   QAction* projects = ribbon->AddItem("btnProjects", "Projekty", "Projekty firmy ...", aiProject,
//                                       [this] { ShowProjects(); });
//   TAppRibbonGroup* group = ribbon->AddGroup("Projekty");
//   group->InsertLink(projects, rlMain);
//   ribbon->AddTab("Start")->InsertGroup(group);
//   ribbon->ApplicationMenu()->addAction(projects);
//
// Tabs and groups have their own visibility flags (menu permissions set them through the
// IMenuPermission interfaces); a group without a visible item is not drawn.

#include "uAppIcons.h"

#include "uMenuPermissions.h"

#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class TAppRibbon;
class TAppRibbonTab;
class TAppRibbonTabBar;
class TAppRibbonPanel;

// Display levels of a link.
enum TAppRibbonLevel
{
    rlMain,     // always a large button
    rlSecondary // large, small with caption, or small icon alone, as the width allows
};

struct TAppRibbonLink
{
    QPointer<QAction> Item;
    TAppRibbonLevel Level = rlMain;
};

// How a button shows its item.
enum TAppRibbonButtonKind
{
    rbkLarge, // 32 px icon over a caption of up to two lines
    rbkSmall, // 16 px icon with the caption beside it
    rbkIcon   // 16 px icon alone
};

class TAppRibbonButton : public QToolButton
{
    Q_OBJECT
public:
    TAppRibbonButton(QAction* AItem, TAppRibbonButtonKind AKind, QWidget* AParent);

    QAction* Item() const { return FItem; }
    TAppRibbonButtonKind Kind() const { return FKind; }
    void SetKind(TAppRibbonButtonKind AKind);
    // The caption as a large button shows it: one line, or two when that saves width.
    QStringList CaptionLines() const;
    // The screen tip: the caption in bold, then the hint.
    QString ScreenTip() const;

    // The size the button takes as a kind.
    QSize SizeFor(TAppRibbonButtonKind AKind) const;
    QSize sizeHint() const override { return SizeFor(FKind); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QString Caption() const;

    QPointer<QAction> FItem;
    TAppRibbonButtonKind FKind;
};

// A row of links to items: a group of a tab page, or the quick-access bar.
class TAppRibbonBar : public QWidget, public IMenuPermissionContainer
{
    Q_OBJECT
public:
    TAppRibbon* Ribbon() const { return FRibbon; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& ACaption);
    // Its own flag; a group not on a tab is not drawn whatever the flag says.
    bool IsBarVisible() const { return FBarVisible; }
    void SetBarVisible(bool AVisible);

    const std::vector<TAppRibbonLink>& Links() const { return FLinks; }
    int LinkCount() const { return int(FLinks.size()); }
    // The first link to the item, -1 when none.
    int IndexOfLink(const QAction* AItem) const;
    // Inserts a link at AIndex (appended for -1 or an index past the end); returns its index.
    int InsertLink(QAction* AItem, TAppRibbonLevel ALevel, int AIndex = -1);
    void MoveLink(int AFrom, int ATo);
    void SetLinkLevel(int AIndex, TAppRibbonLevel ALevel);
    // Removes every link to the item; true when there was one.
    bool RemoveLinks(const QAction* AItem);
    // The button of the first link to the item.
    TAppRibbonButton* ButtonOf(const QAction* AItem) const;
    // The buttons in link order; a hidden item's button is there, hidden.
    QList<TAppRibbonButton*> Buttons() const;
    // Whether any linked item is visible.
    bool HasVisibleItems() const;

    bool PermissionVisible() const override { return FBarVisible; }
    void SetPermissionVisible(bool AVisible) override { SetBarVisible(AVisible); }
    QList<QObject*> PermissionChildren() const override;
    IMenuPermissionRibbon* PermissionRibbon() const override;
    bool IsPermissionTab() const override { return false; }

Q_SIGNALS:
    void Changed();

protected:
    TAppRibbonBar(TAppRibbon* ARibbon, const QString& ACaption, QWidget* AParent);
    // The kind a link's button takes when nothing is reduced.
    virtual TAppRibbonButtonKind NaturalKind(const TAppRibbonLink& ALink) const = 0;
    void NotifyChanged();

private:
    void RebuildButtons();
    void ItemChanged();
    void ItemDestroyed(QObject* AItem);

    TAppRibbon* FRibbon;
    QString FCaption;
    bool FBarVisible = true;
    std::vector<TAppRibbonLink> FLinks;
    std::vector<QPointer<TAppRibbonButton>> FButtons;
};

// A titled group of a tab page.
class TAppRibbonGroup : public TAppRibbonBar
{
    Q_OBJECT
public:
    // The tab it is on; none while it is on no tab.
    TAppRibbonTab* Tab() const;
    // The width the group needs at a reduction: 0 every item large, 1 secondary items small with
    // their captions, 2 secondary items as icons. 0 when it shows nothing.
    int WidthAt(int AReduction) const;
    int Reduction() const { return FReduction; }
    // Places the buttons for the reduction in the group's present height.
    void Arrange(int AReduction);

protected:
    TAppRibbonButtonKind NaturalKind(const TAppRibbonLink& ALink) const override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    friend class TAppRibbon;
    TAppRibbonGroup(TAppRibbon* ARibbon, const QString& ACaption, QWidget* AParent);

    struct TColumn
    {
        std::vector<TAppRibbonButton*> Buttons;
        TAppRibbonButtonKind Kind = rbkLarge;
        int Width = 0;
    };
    std::vector<TColumn> Columns(int AReduction) const;

    int FReduction = 0;
};

// The quick-access bar: small icon buttons beside the ribbon's tabs.
class TAppRibbonQuickAccessBar : public TAppRibbonBar
{
    Q_OBJECT
public:
    QSize sizeHint() const override;
    void Arrange();

protected:
    TAppRibbonButtonKind NaturalKind(const TAppRibbonLink& ALink) const override;

private:
    friend class TAppRibbon;
    TAppRibbonQuickAccessBar(TAppRibbon* ARibbon, QWidget* AParent);
};

// One tab: its caption in the tab row and a page of groups.
class TAppRibbonTab : public QWidget, public IMenuPermissionContainer
{
    Q_OBJECT
public:
    ~TAppRibbonTab() override;
    TAppRibbon* Ribbon() const { return FRibbon; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& ACaption);
    bool IsTabVisible() const { return FTabVisible; }
    void SetTabVisible(bool AVisible);

    QList<TAppRibbonGroup*> Groups() const;
    int IndexOfGroup(const TAppRibbonGroup* AGroup) const;
    // Puts the group on this tab at AIndex (appended for -1 or past the end), taking it off the
    // tab it was on.
    void InsertGroup(TAppRibbonGroup* AGroup, int AIndex = -1);
    // Takes the group off this tab; it stays with the ribbon, on no tab.
    void RemoveGroup(TAppRibbonGroup* AGroup);
    // The reduction the page is drawn at (see TAppRibbonGroup::WidthAt).
    int Reduction() const { return FReduction; }
    // Places the groups in the page's present width, reducing them as far as needed.
    void Arrange();

    bool PermissionVisible() const override { return FTabVisible; }
    void SetPermissionVisible(bool AVisible) override { SetTabVisible(AVisible); }
    QList<QObject*> PermissionChildren() const override;
    IMenuPermissionRibbon* PermissionRibbon() const override;
    bool IsPermissionTab() const override { return true; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    friend class TAppRibbon;
    TAppRibbonTab(TAppRibbon* ARibbon, const QString& ACaption, QWidget* AParent);
    void Prune();

    TAppRibbon* FRibbon;
    QString FCaption;
    bool FTabVisible = true;
    QList<QPointer<TAppRibbonGroup>> FGroups;
    std::vector<int> FSeparators;
    int FReduction = 0;
};

class TAppRibbon : public QWidget, public IMenuPermissionRibbon
{
    Q_OBJECT
public:
    explicit TAppRibbon(QWidget* AParent = nullptr);
    ~TAppRibbon() override;

    // ---- Items ----
    // A new item owned by the ribbon; AOnClick (optional) runs after ItemClicked.
    QAction* AddItem(const QString& AName, const QString& ACaption, const QString& AHint, TAppIcon AIcon,
                     std::function<void()> AOnClick = {});
    // An action made elsewhere becomes an item (ItemClicked is told when it runs). Ignored for
    // an item already registered.
    void RegisterItem(QAction* AItem);
    QList<QAction*> Items() const;
    QAction* FindItem(const QString& AName) const;
    // Runs the item as a click would; false for a missing or disabled item.
    bool ClickItem(QAction* AItem);
    // The bars linking the item: groups in the order they were made, then the quick-access bar.
    QList<TAppRibbonBar*> BarsOf(const QAction* AItem) const;

    // ---- Tabs ----
    TAppRibbonTab* AddTab(const QString& ACaption);
    // Moves the tab to AIndex (clamped to the last position).
    void MoveTab(TAppRibbonTab* ATab, int AIndex);
    QList<TAppRibbonTab*> Tabs() const;
    int TabCount() const { return int(Tabs().size()); }
    int IndexOfTab(const TAppRibbonTab* ATab) const;
    TAppRibbonTab* ActiveTab() const { return FActiveTab; }
    // Activates a visible tab; a hidden one or none is ignored.
    void SetActiveTab(TAppRibbonTab* ATab);

    // ---- Bars ----
    // A new group on no tab yet.
    TAppRibbonGroup* AddGroup(const QString& ACaption);
    QList<TAppRibbonGroup*> Groups() const;
    TAppRibbonQuickAccessBar* QuickAccessBar() const { return FQuickAccess; }

    // ---- Application menu ----
    QMenu* ApplicationMenu() const { return FApplicationMenu; }
    QToolButton* ApplicationButton() const { return FApplicationButton; }
    void SetApplicationCaption(const QString& ACaption);

    // ---- Drawing ----
    // Between the two, changes are laid out and drawn once, at the end.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }
    // Lays out the tab row and the active page (or marks it for EndUpdate).
    void RequestLayout();
    QRect TabRect(const TAppRibbonTab* ATab) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QList<QObject*> PermissionTabs() const override;
    QObject* PermissionActiveTab() const override { return FActiveTab; }
    void SetPermissionActiveTab(QObject* ATab) override;
    void BeginPermissionUpdate() override { BeginUpdate(); }
    void EndPermissionUpdate() override { EndUpdate(); }

Q_SIGNALS:
    // Before the item's own handler.
    void ItemClicked(QAction* AItem);
    void ActiveTabChanged(TAppRibbonTab* ATab);

protected:
    bool event(QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    friend class TAppRibbonTab;
    friend class TAppRibbonBar;
    friend class TAppRibbonTabBar;
    void LayoutChildren();
    void TabVisibilityChanged(TAppRibbonTab* ATab);
    void UpdateMenuStyle();
    int TabRowHeight() const;
    int PanelHeight() const;
    QWidget* Park() const { return FPark; }

    QList<QPointer<TAppRibbonTab>> FTabs;
    QList<QPointer<TAppRibbonGroup>> FGroups;
    QList<QPointer<QAction>> FItems;
    QPointer<TAppRibbonTab> FActiveTab;
    TAppRibbonQuickAccessBar* FQuickAccess = nullptr;
    QToolButton* FApplicationButton = nullptr;
    QMenu* FApplicationMenu = nullptr;
    TAppRibbonTabBar* FTabBar = nullptr;
    TAppRibbonPanel* FPanel = nullptr;
    QWidget* FPark = nullptr;
    int FUpdateCount = 0;
    bool FDestroying = false;
};
