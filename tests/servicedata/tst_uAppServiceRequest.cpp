#include "uServiceStandIn.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "servicedata/uAppMessageSettings.h"
#include "servicedata/uAppMessageUpdater.h"
#include "servicedata/uAppUpdater.h"
#include "servicedata/uLicenseSignature.h"

#include "foundation/uAppLog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString Product = QStringLiteral("VARNO_ORVELA");

// A cap small enough for the stand-in's replies to pass it cheaply.
constexpr qint64 TestCap = 64 * 1024;

QString TooLargeText()
{
    return QStringLiteral("Odpowiedź serwera Varno jest większa niż 64 KB - przerwano jej odczyt. Spróbuj "
                          "ponownie później, a gdy to się powtarza, zgłoś to producentowi programu.");
}

// A peer on 127.0.0.1 that answers one request with an endless chunked body, written from its
// own thread as fast as the connection takes it (a fast link), and counts the bytes the
// connection took. It gives up at Ceiling, long after any sound reader stopped.
class TEndlessReplyServer
{
public:
    static constexpr qint64 Ceiling = qint64(1) << 30;

    TEndlessReplyServer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(FListen, 1) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            qFatal("no listening socket on 127.0.0.1");
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TEndlessReplyServer()
    {
        Finish();
        ::close(FListen);
    }

    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/").arg(FPort); }
    // Waits until the peer has given up; the bytes the connection took.
    qint64 Finish()
    {
        if (FThread.joinable())
            FThread.join();
        return FSent;
    }
    // The most the system's buffers between the two ends may hold: the peer's send buffer and
    // the largest receive buffer the system grows a connection's to.
    qint64 SocketBuffers() const { return FSendBuffer + MaxReceiveBuffer(); }

private:
    static qint64 MaxReceiveBuffer()
    {
        QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"));
        if (!file.open(QIODevice::ReadOnly))
            return qint64(64) << 20;
        return QString::fromLatin1(file.readAll()).simplified().split(QLatin1Char(' ')).value(2).toLongLong();
    }

    void Serve()
    {
        pollfd waiting{FListen, POLLIN, 0};
        if (::poll(&waiting, 1, 30000) != 1)
            return;
        const int peer = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        const timeval limit{30, 0};
        ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        int sendBuffer = 64 * 1024;
        ::setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof(sendBuffer));
        socklen_t size = sizeof(sendBuffer);
        ::getsockopt(peer, SOL_SOCKET, SO_SNDBUF, &sendBuffer, &size);
        FSendBuffer = sendBuffer;
        // The request: its headers and the body they announce.
        QByteArray request;
        char buffer[4096];
        qsizetype end = -1;
        while (true) {
            end = request.indexOf("\r\n\r\n");
            if (end >= 0) {
                const QRegularExpressionMatch length =
                    QRegularExpression(QStringLiteral("(?i)content-length:\\s*(\\d+)"))
                        .match(QString::fromLatin1(request.left(end)));
                if (request.size() >= end + 4 + (length.hasMatch() ? length.captured(1).toLongLong() : 0))
                    break;
            }
            const ssize_t read = ::recv(peer, buffer, sizeof(buffer), 0);
            if (read <= 0) {
                ::close(peer);
                return;
            }
            request.append(buffer, read);
        }
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n";
        const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
        if (::send(peer, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size()) {
            qsizetype offset = 0;
            while (FSent < Ceiling) {
                const ssize_t sent =
                    ::send(peer, chunk.constData() + offset, size_t(chunk.size() - offset), MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                FSent += sent;
                offset = (offset + sent) % chunk.size();
            }
        }
        ::close(peer);
    }

    int FListen = -1;
    quint16 FPort = 0;
    std::thread FThread;
    std::atomic<qint64> FSent{0};
    std::atomic<qint64> FSendBuffer{0};
};

QString ReadLog()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestAppServiceRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // However the base address is written, the operation lands under "/api/".
    void baseAddress_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("with the final slash") << "/";
        QTest::newRow("without it") << "";
        QTest::newRow("without it, blanks around") << "  ";
    }
    void baseAddress()
    {
        QFETCH(QString, suffix);
        TServiceStandIn service;
        service.ServeMessagePages({{0, MessagePagePayload(Product, 0, 0, false, "[]")}});
        const QString base = service.BaseUrl().chopped(1) + suffix;

        TAppMessageHttpServer messages(base, service.Transport());
        QVERIFY(!messages.Messages(Product, QString(), 0).isEmpty());
        service.ServeRelease(R"({"product":"VARNO_ORVELA"})");
        TAppUpdateHttpServer releases(base, service.Transport());
        QVERIFY(!releases.Release(Product, QString(), ReleasePlatform(), QStringLiteral("2026.1")).isEmpty());

        QCOMPARE(service.Requests().size(), 2);
        QCOMPARE(service.Requests()[0].Path, QByteArray("/api/messages"));
        QCOMPARE(service.Requests()[1].Path, QByteArray("/api/release"));
    }

    // A reply is refused as soon as it is known to pass the cap: by its declared length, or while
    // it is read when it declares none. "open" leaves the connection open after a body above the
    // cap: a reader that waited for the whole body would end only at its time-out.
    void replyCap_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("declared");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("refused");
        QTest::newRow("at the cap, declared") << TestCap << true << false << false;
        QTest::newRow("at the cap, undeclared") << TestCap << false << false << false;
        QTest::newRow("one byte over, declared") << TestCap + 1 << true << false << true;
        QTest::newRow("one byte over, undeclared") << TestCap + 1 << false << false << true;
        QTest::newRow("far over, undeclared, left open") << 8 * TestCap << false << true << true;
    }
    void replyCap()
    {
        QFETCH(qint64, size);
        QFETCH(bool, declared);
        QFETCH(bool, open);
        QFETCH(bool, refused);
        TServiceStandIn service;
        service.SetHandler([&](const TStandInRequest&) {
            TStandInReply reply;
            reply.Body = QByteArray(size, 'x');
            reply.NoLength = !declared;
            reply.KeepOpen = open;
            return reply;
        });
        TAppServiceTransport transport = service.Transport(60000);
        transport.MaxReplyBytes = TestCap;
        int status = -1;
        QByteArray body;
        const QString error = ExceptionMessage([&] {
            body = PostServiceRequest(service.BaseUrl(), QStringLiteral("messages"), "{}", transport, status);
        });
        if (refused) {
            QCOMPARE(error, TooLargeText());
            QCOMPARE(status, 0);
        } else {
            QCOMPARE(error, QString());
            QCOMPARE(status, 200);
            QCOMPARE(body.size(), size);
        }
    }

    // An endless reply on a fast link is cut at the cap while it arrives: the reader never held
    // more than the cap and one read buffer, and the peer got rid of no more than that and what
    // the system's socket buffers take, however long it was ready to go on. The same holds for
    // each of several replies at once, read on threads of their own as the program's jobs do.
    void endlessReplyStopsAtTheCap_data()
    {
        QTest::addColumn<int>("replies");
        QTest::newRow("one, on the test's thread") << 1;
        QTest::newRow("three at once, on threads of their own") << 3;
    }
    void endlessReplyStopsAtTheCap()
    {
        QFETCH(int, replies);
        TAppServiceTransport transport;
        transport.TimeoutMs = 60000;
        const qint64 cap = transport.MaxReplyBytes;
        const qint64 logStart = QFileInfo(LogFileName()).size();
        std::vector<std::unique_ptr<TEndlessReplyServer>> servers;
        std::vector<QString> errors{size_t(replies), QString()};
        std::vector<int> statuses(size_t(replies), -1);
        const auto ask = [&](size_t AIndex) {
            errors[AIndex] = ExceptionMessage([&] {
                PostServiceRequest(servers[AIndex]->BaseUrl(), QStringLiteral("messages"), "{}", transport,
                                   statuses[AIndex]);
            });
        };
        for (int i = 0; i < replies; ++i)
            servers.push_back(std::make_unique<TEndlessReplyServer>());
        if (replies == 1) {
            ask(0);
        } else {
            std::vector<std::unique_ptr<QThread>> threads;
            for (size_t i = 0; i < size_t(replies); ++i) {
                threads.emplace_back(QThread::create(ask, i));
                threads.back()->start();
            }
            for (const auto& thread : threads)
                QVERIFY(thread->wait(120000));
        }
        for (size_t i = 0; i < size_t(replies); ++i) {
            const qint64 sent = servers[i]->Finish();
            QCOMPARE(errors[i],
                     QStringLiteral("Odpowiedź serwera Varno jest większa niż 16 MB - przerwano jej "
                                    "odczyt. Spróbuj ponownie później, a gdy to się powtarza, zgłoś "
                                    "to producentowi programu."));
            QCOMPARE(statuses[i], 0);
            qInfo("the peer sent %lld bytes", sent);
            QVERIFY2(sent > cap && sent <= cap + ServiceReadBufferBytes + servers[i]->SocketBuffers(),
                     qPrintable(QStringLiteral("wysłano %1 bajtów").arg(sent)));
        }
        // What each reader held when it stopped, as the log tells it.
        QFile file(LogFileName());
        QVERIFY(file.open(QIODevice::ReadOnly) && file.seek(logStart));
        QRegularExpressionMatchIterator refusals =
            QRegularExpression(QStringLiteral("limit (\\d+) bajtów \\(odebrano już (\\d+) bajtów\\)"))
                .globalMatch(QString::fromUtf8(file.readAll()));
        int count = 0;
        while (refusals.hasNext()) {
            const QRegularExpressionMatch held = refusals.next();
            ++count;
            qInfo("a reader held %lld bytes", held.captured(2).toLongLong());
            QCOMPARE(held.captured(1).toLongLong(), cap);
            QVERIFY2(held.captured(2).toLongLong() <= cap + ServiceReadBufferBytes,
                     qPrintable(held.captured(0)));
        }
        QCOMPARE(count, replies);
    }

    // Failures below HTTP reach the user as Polish sentences that say what to do; the words of
    // the transfer library go to the log only.
    void transportFailuresInPolish_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nobody listens") << "closed-port"
                                        << "serwer nie przyjął połączenia. Sprawdź połączenie z internetem i "
                                           "spróbuj ponownie później.";
        QTest::newRow("certificate of an unknown CA") << "unknown-ca"
                                                      << "certyfikat serwera nie został potwierdzony - "
                                                         "połączenie przerwano. Sprawdź adres serwera i datę "
                                                         "w systemie.";
        QTest::newRow("connection closed without a reply")
            << "hang-up"
            << "serwer przerwał połączenie przed końcem odpowiedzi. Spróbuj ponownie później.";
    }
    void transportFailuresInPolish()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QString base;
        TAppServiceTransport transport;
        transport.TimeoutMs = 10000;
        std::optional<TServiceStandIn> service;
        QTcpServer hangUp;
        if (kind == QStringLiteral("closed-port")) {
            TServiceStandIn gone;
            base = gone.BaseUrl();
        } else if (kind == QStringLiteral("unknown-ca")) {
            service.emplace(ssHttps);
            base = service->BaseUrl();
        } else {
            QVERIFY(hangUp.listen(QHostAddress::LocalHost));
            QObject::connect(&hangUp, &QTcpServer::newConnection, [&hangUp] {
                while (QTcpSocket* socket = hangUp.nextPendingConnection()) {
                    socket->setParent(&hangUp);
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        socket->readAll();
                        socket->abort();
                    });
                }
            });
            base = QStringLiteral("http://127.0.0.1:%1/api/").arg(hangUp.serverPort());
        }
        int status = -1;
        try {
            PostServiceRequest(base, QStringLiteral("messages"), "{}", transport, status);
            QFAIL("no failure");
        } catch (const EAppServiceTransportError& e) {
            QCOMPARE(e.Reason(), reason);
            QCOMPARE(e.Message(), QStringLiteral("Brak połączenia z serwerem Varno: ") + reason);
        }
        QCOMPARE(status, 0);
        QVERIFY(ReadLog().contains(
            QStringLiteral("Serwer Varno: połączenie z %1messages nie powiodło się (curl ").arg(base)));
    }

    // The download the notifiers start at every sign-in ends with the refusal and stores nothing.
    void oversizedReplyFailsTheDownload()
    {
        TServiceStandIn service;
        service.ServeMessagePages(
            {{0,
              MessagePagePayload(Product, 0, 3, false,
                                 "[{\"id\":1,\"title\":\"x\",\"publishedAt\":\"2026-03-02\",\"content\":\"" +
                                     QByteArray(TestCap, 'a') + "\"}]")}});
        TAppMessageSettings settings;
        settings.ServiceBaseUrl = service.BaseUrl();
        settings.Transport = service.Transport();
        settings.Transport.MaxReplyBytes = TestCap;
        const TAppMessageDownload d =
            DownloadMessages(*settings.MessageServer(), service.PublicKey(), Product, QString(), 0);
        QCOMPARE(d.Error, TooLargeText());
        QVERIFY(d.Messages.isEmpty());
        QCOMPARE(d.Revision, qint64(0));

        // The same refusal from the release server is final, not a passing fault to retry.
        service.SetHandler([](const TStandInRequest&) {
            TStandInReply reply;
            reply.Body = QByteArray(TestCap + 1, ' ');
            return reply;
        });
        TAppServiceTransport transport = service.Transport();
        transport.MaxReplyBytes = TestCap;
        TAppUpdateHttpServer releases(service.BaseUrl(), transport);
        try {
            releases.FileChunk(Product, QString(), ReleasePlatform(), QStringLiteral("2026.1"), 0);
            QFAIL("an oversized chunk was read");
        } catch (const EAppUpdateError& e) {
            QCOMPARE(e.Message(), TooLargeText());
            QVERIFY(!e.Retryable());
        }
    }

    // A page longer than its cap is refused before anything of it is decoded, whatever brought it.
    void pageCap()
    {
        QByteArray privateKey;
        QByteArray publicKey;
        TLicenseSignature::GenerateKeyPair(privateKey, publicKey);
        const QString token = TLicenseSignature::CreateToken(
            MessagePagePayload(Product, 0, 0, false, "[]") + QByteArray(4000, ' '), privateKey);
        const TAppSignedPageTexts texts = {"podpis", "dane", "zapytanie", "rewizja"};
        QCOMPARE(
            ExceptionMessage([&] { ReadSignedPage(token, publicKey, Product, 0, texts, {}, token.size()); }),
            QString());
        QCOMPARE(
            ExceptionMessage(
                [&] { ReadSignedPage(token, publicKey, Product, 0, texts, {}, token.size() - 1); }),
            QStringLiteral("Odpowiedź serwera Varno jest większa niż %1 KB - przerwano jej odczyt. Spróbuj "
                           "ponownie później, a gdy to się powtarza, zgłoś to producentowi programu.")
                .arg((token.size() - 1 + 1023) / 1024));
    }

    // Times of the service in local time, kept inside the years 1 to 9999.
    void serviceTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("local");
        QTest::newRow("with a zone") << "2026-03-02T09:00:00Z" << QDateTime(QDate(2026, 3, 2), QTime(10, 0));
        QTest::newRow("without a zone") << "2026-07-01T09:00:00" << QDateTime(QDate(2026, 7, 1), QTime(9, 0));
        QTest::newRow("last second of 9999 in UTC")
            << "9999-12-31T23:59:59Z" << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
        QTest::newRow("last second of 9999, local")
            << "9999-12-31T23:59:59" << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59));
        QTest::newRow("first day of year 1 far east")
            << "0001-01-01T00:00:00+14:00" << QDateTime(QDate(1, 1, 1), QTime(0, 0));
        QTest::newRow("not a time") << "wczoraj" << QDateTime();
    }
    void serviceTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, local);
        const TTimeZoneOverride warsaw("Europe/Warsaw");
        QCOMPARE(ServiceDateTime(text), local);
    }
};

ORVELA_TEST_MAIN(TestAppServiceRequest)
#include "tst_uAppServiceRequest.moc"
