#include "uAppWindowFrame.h"

#include <optional>

#include <QElapsedTimer>
#include <QVariant>
#include <QWidget>

namespace {

// Where the program last put the window's client area and when, on the clock below.
const char* PlacedProperty = "AppWindowPlaced";
const char* PlacedAtProperty = "AppWindowPlacedAt";

// Set while the window is given its placed geometry again, which is no new placement.
bool GRestoring = false;

bool IsNormal(const QWidget* AWindow)
{
    return !(AWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

// Where the program put the window a moment ago, if it did and the window manager has not taken
// the window's geometry over since (maximised, full screen, minimised).
std::optional<QPoint> PendingPlacement(const QWidget* AWindow)
{
    if (!IsNormal(AWindow))
        return std::nullopt;
    const QVariant at = AWindow->property(PlacedAtProperty);
    if (!at.isValid())
        return std::nullopt;
    // A window manager that has not framed the window yet has not placed it either: on a busy
    // desktop that may take longer than its answers to a framed window's moves.
    const qint64 age = PlacementClockMs() - at.toLongLong();
    const bool framed = WindowFrameKnown(AWindow) || !AWindow->isVisible();
    if (age > (framed ? WindowPlacementSettleMs : WindowFramingSettleMs))
        return std::nullopt;
    return AWindow->property(PlacedProperty).toPoint();
}

// The margins last reported for a framed window in normal state and for a maximised one: a
// window manager may draw a maximised window without its side borders.
QMargins GNormalFrame;
QMargins GMaximisedFrame;

bool IsMaximised(const QWidget* AWindow)
{
    return AWindow->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

QMargins OwnMargins(const QWidget* AWindow)
{
    const QRect frame = AWindow->frameGeometry();
    const QRect client = AWindow->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

} // namespace

bool HasWindowFrame(const QWidget* AWindow)
{
    if (!AWindow || !AWindow->isWindow())
        return false;
    if (AWindow->windowFlags() & Qt::FramelessWindowHint)
        return false;
    switch (AWindow->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow:
        return false;
    default:
        return true;
    }
}

bool WindowFrameKnown(const QWidget* AWindow)
{
    return HasWindowFrame(AWindow) && AWindow->testAttribute(Qt::WA_WState_Created) &&
           !OwnMargins(AWindow).isNull();
}

QMargins WindowFrameMargins(const QWidget* AWindow)
{
    if (!HasWindowFrame(AWindow))
        return QMargins();
    if (WindowFrameKnown(AWindow))
        return OwnMargins(AWindow);
    const QMargins& same = IsMaximised(AWindow) ? GMaximisedFrame : GNormalFrame;
    const QMargins& other = IsMaximised(AWindow) ? GNormalFrame : GMaximisedFrame;
    return same.isNull() ? other : same;
}

QSize WindowFrameExtra(const QWidget* AWindow)
{
    const QMargins margins = WindowFrameMargins(AWindow);
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QRect WindowFrameRect(const QWidget* AWindow)
{
    if (!AWindow)
        return QRect();
    if (!AWindow->isWindow())
        return AWindow->geometry();
    // Where the program has just put the window, not where a late answer of the window manager
    // shows it for a moment.
    QRect client = AWindow->geometry();
    if (const std::optional<QPoint> placed = PendingPlacement(AWindow))
        client.moveTopLeft(*placed);
    return client.marginsAdded(WindowFrameMargins(AWindow));
}

void SetWindowFrameRect(QWidget* AWindow, const QRect& AFrame)
{
    const QRect client = AFrame.marginsRemoved(WindowFrameMargins(AWindow));
    if (client != AWindow->geometry())
        AWindow->setGeometry(client);
    else if (!WindowFrameKnown(AWindow))
        // Before it is framed, also where the window stands already: a window whose position
        // was never set is placed where the window manager likes.
        AWindow->move(AWindow->pos());
    // Also where a late answer of the window manager shows the window already: an earlier
    // request still on its way must not have the last word.
    NoteWindowPlacement(AWindow);
}

void MoveWindowFrame(QWidget* AWindow, const QPoint& ATopLeft)
{
    SetWindowFrameRect(AWindow, QRect(ATopLeft, WindowFrameRect(AWindow).size()));
}

void NoteWindowFrame(const QWidget* AWindow)
{
    if (!WindowFrameKnown(AWindow))
        return;
    (IsMaximised(AWindow) ? GMaximisedFrame : GNormalFrame) = OwnMargins(AWindow);
}

qint64 PlacementClockMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

void NoteWindowPlacement(QWidget* AWindow)
{
    if (GRestoring || !AWindow || !AWindow->isWindow() || !IsNormal(AWindow))
        return;
    AWindow->setProperty(PlacedProperty, AWindow->geometry().topLeft());
    AWindow->setProperty(PlacedAtProperty, PlacementClockMs());
}

void ForgetWindowPlacement(QWidget* AWindow)
{
    if (AWindow && AWindow->property(PlacedAtProperty).isValid())
        AWindow->setProperty(PlacedAtProperty, QVariant());
}

bool WindowPlacementSettling(const QWidget* AWindow)
{
    return AWindow && PendingPlacement(AWindow).has_value();
}

bool RestoreWindowPlacement(QWidget* AWindow)
{
    if (!AWindow || !AWindow->isVisible())
        return false;
    const std::optional<QPoint> placed = PendingPlacement(AWindow);
    if (!placed || *placed == AWindow->geometry().topLeft())
        return false;
    GRestoring = true;
    AWindow->setGeometry(QRect(*placed, AWindow->size()));
    GRestoring = false;
    return true;
}

void NoteWindowFramed(QWidget* AWindow)
{
    const QVariant at = AWindow ? AWindow->property(PlacedAtProperty) : QVariant();
    if (at.isValid() && PlacementClockMs() - at.toLongLong() <= WindowFramingSettleMs)
        AWindow->setProperty(PlacedAtProperty, PlacementClockMs());
}
