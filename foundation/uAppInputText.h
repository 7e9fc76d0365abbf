#pragma once
// Text that users type or paste, before it is saved as a name or identifier or written to the
// log: characters that would split a line or turn the direction of what is shown beside it, and
// halves of characters that a broken paste leaves behind.

#include <QString>

// Control characters (C0, DEL, C1), line and paragraph separators, and the Unicode marks,
// embeddings, overrides and isolates that turn the direction of the text around: none of them
// belongs in a name or identifier on one line.
bool IsControlOrDirectionChar(QChar AChar);
// The embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069): each turns the
// direction of everything after it, up to the end of its paragraph.
bool IsDirectionOverrideChar(QChar AChar);
// The text without those characters, without unpaired surrogates, trimmed: how names and
// identifiers are saved, so that a pasted line break or right-to-left mark cannot reorder what is
// shown beside them.
QString SingleLineText(const QString& AText);
// A name or title on one line: line breaks, tabs and other white space become one blank, direction
// marks and halves of characters go, and the blanks left are joined and trimmed. Every one-line
// text of users, projects, tasks, billings and costs is kept this way.
QString OneLineText(const QString& AText);
// The text without its unpaired UTF-16 surrogates (half of a character, as a broken paste leaves
// it): such a half would be stored as a replacement character or join the character after it.
QString WithoutUnpairedSurrogates(const QString& AText);
// Every text the program stores, whatever its field: without unpaired surrogates and without
// direction overrides, embeddings and isolates (a name that reads "faktura fdp.exe" on screen
// must not print as "faktura exe.pdf"). Line breaks and blanks stay: a multi-line text keeps its
// lines. The connection layer binds every text through it.
QString StoredText(const QString& AText);
// Those characters written visibly, for one line of the log: a line break as \n and \r, others
// as \xHH or \uHHHH; a tab stays.
QString EscapeControlText(const QString& AText);
