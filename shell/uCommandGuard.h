#pragma once
// The boundary of a window's command, and the program's one reporter of errors nothing caught: an
// error a command raises is logged and shown to the user instead of unwinding through Qt's event
// loop, which cannot carry exceptions. Windows run the handlers of their buttons and grids through
// RunCommand; an error that escapes an event handler or the program body goes to ReportException.

#include <QString>
#include <exception>
#include <functional>

// Receives the class name ("EUserError") and the message of an error no command caught.
using TCommandErrorHandler = std::function<void(const QString& AClassName, const QString& AMessage)>;

// Replaces the handler; an empty one restores the default, which logs
// "Nieobsłużony błąd (%s): %s" and shows the message in the error dialog "Wystąpił błąd" (an error
// raised while that dialog is up is only logged). The error's details (the database's own words,
// EAppException::Details) follow the message in the log and stand in the dialog's details.
void SetCommandErrorHandler(TCommandErrorHandler AHandler);

// Hands the error to the handler; nothing for none and for EAbort.
void ReportException(std::exception_ptr AException);

// Runs ACommand; false when it raised (the error has gone to ReportException).
bool RunCommand(const std::function<void()>& ACommand);
