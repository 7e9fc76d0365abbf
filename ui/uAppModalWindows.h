#pragma once
// The windows shown modally, and ending them all when the program must close by force (idle
// time, a takeover of the session, a request of another program, a restart, the end of the
// desktop session).
//
// A modal window runs a loop of its own with the command that opened it below it on the stack:
// whatever that command belongs to may only be freed once the loop has returned. The forced
// close therefore cancels the modal windows, the last shown first, and goes on only when none is
// left:
//
//   CancelModalWindows();
//   WhenNoModalWindows(this, [this] { FreeTheWindowsAndClose(); });

#include <QObject>
#include <QWidgetList>
#include <functional>

// The visible modal windows, the last shown first (the top of the modal stack first).
QWidgetList ModalWindows();

// Every visible modal window closes as cancelled, the last shown first, so the loops waiting on
// them end. A dialog ends with mrCancel; another window is asked to close and, when it refuses, is
// hidden.
void CancelModalWindows();

// Runs AThen once no modal window is shown: first after the present event (so the loops just
// cancelled return), then again every AIntervalMs, cancelling the modal windows that appeared
// meanwhile (a command may answer a cancelled window with another one). Nothing runs once
// AContext is gone.
void WhenNoModalWindows(QObject* AContext, std::function<void()> AThen, int AIntervalMs = 50);
