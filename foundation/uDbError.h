#pragma once
// The one error class of the connection layer, apart from the connection itself so that the
// pieces the connection is built of (the Polish collations) can raise it too.

#include "uAppException.h"

// The error of the connection layer: the database's message, and its own error code as text
// (SQLite's extended result code, or the ODBC state and server error number) when it gave one.
class EDatabaseError : public EAppException
{
public:
    explicit EDatabaseError(QString AMessage, QString ANativeCode = QString(), bool ABusy = false);
    const QString& NativeCode() const noexcept { return FNativeCode; }
    // A SQLite file held by another connection: see IsDatabaseBusy.
    bool IsBusy() const noexcept { return FBusy; }
    const char* ClassName() const noexcept override { return "EDatabaseError"; }

private:
    QString FNativeCode;
    bool FBusy = false;
};

// "Baza danych jest chwilowo zajęta przez innego użytkownika - spróbuj ponownie."
QString DatabaseBusyText();
// True for the error of a SQLite file that another connection held longer than the busy
// time-out (SQLITE_BUSY or SQLITE_LOCKED, also in their extended forms): the statement did not
// run and may simply be tried again. False for every other exception.
bool IsDatabaseBusy(const std::exception& AError);
