#pragma once
// The boundary of a window's command: an error a command raises is logged and shown to the user
// instead of unwinding through Qt's event loop, which cannot carry exceptions. Windows run the
// handlers of their buttons and grids through RunCommand.

#include <QString>
#include <functional>

// Receives the class name ("EUserError") and the message of an error no command caught.
using TCommandErrorHandler = std::function<void(const QString& AClassName, const QString& AMessage)>;

// Replaces the handler; an empty one restores the default, which logs
// "Nieobsłużony błąd (%s): %s" and shows the message in the error dialog "Wystąpił błąd".
void SetCommandErrorHandler(TCommandErrorHandler AHandler);

// Runs ACommand; false when it raised (the error has gone to the handler).
bool RunCommand(const std::function<void()>& ACommand);
