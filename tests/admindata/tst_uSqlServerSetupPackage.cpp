/*
 * Exercises downloading the SQL Server web installer, running it to fetch the Express package, and
 * starting and stopping child processes. A local HTTP server plays the download site, a fake setup
 * system stands in for the start of the web installer, and the process tests start a real /bin/sh.
 * The download functions return a result and fill a message, so the tests check both, and then
 * look at what is left on disk. The tests share only a temporary folder and a target path, which
 * init() renews before each run.
 */
#include "uTestSupport.h"

#include "uSetupSystemFake.h"
#include "uTestHttpServer.h"

#include "admindata/uSqlServerSetup.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

// A file that can't be opened reads as an empty array, so comparing it with expected content fails
// the test without a separate check for existence.
QByteArray FileBytes(const QString& AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Byte i is i * 7 % 251, for example 0 for i = 0, 245 for i = 35 and 1 for i = 36. The sequence
// repeats after 251 bytes, which divides no power-of-two block size, so a lost or swapped block
// shows up in a comparison.
QByteArray Pattern(int ASize)
{
    QByteArray data(ASize, Qt::Uninitialized);
    for (int i = 0; i < ASize; ++i)
        data[i] = char(i * 7 % 251);
    return data;
}

} // namespace

class TTestSqlServerSetupPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. Replacing
    // FFolder deletes the previous temporary folder with its contents, so files left by one run
    // can't satisfy or break the checks of the next.
    void init()
    {
        FFolder = std::make_unique<QTemporaryDir>();
        FTarget = FFolder->filePath(QStringLiteral("SQL2022-SSEI-Expr.exe"));
    }

    // Every block is reported with the megabytes so far and the share of the announced length;
    // the file appears under its own name only when it is whole.
    void aDownloadReportsItsProgress()
    {
        TTestHttpServer server;
        TTestHttpResponse response;
        // 3 * 1048576 / 2 is 1572864 bytes, exactly one and a half megabytes. The last progress
        // text must therefore say "1,5 MB", with a decimal comma.
        response.Body = Pattern(3 * 1048576 / 2);
        server.Set("/ssei.exe", response);
        QStringList texts;
        QList<int> percents;
        bool allCancellable = true;
        QString message;
        QVERIFY(DownloadFile(
            server.Url(QStringLiteral("/ssei.exe")), FTarget,
            [&](const QString& AText, int APercent, bool ACanCancel) {
                texts << AText;
                percents << APercent;
                allCancellable = allCancellable && ACanCancel;
            },
            {}, message));
        QVERIFY(message.isEmpty());
        QCOMPARE(FileBytes(FTarget), response.Body);
        QVERIFY(!QFileInfo::exists(FTarget + QStringLiteral(".part")));
        QCOMPARE(texts.constLast(), QStringLiteral("Pobieranie instalatora SQL Server: 1,5 MB..."));
        QCOMPARE(percents.constLast(), 100);
        // Equal neighbours still count as sorted: a percentage may be reported twice but must not
        // go back.
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QVERIFY(allCancellable);
    }

    void aRedirectIsFollowedAndAnUnknownLengthHasNoShare()
    {
        TTestHttpServer server;
        TTestHttpResponse moved;
        moved.Status = 302;
        moved.Reason = "Found";
        moved.Headers = {{"Location", server.Url(QStringLiteral("/plik")).toLatin1()}};
        server.Set("/link", moved);
        TTestHttpResponse file;
        file.Body = "MZ instalator";
        // Without an announced length no share can be worked out, so the percentage is expected to
        // be -1 in each report.
        file.SendLength = false;
        server.Set("/plik", file);
        QList<int> percents;
        QString message;
        QVERIFY2(DownloadFile(
                     server.Url(QStringLiteral("/link")), FTarget,
                     [&](const QString&, int APercent, bool) { percents << APercent; }, {}, message),
                 qPrintable(message));
        // The client may ask again for a body that ends with the connection: only the order counts.
        QCOMPARE(server.Requests.constFirst(), QStringLiteral("/link"));
        QCOMPARE(server.Requests.constLast(), QStringLiteral("/plik"));
        QCOMPARE(FileBytes(FTarget), QByteArray("MZ instalator"));
        // std::all_of is true for an empty list, so without this line the next check would also
        // pass if no progress were reported.
        QVERIFY(!percents.isEmpty());
        QVERIFY(std::all_of(percents.begin(), percents.end(), [](int APercent) { return APercent == -1; }));
    }

    // Failures name what went wrong, leave no partial file and keep the file there was.
    void failedDownloads_data()
    {
        // Each row gives the status to serve, the number of body bytes after which the connection
        // closes, and the start of the expected message. The two HTTP error rows pass -1 and
        // expect the status text; only the last row gives a byte count.
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("closeAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found") << 404 << qint64(-1)
                                   << "Nie można pobrać instalatora SQL Server (HTTP 404 Not Found).";
        QTest::newRow("server error")
            << 500 << qint64(-1)
            << "Nie można pobrać instalatora SQL Server (HTTP 500 Internal Server Error).";
        // The status is 200 and only 1000 of the 100000 body bytes arrive, so the failure can be
        // told only from the broken transfer. The text after the colon is the network's own reason
        // and is left out here.
        QTest::newRow("connection lost")
            << 200 << qint64(1000) << "Nie można pobrać instalatora SQL Server: ";
    }

    void failedDownloads()
    {
        QFETCH(int, status);
        QFETCH(qint64, closeAfter);
        QFETCH(QString, message);
        TTestHttpServer server;
        TTestHttpResponse response;
        response.Status = status;
        response.Reason = status == 404 ? "Not Found" : status == 500 ? "Internal Server Error" : "OK";
        response.Body = Pattern(100000);
        response.CloseAfter = closeAfter;
        server.Set("/ssei.exe", response);
        // The target exists before the download starts, and is closed so that its content is on
        // disk. Finding "stary" there afterwards shows that a failed download doesn't touch the
        // earlier file.
        QFile old(FTarget);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stary");
        old.close();
        QString actual;
        QVERIFY(!DownloadFile(server.Url(QStringLiteral("/ssei.exe")), FTarget, {}, {}, actual));
        // Only the start is compared, because the row for a lost connection holds just the fixed
        // part of the message.
        QVERIFY2(actual.startsWith(message), qPrintable(actual));
        QVERIFY(!QFileInfo::exists(FTarget + QStringLiteral(".part")));
        QCOMPARE(FileBytes(FTarget), QByteArray("stary"));
    }

    void nobodyListening()
    {
        // Listening on port 0 lets the system pick a free port. The number has to be read while
        // the server listens, and the inner scope then destroys the server, so a connection to
        // that port is refused.
        quint16 port = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress(QHostAddress::LocalHost), 0));
            port = closed.serverPort();
        }
        QString message;
        QVERIFY(!DownloadFile(QStringLiteral("http://127.0.0.1:%1/ssei.exe").arg(port), FTarget, {}, {},
                              message));
        QVERIFY2(message.startsWith(QStringLiteral("Nie można pobrać instalatora SQL Server: ")),
                 qPrintable(message));
        QVERIFY(!QFileInfo::exists(FTarget + QStringLiteral(".part")));
    }

    // A transfer that stalls after its first block still stops at once when cancelled.
    void aCancelStopsAStalledTransfer()
    {
        TTestHttpServer server;
        TTestHttpResponse response;
        response.Body = Pattern(4 * 1048576);
        // 65536 of the 4194304 bytes are sent, then the server goes quiet. The transfer can
        // neither finish nor fail by itself soon, which leaves the cancel question as the way out.
        response.StallAfter = 65536;
        server.Set("/ssei.exe", response);
        bool progressSeen = false;
        QElapsedTimer timer;
        timer.start();
        QString message;
        // The cancel callback answers true to stop, the reverse of the keep-going callback that
        // process runners get. It turns true once progress has been reported, so the cancel falls
        // in the middle of the transfer.
        QVERIFY(!DownloadFile(
            server.Url(QStringLiteral("/ssei.exe")), FTarget,
            [&](const QString&, int, bool) { progressSeen = true; }, [&] { return progressSeen; }, message));
        QCOMPARE(message, QStringLiteral("Pobieranie przerwano."));
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(!QFileInfo::exists(FTarget + QStringLiteral(".part")));
        QVERIFY(!QFileInfo::exists(FTarget));
    }

    // Here no signer check exists, so a downloaded web installer is never started.
    void thisSystemNeverRunsADownloadedInstaller()
    {
        // No TSetupSystemFake is created in this test, so the download meets the real system's
        // answer about signatures.
        TTestHttpServer server;
        const TSqlServerSetupOptions options = ServeWebInstaller(server);
        QString message;
        QVERIFY(DownloadSetupPackage(options, {}, {}, message).isEmpty());
        QCOMPARE(message,
                 QStringLiteral("Podpisu cyfrowego pliku SQL2022-SSEI-Expr.exe nie można sprawdzić w tym "
                                "systemie - instalator SQL Server nie zostanie uruchomiony."));
        // The web installer would be given this folder as its media path, so its absence agrees
        // with the installer not having been started.
        QVERIFY(!QFileInfo::exists(FFolder->filePath(QStringLiteral("Download"))));
    }

    // The web installer fetches the package into the media folder; the package is moved into
    // the work folder and the rest is cleared away.
    void theWebInstallerFetchesThePackage()
    {
        TTestHttpServer server;
        const TSqlServerSetupOptions options = ServeWebInstaller(server);
        TSetupSystemFake system;
        const QString media = FFolder->filePath(QStringLiteral("Download"));
        TSetupSystemFake::TRun seen;
        // Takes the place of starting the web installer without elevation. It keeps the run for
        // the checks below, and writes the package two folders deep under a lower-case name. The
        // result is still expected as SQLEXPR_x64_ENU.exe in the work folder, so the search must
        // cover subfolders and ignore case.
        system.Unelevated = [&](const TSetupSystemFake::TRun& ARun, const TProcessKeepGoing& AKeepGoing,
                                quint32& AExitCode, QString&) {
            seen = ARun;
            QDir().mkpath(media + QStringLiteral("/ExpressAdv/Core"));
            QFile package(media + QStringLiteral("/ExpressAdv/Core/sqlexpr_x64_enu.exe"));
            package.open(QIODevice::WriteOnly);
            package.write(Pattern(2 * 1048576));
            package.close();
            // The package is closed before this call, so its size on disk is already the 2097152
            // bytes that the last progress text gives as 2 MB.
            AKeepGoing();
            AExitCode = 0;
            return true;
        };
        QStringList texts;
        QString message;
        const QString package = DownloadSetupPackage(
            options, [&](const QString& AText, int, bool) { texts << AText; }, {}, message);
        QVERIFY2(!package.isEmpty(), qPrintable(message));
        QCOMPARE(package, FFolder->filePath(QStringLiteral("SQLEXPR_x64_ENU.exe")));
        QCOMPARE(FileBytes(package), Pattern(2 * 1048576));
        QCOMPARE(seen.Program, FFolder->filePath(QStringLiteral("SQL2022-SSEI-Expr.exe")));
        QVERIFY(seen.Verb.isEmpty());
        // The media path is put in quotes, so that a work folder with spaces in its name stays one
        // argument.
        QCOMPARE(seen.Parameters,
                 QStringLiteral("/ACTION=Download /MEDIAPATH=\"%1\" /MEDIATYPE=Core /LANGUAGE=en-US "
                                "/QUIET")
                     .arg(media));
        QVERIFY(texts.contains(QStringLiteral("Pobieranie SQL Server 2022 Express (ok. 250 MB)...")));
        QCOMPARE(texts.constLast(), QStringLiteral("Pobieranie SQL Server 2022 Express: 2 MB..."));
        QVERIFY(!QFileInfo::exists(media));
        QVERIFY(!QFileInfo::exists(FFolder->filePath(QStringLiteral("SQL2022-SSEI-Expr.exe"))));
    }

    void theWebInstallerFailsOrIsCancelled()
    {
        TTestHttpServer server;
        const TSqlServerSetupOptions options = ServeWebInstaller(server);
        TSetupSystemFake system;

        // Returning true means that the process ran to its end; the failure lies in the exit code
        // and the absent package. The same code must come back in hexadecimal in the message.
        system.Unelevated = [](const TSetupSystemFake::TRun&, const TProcessKeepGoing&, quint32& AExitCode,
                               QString&) {
            AExitCode = 0x8007000E;
            return true;
        };
        QString message;
        QVERIFY(DownloadSetupPackage(options, {}, {}, message).isEmpty());
        QCOMPARE(message, QStringLiteral("Instalator internetowy nie pobrał pakietu SQLEXPR_x64_ENU.exe (kod "
                                         "0x8007000E). Sprawdź połączenie z internetem lub umieść plik "
                                         "SQLEXPR_x64_ENU.exe obok programu."));

        // A cancel seen while the web installer runs stops it through the runner.
        bool cancelled = false;
        system.Unelevated = [&](const TSetupSystemFake::TRun&, const TProcessKeepGoing& AKeepGoing,
                                quint32& AExitCode, QString& AMessage) {
            // The first question is answered true because cancelled is still false; the body then
            // sets it, and the second question ends the loop. If the download didn't pass its
            // cancel callback on to the runner, this loop would never end.
            while (AKeepGoing())
                cancelled = true;
            AExitCode = CancelledExitCode;
            AMessage = QStringLiteral("Przerwano.");
            return false;
        };
        QVERIFY(DownloadSetupPackage(
                    options, {}, [&] { return cancelled; }, message)
                    .isEmpty());
        // The runner's own "Przerwano." is not shown; a cancel reads the same here as one during
        // the HTTP transfer.
        QCOMPARE(message, QStringLiteral("Pobieranie przerwano."));
        // The failed run leaves the web installer and the media folder for a look.
        QVERIFY(QFileInfo::exists(FFolder->filePath(QStringLiteral("SQL2022-SSEI-Expr.exe"))));
    }

    void processesRunToTheirEnd()
    {
        quint32 exitCode = 0;
        QString message;
        // The quotes keep "exit 7" together as one argument. Split at the space, the shell would
        // run a bare exit and end with 0. A non-zero exit code still counts as a completed run:
        // the result is true and the message stays empty.
        QVERIFY(RunProcessAndWait(QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 7\""), QString(), 0,
                                  psHidden, {}, exitCode, message));
        QCOMPARE(exitCode, 7u);
        QVERIFY(message.isEmpty());

        // The message names only the file, not its whole path, and ends with the system's reason,
        // so just the beginning is compared.
        QVERIFY(!RunProcessAndWait(QStringLiteral("/nie/ma/instalator.exe"), QString(), QString(), 0,
                                   psHidden, {}, exitCode, message));
        QVERIFY2(message.startsWith(QStringLiteral("Nie można uruchomić instalator.exe: ")),
                 qPrintable(message));

        // The "runas" verb asks for elevation. It is refused with a message of its own, although
        // the same shell starts normally without the verb.
        QVERIFY(!RunProcessAndWait(QStringLiteral("/bin/sh"), QStringLiteral("-c true"),
                                   QStringLiteral("runas"), 0, psHidden, {}, exitCode, message));
        QCOMPARE(message,
                 QStringLiteral("Nie można uruchomić sh z uprawnieniami administratora - w tym systemie "
                                "program o nie nie prosi."));
    }

    // The keep-going question comes every 500 ms; "stop" ends the process with code 1223.
    void aStoppedProcessEndsWith1223()
    {
        int asked = 0;
        QElapsedTimer timer;
        timer.start();
        quint32 exitCode = 0;
        QString message;
        QVERIFY(!RunProcessAndWait(
            QStringLiteral("/bin/sh"), QStringLiteral("-c \"sleep 30\""), QString(), 0, psHidden,
            [&] { return ++asked < 2; }, exitCode, message));
        QCOMPARE(asked, 2);
        QCOMPARE(exitCode, CancelledExitCode);
        QCOMPARE(message, QStringLiteral("Przerwano."));
        QVERIFY(timer.elapsed() >= 900 && timer.elapsed() < 10000);
    }

private:
    // Options whose web installer the server serves, with this test's folder as the work folder.
    TSqlServerSetupOptions ServeWebInstaller(TTestHttpServer& AServer)
    {
        TTestHttpResponse response;
        response.Body = "MZ instalator";
        AServer.Set("/ssei.exe", response);
        // Only the work folder and the address differ from the defaults. The address points at
        // AServer, so the server has to live for as long as the options are used for downloading.
        TSqlServerSetupOptions options = DefaultSetupOptions();
        options.WorkDirectory = FFolder->path();
        options.WebInstallerAddress = AServer.Url(QStringLiteral("/ssei.exe"));
        return options;
    }

    // Held by pointer so that init() can swap in a new folder; the last one is removed together
    // with the test object.
    std::unique_ptr<QTemporaryDir> FFolder;
    // Lies inside FFolder and changes with it. The package tests expect the web installer under
    // the same file name.
    QString FTarget;
};

ORVELA_TEST_MAIN(TTestSqlServerSetupPackage)
#include "tst_uSqlServerSetupPackage.moc"
