#pragma once
// The frame a window manager draws round a top-level window: its title bar and borders.
//
// Qt learns a window's frame only once the window manager has framed it, a little after the
// window is shown; until then frameGeometry() is the client rectangle alone. A window sized and
// placed by that rectangle gets its title bar above the screen or its bottom below it. The
// margins reported for the windows framed so far stand in for those of a window not framed yet;
// on a platform without frames (offscreen) every margin is zero.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Whether the window manager gives the window a frame at all (not a popup, a tooltip or a
// frameless window).
bool HasWindowFrame(const QWidget* AWindow);
// Whether the window manager has framed the window: its frame margins are its own.
bool WindowFrameKnown(const QWidget* AWindow);
// The window's frame margins: its own once it is framed, else those of the windows framed
// before it (one in the same state preferred), else none.
QMargins WindowFrameMargins(const QWidget* AWindow);
// The frame size less the client size.
QSize WindowFrameExtra(const QWidget* AWindow);
// The window with its frame, on the screen, also before it has been framed.
QRect WindowFrameRect(const QWidget* AWindow);
// Gives the window, frame included, the rectangle AFrame.
void SetWindowFrameRect(QWidget* AWindow, const QRect& AFrame);
// Moves the window so that its frame's top left corner lies at ATopLeft.
void MoveWindowFrame(QWidget* AWindow, const QPoint& ATopLeft);
// Remembers the margins of a framed window for the windows not framed yet.
void NoteWindowFrame(const QWidget* AWindow);
