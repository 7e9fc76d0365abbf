#pragma once
// Text rules of the program: trimming drops characters up to U+0020 only (QString::trimmed
// also drops other white space), "A to Z" case folding touches ASCII letters only, and
// comparisons "ignoring case by the locale" and Polish ordering go through QCollator (pl_PL).

#include <QString>
#include <QStringList>

class QCollator;

QString TrimText(const QString& AText);
QString TrimLeftText(const QString& AText);
QString TrimRightText(const QString& AText);
// At most AMaxLength UTF-16 units of the text; a surrogate pair is never split (the cut is then
// one unit shorter).
QString CutText(const QString& AText, int AMaxLength);

bool IsAsciiLetter(QChar AChar);          // A-Z or a-z
bool IsAsciiDigit(QChar AChar);           // 0-9
QString UpperAscii(const QString& AText); // a-z to A-Z, nothing else
QString LowerAscii(const QString& AText); // A-Z to a-z, nothing else
bool SameTextAscii(const QString& A, const QString& B);
int CompareTextAscii(const QString& A, const QString& B);

// Polish collation, case-insensitive (accents still count): "Łódź" equals "ŁÓDŹ".
bool SameTextLocale(const QString& A, const QString& B);
int CompareTextLocale(const QString& A, const QString& B);
// The calling thread's Polish collator (QCollator is not safe to share between threads), for
// callers that compare many texts, such as the SQLite collations.
QCollator& PolishCollator(Qt::CaseSensitivity ACase);
// Polish upper and lower case of every letter ("żółć" -> "ŻÓŁĆ").
QString UpperLocale(const QString& AText);
QString LowerLocale(const QString& AText);

// Texts kept as a list of lines, as the program's multi-line settings are ("a=b\nc=d\n").
QStringList SplitLines(const QString& AText);

// A white-space or control character (Unicode classification).
bool IsWhitespaceOrControl(QChar AChar);
// Runs of white-space or control characters become one blank; dropped at both ends: the form in
// which names and titles are stored and compared.
QString NormalizeSpaces(const QString& AText);
