/*
 * Runs a command inside a try block and turns what it throws into a report: the class name and
 * message go to the installed handler or, without one, to the log and the error dialog. The
 * handler is one shared value, so replacing it affects each later command.
 */
#include "uCommandGuard.h"

#include "ui/uAppDialog.h"

#include "foundation/uAppException.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"

namespace {

TCommandErrorHandler GHandler;

void ShowCommandError(const QString& AClassName, const QString& AMessage)
{
    LogErrorFmt(QStringLiteral("Nieobsłużony błąd (%s): %s"), {AClassName, AMessage});
    // A message of blanks alone would leave the dialog without text, so a general sentence stands
    // in; the log has the original.
    const QString message =
        TrimText(AMessage).isEmpty() ? QStringLiteral("Wystąpił nieoczekiwany błąd.") : AMessage;
    ShowError(message, QStringLiteral("Wystąpił błąd"),
              QStringLiteral("Rodzaj błędu: ") + AClassName +
                  QStringLiteral("\r\nBłąd zapisano w dzienniku programu."));
}

void Report(const QString& AClassName, const QString& AMessage)
{
    try {
        if (GHandler)
            GHandler(AClassName, AMessage);
        else
            ShowCommandError(AClassName, AMessage);
    } catch (...) {
        // Reporting must not raise where the error was meant to stop.
        LogError(AMessage);
    }
}

} // namespace

void SetCommandErrorHandler(TCommandErrorHandler AHandler)
{
    GHandler = std::move(AHandler);
}

bool RunCommand(const std::function<void()>& ACommand)
{
    try {
        if (ACommand)
            ACommand();
        // An empty command counts as done.
        return true;
    } catch (const EAppException& e) {
        Report(QString::fromLatin1(e.ClassName()), e.Message());
    } catch (const std::exception& e) {
        Report(QStringLiteral("Exception"), QString::fromLocal8Bit(e.what()));
    }
    return false;
}
