/*
 * Writes each log entry to a file and, when a writer is installed, to a table, one entry at a time
 * under a single lock. LogWrite is the way in: it stamps and escapes the entry, runs WriteLogFile,
 * which retries AppendToLogFile, then calls the table writer. AppendToLogFile rotates a full file
 * before opening it and holds a file lock while writing, so several processes can share one log.
 * Exceptions stop in LogWrite and become false.
 */
#include "uAppLog.h"

#include "uAppDataFolder.h"
#include "uAppEnvironment.h"
#include "uAppFiles.h"
#include "uAppInputText.h"
#include "uAppLogFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Guards the table writer and GLogToTable as well as the writing itself. It is not recursive: code
// that runs under it, the table writer included, must not call the logging functions.
QMutex& LogLock()
{
    static QMutex lock;
    return lock;
}

TLogTableWriter& TableWriter()
{
    static TLogTableWriter writer;
    return writer;
}

bool GLogToTable = true;

// Tells a busy file from one that cannot be written. It opens without O_CREAT so that the probe
// never makes the file, and closing releases the lock if the probe got it.
bool HeldByAnotherWriter(const QString& AFileName)
{
    const int fd = ::open(QFile::encodeName(AFileName).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace

QString LogLevelName(TLogLevel ALevel)
{
    switch (ALevel) {
    case llWarning:
        return QStringLiteral("OSTRZEŻENIE");
    case llError:
        return QStringLiteral("BŁĄD");
    // Information shares the answer after the switch with any value outside the enumeration.
    case llInformation:
        break;
    }
    return QStringLiteral("INFORMACJA");
}

QString LogProgramName()
{
    // Asked for once and kept for the life of the program.
    static const QString name = ExeBaseName();
    return name;
}

QString LogComputerName()
{
    static const QString name = ComputerName();
    return name;
}

QString LogWindowsUserName()
{
    static const QString name = WindowsUserName();
    return name;
}

QString LogFileName()
{
    return QDir(AppDataDirectory()).filePath(LogProgramName() + QStringLiteral(".log"));
}

// One entry is one line: breaks inside the text are escaped, and only the closing CR LF is real.
QByteArray LogLine(const TLogEntry& AEntry)
{
    const QString line = AEntry.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                         QStringLiteral(" [") + LogLevelName(AEntry.Level) + QStringLiteral("] ") +
                         EscapeControlText(AEntry.Text) + QStringLiteral("\r\n");
    return line.toUtf8();
}

bool RotateLogFile(const QString& AFileName, qint64 ABytesToWrite, const QDateTime& ANow)
{
    const QFileInfo info(AFileName);
    // True means the caller may go on and append. A total of exactly LogFileMaxSize still fits:
    // 104857500 bytes plus 100 stays, plus 101 rotates. An empty or missing file is never moved,
    // however long the line.
    if (!info.exists() || info.size() <= 0 || info.size() + ABytesToWrite <= LogFileMaxSize)
        return true;
    const QString base = QDir(info.absolutePath()).filePath(info.completeBaseName()) + QLatin1Char('_') +
                         ANow.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base + QStringLiteral(".log");
    // The time stamp only goes down to seconds, so a second rotation within the same second needs
    // the counter.
    for (int counter = 1; QFileInfo::exists(target); ++counter)
        target = Format(QStringLiteral("%s-%d.log"), {base, counter});
    return QFile::rename(AFileName, target);
}

bool AppendToLogFile(const QString& AFileName, const QByteArray& ALine)
{
    const QString folder = QFileInfo(AFileName).path();
    if (!folder.isEmpty() && !CreateOwnerOnlyFolder(folder))
        return false;
    // Must come before the open: a descriptor opened earlier would follow the renamed file, and
    // the line would land in the old log.
    if (!RotateLogFile(AFileName, ALine.size()))
        return false;
    const int fd =
        ::open(QFile::encodeName(AFileName).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Other processes may read the file but not write it while a line is appended.
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ok) {
        // A log copied in or made by an older version with wider rights is narrowed: lines may
        // name people and companies.
        ::fchmod(fd, 0600);
        struct stat st
        {
        };
        ok = ::fstat(fd, &st) == 0;
        // A new file starts with the UTF-8 byte order mark. The size is read under the lock, so
        // two processes starting the same file cannot both write it.
        if (ok && st.st_size == 0)
            ok = WriteAllToFd(fd, QByteArrayLiteral("\xEF\xBB\xBF"));
        if (ok)
            ok = WriteAllToFd(fd, ALine);
    }
    ::close(fd);
    return ok;
}

// Waits only between attempts: six attempts have five waits of 250 ms, at most 1250 ms of waiting.
// LogWrite holds its lock meanwhile, so other logging threads queue behind it.
bool WriteLogFile(const QString& AFileName, const QByteArray& ALine, const TLogRetryWait& AWait)
{
    for (int attempt = 0; attempt < LogWriteAttempts; ++attempt) {
        if (attempt > 0) {
            if (AWait)
                AWait(LogRetryDelayMs);
            else
                QThread::msleep(LogRetryDelayMs);
        }
        if (AppendToLogFile(AFileName, ALine))
            return true;
        // Only another writer holding the file passes; a file that cannot be opened at all (no
        // rights, a full disk, a folder in its place) is not worth the wait.
        if (!HeldByAnotherWriter(AFileName))
            return false;
    }
    return false;
}

bool LogWrite(TLogLevel ALevel, const QString& AText)
{
    try {
        // Typed text (a login, a company name) must not add or turn lines of the log or its table.
        TLogEntry entry{QDateTime::currentDateTime(), ALevel, EscapeControlText(AText)};
        QMutexLocker locker(&LogLock());
        // Only the file sink can turn this true; the table sink can only turn it false again.
        bool result = false;
        TLogFailureNotice notice;
        const QString fileName = LogFileName();
        if (LogFileMayBeTried(fileName)) {
            try {
                result = WriteLogFile(fileName, LogLine(entry));
            } catch (...) {
                result = false;
            }
            if (result)
                LogFileWritten(fileName);
            else
                notice = LogFileFailed(fileName);
        }
        if (GLogToTable && TableWriter()) {
            try {
                if (!TableWriter()(entry))
                    result = false;
            } catch (...) {
                result = false;
            }
        }
        // The notice runs after the lock is released, so it may log something itself without
        // blocking on its own thread.
        locker.unlock();
        if (notice)
            notice(LogFailureText(fileName));
        return result;
    } catch (...) {
        return false;
    }
}

bool LogInfo(const QString& AText)
{
    return LogWrite(llInformation, AText);
}
bool LogWarning(const QString& AText)
{
    return LogWrite(llWarning, AText);
}
bool LogError(const QString& AText)
{
    return LogWrite(llError, AText);
}

// The text is formatted before the lock is taken, and a faulty pattern still produces an entry.
bool LogInfoFmt(const QString& APattern, std::initializer_list<TFormatArg> AArgs)
{
    return LogWrite(llInformation, SafeFormat(APattern, AArgs));
}

bool LogWarningFmt(const QString& APattern, std::initializer_list<TFormatArg> AArgs)
{
    return LogWrite(llWarning, SafeFormat(APattern, AArgs));
}

bool LogErrorFmt(const QString& APattern, std::initializer_list<TFormatArg> AArgs)
{
    return LogWrite(llError, SafeFormat(APattern, AArgs));
}

// An empty function removes the writer. Since entries are written under the same lock, no call to
// the old writer is still running once this returns, and what it used can then be released.
void SetLogTableWriter(TLogTableWriter AWriter)
{
    QMutexLocker locker(&LogLock());
    TableWriter() = std::move(AWriter);
}

bool HasLogTableWriter()
{
    QMutexLocker locker(&LogLock());
    return bool(TableWriter());
}

void SetLogToTable(bool AEnabled)
{
    QMutexLocker locker(&LogLock());
    GLogToTable = AEnabled;
}

bool LogToTable()
{
    QMutexLocker locker(&LogLock());
    return GLogToTable;
}
