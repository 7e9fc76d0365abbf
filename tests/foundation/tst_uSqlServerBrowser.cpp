/*
 * Tests the parsing of SQL Server Browser reply datagrams and the blocking UDP query built on it,
 * using sockets bound to 127.0.0.1. The parser cases come from a table and touch no network. For
 * the query, a responder lives on the test thread while the query blocks on a worker thread, and
 * the test thread pumps events until the worker ends. Only then are the recorded requests and the
 * resulting list compared.
 */
#include "uTestSupport.h"

#include "foundation/uDatabase.h"
#include "foundation/uSqlServerBrowser.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

namespace {

// A reply datagram: 0x05, the data length (little-endian), the data.
QByteArray Reply(const QByteArray& AData)
{
    QByteArray datagram;
    // The low byte comes first: 300 bytes of data give 0x2C 0x01. Two length bytes can describe at
    // most 65535 bytes of data.
    datagram += char(0x05);
    datagram += char(AData.size() & 0xFF);
    datagram += char((AData.size() >> 8) & 0xFF);
    return datagram + AData;
}

// An empty field (";;") closes an instance. MSSQLSERVER is the default instance, so it is expected
// as plain "PC1", while the other becomes "PC1\EXPRESS".
const QByteArray TwoInstances =
    "ServerName;PC1;InstanceName;MSSQLSERVER;IsClustered;No;Version;16.0.1000.6;tcp;1433;;"
    "ServerName;PC1;InstanceName;EXPRESS;IsClustered;No;Version;16.0.1000.6;np;\\\\PC1\\pipe;;";

// A SQL Server Browser on 127.0.0.1 that answers every request with the given datagrams.
class TBrowserResponder
{
public:
    explicit TBrowserResponder(QList<QByteArray> AReplies) : FReplies(std::move(AReplies))
    {
        // Port 0 lets the system choose a free port, which Target() reads back, so the test does
        // not depend on a fixed port being free.
        QVERIFY(FSocket.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QObject::connect(&FSocket, &QUdpSocket::readyRead, [this] {
            // One readyRead can stand for several datagrams, so the queue is drained; a single
            // read could leave the second request unanswered.
            while (FSocket.hasPendingDatagrams()) {
                const QNetworkDatagram request = FSocket.receiveDatagram();
                Requests << request.data();
                for (const QByteArray& reply : FReplies)
                    FSocket.writeDatagram(reply, request.senderAddress(), quint16(request.senderPort()));
            }
        });
    }
    TSqlBrowserTarget Target() const { return {QHostAddress(QHostAddress::LocalHost), FSocket.localPort()}; }
    QList<QByteArray> Requests;

private:
    QList<QByteArray> FReplies;
    QUdpSocket FSocket;
};

// Runs the blocking query on a worker thread while this thread's event loop serves the responder.
template <typename TQuery> void RunWhileServing(TQuery AQuery)
{
    std::unique_ptr<QThread> worker(QThread::create(AQuery));
    worker->start();
    // The macro processes events while it waits. A plain worker->wait() here would block the
    // responder, and the query would only run into its timeout.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 10000);
}

} // namespace

class TestSqlServerBrowser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseReply_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("default and named instance")
            << Reply(TwoInstances) << QStringList{} << true << QStringList{"PC1", "PC1\\EXPRESS"};
        QTest::newRow("keys ignore case, values trimmed")
            << Reply("servername; PC2 ;instancename;A;;") << QStringList{} << true << QStringList{"PC2\\A"};
        // The second ServerName replaces X. The trailing InstanceName has no value, so the server
        // is listed without an instance, and the missing ";;" does not lose the entry.
        QTest::newRow("last value of a key counts") << Reply("ServerName;X;ServerName;PC3;InstanceName")
                                                    << QStringList{} << true << QStringList{"PC3"};
        // The result is true although the list does not grow: it tells that the reply named a
        // server, not that something was added. The spelling already listed stays.
        QTest::newRow("already listed in other case")
            << Reply("ServerName;pc1;InstanceName;express;;") << QStringList{"PC1\\EXPRESS"} << true
            << QStringList{"PC1\\EXPRESS"};
        QTest::newRow("no server name")
            << Reply("InstanceName;EXPRESS;;") << QStringList{} << false << QStringList{};
        // The header promises one byte more than arrives. The whole datagram is refused, even
        // though its first instance is complete.
        QTest::newRow("length beyond the data")
            << Reply(TwoInstances).chopped(1) << QStringList{} << false << QStringList{};
        QTest::newRow("not a response") << QByteArray(Reply(TwoInstances)).replace(0, 1, "\x04")
                                        << QStringList{} << false << QStringList{};
        // The explicit size is needed because the data holds zero bytes, where a plain C string
        // would end.
        QTest::newRow("zero length") << QByteArray("\x05\x00\x00", 3) << QStringList{} << false
                                     << QStringList{};
        QTest::newRow("too short") << QByteArray("\x05\x01", 2) << QStringList{} << false << QStringList{};
    }
    void parseReply()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QStringList, before);
        QFETCH(bool, found);
        QFETCH(QStringList, after);
        QStringList list = before;
        QCOMPARE(ParseBrowserReply(datagram, list), found);
        QCOMPARE(list, after);
    }

    void queryCollectsRepliesOnce()
    {
        // Both requests (standing in for the broadcast and the loopback one) are answered, each
        // with the same instances, once also in other letter case, and with a foreign datagram.
        TBrowserResponder responder({Reply(TwoInstances),
                                     Reply("ServerName;pc1;InstanceName;Express;;ServerName;ALFA;;"),
                                     "garbage"});
        QStringList list{QStringLiteral("earlier")};
        RunWhileServing([&] { QuerySqlServerBrowser(list, 300, {responder.Target(), responder.Target()}); });
        QCOMPARE(responder.Requests, (QList<QByteArray>{"\x02", "\x02"}));
        // ALFA arrives after PC1 but precedes it, so the new names are sorted. "earlier" stays in
        // front, so the previous content is neither dropped nor sorted in. "Express" is a
        // duplicate of the "EXPRESS" received first.
        QCOMPARE(list, (QStringList{"earlier", "ALFA", "PC1", "PC1\\EXPRESS"}));
    }

    void serverListThroughTheBrowser()
    {
        TBrowserResponder responder({Reply(TwoInstances)});
        // Unlike QuerySqlServerBrowser, GetServerList discards what the list held before, so "old"
        // must be gone afterwards.
        QStringList list{QStringLiteral("old")};
        QString error;
        bool ok = false;
        RunWhileServing([&] {
            ok = TdmDatabase::GetServerList(QStringLiteral("SQL Server"), list, error, 200,
                                            {responder.Target()});
        });
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(list, (QStringList{"PC1", "PC1\\EXPRESS"}));
    }

    void silenceIsNoError()
    {
        QUdpSocket silent;
        // The socket stays bound but never answers, so the request has a real destination and the
        // query meets silence rather than a closed port.
        QVERIFY(silent.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QStringList list;
        QElapsedTimer timer;
        timer.start();
        QuerySqlServerBrowser(list, 100, {{QHostAddress(QHostAddress::LocalHost), silent.localPort()}});
        // The query cannot know whether more replies will come, so it must use up the full waiting
        // time.
        QVERIFY(timer.elapsed() >= 100);
        QVERIFY(list.isEmpty());
    }

    void failedSendRaises()
    {
        QStringList list;
        try {
            // Port 0 is no valid destination, which makes the send itself fail. Only the start of
            // the message is compared, as the error code after it depends on the platform.
            QuerySqlServerBrowser(list, 100, {{QHostAddress(QStringLiteral("127.0.0.1")), 0}});
            QFAIL("no error");
        } catch (const ESqlServerBrowser& e) {
            QVERIFY2(e.Message().startsWith(
                         QStringLiteral("Nie można wysłać zapytania do SQL Server Browser (błąd ")),
                     qPrintable(e.Message()));
        }
    }
};

ORVELA_TEST_MAIN(TestSqlServerBrowser)
#include "tst_uSqlServerBrowser.moc"
