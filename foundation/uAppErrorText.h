#pragma once
// What the failures of the system and of the SQLite engine mean for the user, in Polish: what
// happened and what to do. The raw texts (strerror, sqlite3_errmsg) are for the log; the user
// reads these sentences, with the raw text after them only where it is all there is to go by.

#include <QString>

// A failed file operation on AFileName, as a clause to follow "...: " ("brak miejsca na dysku
// (/dane/Orvela.db). Zwolnij miejsce na dysku i spróbuj ponownie."). An error without a sentence
// of its own keeps the system's text in parentheses.
QString FileErrorText(int AErrno, const QString& AFileName);

// One of SQLite's result codes (also an extended one) as a sentence ("Brak miejsca na dysku -
// zwolnij miejsce i spróbuj ponownie."); empty for the codes that have no sentence of their own
// (an error in a statement, a broken constraint).
QString SQLiteErrorText(int AResultCode);

// Any failure the database reported, as a Polish sentence for the user: what happened and what to
// do. The one translation of the drivers' failures, whatever their kind: the driver's own words
// (ADriverText) help to tell the failures apart but never appear in the sentence; they belong to
// the log and the details of the message. ASqlServer: the failure came from SQL Server's ODBC
// driver (ANativeCode: the server's or the driver's error numbers, ODBC states); otherwise from
// SQLite (ANativeCode: its extended result code).
QString DatabaseFailureText(bool ASqlServer, const QString& ANativeCode, const QString& ADriverText);
