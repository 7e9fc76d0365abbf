#pragma once
// The Polish text rules of the database layer: accent removal, the Polish comparison, and their
// registration as collations and functions on a raw SQLite connection.

#include <QString>
#include <QStringView>

// Each of "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ" becomes the letter at the same place of "acelnoszzACELNOSZZ";
// every other character stays. The length never changes.
QString RemovePolishAccents(const QString& AText);

// -1, 0 or 1: the Polish linguistic order, optionally ignoring case and accents (the Polish
// letters lose their marks first, then any other non-spacing mark is ignored).
int ComparePolish(QStringView AText1, QStringView AText2, bool AIgnoreCase, bool AIgnoreAccents);

// On a sqlite3* (QSqlDriver::handle() of a QSQLITE connection): the collations POLISH,
// POLISH_CI and POLISH_CI_AI, and the one-argument functions PL_UPPER, PL_LOWER and
// PL_UNACCENT (NULL gives NULL; any other value is taken as its text). Raise EDatabaseError
// when SQLite refuses a registration.
void RegisterPolishCollations(void* ASQLiteHandle);
void RegisterPolishFunctions(void* ASQLiteHandle);
