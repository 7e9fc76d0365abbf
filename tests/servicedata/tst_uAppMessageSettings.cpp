#include "uServiceStandIn.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "servicedata/uAppMessageSettings.h"
#include "servicedata/uLicenseSignature.h"
#include "servicedata/uOrvelaServiceStores.h"

namespace {

// Gives an empty text when the action does not throw, which is what the success rows compare
// against.
QString ErrorOf(const std::function<void()>& AAction)
{
    return ExceptionMessage(AAction);
}

// Serves only as an object whose pointer can be recognised; settings() compares it and does not
// call Messages.
class TFixedServer : public IAppMessageServer
{
public:
    QString Messages(const QString&, const QString&, qint64) override { return QString(); }
};

} // namespace

class TestAppMessageSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void envelope_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("success") << 200 << R"({"ok":true,"messages":"a.b.c"})"
                                 << "a.b.c" << QString();
        // This reply gets a text of its own about the outdated service, in place of the "x" the
        // service sent.
        QTest::newRow("old service") << 404 << R"({"ok":false,"code":"NOT_FOUND","error":"x"})" << QString()
                                     << "Serwer Varno nie obsługuje jeszcze wiadomości - wymaga aktualizacji "
                                        "serwera licencji.";
        QTest::newRow("refusal without text")
            << 403 << R"({"ok":false})" << QString() << "Serwer Varno odrzucił żądanie (kod HTTP 403).";
        QTest::newRow("refusal with text")
            << 403 << R"({"ok":false,"code":"TOKEN","error":"Zły token."})" << QString() << "Zły token.";
        // A blank text would leave the run without an error, as if it had succeeded.
        QTest::newRow("refusal with blank text") << 403 << R"({"ok":false,"error":" "})" << QString()
                                                 << "Serwer Varno odrzucił żądanie (kod HTTP 403).";
        // Only the JSON value true counts as success. The text "true" is a refusal, even with
        // status 200 and a messages field present.
        QTest::newRow("ok as text") << 200 << R"({"ok":"true","messages":"a.b.c"})" << QString()
                                    << "Serwer Varno odrzucił żądanie (kod HTTP 200).";
        QTest::newRow("success without field")
            << 200 << R"({"ok":true})" << QString() << "Serwer Varno nie zwrócił wiadomości.";
        // An empty field is treated as a missing one, so a caller never takes an empty text for a
        // successful answer.
        QTest::newRow("success with empty field")
            << 200 << R"({"ok":true,"messages":""})" << QString() << "Serwer Varno nie zwrócił wiadomości.";
        QTest::newRow("HTML page") << 502 << "<html><body>Bad Gateway</body></html>" << QString()
                                   << "Nieprawidłowa odpowiedź serwera Varno (kod HTTP 502).";
        // This is valid JSON, but the top level has to be an object, so it ends like the HTML page
        // above.
        QTest::newRow("array") << 200 << "[{\"ok\":true}]" << QString()
                               << "Nieprawidłowa odpowiedź serwera Varno (kod HTTP 200).";
    }
    void envelope()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, result);
        QFETCH(QString, error);
        // Stays empty when ParseResponse throws, which is why the failing rows expect an empty
        // result.
        QString read;
        QCOMPARE(ErrorOf([&] { read = TAppMessageHttpServer::ParseResponse(status, body, "messages"); }),
                 error);
        QCOMPARE(read, result);
    }

    void requestBody()
    {
        // An empty token and a since of 0 are still written out; no member is left out for being
        // empty.
        QCOMPARE(TAppMessageHttpServer::MessagesRequestBody("VARNO_ORVELA", "", 0),
                 QByteArray(R"({"product":"VARNO_ORVELA","token":"","since":0})"));
        QCOMPARE(TAppMessageHttpServer::MessagesRequestBody("VARNO_ORVELA", QStringLiteral("tęst\n"), 42),
                 QByteArray(R"({"product":"VARNO_ORVELA","token":"t\u0119st\u000a","since":42})"));
    }

    void baseAddresses_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("error");
        QTest::newRow("https") << "https://serwis.varno.pl/api/" << QString();
        // Plain http is accepted in this and the next two rows, which name the local machine. The
        // port does not matter, nor does the case of the host name.
        QTest::newRow("http on 127.0.0.1") << "http://127.0.0.1:8080/api/" << QString();
        QTest::newRow("http on localhost") << "http://LOCALHOST/api/" << QString();
        QTest::newRow("http on ::1") << "http://[::1]:81/api/" << QString();
        QTest::newRow("http elsewhere") << "http://serwis.varno.pl/api/"
                                        << "Adres serwera Varno musi zaczynać się od https:// (podano: "
                                           "http://serwis.varno.pl/api/).";
        QTest::newRow("http on a look-alike") << "http://127.0.0.1.example.com/api/"
                                              << "Adres serwera Varno musi zaczynać się od https:// (podano: "
                                                 "http://127.0.0.1.example.com/api/).";
        QTest::newRow("other scheme") << "ftp://serwis.varno.pl/api/"
                                      << "Adres serwera Varno musi zaczynać się od https:// (podano: "
                                         "ftp://serwis.varno.pl/api/).";
        QTest::newRow("no host") << "https:///api/"
                                 << "Nieprawidłowy adres serwera Varno: https:///api/.";
        // An address of blanks counts as not configured and gets its own text, not the one about
        // the scheme.
        QTest::newRow("none") << "  "
                              << "Nie skonfigurowano adresu serwera Varno (ustawienie ServiceAddress w "
                                 "pliku ustawień wdrożenia).";
    }
    void baseAddresses()
    {
        QFETCH(QString, base);
        QFETCH(QString, error);
        QCOMPARE(ServiceBaseUrlError(base), error);
        if (!error.isEmpty()) {
            // Posting to a bad address has to fail with the same text as the check itself. The
            // status starts at -1 so that the 0 found afterwards proves the call has set it, 0
            // meaning that no HTTP answer came.
            int status = -1;
            QCOMPARE(
                ErrorOf([&] { PostServiceRequest(base, "messages", "{}", TAppServiceTransport(), status); }),
                error);
            QCOMPARE(status, 0);
        }
    }

    // The request as it goes out, over HTTP and over HTTPS checked against the test's own CA.
    void request_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::newRow("http") << int(ssHttp);
        QTest::newRow("https") << int(ssHttps);
    }
    void request()
    {
        QFETCH(int, scheme);
        // The braces are needed: with round brackets this line would declare a function with a
        // parameter named scheme.
        TServiceStandIn service{TStandInScheme(scheme)};
        const QByteArray payload = MessagePagePayload("VARNO_ORVELA", 5, 5, false, "[]");
        // The page is registered under 5, the since value the request below sends.
        service.ServeMessagePages({{5, payload}});
        TAppMessageHttpServer server(service.BaseUrl(), service.Transport());
        const QString token = server.Messages("VARNO_ORVELA", "t", 5);
        QByteArray verified;
        QVERIFY(TLicenseSignature::VerifyToken(token, service.PublicKey(), verified));
        QCOMPARE(verified, payload);

        QCOMPARE(service.Requests().size(), 1);
        const TStandInRequest sent = service.Requests()[0];
        QCOMPARE(sent.Method, QByteArray("POST"));
        // The path is that of the base address with "messages" added, so the base address has to
        // end with a slash.
        QCOMPARE(sent.Path, QByteArray("/api/messages"));
        QCOMPARE(sent.Headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(sent.Body, QByteArray(R"({"product":"VARNO_ORVELA","token":"t","since":5})"));
    }

    // Certificates are checked: a server the system's roots do not vouch for is refused.
    void httpsWithoutTheTestCa()
    {
        TServiceStandIn service(ssHttps);
        TAppServiceTransport transport = service.Transport();
        transport.CaCertificates.clear();
        TAppMessageHttpServer server(service.BaseUrl(), transport);
        QVERIFY(ErrorOf([&] {
                    server.Messages("VARNO_ORVELA", "t", 0);
                }).startsWith(QStringLiteral("Brak połączenia z serwerem Varno: ")));
        QCOMPARE(service.Requests().size(), 0);
    }

    void faults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("error");
        QTest::newRow("blank 200") << int(sfBlank200) << "Pusta odpowiedź serwera Varno (kod HTTP 200).";
        QTest::newRow("HTML 502") << int(sfHtml502)
                                  << "Nieprawidłowa odpowiedź serwera Varno (kod HTTP 502).";
        QTest::newRow("bad JSON") << int(sfBadJson)
                                  << "Nieprawidłowa odpowiedź serwera Varno (kod HTTP 200).";
        // The limit set in faults() is 300, well under a second, and the text still says 1 s and
        // not 0 s.
        QTest::newRow("slow")
            << int(sfSlow)
            << "Brak połączenia z serwerem Varno: przekroczono czas oczekiwania na odpowiedź (1 s).";
    }
    void faults()
    {
        QFETCH(int, fault);
        QFETCH(QString, error);
        TServiceStandIn service;
        // A valid page is registered first, so an error can come only from the fault set next.
        service.ServeMessagePages({{0, MessagePagePayload("VARNO_ORVELA", 0, 0, false, "[]")}});
        // The 60000 matters to the slow row: it lies far beyond the 300 the client waits, so the
        // client gives up first.
        service.SetFault(TStandInFault(fault), QString(), 60000);
        TAppMessageHttpServer server(service.BaseUrl(), service.Transport(300));
        QCOMPARE(ErrorOf([&] { server.Messages("VARNO_ORVELA", "", 0); }), error);
    }

    // The body carries the access token: a redirect to another host is not followed, one on the
    // same host is (with the same body).
    void redirects()
    {
        TServiceStandIn service;
        TServiceStandIn elsewhere;
        // This service would answer properly if it were reached, so its empty list of requests
        // below shows that the token never left for it.
        elsewhere.ServeMessagePages({{0, MessagePagePayload("VARNO_ORVELA", 0, 0, false, "[]")}});
        service.SetFault(sfRedirect,
                         QStringLiteral("http://localhost:%1/api/messages").arg(elsewhere.Port()));
        TAppMessageHttpServer server(service.BaseUrl(), service.Transport());
        QCOMPARE(
            ErrorOf([&] { server.Messages("VARNO_ORVELA", "sekret", 0); }),
            QStringLiteral("Brak połączenia z serwerem Varno: serwer przekierował żądanie pod inny adres - "
                           "nie wysłano go tam."));
        QCOMPARE(elsewhere.Requests().size(), 0);

        // From here on the first path redirects within the same host and the other path answers.
        // The handler uses service by reference to build the new address, so it must not outlive
        // it.
        service.SetHandler([&](const TStandInRequest& R) {
            TStandInReply reply;
            if (R.Path == "/api/messages") {
                // Status 307 obliges the client to repeat the same method and body at the new
                // address, which the comparison of the two bodies relies on.
                reply.Status = 307;
                reply.Headers << qMakePair(QByteArray("Location"),
                                           (service.BaseUrl() + "v2/messages").toUtf8());
            } else {
                reply.Body = TServiceStandIn::Envelope("messages", "a.b.c");
            }
            return reply;
        });
        QCOMPARE(server.Messages("VARNO_ORVELA", "sekret", 0), QStringLiteral("a.b.c"));
        const QList<TStandInRequest> requests = service.Requests();
        // One request comes from the refused redirect above and two from the followed one, so
        // index 1 is the original request and index 2 its repeat.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[2].Path, QByteArray("/api/v2/messages"));
        QCOMPARE(requests[2].Body, requests[1].Body);
    }

    void refusedConnection()
    {
        quint16 port = 0;
        {
            TServiceStandIn gone;
            port = gone.Port();
        }
        TAppMessageHttpServer server(QStringLiteral("http://127.0.0.1:%1/api/").arg(port),
                                     TAppServiceTransport());
        QVERIFY(ErrorOf([&] {
                    server.Messages("VARNO_ORVELA", "", 0);
                }).startsWith(QStringLiteral("Brak połączenia z serwerem Varno: ")));
    }

    void settings()
    {
        TAppMessageSettings settings;
        // Without an AccessToken function the token is empty, not an error.
        QCOMPARE(settings.CurrentToken(), QString());
        // Blanks, tabs and line ends are cut from both ends only; those inside the token stay.
        settings.AccessToken = [] { return QStringLiteral("\t token z blankami \r\n"); };
        QCOMPARE(settings.CurrentToken(), QStringLiteral("token z blankami"));

        settings.ServiceBaseUrl = QStringLiteral("https://serwis.varno.pl/api/");
        // With no Server set, the settings make an HTTP client for ServiceBaseUrl. A Server that
        // is set takes its place and is returned as the very same object.
        const auto http = std::dynamic_pointer_cast<TAppMessageHttpServer>(settings.MessageServer());
        QVERIFY(http);
        QCOMPARE(http->BaseUrl(), settings.ServiceBaseUrl);
        settings.Server = std::make_shared<TFixedServer>();
        QCOMPARE(settings.MessageServer(), settings.Server);

        // The session's stores while their connection is open; none otherwise.
        QCOMPARE(settings.UsableStores(), nullptr);
        // The function may be set and still have no stores to give, which counts the same as no
        // function.
        settings.Stores = [] { return static_cast<TOrvelaServiceStores*>(nullptr); };
        QCOMPARE(settings.UsableStores(), nullptr);
        TTestDatabase db;
        const TOrvelaServiceStoresPtr stores =
            OpenServiceStores(&db.Connection(), QStringLiteral(" varno_orvela "));
        QVERIFY(stores);
        // The product name is trimmed and put in capitals, so the stores use one spelling however
        // it was configured.
        QCOMPARE(stores->Messages.Product(), QStringLiteral("VARNO_ORVELA"));
        // The settings receive a plain pointer and the ownership stays with the local variable
        // stores, which has to live as long as the settings are asked.
        settings.Stores = [&] { return stores.get(); };
        QCOMPARE(settings.UsableStores(), stores.get());
        // The function still returns the same stores, but UsableStores looks at their connection
        // at each call and gives null once it is closed.
        db.Connection().Disconnect();
        QCOMPARE(settings.UsableStores(), nullptr);
        // The session gets none without a connected database of a provider the stores serve.
        QVERIFY(!OpenServiceStores(&db.Connection(), QStringLiteral("VARNO_ORVELA")));
        QVERIFY(!OpenServiceStores(nullptr, QStringLiteral("VARNO_ORVELA")));
        auto other = UnconnectedConnection(QStringLiteral("MySQL"));
        QVERIFY(!OpenServiceStores(other.get(), QStringLiteral("VARNO_ORVELA")));
    }
};

ORVELA_TEST_MAIN(TestAppMessageSettings)
#include "tst_uAppMessageSettings.moc"
