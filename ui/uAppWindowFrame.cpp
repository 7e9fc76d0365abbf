#include "uAppWindowFrame.h"

#include <QWidget>

namespace {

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
    return AWindow->geometry().marginsAdded(WindowFrameMargins(AWindow));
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
