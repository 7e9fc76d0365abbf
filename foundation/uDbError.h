#pragma once
// The one error class of the connection layer, apart from the connection itself so that the
// pieces the connection is built of (the Polish collations) can raise it too.

#include "uAppException.h"

// The failures a caller may tell apart from the rest and answer in its own words.
enum TDbFailure
{
    dbfOther,
    dbfBusy,     // a SQLite file held by another connection: see IsDatabaseBusy
    dbfDuplicate // a unique key or index refused the row: see IsDuplicateKey
};

// The error of the connection layer: a Polish sentence for the user (for a failure the database
// reported, DatabaseFailureText of it), the database's own error code as text (SQLite's extended
// result code, or the ODBC state and server error number) when it gave one, and the database's
// own words, which are for the log and the details of a message, never the message itself.
class EDatabaseError : public EAppException
{
public:
    explicit EDatabaseError(QString AMessage, QString ANativeCode = QString(), TDbFailure AFailure = dbfOther,
                            QString ADriverText = QString());
    const QString& NativeCode() const noexcept { return FNativeCode; }
    const QString& DriverText() const noexcept { return FDriverText; }
    // "<driver text> (kod <code>)", or the part of it that is known.
    QString Details() const override;
    TDbFailure Failure() const noexcept { return FFailure; }
    bool IsBusy() const noexcept { return FFailure == dbfBusy; }
    bool IsDuplicate() const noexcept { return FFailure == dbfDuplicate; }
    const char* ClassName() const noexcept override { return "EDatabaseError"; }

private:
    QString FNativeCode;
    TDbFailure FFailure = dbfOther;
    QString FDriverText;
};

// "Baza danych jest chwilowo zajęta przez innego użytkownika - spróbuj ponownie."
QString DatabaseBusyText();
// True for the error of a SQLite file that another connection held longer than the busy
// time-out (SQLITE_BUSY or SQLITE_LOCKED, also in their extended forms): the statement did not
// run and may simply be tried again. False for every other exception.
bool IsDatabaseBusy(const std::exception& AError);

// "Inny użytkownik zapisał w tej samej chwili te same dane - odśwież dane i spróbuj ponownie."
QString DuplicateDataText();
// True for the error of a row refused by a unique key, index or primary key: another user stored
// the same value first. A store turns it into its own refusal; the database's words are for the
// log. False for every other exception.
bool IsDuplicateKey(const std::exception& AError);
// The native code of such a refusal: SQLite's extended codes SQLITE_CONSTRAINT_UNIQUE (2067) and
// SQLITE_CONSTRAINT_PRIMARYKEY (1555); SQL Server's errors 2627 (unique or primary key
// constraint) and 2601 (unique index), found among the numbers of its code text.
bool IsDuplicateKeyCode(bool ASqlServer, const QString& ANativeCode);
