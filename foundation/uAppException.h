#pragma once
// The base exception of the program: a Polish message meant for the user.
// Every module derives its own class from it (EFileEncryption, EUserError, ...).

#include <QString>
#include <exception>

class EAppException : public std::exception
{
public:
    explicit EAppException(QString AMessage);

    const QString& Message() const noexcept { return FMessage; }
    // What the message leaves out for the user but the log and the details of an error dialog
    // keep (the database's own words of a database error); empty for most errors.
    virtual QString Details() const { return QString(); }
    // The class name as the log shows it ("Nieobsłużony błąd (EUserError): ...").
    virtual const char* ClassName() const noexcept { return "EAppException"; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Declares a module's exception class with its own name for the log.
#define ORVELA_EXCEPTION(NAME, BASE)                                                                         \
    class NAME : public BASE                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using BASE::BASE;                                                                                    \
        const char* ClassName() const noexcept override { return #NAME; }                                    \
    }

// Raised by the formatting helper on a pattern that does not fit its arguments.
ORVELA_EXCEPTION(EConvertError, EAppException);

// Raised for an argument a routine cannot take (a bad function code, a salt too short ...).
ORVELA_EXCEPTION(EArgumentException, EAppException);
ORVELA_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
// Raised when a required object (a connection, a window, a menu item) was not given.
ORVELA_EXCEPTION(EArgumentNilException, EAppException);
// Raised when an object is asked for what it was not prepared for.
ORVELA_EXCEPTION(EInvalidOperation, EAppException);
// Raised for an index outside a list.
ORVELA_EXCEPTION(ERangeError, EAppException);

// Ends an action quietly: the handler of unhandled errors neither logs nor shows it.
ORVELA_EXCEPTION(EAbort, EAppException);

// What an error says to the user and the log, in Polish: Message() of the program's own errors,
// what() of any other std::exception, and "Wystąpił nieoczekiwany błąd." for an error of another
// kind, for none and for a blank message.
QString ExceptionText(std::exception_ptr AException);
QString ExceptionText(const std::exception& AError);
// The details of an error (EAppException::Details); empty for none and for other errors.
QString ExceptionDetails(std::exception_ptr AException);
QString ExceptionDetails(const std::exception& AError);
// What the log keeps of an error: ExceptionText, and its details in brackets when it has any.
QString ExceptionLogText(std::exception_ptr AException);
QString ExceptionLogText(const std::exception& AError);
// The class name the log shows: ClassName() of the program's own errors, the C++ name of any other
// std::exception, "nieznany wyjątek" for an error of another kind; empty for none.
QString ExceptionClassName(std::exception_ptr AException);
// Whether the error is an EAbort (which ends an action without a word).
bool IsAbortException(std::exception_ptr AException);
