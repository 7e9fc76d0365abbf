#pragma once
// The frame a window manager draws round a top-level window: its title bar and borders.
//
// Qt learns a window's frame only once the window manager has framed it, a little after the
// window is shown; until then frameGeometry() is the client rectangle alone. A window sized and
// placed by that rectangle gets its title bar above the screen or its bottom below it. The
// margins reported for the windows framed so far stand in for those of a window not framed yet;
// on a platform without frames (offscreen) every margin is zero.
//
// The window manager answers each move the program asks for in its own time, and an answer to an
// earlier request may come after a later request was made: for a moment the window stands where
// it was asked to stand before. For a short while after the program last placed a window, the
// place it asked for is the window's place for every reckoning, and an answer that puts it
// elsewhere is corrected.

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

// How long after the program last placed a window the window manager's answers may still be on
// their way.
constexpr int WindowPlacementSettleMs = 2000;
// How long a shown window not framed yet keeps the place the program gave it against the window
// manager's own placement.
constexpr int WindowFramingSettleMs = 10000;
// Milliseconds on a steady clock, for the settling above.
qint64 PlacementClockMs();
// The program has put the window where it stands now.
void NoteWindowPlacement(QWidget* AWindow);
// Forgets where the program put the window: the window manager places it from now on (a window
// maximised or restored).
void ForgetWindowPlacement(QWidget* AWindow);
// Whether the program placed the window a moment ago, so that the window manager's answers may
// still be on their way.
bool WindowPlacementSettling(const QWidget* AWindow);
// The window manager has reported a geometry: when it does not stand where the program put it a
// moment ago, the window is moved there again. Whether it was.
bool RestoreWindowPlacement(QWidget* AWindow);
// The window manager has framed the window: a place the program gave it before holds against
// the window manager's own choice for the settling time from now.
void NoteWindowFramed(QWidget* AWindow);
