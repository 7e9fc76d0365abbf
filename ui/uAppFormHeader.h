#pragma once
// Header compaction. Windows are built with a large header: the logo, a title in large type and
// a subtitle under it. Shown as a secondary window of the running program, that header takes too
// much room and repeats what the main window shows, so it becomes one line: no logo, a smaller
// title, the subtitle beside the title on its baseline, the current company's name cut out of
// the subtitle, and a subtitle that then says nothing new hidden. Later changes of the texts get
// the same treatment.
//
// Compaction finds the header by the names the window base gives its parts ("imgLogo",
// "lblTitle" and a further label beside the title), so any window built the same way qualifies.

#include <QString>

class QWidget;

// The name of the company the user works in, which windows shown inside the running program need
// not repeat in their subtitles; set by the main window, empty when no company is chosen.
void SetSubtitleCompanyName(const QString& AName);
QString SubtitleCompanyName();

// The subtitle without the company's name (and a "Firma: " before it) and the separators left
// at its ends, its first letter in upper case; unchanged when the name does not occur in it.
QString CleanSubtitle(const QString& AText);
// Whether the cleaned subtitle says nothing: empty, the program's title or "Varno Software".
bool IsRedundantSubtitle(const QString& AText);
// Compacts the header of a shown window (not of the main window); true when anything changed.
bool CompactHeader(QWidget* AForm);
// Puts a new subtitle into a window's subtitle label: cleaned, and shown when it says something;
// a redundant one is hidden when cleaning changed it and otherwise left as it was.
void ApplySubtitle(QWidget* ASubtitle, const QString& AText);
