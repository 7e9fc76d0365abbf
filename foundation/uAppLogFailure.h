#pragma once
// What the log does when its file cannot be written: the program says so once, in the window
// that is open, and that file is left alone for LogFailurePauseMs instead of being tried again at
// every line (which would hold up whoever logs).

#include <QString>
#include <functional>

constexpr qint64 LogFailurePauseMs = 60000;

// Installed by the user interface: shows the warning. Called at most once per log file and run,
// from the thread that logged, outside the logger's lock.
using TLogFailureNotice = std::function<void(const QString& AText)>;
void SetLogFailureNotice(TLogFailureNotice ANotice);
// "Nie można zapisać logu programu (plik ...). ..."
QString LogFailureText(const QString& AFileName);

// Used by the logger: whether the file may be tried now, and what happened when it was.
bool LogFileMayBeTried(const QString& AFileName);
// Starts the file's pause; answers the notice to give (empty once one has been given).
TLogFailureNotice LogFileFailed(const QString& AFileName);
void LogFileWritten(const QString& AFileName);
// Forgets the pauses and the notices given.
void ResetLogFailure();
