#pragma once
// Text that users type or paste, before it is saved as a name or identifier or written to the
// log: characters that would split a line or turn the direction of what is shown beside it.

#include <QString>

// Control characters (C0, DEL, C1), line and paragraph separators, and the Unicode marks,
// embeddings, overrides and isolates that turn the direction of the text around: none of them
// belongs in a name or identifier on one line.
bool IsControlOrDirectionChar(QChar AChar);
// The text without those characters, trimmed: how names and identifiers are saved, so that a
// pasted line break or right-to-left mark cannot reorder what is shown beside them.
QString SingleLineText(const QString& AText);
// Those characters written visibly, for one line of the log: a line break as \n and \r, others
// as \xHH or \uHHHH; a tab stays.
QString EscapeControlText(const QString& AText);
