/*
 * Keeps a register of open windows by key and shows them as tabs of the main window's MDI area,
 * from which they can be undocked to float and docked again. One static state holds the register,
 * the main window, the area and the callbacks. A link object in the window carries its key and
 * dock controls; a host object in the main window looks after the tab strip. ShowOrActivate brings
 * a registered window forward, or makes, registers and docks a new one. Initialize has to come
 * first: until then IsTabbed is false and new windows run modally.
 */
#include "uAppMdi.h"

#include "uAppStatusBar.h"

#include "ui/uAppCodeForm.h"
#include "ui/uAppFormFit.h"
#include "ui/uAppLayout.h"
#include "ui/uAppScale.h"
#include "ui/uAppTheme.h"
#include "ui/uAppWindowFrame.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>

namespace {

// Set on a window once its grids are prepared, so docking it again after it floated does not run
// the hook a second time.
const char* const GridsPreparedProperty = "AppTabGridsPrepared";

const QString LinkName = QStringLiteral("AppMdiLink");
const QString HostName = QStringLiteral("AppMdiHostLink");
const QString DockCaption = QStringLiteral("Przypnij do okna głównego");

// One registered window. The pointer turns null when the window is destroyed, and Prune then drops
// the entry.
struct TEntry
{
    QString Key;
    QPointer<QWidget> Form;
};

// Widgets are held by QPointer, so one destroyed elsewhere reads as null here instead of dangling.
// The state owns none of them by its own lifetime; Free, FreeAll and FreeAllLater delete windows
// explicitly.
struct TAppMdiState
{
    std::vector<TEntry> Entries;
    // Freed by FreeAllLater and not deleted yet.
    std::vector<QPointer<QWidget>> Doomed;
    QPointer<QWidget> Main;
    QPointer<QMdiArea> Area;
    QPointer<QObject> Host;
    std::function<void()> OnChanged;
    TAppMdi::TShownEvent OnShown;
    // Counts the CloseAll calls that went through. A refused one, or a direct FreeAll or
    // FreeAllLater, leaves it unchanged.
    int CloseAllCount = 0;
};

// Built at the first call, so it does not depend on the order in which static objects of other
// files are initialized.
TAppMdiState& State()
{
    static TAppMdiState state;
    return state;
}

// Run before lookups and counts that must not meet entries of destroyed windows. It raises no
// change event.
void Prune()
{
    std::erase_if(State().Entries, [](const TEntry& AEntry) { return AEntry.Form.isNull(); });
}

// A part of a window found by its name (the window base names its parts the same way).
QWidget* NamedPart(const QWidget* AForm, const QString& AName)
{
    return AForm ? AForm->findChild<QWidget*>(AName) : nullptr;
}

// A part managed by a layout group is switched through its layout item, other parts directly. A
// null part is ignored, so callers can pass the result of a search unchecked.
void SetPartVisible(QWidget* APart, bool AVisible)
{
    if (!APart)
        return;
    if (TAppLayoutItem* item = TAppLayoutGroup::FindItem(APart))
        item->SetVisible(AVisible);
    else
        APart->setVisible(AVisible);
}

bool IsPartVisible(const QWidget* APart)
{
    if (TAppLayoutItem* item = TAppLayoutGroup::FindItem(APart))
        return item->IsVisible();
    // isHidden tells whether the part itself is hidden. isVisible would also be false while the
    // window around it is not shown yet, and ShowHeader would then take a header that still has to
    // be hidden for one already hidden.
    return !APart->isHidden();
}

QString LabelText(const QWidget* AForm, const QString& AName)
{
    const auto* label = AForm ? AForm->findChild<QLabel*>(AName) : nullptr;
    return label ? label->text() : QString();
}

// Buttons that only end the window (Cancel, Close without a handler of their own): the tab's
// close button takes their place.
bool IsCloseOnlyButton(const QPushButton* AButton)
{
    // Buttons without a modal result have no such property and give an invalid value; they count
    // as ordinary buttons and stay.
    const QVariant result = AButton->property(ModalResultProperty);
    if (!result.isValid() || AButton->property(HasOnClickProperty).toBool())
        return false;
    return result.toInt() == mrCancel || result.toInt() == mrClose;
}

void HideCloseButtons(QWidget* AForm)
{
    for (QPushButton* button : AForm->findChildren<QPushButton*>())
        if (IsCloseOnlyButton(button))
            SetPartVisible(button, false);
    if (auto* form = qobject_cast<TAppCodeForm*>(AForm))
        form->UpdateFooter();
}

void HideLogo(QWidget* AForm)
{
    if (auto* form = qobject_cast<TAppCodeForm*>(AForm))
        SetPartVisible(form->Logo(), false);
    else
        SetPartVisible(NamedPart(AForm, QStringLiteral("imgLogo")), false);
}

// A part named grpFooter takes precedence over the form's own footer. Null means there is nowhere
// to put the dock button, and ShowDockButton then returns false.
QWidget* FooterGroup(QWidget* AForm)
{
    if (QWidget* footer = NamedPart(AForm, QStringLiteral("grpFooter")))
        return footer;
    if (auto* form = qobject_cast<TAppCodeForm*>(AForm))
        return form->Footer();
    return nullptr;
}

QWidget* HeaderPart(QWidget* AForm)
{
    return NamedPart(AForm, QStringLiteral("grpHeader"));
}

// Shows a window that is not a dialog modally until it is hidden.
void ExecModal(QWidget* AForm)
{
    if (auto* dialog = qobject_cast<QDialog*>(AForm)) {
        dialog->exec();
        return;
    }
    // Leaves the local event loop when the watched window is hidden. Closing a window hides it as
    // well, so both ways end the modal run.
    class THideWatch : public QObject
    {
    public:
        explicit THideWatch(QEventLoop* ALoop) : FLoop(ALoop) {}

    protected:
        bool eventFilter(QObject*, QEvent* AEvent) override
        {
            if (AEvent->type() == QEvent::Hide)
                FLoop->quit();
            // The event is only observed; the window still handles it.
            return false;
        }

    private:
        QEventLoop* FLoop;
    };
    QEventLoop loop;
    THideWatch watch(&loop);
    // Installed before the window is shown, so a hide that follows at once is not missed, and
    // removed after the loop because the watch lives on this stack frame.
    AForm->installEventFilter(&watch);
    AForm->setWindowModality(Qt::ApplicationModal);
    AForm->show();
    loop.exec();
    AForm->removeEventFilter(&watch);
}

// The monitor an undocked window goes to: another one than the main window's when there is one.
void PlaceUndocked(QWidget* AForm)
{
    QWidget* main = TAppMdi::MainForm();
    // Without a main window, or when it has no screen, the primary screen counts as home.
    QScreen* home = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    QScreen* target = home;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != home) {
            target = screen;
            break;
        }
    if (!target)
        return;
    const QRect area = target->availableGeometry();
    // A widget's size leaves out the window frame, so the frame's share is subtracted before the
    // size is limited and added back for the rectangle that is placed.
    const QSize frame = WindowFrameExtra(AForm);
    const QSize size = AForm->size().boundedTo(area.size() - frame);
    AForm->resize(size);
    QRect rect(QPoint(0, 0), size + frame);
    rect.moveCenter(area.center());
    // On the main window's own monitor the window is shifted, so it does not sit exactly centred,
    // then pulled back inside the area. With an area 1920 wide, a frame 1900 wide and an offset of
    // 40, the left edge goes from 10 to 50, and the right edge, at 1949, is pulled to 1919, which
    // leaves the left at 20.
    if (target == home) {
        const int offset = ScaledPixels(main, 40);
        rect.translate(offset, offset);
        rect.moveRight(qMin(rect.right(), area.right()));
        rect.moveBottom(qMin(rect.bottom(), area.bottom()));
    }
    AForm->setScreen(target);
    MoveWindowFrame(AForm, rect.topLeft());
    MoveToTestMonitor(AForm);
}

// The close button of a tab: a cross drawn in the theme's colours.
class TAppTabCloseButton : public QAbstractButton
{
public:
    explicit TAppTabCloseButton(QWidget* AParent) : QAbstractButton(AParent)
    {
        setObjectName(QStringLiteral("btnCloseTab"));
        // Neither the click nor the Tab key moves the focus here, so the field being edited in the
        // tab keeps it.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAttribute(Qt::WA_Hover);
        setToolTip(QStringLiteral("Zamknij zakładkę"));
    }

    QSize sizeHint() const override
    {
        const int side = ScaledPixels(this, 18);
        return QSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = IsDarkTheme();
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isDown() ? (dark ? QColor(0x55, 0x55, 0x55) : QColor(0xC8, 0xC8, 0xC8))
                                      : (dark ? QColor(0x44, 0x44, 0x44) : QColor(0xDA, 0xDA, 0xDA)));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ScaledPixels(this, 4),
                                    ScaledPixels(this, 4));
        }
        const qreal arm = ScaledPixels(this, 4);
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(QPen(palette().color(QPalette::WindowText), qMax(1.2, ScaledPixels(this, 12) / 10.0),
                            Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    }
};

} // namespace

// ---- The main window's side ----

class TAppMdiHostLink : public QObject
{
public:
    TAppMdiHostLink(QWidget* AMain, QMdiArea* AArea) : QObject(AMain), FArea(AArea)
    {
        setObjectName(HostName);
        AArea->setViewMode(QMdiArea::TabbedView);
        // Every tab gets a close button of ours (UpdateCloseButtons), drawn in the theme's colours.
        AArea->setTabsClosable(false);
        AArea->setTabsMovable(true);
        AArea->setDocumentMode(true);
        AArea->setTabShape(QTabWidget::Rounded);
        // The area creates its tab bar when it is switched to the tabbed view, so this search has
        // to follow setViewMode. The code below still copes with a missing bar.
        FTabBar = AArea->findChild<QTabBar*>();
        if (FTabBar) {
            FTabBar->setExpanding(false);
            FTabBar->setElideMode(Qt::ElideRight);
            FTabBar->setUsesScrollButtons(true);
            // Takes away the room for the icon; DockInto also gives the subwindow a transparent
            // one.
            FTabBar->setIconSize(QSize(0, 0));
            FTabBar->installEventFilter(this);
        }
        AArea->installEventFilter(this);

        FStrip = new QWidget(AArea);
        FStrip->setObjectName(QStringLiteral("AppMdiHeaderButtons"));
        FStrip->setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(FStrip);
        layout->setContentsMargins(2, 2, 4, 2);
        layout->setSpacing(2);
        FStrip->hide();

        // Also raised with no window when the last tab goes, which empties the status panel.
        QObject::connect(AArea, &QMdiArea::subWindowActivated, this, [] { TAppMdi::ShowActiveStatus(); });
        AddThemeListener(this, [this] { ApplyTheme(); });
        AddScaleListener(this, [this] {
            ApplyTheme();
            PlaceStrip();
        });
        // The tab strip's sizes follow the main window's scale, also at its first show.
        if (TAppScaleMarker* marker = TAppScaleMarker::Ensure(AMain))
            QObject::connect(marker, &TAppScaleMarker::Rescaled, this, [this] {
                ApplyTheme();
                PlaceStrip();
            });
        ApplyTheme();
    }

    ~TAppMdiHostLink() override
    {
        // The listeners capture this object, so they are taken off before its members go.
        RemoveThemeListener(this);
        RemoveScaleListener(this);
        // What it added to the main window goes with it.
        delete FStrip.data();
        // Both widgets are held by QPointer: if their own parents destroyed them earlier, the
        // pointer is null and the delete does nothing.
        delete FStatusPanel.data();
    }

    QToolButton* AddButton(TAppIcon AIcon, const QString& AHint, std::function<void()> AOnClick, int AIndex)
    {
        auto* button = new QToolButton(FStrip);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        LoadIconGlyph(button, AIcon, 16);
        button->setToolTip(AHint);
        if (AOnClick)
            QObject::connect(button, &QToolButton::clicked, button, [AOnClick] { AOnClick(); });
        auto* layout = static_cast<QHBoxLayout*>(FStrip->layout());
        // A negative index or one beyond the end appends. With two buttons present, 0 puts the new
        // one first, while -1 and 5 both put it last.
        layout->insertWidget(AIndex < 0 || AIndex > layout->count() ? layout->count() : AIndex, button);
        PlaceStrip();
        return button;
    }

    QToolButton* FUndock = nullptr;
    QPointer<TAppStatusPanel> FStatusPanel;

    // Runs after changes of the register and gives a button to tabs that have none yet, so
    // repeated calls add nothing.
    void UpdateCloseButtons()
    {
        if (!FTabBar)
            return;
        for (int i = 0; i < FTabBar->count(); ++i) {
            if (FTabBar->tabButton(i, QTabBar::RightSide))
                continue;
            auto* button = new TAppTabCloseButton(FTabBar);
            // The tab is looked up by its button at the moment of the click. An index captured
            // here would go wrong as soon as a tab is dragged or an earlier one closes.
            QObject::connect(button, &QAbstractButton::clicked, this, [this, button] {
                for (int index = 0; index < FTabBar->count(); ++index)
                    if (FTabBar->tabButton(index, QTabBar::RightSide) == button) {
                        CloseTab(index);
                        return;
                    }
            });
            FTabBar->setTabButton(i, QTabBar::RightSide, button);
        }
    }

    // The buttons stand at the right end of the tab strip, which leaves them room.
    void PlaceStrip()
    {
        if (!FTabBar || !FArea)
            return;
        // With no tab bar on screen or no buttons there is nothing to stand beside, so the strip
        // goes too.
        if (!FTabBar->isVisible() || FStrip->layout()->count() == 0) {
            FStrip->hide();
            return;
        }
        const int height = FTabBar->height();
        const int width = FStrip->sizeHint().width();
        FStrip->setGeometry(FArea->width() - width, FTabBar->y(), width, height);
        FStrip->raise();
        FStrip->show();
        const int room = FArea->width() - width;
        // Shrinking the bar sends a resize event, which leads back here through the event filter.
        // With an area 1200 wide and a strip of 40, the bar goes from 1200 to 1160; the second
        // pass finds 1160 not greater than 1160 and stops.
        if (FTabBar->width() > room)
            FTabBar->resize(room, FTabBar->height());
    }

protected:
    // Watches the tab bar for hints, middle clicks and changes of its place or size, and the area
    // for resizing. What is not consumed goes on to the widget as usual.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AWatched == FTabBar) {
            switch (AEvent->type()) {
            case QEvent::ToolTip:
                return TabHint(static_cast<QHelpEvent*>(AEvent));
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease: {
                auto* mouse = static_cast<QMouseEvent*>(AEvent);
                // Other buttons are left to the tab bar, which selects and drags with them.
                if (mouse->button() != Qt::MiddleButton)
                    break;
                if (AEvent->type() == QEvent::MouseButtonRelease)
                    CloseTab(FTabBar->tabAt(mouse->position().toPoint()));
                // The press is consumed as well as the release, so the tab bar sees neither half
                // of a middle click. The tab closes on release; outside the tabs tabAt gives -1,
                // for which SubAt finds no window.
                return true;
            }
            case QEvent::Resize:
            case QEvent::Move:
            case QEvent::Show:
            case QEvent::Hide:
                PlaceStrip();
                break;
            default:
                break;
            }
        } else if (AWatched == FArea && AEvent->type() == QEvent::Resize) {
            PlaceStrip();
        }
        return false;
    }

private:
    QMdiSubWindow* SubAt(int AIndex) const
    {
        if (!FArea || AIndex < 0)
            return nullptr;
        // The tabs follow the order of the area's windows, moved tabs included.
        const QList<QMdiSubWindow*> windows = FArea->subWindowList(QMdiArea::CreationOrder);
        return AIndex < windows.size() ? windows.at(AIndex) : nullptr;
    }

    // Shows the title and subtitle that the docked window's hidden header no longer shows. With no
    // text it returns false, and the tab bar handles the event itself.
    bool TabHint(QHelpEvent* AEvent)
    {
        QMdiSubWindow* sub = SubAt(FTabBar->tabAt(AEvent->pos()));
        const QString hint = sub ? TAppMdi::TitleText(sub->widget()) : QString();
        if (hint.isEmpty())
            return false;
        // The tab's rectangle limits the hint: it disappears when the pointer leaves that tab.
        QToolTip::showText(AEvent->globalPos(), hint, FTabBar,
                           FTabBar->tabRect(FTabBar->tabAt(AEvent->pos())));
        return true;
    }

    // Closes through the subwindow, which asks the window inside to close first and stays open
    // when that one refuses. An index without a window does nothing.
    void CloseTab(int AIndex)
    {
        if (QMdiSubWindow* sub = SubAt(AIndex))
            sub->close();
    }

    // Rebuilds the tab strip's colours and sizes. Pixel values in a style sheet are fixed once
    // set, so a change of scale needs this as much as a change of theme.
    void ApplyTheme()
    {
        if (!FArea)
            return;
        const QPalette palette = FArea->palette();
        FArea->setBackground(palette.color(QPalette::Window));
        if (!FTabBar)
            return;
        const bool dark = IsDarkTheme();
        const QString text = palette.color(QPalette::WindowText).name();
        const QString muted = palette.color(QPalette::PlaceholderText).name();
        const QString page = palette.color(QPalette::Window).name();
        const QString border = dark ? QStringLiteral("#3A3A3A") : QStringLiteral("#D6D6D6");
        const QString hover = dark ? QStringLiteral("#2E2E2E") : QStringLiteral("#E4E4E4");
        const QString strip = dark ? QStringLiteral("#1A1A1A") : QStringLiteral("#E9E9E9");
        const QString accent = palette.color(QPalette::Active, QPalette::Highlight).name();
        QPalette stripPalette = FStrip->palette();
        stripPalette.setColor(QPalette::Window, QColor(strip));
        FStrip->setPalette(stripPalette);
        auto px = [this](int APixels) {
            return QString::number(ScaledPixels(FArea, APixels)) + QStringLiteral("px");
        };
        // The markers are filled in order: at 100 % %4, %5 and %6 make a padding of 6 pixels at
        // the top, right and bottom and 12 at the left. %9 paints the selected tab in the page's
        // colour, so it joins the window below it.
        FTabBar->setStyleSheet(
            QStringLiteral("QTabBar { background: %1; border: none; }"
                           "QTabBar::tab { background: transparent; color: %2; border: 1px solid transparent;"
                           " border-bottom: none; border-top-left-radius: %3; border-top-right-radius: %3;"
                           " padding: %4 %5 %4 %6; margin: %7 1px 0px 0px; min-width: %8; }"
                           "QTabBar::tab:selected { background: %9; color: %10; border-color: %11;"
                           " border-top: 2px solid %12; }"
                           "QTabBar::tab:hover:!selected { background: %13; }")
                .arg(strip, muted, px(6), px(6), px(6), px(12), px(4), px(90), page, text, border, accent,
                     hover));
        // Comes after the style sheet, since styling the bar can leave it with an older font.
        FollowWindowFont();
    }

public:
    // A widget a style sheet draws, as the tab strip and the area that holds it, takes the font
    // its parent had when it was styled and no longer follows a change of it: the area, its tab
    // strip and the menus of its tabs ("Zamknij") take the main window's (scaled) font each time
    // the scale or the theme changes, and a new tab's menu when the tab is made.
    void FollowWindowFont()
    {
        if (!FArea)
            return;
        const QFont font = FArea->window()->font();
        FArea->setFont(font);
        if (FTabBar)
            FTabBar->setFont(font);
        for (QMdiSubWindow* sub : FArea->subWindowList())
            if (QMenu* menu = sub->systemMenu(); menu && menu->font() != font)
                menu->setFont(font);
    }

private:
    QPointer<QMdiArea> FArea;
    QPointer<QTabBar> FTabBar;
    QPointer<QWidget> FStrip;
};

namespace {

// The cast holds because Initialize, the one place that stores a host, stores a TAppMdiHostLink.
// Null before Initialize and after Finalize.
TAppMdiHostLink* Host()
{
    return static_cast<TAppMdiHostLink*>(State().Host.data());
}

} // namespace

// ---- Links ----

TAppMdiLink::TAppMdiLink(QWidget* AForm) : QObject(AForm), FForm(AForm), FWindowFlags(AForm->windowFlags())
{
    // Existing finds the link by this name. The window flags were taken in the initializer, before
    // ShowOrActivate docks the window, and Undock builds the floating window's flags from them.
    setObjectName(LinkName);
}

TAppMdiLink::~TAppMdiLink()
{
    // A link made by Find for a window that was not attached has no entry to remove.
    if (FRegistered) {
        // The main window hears of it; nothing it does may escape a destructor.
        try {
            TAppMdi::Unregister(FKey, FForm);
        } catch (...) {
        }
    }
    // Added objects go in reverse order of adding, so a later one that uses an earlier one is
    // deleted first. Those already destroyed are null here.
    for (auto it = FObjects.rbegin(); it != FObjects.rend(); ++it)
        delete it->data();
}

// Returns the window's link, making it on first use; the window owns it as its child. Existing is
// the variant that makes nothing.
TAppMdiLink* TAppMdiLink::Find(QWidget* AForm)
{
    if (!AForm)
        return nullptr;
    if (TAppMdiLink* link = Existing(AForm))
        return link;
    return new TAppMdiLink(AForm);
}

TAppMdiLink* TAppMdiLink::Existing(const QWidget* AForm)
{
    // Restricted to direct children, so the link of another window nested inside this one is not
    // mistaken for its own.
    return AForm ? AForm->findChild<TAppMdiLink*>(LinkName, Qt::FindDirectChildrenOnly) : nullptr;
}

// Turns a window into a registered one. Buttons are connected as they stand now, so one added
// later does not close the tab by its modal result.
void TAppMdiLink::Attach(const QString& AKey)
{
    FKey = AKey;
    // A registered window is freed when it closes, unless its own close query keeps it open.
    FForm->setAttribute(Qt::WA_DeleteOnClose);
    // Buttons with a modal result end a modal window; a tab is no modal window, so they close it.
    for (QPushButton* button : FForm->findChildren<QPushButton*>()) {
        const QVariant result = button->property(ModalResultProperty);
        if (result.isValid() && result.toInt() != mrNone && !button->property(HasOnClickProperty).toBool())
            connect(button, &QPushButton::clicked, this, [this] {
                // Queued, so the window closes after the click has been fully handled and not
                // while its button is still sending the signal. If the link is destroyed first,
                // the call is dropped.
                QMetaObject::invokeMethod(
                    this, [this] { TAppMdi::CloseForm(FForm); }, Qt::QueuedConnection);
            });
    }
    TAppMdi::Register(AKey, FForm);
    FRegistered = true;
}

// Hands an object to the link, which deletes it when the window goes. Null and repeated objects
// are ignored.
void TAppMdiLink::Add(QObject* AObject)
{
    if (!AObject)
        return;
    for (const QPointer<QObject>& object : FObjects)
        if (object == AObject)
            return;
    FObjects.emplace_back(AObject);
}

// Makes the button on first use and then just shows or hides it. Its width is measured in the
// window's present font and converted back to 100 %: a caption 240 pixels wide at 150 % gives 240
// * 100 / 150 = 160, plus 56 makes 216. False means there was no button to hide or no footer to
// hold it.
bool TAppMdiLink::ShowDockButton(bool AVisible)
{
    if (!FDockButton && !AVisible)
        return false;
    QWidget* footer = FooterGroup(FForm);
    // Null for a footer that is a plain widget; the button then goes into that widget's ordinary
    // layout, if it has one.
    auto* group = qobject_cast<TAppLayoutGroup*>(footer);
    if (!footer)
        return false;
    if (!FDockButton) {
        FDockButton = new QPushButton(DockCaption, footer);
        FDockButton->setObjectName(QStringLiteral("btnDock"));
        FDockButton->setAutoDefault(false);
        FDockButton->setToolTip(QStringLiteral("Przypnij okno z powrotem jako zakładkę okna głównego"));
        LoadIconGlyph(FDockButton, aiDock, 16);
        // Sizes at 100 %: the window is scaled when it is shown as a window of its own.
        FDockButton->setFixedSize(FDockButton->fontMetrics().horizontalAdvance(DockCaption) * 100 /
                                          qMax(1, FormScalePercent(FForm)) +
                                      56,
                                  32);
        connect(FDockButton, &QPushButton::clicked, this, [this] { QueueDock(); });
        if (group)
            group->AddItem(FDockButton, QString(), ahRight, avCenter);
        else if (footer->layout())
            footer->layout()->addWidget(FDockButton);
    }
    SetPartVisible(FDockButton, AVisible);
    if (auto* form = qobject_cast<TAppCodeForm*>(FForm))
        form->UpdateFooter();
    return true;
}

// Docking hides the button and removes the menu action that ask for it, so it waits until their
// signal has returned.
void TAppMdiLink::QueueDock()
{
    QMetaObject::invokeMethod(
        this, [this] { TAppMdi::Dock(FForm); }, Qt::QueuedConnection);
}

void TAppMdiLink::Undocked()
{
    // The window's menu on its header: the way back besides the footer button.
    if (QWidget* header = HeaderPart(FForm)) {
        // Made once and kept: Docked takes it off the header without deleting it, and the next
        // undocking puts it back.
        if (!FDockAction) {
            FDockAction = new QAction(CreateIconImage(aiDock), DockCaption, header);
            connect(FDockAction, &QAction::triggered, this, [this] { QueueDock(); });
        }
        header->addAction(FDockAction);
        header->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

void TAppMdiLink::Docked()
{
    if (QWidget* header = HeaderPart(FForm); header && FDockAction)
        header->removeAction(FDockAction);
}

// ---- The registry ----

void TAppMdi::Initialize(QWidget* AMainForm, QMdiArea* AArea)
{
    TAppMdiState& state = State();
    // A repeated call replaces the earlier host and its buttons instead of adding a second set.
    delete state.Host.data();
    state.Main = AMainForm;
    state.Area = AArea ? AArea : (AMainForm ? AMainForm->findChild<QMdiArea*>() : nullptr);
    if (!AMainForm || !state.Area)
        return;
    auto* host = new TAppMdiHostLink(AMainForm, state.Area);
    state.Host = host;
    host->FUndock = host->AddButton(
        aiUndock,
        QStringLiteral("Odepnij okno - pokaż je poza oknem głównym, np. na innym ekranie (powrót: menu okna, "
                       "„Przypnij do okna głównego”)"),
        [] { TAppMdi::UndockActive(); }, -1);
    // Status changes of tabs in the background are ignored; their text appears when they are
    // activated.
    SetStatusSink([](TAppCodeForm* AForm) {
        if (AForm && AForm == ActiveForm())
            ShowActiveStatus();
    });
}

// Ends tabbed mode but leaves registered windows alone; freeing them is up to FreeAll or
// FreeAllLater. The status sink goes first, so no status message reaches a host being deleted.
void TAppMdi::Finalize()
{
    SetStatusSink(nullptr);
    TAppMdiState& state = State();
    delete state.Host.data();
    state.Host = nullptr;
    state.Main = nullptr;
    state.Area = nullptr;
}

bool TAppMdi::IsTabbed()
{
    const TAppMdiState& state = State();
    return state.Main && state.Area && state.Host && state.Main == AppMainWindow();
}

QWidget* TAppMdi::MainForm()
{
    return State().Main;
}

QMdiArea* TAppMdi::Area()
{
    return State().Area;
}

// Returns the window for the key, bringing an open one forward or making a new one. Null means no
// factory, no window from it, or a window that ran modally and has been deleted; OnShown is not
// raised in these cases.
QWidget* TAppMdi::ShowOrActivate(const QString& AKey, const TFactory& AFactory)
{
    QWidget* form = Find(AKey);
    if (form) {
        BringForward(form);
    } else {
        if (!AFactory)
            return nullptr;
        form = AFactory();
        if (!form)
            return nullptr;
        if (!IsTabbed()) {
            ExecModal(form);
            delete form;
            return nullptr;
        }
        try {
            HideCloseButtons(form);
            // The link has to exist before DockInto, because it records the window flags from
            // before docking.
            TAppMdiLink::Find(form)->Attach(AKey);
            HideLogo(form);
            ShowHeader(form, false);
            DockInto(form);
            // Register has already raised the event, but the tab did not exist then. This second
            // round gives the new tab its close button.
            RaiseChanged();
        } catch (...) {
            // Deletes the half-prepared window, with its subwindow if it got that far, before the
            // exception goes on to the caller.
            Free(form);
            throw;
        }
    }
    if (State().OnShown)
        State().OnShown(AKey, form);
    return form;
}

QWidget* TAppMdi::Find(const QString& AKey)
{
    Prune();
    for (const TEntry& entry : State().Entries)
        if (entry.Key == AKey)
            return entry.Form;
    return nullptr;
}

// A key names one window: registering another under it replaces the pointer and leaves the earlier
// window alive.
void TAppMdi::Register(const QString& AKey, QWidget* AForm)
{
    Prune();
    bool replaced = false;
    for (TEntry& entry : State().Entries)
        if (entry.Key == AKey) {
            entry.Form = AForm;
            replaced = true;
        }
    if (!replaced)
        State().Entries.push_back({AKey, AForm});
    RaiseChanged();
}

// Key and window must both match, so a window that was replaced under its key does not take its
// successor's entry along when it goes.
void TAppMdi::Unregister(const QString& AKey, QWidget* AForm)
{
    auto& entries = State().Entries;
    const auto removed = std::erase_if(entries, [&](const TEntry& AEntry) {
        // Compared by address: the window may be in the middle of its destruction.
        return AEntry.Key == AKey && static_cast<QObject*>(AEntry.Form.data()) == AForm;
    });
    // FreeAllLater unregisters a window before its link does, so a second call finds nothing and
    // raises no event.
    if (removed == 0)
        return;
    RaiseChanged();
}

int TAppMdi::Count()
{
    Prune();
    return int(State().Entries.size());
}

// Returns a copy, so a caller can close windows while going through it. It should look each key up
// again, as the window may be gone by then.
QStringList TAppMdi::Keys()
{
    Prune();
    QStringList keys;
    for (const TEntry& entry : State().Entries)
        keys << entry.Key;
    return keys;
}

// An empty result means not registered; ActiveForm, CanDock and Undock rely on that.
QString TAppMdi::KeyOf(const QWidget* AForm)
{
    if (!AForm)
        return {};
    for (const TEntry& entry : State().Entries)
        if (entry.Form == AForm)
            return entry.Key;
    return {};
}

// Without a tabbed main window there is nothing to be docked in, and the whole register is
// counted.
int TAppMdi::DockedCount()
{
    if (!IsTabbed())
        return Count();
    int count = 0;
    for (const TEntry& entry : State().Entries)
        if (entry.Form && IsDocked(entry.Form))
            ++count;
    return count;
}

QMdiSubWindow* TAppMdi::SubWindowOf(const QWidget* AForm)
{
    if (!AForm || !State().Area)
        return nullptr;
    auto* sub = qobject_cast<QMdiSubWindow*>(AForm->parentWidget());
    // The parent must be a subwindow of this area and hold the window as its content, so a widget
    // that merely sits somewhere inside a subwindow does not count as docked.
    return sub && sub->mdiArea() == State().Area && sub->widget() == AForm ? sub : nullptr;
}

bool TAppMdi::IsDocked(const QWidget* AForm)
{
    return SubWindowOf(AForm) != nullptr;
}

QWidget* TAppMdi::ActiveForm()
{
    QMdiArea* area = State().Area;
    QMdiSubWindow* sub = area ? area->activeSubWindow() : nullptr;
    if (!sub)
        return nullptr;
    QWidget* form = sub->widget();
    return form && !KeyOf(form).isEmpty() ? form : nullptr;
}

bool TAppMdi::CanDock(const QWidget* AForm)
{
    return IsTabbed() && !KeyOf(AForm).isEmpty() && !IsDocked(AForm);
}

// Wraps the window in a new subwindow and makes it the active tab. Used for new windows and for
// floating ones that come back.
void TAppMdi::DockInto(QWidget* AForm)
{
    QMdiArea* area = State().Area;
    auto* sub = new QMdiSubWindow;
    // The subwindow is deleted when its tab closes, and the window goes with it as its child.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The tabs carry no pictures.
    QPixmap blank(1, 1);
    blank.fill(Qt::transparent);
    sub->setWindowIcon(QIcon(blank));
    // A tab gets the room the main window has left: what cannot shrink to it scrolls.
    ScrollFormBody(AForm);
    sub->setWidget(AForm);
    area->addSubWindow(sub);
    // Called after addSubWindow, because it goes through the area's windows and would otherwise
    // miss the new tab's menu.
    if (TAppMdiHostLink* host = Host())
        host->FollowWindowFont();
    AForm->show();
    sub->showMaximized();
    area->setActiveSubWindow(sub);
    // A tab is no window of its own, so the show pipeline never sees it: its grids are prepared
    // here (grouping, sums, the user's saved layout), once, as a shown window's are.
    if (!AForm->property(GridsPreparedProperty).toBool()) {
        // Set before the hook runs, so a nested call cannot prepare the grids twice.
        AForm->setProperty(GridsPreparedProperty, true);
        if (const TFormHook& prepare = FormShowingHook())
            prepare(AForm);
    }
    // A window made at another scale, or scaled while it floated, comes to the main window's.
    ApplyScale(AForm);
    // The least size of a floating window is no floor for a tab, which takes the room the main
    // window has: a tab larger than it would be cut off at its edge (its body scrolls instead).
    AForm->setMinimumSize(0, 0);
}

bool TAppMdi::Undock(QWidget* AForm)
{
    QMdiSubWindow* sub = SubWindowOf(AForm);
    if (!IsTabbed() || !sub || KeyOf(AForm).isEmpty())
        return false;
    TAppMdiLink* link = TAppMdiLink::Find(AForm);
    // Taken while the window is still in its tab; leaving the subwindow and changing the parent
    // can alter it.
    const QSize size = AForm->size();
    // The window must leave the subwindow before that is deleted, or it would be destroyed with
    // it.
    sub->setWidget(nullptr);
    State().Area->removeSubWindow(sub);
    sub->deleteLater();
    // Keeps the hints of the original flags and replaces the type by a plain window. Changing the
    // parent also hides the widget, which is why it is shown again further down.
    AForm->setParent(nullptr, (link->FWindowFlags & ~Qt::WindowType_Mask) | Qt::Window);
    AForm->setAttribute(Qt::WA_DeleteOnClose);
    AForm->resize(size);
    // Header and dock button first, so the window is scaled and fitted with them.
    ShowHeader(AForm, true);
    link->ShowDockButton(true);
    link->Undocked();
    // Its size is settled before it is placed, so it stands where it is put: the layouts of a
    // hidden window kept their sizes from before the header came back.
    for (QLayout* layout : AForm->findChildren<QLayout*>())
        layout->invalidate();
    for (QWidget* child : AForm->findChildren<QWidget*>())
        child->updateGeometry();
    if (auto* form = qobject_cast<TAppCodeForm*>(AForm))
        form->FitToContent();
    PlaceUndocked(AForm);
    AForm->show();
    AForm->raise();
    AForm->activateWindow();
    RaiseChanged();
    return true;
}

bool TAppMdi::UndockActive()
{
    QWidget* form = ActiveForm();
    return form && Undock(form);
}

bool TAppMdi::Dock(QWidget* AForm)
{
    if (!CanDock(AForm))
        return false;
    TAppMdiLink* link = TAppMdiLink::Find(AForm);
    link->ShowDockButton(false);
    link->Docked();
    ShowHeader(AForm, false);
    // Hidden as a top-level window before it moves into a subwindow; DockInto shows it again.
    AForm->hide();
    DockInto(AForm);
    RaiseChanged();
    return true;
}

// Null and windows that are not a TAppCodeForm have no close query here and count as willing.
bool TAppMdi::QueryClose(QWidget* AForm)
{
    if (!AForm)
        return true;
    if (auto* form = qobject_cast<TAppCodeForm*>(AForm))
        return form->CloseQuery();
    return true;
}

// Asks one window after another and closes none, so a refusal leaves them open as they were. The
// refusing window is brought forward and the rest are not asked.
bool TAppMdi::MayCloseAll()
{
    for (const QString& key : Keys()) {
        // Looked up again, because a close query can itself close other windows.
        QWidget* form = Find(key);
        if (form && !QueryClose(form)) {
            BringForward(form);
            return false;
        }
    }
    return true;
}

bool TAppMdi::CloseAll()
{
    if (!MayCloseAll())
        return false;
    // Deletes directly instead of closing, so the windows are not asked a second time.
    FreeAll();
    ++State().CloseAllCount;
    return true;
}

void TAppMdi::FreeAll()
{
    for (const QString& key : Keys())
        if (QWidget* form = Find(key))
            Free(form);
    // What an earlier forced close left to the event loop goes now: no loop is left to run it.
    std::vector<QPointer<QWidget>> doomed;
    // Swapped out first, so code run by the destructors cannot change the list being walked.
    // Targets the event loop has already deleted are null.
    doomed.swap(State().Doomed);
    for (const QPointer<QWidget>& target : doomed)
        delete target.data();
}

// Forced close for callers that may still be running inside one of these windows: nothing is
// asked, and deletion waits for the event loop. The targets are also remembered, so FreeAll can
// delete them if the loop does not run again.
void TAppMdi::FreeAllLater()
{
    std::vector<QWidget*> forms;
    // Collected before anything is removed, since Unregister raises the change event while the
    // register shrinks.
    for (const QString& key : Keys())
        if (QWidget* form = Find(key))
            forms.push_back(form);
    auto& doomed = State().Doomed;
    std::erase_if(doomed, [](const QPointer<QWidget>& ATarget) { return ATarget.isNull(); });
    for (QWidget* form : forms) {
        // For a tab the subwindow is deleted, which takes the window with it; a floating window is
        // deleted itself.
        QWidget* target = SubWindowOf(form);
        if (!target)
            target = form;
        // Out of the register and off the screen now; deleted once control is back in the loop.
        Unregister(KeyOf(form), form);
        target->hide();
        target->deleteLater();
        doomed.emplace_back(target);
    }
}

int TAppMdi::CloseAllCount()
{
    return State().CloseAllCount;
}

void TAppMdi::Free(QWidget* AForm)
{
    // Deleting just the window would leave an empty tab behind.
    if (QMdiSubWindow* sub = SubWindowOf(AForm))
        delete sub;
    else
        delete AForm;
}

// Restores a minimized window first, since activating alone would leave it minimized. A tab is
// activated in the area; a floating window is raised on the screen.
void TAppMdi::BringForward(QWidget* AForm)
{
    if (QMdiSubWindow* sub = SubWindowOf(AForm)) {
        if (sub->isMinimized())
            sub->showNormal();
        State().Area->setActiveSubWindow(sub);
        return;
    }
    if (AForm->isMinimized())
        AForm->showNormal();
    AForm->show();
    AForm->raise();
    AForm->activateWindow();
}

// The polite counterpart of Free: the window can refuse through its close event and then stays
// open.
void TAppMdi::CloseForm(QWidget* AForm)
{
    if (!AForm)
        return;
    if (QMdiSubWindow* sub = SubWindowOf(AForm))
        sub->close();
    else
        AForm->close();
}

// Header and footer go together for a TAppCodeForm: without its header, as in a tab, the footer is
// compact. Other windows just have their header part switched. True means the header really
// changed.
bool TAppMdi::ShowHeader(QWidget* AForm, bool AVisible)
{
    if (auto* form = qobject_cast<TAppCodeForm*>(AForm)) {
        const bool changed = form->SetHeaderVisible(AVisible);
        form->CompactFooter(!AVisible);
        return changed;
    }
    QWidget* header = HeaderPart(AForm);
    if (!header || IsPartVisible(header) == AVisible)
        return false;
    SetPartVisible(header, AVisible);
    return true;
}

// Joins title and subtitle: "A" and "B" give "A - B", and when one is empty the other stands alone
// without the dash. Null gives an empty text.
QString TAppMdi::TitleText(const QWidget* AForm)
{
    const auto* form = qobject_cast<const TAppCodeForm*>(AForm);
    const QString title = form ? form->TitleText()->text() : LabelText(AForm, QStringLiteral("lblTitle"));
    const QString subtitle =
        form ? form->SubtitleText()->text() : LabelText(AForm, QStringLiteral("lblSubtitle"));
    if (subtitle.isEmpty())
        return title;
    return title.isEmpty() ? subtitle : title + QStringLiteral(" - ") + subtitle;
}

void TAppMdi::SetOnChanged(std::function<void()> AEvent)
{
    State().OnChanged = std::move(AEvent);
}

void TAppMdi::SetOnShown(TShownEvent AEvent)
{
    State().OnShown = std::move(AEvent);
}

// The tab strip is brought up to date before the listener is called, so the listener sees the new
// tabs with their buttons in place.
void TAppMdi::RaiseChanged()
{
    if (TAppMdiHostLink* host = Host()) {
        host->UpdateCloseButtons();
        host->PlaceStrip();
    }
    if (State().OnChanged)
        State().OnChanged();
}

QToolButton* TAppMdi::AddHeaderButton(TAppIcon AIcon, const QString& AHint, std::function<void()> AOnClick,
                                      int AIndex)
{
    TAppMdiHostLink* host = Host();
    return host ? host->AddButton(AIcon, AHint, std::move(AOnClick), AIndex) : nullptr;
}

QToolButton* TAppMdi::UndockButton()
{
    TAppMdiHostLink* host = Host();
    return host ? host->FUndock : nullptr;
}

// The panel is made at the first request that finds a status bar in the main window, then reused.
// Until then the result is null, and the next call looks again.
TAppStatusPanel* TAppMdi::StatusPanel()
{
    TAppMdiHostLink* host = Host();
    if (!host || !State().Main)
        return nullptr;
    if (!host->FStatusPanel) {
        auto* bar = State().Main->findChild<QStatusBar*>();
        if (!bar)
            return nullptr;
        host->FStatusPanel = AddStatusPanel(bar);
        host->FStatusPanel->setObjectName(QStringLiteral("AppMdiStatusPanel"));
        SetChildStatusPanelWidth(host->FStatusPanel);
    }
    return host->FStatusPanel;
}

// Shows the active tab's status. With no active registered TAppCodeForm the text is emptied and
// the error mark cleared, so nothing remains of the tab shown before.
void TAppMdi::ShowActiveStatus()
{
    TAppStatusPanel* panel = StatusPanel();
    if (!panel)
        return;
    QString text;
    bool error = false;
    if (auto* form = qobject_cast<TAppCodeForm*>(ActiveForm())) {
        text = form->StatusText();
        error = form->StatusIsError();
    }
    panel->SetText(text);
    panel->SetError(error);
    // A message longer than the panel is cut with an ellipsis: its hint holds the whole text.
    SetStatusPanelHint(panel, text);
}
