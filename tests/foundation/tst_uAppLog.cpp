/*
 * Exercises the program log on real files: line form, escaping, file rights, rotation by size,
 * waiting for another writer and the pause after a failure. The lower functions take a file name
 * and work in a temporary folder, while the LogInfo family writes to LogFileName() and passes each
 * entry to the table writer as well. The table writer, the failure notice and the table switch
 * outlive a single test, and the lambdas set here hold references to local variables, so a test
 * that sets them resets them at its end.
 */
#include "foundation/uAppLog.h"
#include "foundation/uAppLogFailure.h"
#include "uTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrent>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A file that is missing or cannot be opened reads as empty, so a comparison with expected content
// fails without a separate check.
QByteArray ReadAll(const QString& AFileName)
{
    QFile f(AFileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing empties an existing file, and resize then extends it with zero bytes. The
// tests that use it care about the size, not the content.
void MakeFileOfSize(const QString& AFileName, qint64 ASize)
{
    QFile f(AFileName);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(ASize)); // sparse: no 100 MiB written
}

} // namespace

class TestAppLog : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir FDir;

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so what LogFileName() holds
    // afterwards comes from the current row alone.
    void init() { QFile::remove(LogFileName()); }

    void firstEntryCreatesFolderAndSignedFile()
    {
        // Neither folder exists yet; writing the first line has to create both.
        const QString fileName = FDir.filePath(QStringLiteral("nowy/katalog/program.log"));
        const TLogEntry entry{QDateTime(QDate(2026, 12, 17), QTime(8, 5, 3, 7)), llWarning,
                              QStringLiteral("Uwaga: żółw")};
        QVERIFY(WriteLogFile(fileName, LogLine(entry)));
        QCOMPARE(ReadAll(fileName),
                 QByteArray("\xEF\xBB\xBF") +
                     QStringLiteral("2026-12-17 08:05:03.007 [OSTRZEŻENIE] Uwaga: żółw\r\n").toUtf8());
        // The second line goes to a file that already has content, so the UTF-8 signature must not
        // be repeated. The line break inside the text is written as a backslash and an n.
        QVERIFY(WriteLogFile(fileName, LogLine({entry.Time, llError, QStringLiteral("a\nb")})));
        const QByteArray content = ReadAll(fileName);
        QCOMPARE(content.count("\xEF\xBB\xBF"), 1);
        QVERIFY(content.endsWith(QStringLiteral("[BŁĄD] a\\nb\r\n").toUtf8()));
        // Masked with the read rights of group and others, nothing may remain.
        QCOMPARE(QFileInfo(fileName).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    // A log that was readable by others (copied in, or from an older version) is narrowed to its
    // owner at the next line.
    void anExistingLogIsNarrowedToItsOwner()
    {
        const QString fileName = FDir.filePath(QStringLiteral("szeroki.log"));
        MakeFileOfSize(fileName, 0);
        // Qt keeps one hex digit each for owner, current user, group and others, so this is read
        // and write for the first two and read for the rest.
        QVERIFY(QFile::setPermissions(fileName, QFile::Permissions(0x6644)));
        QVERIFY(AppendToLogFile(fileName, "x\r\n"));
        QCOMPARE(QFileInfo(fileName).permissions() &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    // Typed text cannot forge a line of the log or turn one round: line breaks, other control
    // characters and direction marks are written visibly, in the file and in the table alike.
    void controlCharactersAreEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("forged line")
            << QStringLiteral("Nieudane logowanie (login: jan\r\n2026-12-17 08:00:00.000 [INFORMACJA] ok)")
            << QStringLiteral("Nieudane logowanie (login: jan\\r\\n2026-12-17 08:00:00.000 [INFORMACJA] ok)");
        QTest::newRow("right-to-left")
            << QStringLiteral("Firma \u202EAlfa 123") << QStringLiteral("Firma \\u202EAlfa 123");
        // The tab is the exception among the control characters: it stays as it is.
        QTest::newRow("other controls")
            << QStringLiteral("a\u0001b\u007Fc\u0085d\te") << QStringLiteral("a\\x01b\\x7Fc\\x85d\te");
        QTest::newRow("plain Polish")
            << QStringLiteral("Zażółć gęślą jaźń") << QStringLiteral("Zażółć gęślą jaźń");
    }

    void controlCharactersAreEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QString row;
        // The lambda keeps the text that reaches the table, so one row checks the table and the
        // file against the same expected form. Returning true reports the row as written.
        SetLogTableWriter([&](const TLogEntry& AEntry) {
            row = AEntry.Text;
            return true;
        });
        QVERIFY(LogWarning(text));
        SetLogTableWriter({});
        QCOMPARE(row, written);
        const QByteArray content = ReadAll(LogFileName());
        // One line end in the whole file shows that the break inside the text did not start a
        // second line.
        QCOMPARE(content.count("\r\n"), 1);
        QVERIFY(
            content.endsWith((QStringLiteral("[OSTRZEŻENIE] ") + written + QStringLiteral("\r\n")).toUtf8()));
    }

    // A file that exists with no bytes is treated like a new one: the signature comes before its
    // first line.
    void emptyFileGetsSignature()
    {
        const QString fileName = FDir.filePath(QStringLiteral("empty.log"));
        MakeFileOfSize(fileName, 0);
        QVERIFY(AppendToLogFile(fileName, "x\r\n"));
        QCOMPARE(ReadAll(fileName), QByteArray("\xEF\xBB\xBFx\r\n"));
    }

    void logFunctionsWriteTheProgramLog()
    {
        QVERIFY(LogInfo(QStringLiteral("Start")));
        QVERIFY(LogErrorFmt(QStringLiteral("Błąd %s nr %d"), {QStringLiteral("X"), 5}));
        // Text given for %d does not lose the line: the call still succeeds and writes the pattern
        // with the error note, as checked for the third line below.
        QVERIFY(LogWarningFmt(QStringLiteral("Liczba %d"), {QStringLiteral("tekst")}));
        QCOMPARE(QFileInfo(LogFileName()).absolutePath(),
                 QDir(qEnvironmentVariable("ORVELA_DATA_DIR")).absolutePath());
        // Skips the three signature bytes, which would otherwise stand before the first date and
        // keep the pattern from matching.
        const QStringList lines =
            QString::fromUtf8(ReadAll(LogFileName()).mid(3)).split(QStringLiteral("\r\n"));
        // Group 1 is the level and group 2 the text after it.
        const QRegularExpression form(
            QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(\S+)\] (.*)$)"));
        QCOMPARE(form.match(lines.at(0)).captured(1), QStringLiteral("INFORMACJA"));
        QCOMPARE(form.match(lines.at(1)).captured(2), QStringLiteral("Błąd X nr 5"));
        QVERIFY(form.match(lines.at(2))
                    .captured(2)
                    .startsWith(QStringLiteral("Liczba %d [błąd formatu komunikatu: ")));
    }

    void rotationPastTheLimit()
    {
        const QString fileName = FDir.filePath(QStringLiteral("rot/Orvela.log"));
        QDir().mkpath(FDir.filePath(QStringLiteral("rot")));
        const QByteArray line = "0123456789\r\n";
        // Exactly at the limit after the line: no rotation.
        MakeFileOfSize(fileName, LogFileMaxSize - line.size());
        QVERIFY(AppendToLogFile(fileName, line));
        // The file was not empty, so no signature was added and the size is exactly the limit.
        QCOMPARE(QFileInfo(fileName).size(), LogFileMaxSize);
        QCOMPARE(QDir(FDir.filePath(QStringLiteral("rot"))).entryList(QDir::Files).size(), 1);

        // One byte more: the file moves to a time-stamped name and the line starts a new file.
        QVERIFY(AppendToLogFile(fileName, line));
        // The new file starts with its own signature, so nothing of the old content may be left in
        // it.
        QCOMPARE(ReadAll(fileName), QByteArray("\xEF\xBB\xBF") + line);
        QStringList rotated =
            QDir(FDir.filePath(QStringLiteral("rot"))).entryList({QStringLiteral("Orvela_*.log")});
        QCOMPARE(rotated.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral(R"(^Orvela_\d{8}-\d{6}\.log$)"))
                    .match(rotated.first())
                    .hasMatch());

        // Taken names: "-1", then "-2" before ".log".
        const QString folder = FDir.filePath(QStringLiteral("rot/"));
        // A fixed moment makes the rotated names known in advance, so the first two can be taken
        // before the call.
        const QDateTime moment(QDate(2026, 12, 17), QTime(8, 5, 3));
        MakeFileOfSize(folder + QStringLiteral("Orvela_20261217-080503.log"), 1);
        MakeFileOfSize(folder + QStringLiteral("Orvela_20261217-080503-1.log"), 1);
        MakeFileOfSize(fileName, LogFileMaxSize);
        // The file already has the limit size, so any further bytes call for rotation. The call
        // only moves the file; starting a new one is left to the append.
        QVERIFY(RotateLogFile(fileName, line.size(), moment));
        QVERIFY(!QFile::exists(fileName));
        // The full size shows that the log itself was moved here and that the one-byte files were
        // not overwritten.
        QCOMPARE(QFileInfo(folder + QStringLiteral("Orvela_20261217-080503-2.log")).size(), LogFileMaxSize);
    }

    // Moving an empty file away would gain nothing, as the same entry would still be too large for
    // the next one. It stays in place and the call reports success.
    void emptyFileIsNeverRotated()
    {
        const QString fileName = FDir.filePath(QStringLiteral("big-entry.log"));
        MakeFileOfSize(fileName, 0);
        QVERIFY(RotateLogFile(fileName, LogFileMaxSize * 2));
        QVERIFY(QFile::exists(fileName));
        QCOMPARE(QDir(FDir.path()).entryList({QStringLiteral("big-entry_*")}).size(), 0);
    }

    void fileHeldByAnotherWriterFailsAfterSixAttempts()
    {
        const QString fileName = FDir.filePath(QStringLiteral("held.log"));
        MakeFileOfSize(fileName, 0);
        // A flock lock belongs to the open file, not to the process, so this second descriptor
        // acts as another writer within one test.
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDWR);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        // Six attempts, 250 ms apart.
        QList<int> waits;
        // The wait is passed in as a function, so the test records the pauses without spending the
        // time.
        QVERIFY(!WriteLogFile(fileName, "x\r\n", [&](int AMilliseconds) { waits << AMilliseconds; }));
        // Six attempts have five pauses between them: the list is five entries of 250, and no
        // pause follows the last attempt.
        QCOMPARE(waits, QList<int>(5, 250));
        // Not even the signature may be written without the lock.
        QCOMPARE(QFileInfo(fileName).size(), 0);

        // Released during the last wait: the sixth attempt writes.
        waits.clear();
        QVERIFY(WriteLogFile(fileName, "x\r\n", [&](int AMilliseconds) {
            waits << AMilliseconds;
            // Unlocks inside the fifth pause, so the next attempt is the first that can get the
            // lock.
            if (waits.size() == 5)
                ::flock(fd, LOCK_UN);
        }));
        QCOMPARE(waits.size(), 5);
        QCOMPARE(ReadAll(fileName), QByteArray("\xEF\xBB\xBFx\r\n"));
        ::close(fd);
    }

    // A log file that cannot be written at all is not tried again at every line: the first failure
    // gives up at once (no waits for another writer), says so once, and the file is left alone for
    // a while; the table still gets the lines. Once the pause is over, the file is written again.
    void anUnwritableLogIsSaidOnceAndLeftAlone()
    {
        // Collects the notices of the direct write and of all the lines below; together they may
        // give only one.
        QStringList notices;
        SetLogFailureNotice([&](const QString& AText) { notices << AText; });
        QStringList rows;
        SetLogTableWriter([&](const TLogEntry& AEntry) {
            rows << AEntry.Text;
            return true;
        });
        // A folder where the log should be: no rights help, not even those of root.
        QVERIFY(QDir().mkpath(LogFileName()));
        QList<int> waits;
        // A folder in place of the file is not a matter of waiting, so the wait function must not
        // be called at all.
        QVERIFY(!WriteLogFile(LogFileName(), "x\r\n", [&](int AMilliseconds) { waits << AMilliseconds; }));
        QVERIFY(waits.isEmpty());
        for (int line = 0; line < 3; ++line)
            QVERIFY(!LogInfo(QStringLiteral("wiersz %1").arg(line)));
        QCOMPARE(notices, QStringList{LogFailureText(LogFileName())});
        // LogInfo returned false because of the file, yet the table got each of the three lines.
        // The direct WriteLogFile call adds no row.
        QCOMPARE(rows.size(), 3);
        // Within the pause the file is not tried, even once it could be written.
        QVERIFY(QDir(LogFileName()).removeRecursively());
        QVERIFY(!LogInfo(QStringLiteral("w przerwie")));
        QVERIFY(!QFile::exists(LogFileName()));
        // Ends the pause at once instead of letting its time run out.
        ResetLogFailure();
        QVERIFY(LogInfo(QStringLiteral("po przerwie")));
        QVERIFY(ReadAll(LogFileName()).endsWith("po przerwie\r\n"));
        QCOMPARE(notices.size(), 1);
        SetLogTableWriter({});
        SetLogFailureNotice({});
    }

    void tableSinkRunsAfterTheFileAndCanFail()
    {
        QList<TLogEntry> rows;
        bool accept = true;
        SetLogTableWriter([&](const TLogEntry& AEntry) {
            rows << AEntry;
            return accept;
        });
        QVERIFY(LogInfo(QStringLiteral("do tabeli")));
        // From here the writer refuses rows. The file line is still written, but the call as a
        // whole reports failure.
        accept = false;
        QVERIFY(!LogError(QStringLiteral("połączenie zamknięte")));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).Level, llError);
        // The file line carries the same time as the row.
        QVERIFY(ReadAll(LogFileName())
                    .contains(rows.at(1).Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8() +
                              " [BŁĄD] połączenie zamknięte"));
        // Switches the table off while the writer stays set: it is not called, and the result
        // depends on the file alone.
        SetLogToTable(false);
        QVERIFY(LogInfo(QStringLiteral("tylko plik")));
        QCOMPARE(rows.size(), 2);
        SetLogToTable(true);
        SetLogTableWriter({});
        QVERIFY(!HasLogTableWriter());
    }

    // Four jobs write fifty lines each through the shared log. A lost line changes the count of
    // 200, and a line written into another one breaks the count or the form checked at the end.
    void linesFromManyThreadsNeverInterleave()
    {
        QList<QFuture<void>> jobs;
        for (int t = 0; t < 4; ++t)
            jobs << QtConcurrent::run([t] {
                for (int i = 0; i < 50; ++i)
                    LogInfoFmt(QStringLiteral("wątek %d wiersz %d"), {t, i});
            });
        // All jobs must be done before the file is read, or the count would depend on timing.
        for (auto& job : jobs)
            job.waitForFinished();
        // The text ends with a line end, so the split gives an empty last piece, which is skipped
        // to keep the count right.
        const QStringList lines = QString::fromUtf8(ReadAll(LogFileName()).mid(3))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 200);
        for (const QString& line : lines)
            QVERIFY2(line.contains(QStringLiteral("[INFORMACJA] wątek ")), qPrintable(line));
    }
};

ORVELA_TEST_MAIN(TestAppLog)
#include "tst_uAppLog.moc"
