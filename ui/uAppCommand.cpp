#include "uAppCommand.h"
#include "uAppDialog.h"

#include "foundation/uAppException.h"
#include "foundation/uAppLog.h"

namespace {

TCommandErrorHandler GHandler;
// An error while an error is shown is only logged: a dialog that fails must not loop.
bool GShowingError = false;

// ADetails: what the message leaves out (the database's own words), for the log and the details.
void ShowCommandError(const QString& AClassName, const QString& AMessage, const QString& ADetails)
{
    LogErrorFmt(QStringLiteral("Nieobsłużony błąd (%s): %s"),
                {AClassName, ADetails.isEmpty()
                                 ? AMessage
                                 : AMessage + QStringLiteral(" [") + ADetails + QLatin1Char(']')});
    if (GShowingError)
        return;
    GShowingError = true;
    struct TShowing
    {
        ~TShowing() { GShowingError = false; }
    } showing;
    ShowError(AMessage, QStringLiteral("Wystąpił błąd"),
              QStringLiteral("Rodzaj błędu: ") + AClassName +
                  (ADetails.isEmpty() ? QString() : QStringLiteral("\r\nSzczegóły: ") + ADetails) +
                  QStringLiteral("\r\nBłąd zapisano w dzienniku programu."));
}

} // namespace

void SetCommandErrorHandler(TCommandErrorHandler AHandler)
{
    GHandler = std::move(AHandler);
}

void ReportException(std::exception_ptr AException)
{
    if (!AException || IsAbortException(AException))
        return;
    const QString className = ExceptionClassName(AException);
    const QString message = ExceptionText(AException);
    try {
        if (GHandler)
            GHandler(className, message);
        else
            ShowCommandError(className, message, ExceptionDetails(AException));
    } catch (...) {
        // Reporting must not raise where the error was meant to stop.
        LogError(message);
    }
}

bool RunCommand(const std::function<void()>& ACommand, const TCommandRefusals& ARefusals,
                const TCommandRefusalView& AShowRefusal)
{
    try {
        if (ACommand)
            ACommand();
        return true;
    } catch (const EAppException& e) {
        if (ARefusals && AShowRefusal && ARefusals(e))
            // Showing may fail in turn (a window that reloads first): that is reported.
            RunCommand([&] { AShowRefusal(e); });
        else
            ReportException(std::current_exception());
    } catch (...) {
        ReportException(std::current_exception());
    }
    return false;
}
