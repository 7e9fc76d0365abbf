#pragma once
// The layout of code-built windows: groups (horizontal, vertical or tabbed pages) holding items,
// each item a control with an optional caption and its own alignment. Captions of a vertical
// group line up in one column, so forms read as forms; hiding or disabling an item hides or
// disables its caption with it.

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QTabWidget;
class QVBoxLayout;
class TAppFlowLayout;
class TAppLayoutGroup;
class QScrollArea;

enum TAppLayoutDirection
{
    ldHorizontal,
    ldVertical,
    ldTabbed
};

// How a horizontal group places its items: wmDefault wraps them onto further lines when the group
// is narrower than they need, as long as each is a plain control (no grid, memo, nested group or
// wrapping text, which need a row of their own width); wmAllChildren always wraps; wmNone keeps
// them on one line.
enum TAppWrapMode
{
    wmDefault,
    wmAllChildren,
    wmNone
};

enum TAppAlignHorz
{
    ahLeft,
    ahCenter,
    ahRight,
    ahClient
};

enum TAppAlignVert
{
    avTop,
    avCenter,
    avBottom,
    avClient
};

// One place in a group: a control (or a nested group) with its optional caption.
class TAppLayoutItem
{
public:
    QWidget* Control() const { return FControl; }
    // The caption label; none for an item without caption.
    QLabel* CaptionLabel() const { return FCaption; }
    QString Caption() const;
    TAppLayoutGroup* Group() const { return FGroup; }

    TAppAlignHorz AlignHorz() const { return FAlignHorz; }
    TAppAlignVert AlignVert() const { return FAlignVert; }
    void SetAlignHorz(TAppAlignHorz AAlign);
    void SetAlignVert(TAppAlignVert AAlign);

    bool IsVisible() const { return FVisible; }
    void SetVisible(bool AVisible);
    void SetEnabled(bool AEnabled);

    // Puts a widget right of the control (a pick button); the caption stays where it was.
    void AddCompanion(QWidget* AWidget);
    // What sits in the group's layout: the control, or a row holding it with its companions.
    QWidget* Host() const { return FHost; }
    // Puts the item's host into a scroll area that takes its place: the content keeps its
    // minimum size and scrolls where the window cannot give it that room. Once; the area. With
    // ADownOnly the area asks for its content's width (and a vertical bar's), so that it scrolls
    // sideways only where the screen is narrower than the content.
    QScrollArea* ScrollHost(bool ADownOnly = false);

private:
    friend class TAppLayoutGroup;
    TAppLayoutItem(TAppLayoutGroup* AGroup, QWidget* AControl, QLabel* ACaption, TAppAlignHorz AAlignHorz,
                   TAppAlignVert AAlignVert);

    TAppLayoutGroup* FGroup;
    QWidget* FControl;
    QWidget* FHost;
    QLabel* FCaption;
    TAppAlignHorz FAlignHorz;
    TAppAlignVert FAlignVert;
    bool FVisible = true;
};

class TAppLayoutGroup : public QFrame
{
    Q_OBJECT
public:
    TAppLayoutGroup(TAppLayoutDirection ADirection, const QString& ACaption, QWidget* AParent = nullptr);
    ~TAppLayoutGroup() override;

    TAppLayoutDirection Direction() const { return FDirection; }
    // Turns a horizontal group vertical or back (not a tabbed one); the items keep their order.
    void SetDirection(TAppLayoutDirection ADirection);
    QString Caption() const { return FCaptionText; }
    // A window whose group changes its meaning (a mode of the window) renames it.
    void SetCaption(const QString& ACaption);
    // A panel: no border, no caption, no margins; an invisible container for arranging.
    void SetPanel(bool APanel);
    bool HasBorder() const;
    // Margins of a panel at 100 % (a bordered group has its own).
    void SetPanelMargins(const QMargins& AMargins);
    // Space between the items at 100 %.
    void SetSpacing(int AHorizontal, int AVertical);
    void SetWrapMode(TAppWrapMode AMode);
    // The wrapping layout of the items, when the group wraps them now.
    TAppFlowLayout* Flow() const { return FFlow; }

    TAppLayoutItem* AddItem(QWidget* AControl, const QString& ACaption, TAppAlignHorz AAlignHorz,
                            TAppAlignVert AAlignVert = avTop);
    TAppLayoutItem* ItemOf(const QWidget* AControl) const;
    // Puts one of the group's items at AIndex among them (the last place for an index past it).
    void MoveItem(TAppLayoutItem* AItem, int AIndex);
    const std::vector<std::unique_ptr<TAppLayoutItem>>& Items() const { return FItems; }
    // This group's own item in its parent group; none for a root group.
    TAppLayoutItem* OwnItem() const;
    QTabWidget* Tabs() const { return FTabs; }

    // The item that holds the control, in whichever group it sits.
    static TAppLayoutItem* FindItem(const QWidget* AControl);

    // Gives the vertical groups one caption column, as wide as the widest caption among them
    // (hidden items' included, so that showing one moves no field): their controls start at one
    // left edge, as one form split into groups reads. The captions are measured whenever a group
    // lays them out, so a new font (a change of scale) keeps them aligned.
    static void ShareCaptionColumn(const std::vector<TAppLayoutGroup*>& AGroups);
    // The width of that column: the widest caption of the groups sharing it with this one; 0
    // when the group shares none.
    int SharedCaptionWidth() const;

    // Puts the items into the layout again after a change of alignment, visibility or host.
    void Relayout();

    // The content of a scroll host asks for the least height its rows need at a width, so the
    // area shows a scroll bar only when the content cannot shrink to it (a list keeps fewer
    // rows) rather than whenever it is below its preferred height.
    int heightForWidth(int AWidth) const override;

protected:
    bool event(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    void UpdateFrame();
    void CreateCaptionLabel();
    void GrowWindowToContent();
    bool ShouldWrap() const;
    // Replaces the one-line row by the wrapping one or back.
    void SetRowLayout(bool AWrap);

    TAppLayoutDirection FDirection;
    QString FCaptionText;
    bool FPanel = false;
    bool FPage = false;
    QMargins FPanelMargins;
    QVBoxLayout* FOuter = nullptr;
    QLabel* FCaptionLabel = nullptr;
    QGridLayout* FGrid = nullptr;
    QHBoxLayout* FRow = nullptr;
    QTabWidget* FTabs = nullptr;
    std::vector<std::unique_ptr<TAppLayoutItem>> FItems;
    // The groups sharing this one's caption column, this one among them.
    std::shared_ptr<std::vector<QPointer<TAppLayoutGroup>>> FCaptionPartners;
    TAppFlowLayout* FFlow = nullptr;
    TAppWrapMode FWrapMode = wmDefault;
};
