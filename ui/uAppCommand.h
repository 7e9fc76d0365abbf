#pragma once
// The boundary of a window's command, and the program's one reporter of errors nothing caught: an
// error a command raises is logged and shown to the user instead of unwinding through Qt's event
// loop, which cannot carry exceptions. Windows run the handlers of their buttons and grids through
// RunCommand (a code-built window through its own TAppCodeForm::RunCommand, which shows the
// refusals of its modules on its status line); an error that escapes an event handler or the
// program body goes to ReportException.
//
//   SetCommandRefusals(RefusalsOf<EProjectError, ECompanyError>()); // in the window's constructor
//   if (!RunCommand([&] { FRepository->Tasks().SaveTask(task, user, false); }))
//       return false; // refused (on the status line) or reported

#include "foundation/uAppException.h"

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

// Which errors a command may end with as a refusal for the user to read: the errors of the modules
// the window works with, each carrying its Polish message. Anything else is a fault.
using TCommandRefusals = std::function<bool(const EAppException& AError)>;
// What the window does with a refusal (its status line).
using TCommandRefusalView = std::function<void(const EAppException& AError)>;

// The refusals of the module error classes TErrors (and the classes derived from them).
template <typename... TErrors> TCommandRefusals RefusalsOf()
{
    return [](const EAppException& AError) {
        return (... || (dynamic_cast<const TErrors*>(&AError) != nullptr));
    };
}

// Runs ACommand; false when it raised. A refusal (ARefusals answers true) goes to AShowRefusal;
// any other error, and a refusal nobody shows, goes to ReportException.
bool RunCommand(const std::function<void()>& ACommand, const TCommandRefusals& ARefusals = {},
                const TCommandRefusalView& AShowRefusal = {});
