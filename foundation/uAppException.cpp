/*
 * Reads the message, details and class name out of a caught exception for the user and the log. An
 * exception_ptr gives no direct access to its object, so those overloads rethrow it, catch it by
 * reference and mostly pass it to the overload for std::exception. A null pointer is answered
 * before the rethrow, which requires a real exception.
 */
#include "uAppException.h"
#include "uAppText.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

// FUtf8 is built from FMessage, not from the moved-out argument, so FMessage must stay declared
// first in the class. The pointer what() returns lives as long as the exception.
EAppException::EAppException(QString AMessage) : FMessage(std::move(AMessage)), FUtf8(FMessage.toUtf8()) {}

namespace {

const QString UnexpectedErrorText = QStringLiteral("Wystąpił nieoczekiwany błąd.");

// Turns "St13runtime_error" into "std::runtime_error"; when demangling fails, the raw name is
// kept. The buffer comes from malloc, hence free, which accepts null.
QString DemangledName(const char* AName)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(AName, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : AName);
    std::free(demangled);
    return name;
}

} // namespace

QString ExceptionText(const std::exception& AError)
{
    const auto* own = dynamic_cast<const EAppException*>(&AError);
    const QString text = own ? own->Message() : QString::fromLocal8Bit(AError.what());
    // Trimming only decides whether the message is blank; the text itself is returned untrimmed.
    return TrimText(text).isEmpty() ? UnexpectedErrorText : text;
}

QString ExceptionText(std::exception_ptr AException)
{
    if (!AException)
        return UnexpectedErrorText;
    try {
        std::rethrow_exception(AException);
    } catch (const std::exception& e) {
        return ExceptionText(e);
    } catch (...) {
        return UnexpectedErrorText;
    }
}

QString ExceptionDetails(const std::exception& AError)
{
    const auto* own = dynamic_cast<const EAppException*>(&AError);
    return own ? TrimText(own->Details()) : QString();
}

QString ExceptionDetails(std::exception_ptr AException)
{
    if (!AException)
        return QString();
    try {
        std::rethrow_exception(AException);
    } catch (const std::exception& e) {
        return ExceptionDetails(e);
    } catch (...) {
        return QString();
    }
}

QString ExceptionLogText(const std::exception& AError)
{
    const QString details = ExceptionDetails(AError);
    return ExceptionText(AError) +
           (details.isEmpty() ? QString() : QStringLiteral(" [") + details + QLatin1Char(']'));
}

QString ExceptionLogText(std::exception_ptr AException)
{
    const QString details = ExceptionDetails(AException);
    return ExceptionText(AException) +
           (details.isEmpty() ? QString() : QStringLiteral(" [") + details + QLatin1Char(']'));
}

QString ExceptionClassName(std::exception_ptr AException)
{
    if (!AException)
        return QString();
    try {
        // EAppException must be caught before its base std::exception, or the program's own errors
        // would lose their ClassName().
        std::rethrow_exception(AException);
    } catch (const EAppException& e) {
        return QString::fromLatin1(e.ClassName());
    } catch (const std::exception& e) {
        return DemangledName(typeid(e).name());
    } catch (...) {
        return QStringLiteral("nieznany wyjątek");
    }
}

// Classes derived from EAbort count as well, since the handler catches by reference to the base.
bool IsAbortException(std::exception_ptr AException)
{
    if (!AException)
        return false;
    try {
        std::rethrow_exception(AException);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}
