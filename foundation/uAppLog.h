#pragma once
// The program's log: one line per entry in "<program>.log" in the data folder and, once the
// shell has attached the main connection, one row of the table dziennik. Any thread may log;
// logging never raises: a log that cannot be written must not break what wanted to log.

#include "uAppFormat.h"

#include <QDateTime>
#include <QString>
#include <functional>

enum TLogLevel
{
    llInformation,
    llWarning,
    llError
};

struct TLogEntry
{
    QDateTime Time;
    TLogLevel Level = llInformation;
    QString Text;
};

// True when every sink that ran succeeded.
bool LogInfo(const QString& AText);
bool LogWarning(const QString& AText);
bool LogError(const QString& AText);
bool LogInfoFmt(const QString& APattern, std::initializer_list<TFormatArg> AArgs);
bool LogWarningFmt(const QString& APattern, std::initializer_list<TFormatArg> AArgs);
bool LogErrorFmt(const QString& APattern, std::initializer_list<TFormatArg> AArgs);
bool LogWrite(TLogLevel ALevel, const QString& AText);

// "INFORMACJA", "OSTRZEŻENIE", "BŁĄD".
QString LogLevelName(TLogLevel ALevel);
// The data folder joined with the program's name and ".log".
QString LogFileName();
// The values every entry carries besides its time, level and text.
QString LogProgramName();
QString LogComputerName();
QString LogWindowsUserName();

// The table sink. The database layer installs the writer of dziennik rows when the shell
// attaches the main connection and removes it before the connection is released. The writer
// runs under the logger's lock; it answers whether the row was written.
using TLogTableWriter = std::function<bool(const TLogEntry&)>;
void SetLogTableWriter(TLogTableWriter AWriter);
bool HasLogTableWriter();
// LogToTable: the table sink may run (true at start).
void SetLogToTable(bool AEnabled);
bool LogToTable();

// The file sink's steps, open for tests.
constexpr qint64 LogFileMaxSize = 104857600;
// While another process holds the file, the sink tries LogWriteAttempts times, LogRetryDelayMs
// apart, then gives up.
constexpr int LogWriteAttempts = 6;
constexpr int LogRetryDelayMs = 250;
// How the sink waits between two attempts; empty: the calling thread sleeps.
using TLogRetryWait = std::function<void(int AMilliseconds)>;
QByteArray LogLine(const TLogEntry& AEntry);
bool WriteLogFile(const QString& AFileName, const QByteArray& ALine, const TLogRetryWait& AWait = {});
bool AppendToLogFile(const QString& AFileName, const QByteArray& ALine);
// Moves a file that ABytesToWrite would take past LogFileMaxSize to "<name>_<ANow as
// yyyyMMdd-HHmmss>.log" ("-1", "-2" ... before ".log" when that name is taken).
bool RotateLogFile(const QString& AFileName, qint64 ABytesToWrite,
                   const QDateTime& ANow = QDateTime::currentDateTime());
