#include "uServiceStandIn.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "servicedata/uAppUpdater.h"
#include "servicedata/uLicenseSignature.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QStandardPaths>
#include <QThreadPool>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Product and Platform must match what ReleasePayload writes by default, because ParseRelease
// refuses data about another product or platform.
const QString Product = QStringLiteral("VARNO_ORVELA");
const QString Platform = QStringLiteral("Win64");

// Gives the digest in the form the release data carries it: Base64 of the raw 32 bytes, not
// hexadecimal.
QString Base64Sha256(const QByteArray& AContent)
{
    return QString::fromLatin1(QCryptographicHash::hash(AContent, QCryptographicHash::Sha256).toBase64());
}

// Builds a release that matches AContent in size and digest, so a download of those bytes passes
// verification. It is unsigned and goes straight to the download functions; tests that need a
// mismatch change a field afterwards.
TAppRelease MakeRelease(const QByteArray& AContent)
{
    TAppRelease release;
    release.Product = Product;
    release.Platform = Platform;
    release.Version = QStringLiteral("2026.12.1");
    release.Size = AContent.size();
    release.Sha256 = Base64Sha256(AContent);
    return release;
}

// The text returned for a file that cannot be opened keeps a missing file distinct from an empty
// one in comparisons.
QByteArray ReadAll(const QString& AFileName)
{
    QFile file(AFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// QVERIFY and QCOMPARE leave only this function when they fail: the test is marked as failed, but
// its caller carries on with the next statement.
void WriteFile(const QString& AFileName, const QByteArray& AContent)
{
    QFile file(AFileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(AContent), AContent.size());
}

// Gives the permission bits alone, for example 0600, or -1 when stat fails. stat follows links, so
// for a link this is the mode of what it points to.
int ModeOf(const QString& APath)
{
    struct stat s;
    return ::stat(QFile::encodeName(APath).constData(), &s) == 0 ? int(s.st_mode & 0777) : -1;
}

// A script step for a temporary failure. The error is marked retryable, which makes the download
// wait and ask again instead of giving up.
TAppReleaseChunk Unavailable(const TAppReleaseChunk&)
{
    throw EAppUpdateError::CreateRetryable(QStringLiteral("Serwer chwilowo niedostępny."));
}

// The release service in process: the installer in chunks, with a script of what the next
// requests get instead (a failure, a changed chunk).
class TFileServer : public IAppUpdateServer
{
public:
    using TStep = std::function<TAppReleaseChunk(const TAppReleaseChunk&)>;

    QString Release(const QString& AProduct, const QString& AAccessToken, const QString& APlatform,
                    const QString& AVersion) override
    {
        // The worker thread calls this while the test's thread may be looking at Asked, hence the
        // lock.
        const QMutexLocker lock(&Mutex);
        Asked << QStringLiteral("%1|%2|%3|%4").arg(AProduct, AAccessToken, APlatform, AVersion);
        return ReleaseToken;
    }
    // Takes one script step per request. An empty step, or a script that has run out, gives the
    // normal chunk; any other step receives that chunk and returns a changed one or throws.
    TAppReleaseChunk FileChunk(const QString& AProduct, const QString& AAccessToken, const QString& APlatform,
                               const QString& AVersion, qint64 AOffset) override
    {
        // The step is taken out under the lock but run after it is released, so the mutex guards
        // just Asked and Script and is not held while a step runs.
        TStep step;
        {
            const QMutexLocker lock(&Mutex);
            Asked << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(AProduct, AAccessToken, APlatform, AVersion)
                         .arg(AOffset);
            if (!Script.isEmpty())
                step = Script.takeFirst();
        }
        // The default content is 43 bytes, so with 16-byte chunks the offsets are 0, 16 and 32 and
        // the last chunk has 11 bytes. Size is the length of the whole file, not of the chunk.
        TAppReleaseChunk chunk;
        chunk.Offset = AOffset;
        chunk.Size = Content.size();
        chunk.Content = Content.mid(AOffset, ChunkSize);
        return step ? step(chunk) : chunk;
    }
    // For counting with the lock held. Tests that read Asked directly do so after the worker has
    // delivered its result or the pool has finished.
    qsizetype AskedCount()
    {
        const QMutexLocker lock(&Mutex);
        return Asked.size();
    }

    // Content and ChunkSize are read without the lock, so they have to be set before a worker
    // starts.
    QByteArray Content = "Instalator programu Orvela, wersja testowa.";
    int ChunkSize = 16;
    QString ReleaseToken;
    QList<TStep> Script;
    QMutex Mutex;
    QStringList Asked;
};

// What the download's worker did, in order: requests (-1) and the slices of its waits.
class TWorkerLog
{
public:
    void Request()
    {
        const QMutexLocker lock(&FMutex);
        FEvents << -1;
    }
    // Only records the time and returns at once, so a wait of 6000 ms costs the test nothing.
    void Slept(int AMilliseconds)
    {
        const QMutexLocker lock(&FMutex);
        FEvents << AMilliseconds;
    }
    // The length of every wait between two requests; every slice at most 100 ms.
    QList<int> Waits()
    {
        const QMutexLocker lock(&FMutex);
        QList<int> waits;
        int wait = 0;
        for (const int event : FEvents) {
            if (event >= 0) {
                // Requests that follow each other without a wait add no zero entry, so a release
                // check logged before the download does not disturb the result.
                wait += event;
            } else if (wait > 0) {
                waits << wait;
                wait = 0;
            }
        }
        // A wait that no request follows still counts, as when the worker gives up or is cancelled
        // while waiting.
        if (wait > 0)
            waits << wait;
        return waits;
    }
    // Counts the sleep calls, leaving out the requests, which are stored as -1.
    int Slices()
    {
        const QMutexLocker lock(&FMutex);
        return int(std::count_if(FEvents.begin(), FEvents.end(), [](int E) { return E >= 0; }));
    }
    // The returned function keeps a pointer to this log, so the log has to outlive the worker that
    // calls it.
    TAppUpdateSleep Sleep()
    {
        return [this](int AMilliseconds) { Slept(AMilliseconds); };
    }

private:
    QMutex FMutex;
    QList<int> FEvents;
};

// The HTTP server with every request noted in the worker's log.
class TLoggedHttpServer : public TAppUpdateHttpServer
{
public:
    // The log is held by reference and must live longer than the server. In overTheWire it is
    // declared before the server for that reason.
    TLoggedHttpServer(const TServiceStandIn& AService, TWorkerLog& ALog)
        : TAppUpdateHttpServer(AService.BaseUrl(), AService.Transport()), FLog(ALog)
    {
    }

protected:
    // Both the release check and the chunk requests pass through here. The request is noted before
    // it is sent, so one that fails is logged too.
    QString Post(const QString& AOperation, const QByteArray& ARequest, int& AStatusCode) override
    {
        FLog.Request();
        return TAppUpdateHttpServer::Post(AOperation, ARequest, AStatusCode);
    }

private:
    TWorkerLog& FLog;
};

// AError is put into the JSON unchanged, so the caller has to pass text that is already escaped
// for a JSON string.
TStandInReply Refusal(int AStatus, const QByteArray& AError)
{
    TStandInReply reply;
    reply.Status = AStatus;
    reply.Body = "{\"ok\":false,\"code\":\"X\",\"error\":\"" + AError + "\"}";
    return reply;
}

// ALatest is a raw JSON value, and when empty the "latest" member is left out altogether. AMore
// goes in just before the closing brace and must begin with its own comma.
QByteArray ReleasePayload(const QByteArray& ALatest, const QByteArray& AProduct = "VARNO_ORVELA",
                          const QByteArray& AMore = QByteArray())
{
    return "{\"product\":\"" + AProduct + "\",\"platform\":\"Win64\",\"issuedAt\":\"2026-12-01T10:00:00Z\"" +
           (ALatest.isEmpty() ? QByteArray() : ",\"latest\":" + ALatest) + AMore + "}";
}

} // namespace

class TestAppUpdater : public QObject
{
    Q_OBJECT
private:
    QByteArray FPrivate;
    QByteArray FPublic;
    QTemporaryDir FTemp;

    QString Sign(const QByteArray& APayload) const
    {
        return TLicenseSignature::CreateToken(APayload, FPrivate);
    }
    // The default name is the one InstallerFileName gives for MakeRelease's product, platform and
    // version, but in the temporary folder instead of the user's cache folder.
    QString Target(const QString& AName = QStringLiteral("VARNO_ORVELA-Win64-2026.12.1.exe")) const
    {
        return FTemp.filePath(QStringLiteral("pobrane/") + AName);
    }

private Q_SLOTS:
    // Runs once before the tests. Signed payloads can be parsed only after the keys exist, so
    // later slots depend on this one.
    void initTestCase()
    {
        TLicenseSignature::GenerateKeyPair(FPrivate, FPublic);
        QVERIFY(FTemp.isValid());
    }
    // Qt calls this before each test and again before each data row, so no installer left by one
    // row can be taken as already downloaded by the next.
    void init()
    {
        QDir(FTemp.filePath(QStringLiteral("pobrane"))).removeRecursively();
        QVERIFY(QDir().mkpath(FTemp.filePath(QStringLiteral("pobrane"))));
    }

    // Validity and order are separate columns because comparison also has to give an answer for
    // text that is not a valid version. The rows accept two to four parts of digits; one part,
    // five parts, six digits, a letter and an empty part are invalid.
    void versions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("aValid");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << "2026.11.27.1513"
                               << "2026.11.27.1513" << true << 0;
        QTest::newRow("missing part is 0") << "2026.11.27.1513"
                                           << "2026.11.27.1513.0" << true << 0;
        // At the third part 28 is greater than 27, which settles the order before the missing
        // fourth part, read as 0, meets 1513.
        QTest::newRow("numeric, not text") << "2026.11.28"
                                           << "2026.11.27.1513" << true << 1;
        QTest::newRow("9 below 10") << "1.9"
                                    << "1.10" << true << -1;
        QTest::newRow("blanks around") << " 2026.1 "
                                       << "2026.1" << true << 0;
        QTest::newRow("one part") << "2026"
                                  << "2026.0" << false << 0;
        // Comparison does not stop at four parts: the fifth part 5 is compared with a missing
        // part, so the first version is greater although it is invalid.
        QTest::newRow("five parts") << "1.2.3.4.5"
                                    << "1.2.3.4" << false << 1;
        // The whole part "1a" becomes 0, not 1, which makes this text equal to "2026.0".
        QTest::newRow("a letter counts as 0") << "2026.1a"
                                              << "2026.0" << false << 0;
        QTest::newRow("six digits") << "2026.123456"
                                    << "2026.1" << false << 1;
        QTest::newRow("empty part") << "2026..1"
                                    << "2026.0.1" << false << 0;
    }
    void versions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, aValid);
        QFETCH(int, order);
        QCOMPARE(IsValidVersion(a), aValid);
        QCOMPARE(CompareVersions(a, b), order);
        // Swapping the arguments must turn the sign around, so one row checks both directions.
        QCOMPARE(CompareVersions(b, a), -order);
    }

    // Follows one release object through changes of its fields, so the order matters: each block
    // relies on what the earlier ones have set.
    void releaseRules()
    {
        TAppRelease release;
        QVERIFY(!release.Available());
        QVERIFY(!release.IsNewerThan(QStringLiteral("1.0")));
        release.MinVersion = QStringLiteral("3.0");
        QVERIFY(!release.IsRequiredFor(QStringLiteral("1.0"))); // nothing to install

        release.Version = QStringLiteral("2026.11.28");
        QVERIFY(release.IsNewerThan(QStringLiteral("2026.11.27.1513")));
        // The missing fourth part equals 0, so the same version written with ".0" is not an
        // update.
        QVERIFY(!release.IsNewerThan(QStringLiteral("2026.11.28.0")));
        release.MinVersion = QStringLiteral("2026.11");
        // With a minimum of 2026.11, the version 2026.10.31.9 is below it because 10 is less than
        // 11, while 2026.11.0 equals the minimum and is still allowed.
        QVERIFY(release.IsRequiredFor(QStringLiteral("2026.10.31.9")));
        QVERIFY(!release.IsRequiredFor(QStringLiteral("2026.11.0")));
        release.MinVersion.clear();
        QVERIFY(!release.IsRequiredFor(QStringLiteral("1.0")));

        release.CurrentVersion = QStringLiteral("2026.11.27");
        release.CurrentZusApproved = QDate(2026, 11, 30);
        // The approval date belongs to CurrentVersion alone. The same version with an added ".0"
        // gets it; an older version or one with a letter gets a null date.
        QCOMPARE(release.ZusApprovedFor(QStringLiteral("2026.11.27.0")), QDate(2026, 11, 30));
        QCOMPARE(release.ZusApprovedFor(QStringLiteral("2026.11.26")), QDate());
        QCOMPARE(release.ZusApprovedFor(QStringLiteral("2026.11.27x")), QDate());

        // 13107200 / 1048576 = 12.5, shown with a decimal comma.
        release.Size = 13107200;
        QCOMPARE(release.SizeText(), QStringLiteral("12,5 MB"));
    }

    // A missing "latest", or one that is not an object, means that no release is offered and is no
    // error. An object with a bad version, minimum version, size or digest text is an error.
    void parseRelease_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("available");
        const QString invalidLatest =
            QStringLiteral("Nieprawidłowe dane najnowszej wersji programu z serwera.");
        const QString otherProgram =
            QStringLiteral("Dane wersji z serwera dotyczą innego programu - aktualizacja pominięta.");
        // A digest of any content will do here, since parsing has no file to compare it with.
        const QByteArray sha = "\"sha256\":\"" + Base64Sha256("x").toLatin1() + "\"";
        QTest::newRow("latest") << ReleasePayload("{\"version\":\"2026.12.1\",\"size\":5," + sha + "}")
                                << QString() << true;
        QTest::newRow("no latest") << ReleasePayload({}) << QString() << false;
        QTest::newRow("latest not an object") << ReleasePayload("[1]") << QString() << false;
        // The product name is compared without regard to letter case.
        QTest::newRow("product in lower case")
            << ReleasePayload("{\"version\":\"2026.12\",\"size\":5," + sha + "}", "varno_orvela") << QString()
            << true;
        QTest::newRow("size 0") << ReleasePayload("{\"version\":\"2026.12.1\",\"size\":0," + sha + "}")
                                << invalidLatest << false;
        QTest::newRow("no size") << ReleasePayload("{\"version\":\"2026.12.1\"," + sha + "}") << invalidLatest
                                 << false;
        QTest::newRow("size as text")
            << ReleasePayload("{\"version\":\"2026.12.1\",\"size\":\"5\"," + sha + "}") << invalidLatest
            << false;
        QTest::newRow("empty sha256")
            << ReleasePayload("{\"version\":\"2026.12.1\",\"size\":5,\"sha256\":\"\"}") << invalidLatest
            << false;
        QTest::newRow("five parts") << ReleasePayload("{\"version\":\"2026.12.1.1.1\",\"size\":5," + sha +
                                                      "}")
                                    << invalidLatest << false;
        QTest::newRow("letter in version")
            << ReleasePayload("{\"version\":\"2026.12.1b\",\"size\":5," + sha + "}") << invalidLatest
            << false;
        QTest::newRow("bad minVersion")
            << ReleasePayload("{\"version\":\"2026.12.1\",\"minVersion\":\"nowa\",\"size\":5," + sha + "}")
            << invalidLatest << false;
        QTest::newRow("other product") << ReleasePayload({}, "VARNO_INNY") << otherProgram << false;
        QTest::newRow("other platform")
            << QByteArray(R"({"product":"VARNO_ORVELA","platform":"Linux64"})") << otherProgram << false;
        // A missing platform is treated like a wrong one, with the same message.
        QTest::newRow("no platform") << QByteArray(R"({"product":"VARNO_ORVELA"})") << otherProgram << false;
        QTest::newRow("payload an array")
            << QByteArray("[]") << QStringLiteral("Nieprawidłowe dane wersji programu z serwera.") << false;
    }
    void parseRelease()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, error);
        QFETCH(bool, available);
        // If parsing throws, the assignment does not take place and the release keeps its default
        // state, which is why the error rows expect it not to be available.
        TAppRelease release;
        QCOMPARE(ExceptionMessage([&] { release = ParseRelease(Sign(payload), FPublic, Product, Platform); }),
                 error);
        QCOMPARE(release.Available(), available);
    }

    // Checks how lenient the parser is with each field: blanks are trimmed, unreadable dates
    // become null and unusable entries in the list of changes are skipped, all without rejecting
    // the release.
    void releaseFields()
    {
        const QByteArray payload = ReleasePayload(
            R"({"version":"2026.12.1","minVersion":"2026.6","sha256":" QUJD ","size":1048576,)"
            R"("publishedAt":"2026-12-01T08:00:00+01:00","notes":"Poprawki **ważne**","zusApproved":"2026-12-3"})",
            "VARNO_ORVELA",
            R"(,"changes":[{"version":"2026.12.1","publishedAt":"bad","notes":"a"},5,{"notes":"no version"},)"
            R"({"version":"2026.11.2","publishedAt":"2026-11-02T12:00:00"}],)"
            R"("current":{"version":"2026.11.2","zusApproved":"2026-02-30"})");
        // Blanks and a line break around the token must not spoil the signature check.
        const TAppRelease r = ParseRelease(QStringLiteral(" ") + Sign(payload) + QStringLiteral("\n"),
                                           FPublic, Product, Platform);
        QCOMPARE(r.Product, Product);
        QCOMPARE(r.IssuedAt, QDateTime(QDate(2026, 12, 1), QTime(10, 0), Qt::UTC).toLocalTime());
        QCOMPARE(r.Version, QStringLiteral("2026.12.1"));
        QCOMPARE(r.MinVersion, QStringLiteral("2026.6"));
        // The blanks around the digest are gone. Its length is not checked when parsing: this text
        // decodes to just three bytes and is accepted.
        QCOMPARE(r.Sha256, QStringLiteral("QUJD"));
        QCOMPARE(r.Size, qint64(1048576));
        // 08:00 at +01:00 is 07:00 UTC. Both sides are in local time, so the result does not
        // depend on the time zone of the machine.
        QCOMPARE(r.PublishedAt, QDateTime(QDate(2026, 12, 1), QTime(7, 0), Qt::UTC).toLocalTime());
        QCOMPARE(r.Notes, QStringLiteral("Poprawki **ważne**"));
        // A day written with one digit is accepted.
        QCOMPARE(r.ZusApproved, QDate(2026, 12, 3));
        // Of the four entries, the number 5 and the object without a version are dropped. The
        // entry with an unreadable date stays, with a null date.
        QCOMPARE(r.Changes.size(), 2);
        QCOMPARE(r.Changes[0].PublishedAt, QDateTime());
        QCOMPARE(r.Changes[1].Version, QStringLiteral("2026.11.2"));
        // A time without an offset is taken as local time.
        QCOMPARE(r.Changes[1].PublishedAt, QDateTime(QDate(2026, 11, 2), QTime(12, 0)));
        QCOMPARE(r.CurrentVersion, QStringLiteral("2026.11.2"));
        QCOMPARE(r.CurrentZusApproved, QDate()); // 30 February

        // A token that is well formed but signed with another private key has to fail at the
        // signature.
        QByteArray otherPrivate, otherPublic;
        TLicenseSignature::GenerateKeyPair(otherPrivate, otherPublic);
        QCOMPARE(ExceptionMessage([&] {
                     ParseRelease(TLicenseSignature::CreateToken(payload, otherPrivate), FPublic, Product,
                                  Platform);
                 }),
                 QStringLiteral(
                     "Dane wersji programu z serwera mają nieprawidłowy podpis - aktualizacja pominięta."));
        // One byte too many in the public key gives its own message about the length instead of
        // reporting a bad signature.
        QCOMPARE(ExceptionMessage([&] { ParseRelease(Sign(payload), FPublic + '\x04', Product, Platform); }),
                 QStringLiteral("Nieprawidłowa długość klucza publicznego: 65 (oczekiwano 64 bajtów)."));
    }

    // The server's own text is used when it is not blank, otherwise a general one with the status
    // code. Whether to try again is a separate matter: 503, 429 and unreadable replies are worth
    // it, 403 and 404 are not.
    void envelope_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("retryable");
        QTest::newRow("503 with a text") << 503 << R"({"ok":false,"error":"Przerwa techniczna."})"
                                         << "Przerwa techniczna." << true;
        QTest::newRow("429 without a text") << 429 << R"({"ok":false})"
                                            << "Serwer Varno odrzucił żądanie (kod HTTP 429)." << true;
        QTest::newRow("403 with a text") << 403 << R"({"ok":false,"code":"DENIED","error":"Brak licencji."})"
                                         << "Brak licencji." << false;
        QTest::newRow("404 with a blank text") << 404 << R"({"ok":false,"error":" "})"
                                               << "Serwer Varno odrzucił żądanie (kod HTTP 404)." << false;
        // A gateway may answer with a page instead of JSON, so a body that cannot be read counts
        // as temporary.
        QTest::newRow("HTML 502") << 502 << "<html>Bad Gateway</html>"
                                  << "Nieprawidłowa odpowiedź serwera Varno (kod HTTP 502)." << true;
        QTest::newRow("200 array") << 200 << "[]"
                                   << "Nieprawidłowa odpowiedź serwera Varno (kod HTTP 200)." << true;
        QTest::newRow("chunk not Base64") << 200 << R"({"ok":true,"offset":0,"size":4,"content":"QU*D"})"
                                          << "Nieprawidłowa część pliku instalatora z serwera Varno." << true;
        // A character outside ASCII has to be refused as well, not dropped or replaced before
        // decoding.
        QTest::newRow("chunk not ASCII") << 200 << R"({"ok":true,"offset":0,"size":4,"content":"QUĄD"})"
                                         << "Nieprawidłowa część pliku instalatora z serwera Varno." << true;
        QTest::newRow("chunk") << 200 << R"({"ok":true,"offset":2,"size":9,"content":"QUJD"})" << QString()
                               << false;
    }
    void envelope()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        QFETCH(bool, retryable);
        try {
            const TAppReleaseChunk chunk = TAppUpdateHttpServer::ParseChunk(status, body);
            // Reached only when nothing was thrown, so a row that expects an error fails here. In
            // the other direction, an unexpected error fails on the message comparison in the
            // handler.
            QVERIFY(error.isEmpty());
            QCOMPARE(chunk.Offset, qint64(2));
            QCOMPARE(chunk.Size, qint64(9));
            QCOMPARE(chunk.Content, QByteArray("ABC"));
        } catch (const EAppUpdateError& e) {
            QCOMPARE(e.Message(), error);
            QCOMPARE(e.Retryable(), retryable);
        }
        // Members the reply leaves out read as -1 and fail the download's own checks.
        const TAppReleaseChunk bare = TAppUpdateHttpServer::ParseChunk(200, R"({"ok":true})");
        QCOMPARE(bare.Offset, qint64(-1));
        QCOMPARE(bare.Size, qint64(-1));
        QVERIFY(bare.Content.isEmpty());
    }

    // No answer is worth another try; an address the channel may not use is not.
    void postFailures()
    {
        quint16 closedPort = 0;
        TAppServiceTransport transport;
        {
            TServiceStandIn gone;
            closedPort = gone.Port();
            transport = gone.Transport(5000);
        }
        TAppUpdateHttpServer closed(QStringLiteral(" http://127.0.0.1:%1/api ").arg(closedPort), transport);
        // Blanks around the address are trimmed and a closing slash is added, so operation names
        // can be appended directly.
        QCOMPARE(closed.BaseUrl(), QStringLiteral("http://127.0.0.1:%1/api/").arg(closedPort));
        try {
            closed.FileChunk(Product, QString(), Platform, "1.0", 0);
            QFAIL("no error");
        } catch (const EAppUpdateError& e) {
            QVERIFY2(e.Message().startsWith(QStringLiteral("Brak połączenia z serwerem Varno (127.0.0.1): ")),
                     qPrintable(e.Message()));
            QVERIFY(e.Retryable());
        }
        try {
            TAppUpdateHttpServer(QStringLiteral("http://example.com/api/"))
                .Release(Product, "", Platform, "1.0");
            QFAIL("no error");
        } catch (const EAppUpdateError& e) {
            QCOMPARE(e.Message(), QStringLiteral("Adres serwera Varno musi zaczynać się od https:// (podano: "
                                                 "http://example.com/api/)."));
            QVERIFY(!e.Retryable());
        }
    }

    // The check and the download over HTTP against the stand-in: what goes on the wire, and the
    // retries of a chunk: 503 after 3 s and again after 6 s, the third failure ends it; 403 at once.
    void overTheWire_data()
    {
        QTest::addColumn<QList<int>>("failures");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<int>>("waits");
        QTest::newRow("no failure") << QList<int>{} << QString() << QList<int>{};
        QTest::newRow("503 twice") << QList<int>{503, 503} << QString() << QList<int>{3000, 6000};
        QTest::newRow("503 three times")
            << QList<int>{503, 503, 503} << "Błąd 503." << QList<int>{3000, 6000};
        QTest::newRow("403") << QList<int>{403} << "Błąd 403." << QList<int>{};
    }
    // Runs a check and then a download with the same server object. Results arrive through the
    // event loop, so each step is waited for with QTRY before its outcome is examined.
    void overTheWire()
    {
        QFETCH(QList<int>, failures);
        QFETCH(QString, error);
        QFETCH(QList<int>, waits);
        // 17 bytes repeated 100 times make 1700, which the service hands out as two chunks, at
        // offsets 0 and 1000.
        const QByteArray content = QByteArray("Orvela installer ").repeated(100);
        TServiceStandIn service;
        // The check below is given the service's public key, not the one of this class, because
        // the service supplies the signed token.
        service.ServeRelease(
            ReleasePayload("{\"version\":\"2026.12.1\",\"size\":" + QByteArray::number(content.size()) +
                           ",\"sha256\":\"" + Base64Sha256(content).toLatin1() + "\"}"));
        QList<TStandInReply> replies;
        for (const int status : failures)
            replies << Refusal(status, "B\\u0142\\u0105d " + QByteArray::number(status) + ".");
        service.ServeReleaseFile(content, 1000, replies);
        // Declared before the server so that it is destroyed after the test's own pointer to the
        // server.
        TWorkerLog log;
        auto server = std::make_shared<TLoggedHttpServer>(service, log);

        std::optional<TAppRelease> release;
        TAppUpdater::StartCheck(server, service.PublicKey(), Product, ReleasePlatform(), "2026.11.27.1513",
                                "ż", NewJobCancel(), [&](const TAppRelease& R, const QString& AError) {
                                    // A failed comparison leaves just this callback, so the
                                    // release stays unset and the wait below runs into its
                                    // timeout.
                                    QCOMPARE(AError, QString());
                                    release = R;
                                });
        QTRY_VERIFY_WITH_TIMEOUT(release.has_value(), 20000);
        QVERIFY(release->IsNewerThan(QStringLiteral("2026.11.27.1513")));
        const TStandInRequest check = service.Requests().value(0);
        QCOMPARE(check.Path, QByteArray("/api/release"));
        // The token is a letter outside ASCII, which must travel as a JSON escape.
        QCOMPARE(check.Body, QByteArray(R"({"product":"VARNO_ORVELA","token":"\u017c","platform":"Win64",)"
                                        R"("version":"2026.11.27.1513"})"));
        QCOMPARE(check.Headers.value("accept"), QByteArray("application/json"));
        // Drops the check's request, so the first request and the total below belong to the
        // download alone.
        service.ClearRequests();

        const QString target = InstallerFileName(*release);
        // This file lies in the cache folder, which init does not empty. A verified installer left
        // by an earlier row would be accepted without a single request.
        QFile::remove(target);
        std::optional<QString> done;
        TAppUpdater::StartDownload(
            server, "ż", *release, target, NewJobCancel(), {},
            [&](const QString& AFile, const QString& AError) {
                QCOMPARE(AFile, target);
                done = AError;
            },
            log.Sleep());
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 20000);
        QCOMPARE(*done, error);
        QCOMPARE(log.Waits(), waits);
        // With two failures that is (3000 + 6000) / 100 = 90 slices. value() gives 0 for a missing
        // entry, so rows without waits expect none.
        QCOMPARE(log.Slices(), (waits.value(0) + waits.value(1)) / 100); // waits go in 100 ms slices
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
        QCOMPARE(QFile::exists(target), error.isEmpty());
        if (error.isEmpty())
            QCOMPARE(ReadAll(target), content);
        const TStandInRequest first = service.Requests().value(0);
        QCOMPARE(first.Path, QByteArray("/api/releasefile"));
        QCOMPARE(first.Body, QByteArray(R"({"product":"VARNO_ORVELA","token":"\u017c","platform":"Win64",)"
                                        R"("version":"2026.12.1","offset":0})"));
        // A success needs the two chunks plus one request per failure, so "503 twice" makes 4. A
        // download that gives up makes as many requests as there were failures.
        const int chunkRequests = error.isEmpty() ? int(failures.size()) + 2 : int(failures.size());
        QCOMPARE(service.Requests().size(), chunkRequests);
        if (error.isEmpty())
            QVERIFY(service.Requests().last().Body.endsWith(",\"offset\":1000}"));
    }

    // The download folder is the user's own: made 0700 under his cache folder, a wider one is
    // narrowed, a link in its place is refused.
    void privateFolder()
    {
        TFileServer server;
        const TAppRelease release = MakeRelease(server.Content);
        const QString target = InstallerFileName(release);
        QCOMPARE(target, QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                             QStringLiteral("/Varno Software/Aktualizacje/VARNO_ORVELA-Win64-2026.12.1.exe"));
        // Removes the folder so that the first download has to create it, which is where the mode
        // 0700 comes from.
        QDir(UpdateDownloadFolder()).removeRecursively();
        DownloadInstaller(server, QString(), release, target, nullptr, {}, {});
        QCOMPARE(ReadAll(target), server.Content);
        QCOMPARE(ModeOf(UpdateDownloadFolder()), 0700);
        QCOMPARE(ModeOf(target), 0600);

        QVERIFY(::chmod(QFile::encodeName(UpdateDownloadFolder()).constData(), 0777) == 0);
        // Without this the installer would count as already downloaded; removing it makes the
        // second call write the file again in the widened folder.
        QVERIFY(QFile::remove(target));
        DownloadInstaller(server, QString(), release, target, nullptr, {}, {});
        QCOMPARE(ModeOf(UpdateDownloadFolder()), 0700);

        const QString elsewhere = FTemp.filePath(QStringLiteral("pobrane"));
        const QString link = FTemp.filePath(QStringLiteral("link"));
        // The link leads to an existing folder that can be written to, so the refusal is due to
        // the link itself and not to a failed write.
        QVERIFY(QFile::link(elsewhere, link));
        const QString message = ExceptionMessage([&] {
            DownloadInstaller(server, QString(), release, link + QStringLiteral("/a.exe"), nullptr, {}, {});
        });
        QCOMPARE(message,
                 QStringLiteral("Nie można zapisać pobranego instalatora: folder %1 nie jest prywatnym "
                                "folderem tego użytkownika.")
                     .arg(link));
        // The folder behind the link must be untouched: the refusal has to come before anything is
        // written.
        QVERIFY(QDir(elsewhere).entryList(QDir::Files).isEmpty());
    }

    void progressOnMainThread()
    {
        auto server = std::make_shared<TFileServer>();
        // With 43 bytes in chunks of 20 the progress is 20, 40 and 43: bytes received so far, not
        // the size of each chunk.
        server->ChunkSize = 20;
        const TAppRelease release = MakeRelease(server->Content);
        const QString target = Target();
        QList<qint64> progress;
        std::optional<QString> done;
        TAppUpdater::StartDownload(
            server, "tok", release, target, NewJobCancel(),
            [&](qint64 ADone, qint64 ATotal) {
                QCOMPARE(QThread::currentThread(), qApp->thread());
                QCOMPARE(ATotal, release.Size);
                progress << ADone;
            },
            [&](const QString&, const QString& AError) { done = AError; });
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 20000);
        QCOMPARE(*done, QString());
        QCOMPARE(progress, (QList<qint64>{20, 40, server->Content.size()}));
        QCOMPARE(server->Asked.first(), QStringLiteral("VARNO_ORVELA|tok|Win64|2026.12.1|0"));
        QCOMPARE(ReadAll(target), server->Content);

        // A file already verified is not fetched again: full progress at once.
        server->Asked.clear();
        progress.clear();
        // Has to be cleared, or the wait below would end at once with the result of the first
        // download.
        done.reset();
        TAppUpdater::StartDownload(
            server, "tok", release, target, NewJobCancel(), [&](qint64 ADone, qint64) { progress << ADone; },
            [&](const QString&, const QString& AError) { done = AError; });
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 20000);
        QCOMPARE(*done, QString());
        QCOMPARE(progress, (QList<qint64>{server->Content.size()}));
        QVERIFY(server->Asked.isEmpty());
    }

    // Every failure leaves no ".part" and the earlier complete installer as it was.
    void failures_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("error");
        const QString mismatch = QStringLiteral(
            "Plik instalatora na serwerze nie zgadza się z danymi wersji - spróbuj ponownie później.");
        QTest::newRow("wrong digest")
            << 0
            << "Skrót SHA-256 pobranego instalatora nie zgadza się z wersją na serwerze "
               "- plik usunięto. Spróbuj ponownie.";
        QTest::newRow("other offset") << 1 << mismatch;
        QTest::newRow("other size") << 2 << mismatch;
        QTest::newRow("empty chunk") << 3 << mismatch;
        QTest::newRow("chunk past the end") << 4 << mismatch;
        QTest::newRow("refused") << 5 << "Brak licencji.";
        QTest::newRow("nothing to download") << 6 << "Na serwerze nie ma wersji programu do pobrania.";
    }
    // Runs the download directly on the test's thread. The first chunk is good and the second is
    // spoiled, so a partial file already has content when the failure comes.
    void failures()
    {
        QFETCH(int, fault);
        QFETCH(QString, error);
        TFileServer server;
        TAppRelease release = MakeRelease(server.Content);
        const QString target = Target();
        // Its bytes do not match the release's digest, so it is not taken for the finished
        // download and the server is asked.
        const QByteArray earlier = "an earlier complete installer";
        WriteFile(target, earlier);
        // Indexed by the fault column. The empty entries 0 and 6 are faults made by changing the
        // release further down, not by the server.
        const TFileServer::TStep second[] = {
            nullptr,
            [](const TAppReleaseChunk& C) {
                return TAppReleaseChunk{C.Content, C.Offset + 1, C.Size};
            },
            [](const TAppReleaseChunk& C) {
                return TAppReleaseChunk{C.Content, C.Offset, C.Size + 1};
            },
            [](const TAppReleaseChunk& C) {
                return TAppReleaseChunk{QByteArray(), C.Offset, C.Size};
            },
            [](const TAppReleaseChunk& C) {
                // The second chunk ends at byte 32 of 43, so more than 11 added bytes take it past
                // the end of the file.
                return TAppReleaseChunk{C.Content + "xxxxxxxxxxxxx", C.Offset, C.Size};
            },
            [](const TAppReleaseChunk&) -> TAppReleaseChunk { throw EAppUpdateError("Brak licencji."); },
            nullptr,
        };
        // The script ends after the second request. If a mismatch were tried again, the third
        // request would get a good chunk and the download would succeed, so the expected messages
        // also show that there is no retry.
        server.Script = {nullptr, second[fault]};
        if (fault == 0)
            release.Sha256 = Base64Sha256("something else");
        if (fault == 6)
            release.Version.clear();
        QCOMPARE(
            ExceptionMessage([&] { DownloadInstaller(server, QString(), release, target, nullptr, {}, {}); }),
            error);
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
        QCOMPARE(ReadAll(target), earlier);
    }

    // A failed move leaves what was under the name; the ".part" goes.
    void failedMove()
    {
        TFileServer server;
        const QString target = Target();
        // A directory with a file in it stands where the installer should go, so the final rename
        // cannot replace it.
        QVERIFY(QDir().mkpath(target));
        WriteFile(target + QStringLiteral("/inside.txt"), "kept");
        const QString message = ExceptionMessage([&] {
            DownloadInstaller(server, QString(), MakeRelease(server.Content), target, nullptr, {}, {});
        });
        QVERIFY2(message.startsWith(QStringLiteral("Nie można zapisać pobranego instalatora: ")),
                 qPrintable(message));
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
        QCOMPARE(ReadAll(target + QStringLiteral("/inside.txt")), QByteArray("kept"));
    }

    // Cancelled during the 6 s wait: the wait ends at the next slice, nothing more is asked, the
    // ".part" goes and neither progress nor the result reaches the window that has gone.
    void cancelDuringWait()
    {
        auto server = std::make_shared<TFileServer>();
        // The first chunk succeeds and the second fails twice, which brings in the 3 s wait and
        // then the 6 s one. A further request would get a normal chunk and add to the count
        // checked below.
        server->Script = {nullptr, Unavailable, Unavailable};
        const TAppRelease release = MakeRelease(server->Content);
        const QString target = Target();
        const TAppJobCancelPtr cancel = NewJobCancel();
        TWorkerLog log;
        int delivered = 0;
        TAppUpdater::StartDownload(
            server, QString(), release, target, cancel, [&](qint64, qint64) { ++delivered; },
            [&](const QString&, const QString&) { ++delivered; },
            [&](int AMilliseconds) {
                log.Slept(AMilliseconds);
                // The first wait takes 30 slices of 100 ms, so slice 35 falls half a second into
                // the second wait. The cancel comes from the worker's own sleep call, which makes
                // the moment exact.
                if (log.Slices() == 35) // 5 slices into the second wait
                    cancel->Drop();
            });
        // Waits for the pool, not for a result, since none may arrive. This thread runs no events
        // meanwhile, so the progress of the first chunk is still undelivered when the cancel
        // comes.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        // Gives anything still queued its chance to run; delivered staying at 0 shows that the
        // cancel is respected at delivery too.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(log.Slices(), 35);
        QCOMPARE(server->AskedCount(), 3);
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(delivered, 0);
    }

    void checkResult()
    {
        auto server = std::make_shared<TFileServer>();
        server->ReleaseToken = Sign(ReleasePayload({}));
        const TAppJobCancelPtr cancel = NewJobCancel();
        QStringList delivered;
        // Turns each result into one word or its error text, so that the three checks can be
        // compared as a list.
        const auto record = [&](const TAppRelease& R, const QString& AError) {
            QCOMPARE(QThread::currentThread(), qApp->thread());
            delivered << (AError.isEmpty() ? (R.Available() ? "newer" : "none") : AError);
        };
        TAppUpdater::StartCheck(server, FPublic, Product, Platform, "1.0", "tok", cancel, record);
        TAppUpdater::StartCheck(server, FPublic, Product, Platform, "1.0", "tok", NewJobCancel(), record);
        // Without a server the check reports an error through the same callback.
        TAppUpdater::StartCheck(nullptr, FPublic, Product, Platform, "1.0", "tok", NewJobCancel(), record);
        // The first check may already have finished, but this thread has not run its events, so
        // the cancel still comes before delivery and that result has to vanish.
        cancel->Drop();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        // The pool may finish the checks in any order. Sorting puts the error first, as a capital
        // letter comes before a small one.
        delivered.sort();
        QCOMPARE(delivered, (QStringList{"Sprawdzenie wersji programu wymaga serwera.", "none"}));
        // The two checks that have a server send the same values, so it does not matter which of
        // them asked first.
        QCOMPARE(server->Asked.first(), QStringLiteral("VARNO_ORVELA|tok|Win64|1.0"));
    }

    // The number passed in ends up in the last parameter; startInstaller expects the test's own
    // process id in that place.
    void installerCommandLine()
    {
        QCOMPARE(InstallerParameters(4242),
                 QStringLiteral("/SILENT /SP- /NOCANCEL /NORESTART /RESTARTAPP=1 /WAITPID=4242"));
    }

    // The launcher gets the file through the descriptor it was checked by: a file put under the
    // name afterwards is not what would be started.
    void startInstaller()
    {
        const QByteArray content = "verified installer";
        const TAppRelease release = MakeRelease(content);
        const QString target = Target();
        WriteFile(target, content);

        QString message;
        // With no launcher given, the call fails on this platform and the message explains that
        // the installer is a Windows program.
        QVERIFY(!StartInstaller(target, release, &message));
        QCOMPARE(message, InstallerPlatformText(target));
        QVERIFY(
            message.startsWith(QStringLiteral("Instalator nowej wersji jest programem dla systemu Windows")));

        std::optional<TAppInstallerLaunch> launched;
        QByteArray started;
        // Replaces the file under its name while the launcher runs, then reads through the handle.
        // The open descriptor still refers to the original file, so it must yield the verified
        // bytes.
        const TAppInstallerLauncher launcher = [&](const TAppInstallerLaunch& L, QString&) {
            launched = L;
            WriteFile(target + QStringLiteral(".new"), "swapped in");
            QFile::remove(target);
            QFile::rename(target + QStringLiteral(".new"), target);
            // The buffer is larger than the 18 bytes of content, so extra bytes would show up in
            // the comparison. pread reads from offset 0 whatever the current position of the
            // descriptor is.
            started = QByteArray(64, '\0');
            started.resize(::pread(L.Handle, started.data(), size_t(started.size()), 0));
            return true;
        };
        QVERIFY(StartInstaller(target, release, &message, launcher));
        // A successful start also clears the message left by the failed call above.
        QCOMPARE(message, QString());
        QCOMPARE(launched->FileName, target);
        QCOMPARE(launched->WorkingFolder, QFileInfo(target).absolutePath());
        QCOMPARE(launched->Parameters, InstallerParameters(QCoreApplication::applicationPid()));
        QCOMPARE(started, content);

        // Now the name holds other bytes: nothing is started.
        launched.reset();
        // The name now leads to the swapped file, whose digest differs from the release's. The
        // check has to fail before the launcher is called, and so it must when the file is
        // missing.
        QVERIFY(!StartInstaller(target, release, &message, launcher));
        QCOMPARE(message,
                 QStringLiteral("Pobrany instalator został zmieniony albo usunięty - pobierz go ponownie."));
        QVERIFY(!launched.has_value());
        QFile::remove(target);
        QVERIFY(!StartInstaller(target, release, &message, launcher));
        QVERIFY(!launched.has_value());
    }

    // Files ending in .exe or .part are removed in any letter case, except the one to keep. The
    // kept installer's own partial file goes, while other types and subfolders stay.
    void cleanupDownloads()
    {
        const QString keep = Target(QStringLiteral("keep.exe"));
        for (const char* name :
             {"keep.exe", "old.EXE", "keep.exe.part", "x.Part", "notes.txt", "sub/other.exe"}) {
            QDir().mkpath(QFileInfo(Target(QString::fromLatin1(name))).absolutePath());
            WriteFile(Target(QString::fromLatin1(name)), "x");
        }
        CleanupDownloads(keep);
        QStringList left = QDir(QFileInfo(keep).absolutePath()).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left, (QStringList{"keep.exe", "notes.txt"}));
        QVERIFY(QFile::exists(Target(QStringLiteral("sub/other.exe"))));
        CleanupDownloads(FTemp.filePath(QStringLiteral("missing/a.exe"))); // no folder: nothing happens
    }
};

ORVELA_TEST_MAIN(TestAppUpdater)
#include "tst_uAppUpdater.moc"
