#include "uServiceStandIn.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "servicedata/uAppMessageSettings.h"
#include "servicedata/uAppMessageUpdater.h"
#include "servicedata/uAppUpdater.h"
#include "servicedata/uLicenseSignature.h"

#include <QScopeGuard>

#include <optional>

namespace {

const QString Product = QStringLiteral("VARNO_ORVELA");

// A cap small enough for the stand-in's replies to pass it cheaply.
constexpr qint64 TestCap = 64 * 1024;

QString TooLargeText()
{
    return QStringLiteral("Odpowiedź serwera Varno jest większa niż 64 KB - przerwano jej odczyt. Spróbuj "
                          "ponownie później, a gdy to się powtarza, zgłoś to producentowi programu.");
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
