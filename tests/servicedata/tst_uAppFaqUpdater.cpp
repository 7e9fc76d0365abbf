/*
 * Follows questions and answers from the maker's server to the store, first step by step and then
 * as a whole. The steps are the request body, the reading of the HTTP reply, the check of a signed
 * page, the loop over pages and the applying of a finished download. The last tests run
 * StartDownload, which works in the background and hands its result to a callback on the main
 * thread. The parsing functions throw, while a download and its applying report faults as text in
 * their results. A page is accepted only with the public key that matches the private key it was
 * signed with.
 */
#include "uServiceStandIn.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppFaqUpdater.h"
#include "servicedata/uLicenseSignature.h"

#include <QMutex>
#include <QThreadPool>

#include <optional>

namespace {

const QString Product = QStringLiteral("VARNO_ORVELA");
const QString NotSupported = QStringLiteral(
    "Serwer Varno nie obsługuje jeszcze pytań i odpowiedzi - wymaga aktualizacji serwera licencji.");

// The entries differ where the parser has rules: the first has a padded question and category and
// a time without a zone, read as local; the second has no category or answer and a time in UTC.
const QByteArray TwoEntries =
    R"([{"id":1,"revision":6,"title":" Jak wystawić fakturę? ","category":" Faktury ",)"
    R"("publishedAt":"2026-03-02T09:00:00","content":"Wybierz **Nowa**.\n"},)"
    R"({"id":2,"revision":7,"title":"Kopia bazy","publishedAt":"2026-03-03T10:00:00Z"}])";

// Builds the payload by hand, unsigned, so that faulty pages can be made too. AKind and AEntries
// go in as raw JSON: a kind needs its own quotes, an empty one leaves the field out, and "{}" puts
// an object where the list belongs.
QByteArray FaqPayload(qint64 ASince, qint64 ARevision, bool AMore, const QByteArray& AEntries,
                      const QByteArray& AKind = "\"faq\"", const QString& AProduct = Product)
{
    QByteArray text = "{\"product\":\"" + AProduct.toUtf8() + "\",\"since\":" + QByteArray::number(ASince);
    if (!AKind.isEmpty())
        text += ",\"kind\":" + AKind;
    return text + ",\"revision\":" + QByteArray::number(ARevision) +
           ",\"more\":" + (AMore ? "true" : "false") + ",\"messages\":" + AEntries + "}";
}

// Pages signed with a key of its own, served in process: the page loop without a network.
class TFaqPageServer : public IAppFaqServer
{
public:
    TFaqPageServer() { TLicenseSignature::GenerateKeyPair(PrivateKey, PublicKey); }
    // Under StartDownload this runs on a pool thread, hence the lock around the records; it is
    // released before the page is built and signed. Page must be set first, as calling an empty
    // function throws std::bad_function_call.
    QString Faq(const QString& AProduct, const QString& AAccessToken, qint64 ASince) override
    {
        {
            const QMutexLocker lock(&Mutex);
            Asked << ASince;
            Tokens << AAccessToken;
        }
        return Page(AProduct, ASince, *this);
    }
    QString Sign(const QByteArray& APayload) const
    {
        return TLicenseSignature::CreateToken(APayload, PrivateKey);
    }

    QByteArray PrivateKey;
    QByteArray PublicKey;
    // Receives the server itself, so a lambda without captures can sign. An exception thrown here
    // reaches the page loop as a failed request.
    std::function<QString(const QString&, qint64, TFaqPageServer&)> Page;
    QMutex Mutex;
    QList<qint64> Asked;
    QStringList Tokens;
};

class TFaqDatabase : public TTestDatabase
{
public:
    TFaqDatabase() : Store(&Connection(), Product) { Store.CreateSchema(); }
    TAppFaqRepository Store;
};

TAppMessageDownload Download(qint64 ASince, qint64 ARevision, const TAppMessages& AEntries)
{
    TAppMessageDownload download;
    download.Since = ASince;
    download.Revision = ARevision;
    download.Messages = AEntries;
    return download;
}

TAppMessage Entry(int AId, const QString& AQuestion)
{
    TAppMessage m;
    m.Id = AId;
    m.Title = AQuestion;
    m.PublishedAt = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    return m;
}

} // namespace

class TestAppFaqUpdater : public QObject
{
    Q_OBJECT
private:
    QByteArray FPrivate;
    QByteArray FPublic;

private Q_SLOTS:
    void initTestCase()
    {
        RegisterFaqSchema();
        TLicenseSignature::GenerateKeyPair(FPrivate, FPublic);
    }

    void requestBody()
    {
        QCOMPARE(TAppFaqHttpServer::RequestBody(Product, QStringLiteral("żeton"), 12),
                 QByteArray(R"({"product":"VARNO_ORVELA","token":"\u017ceton","since":12,"kind":"faq"})"));
    }

    void response_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("token") << 200 << R"({"ok":true,"messages":"a.b.c"})"
                               << "a.b.c" << QString();
        // The NOT_FOUND code outweighs the server's own "Brak.": an unknown operation is reported
        // as a server that needs an update. Other refusals, such as TOKEN below, pass the server's
        // text on.
        QTest::newRow("unknown operation")
            << 404 << R"({"ok":false,"code":"NOT_FOUND","error":"Brak."})" << QString() << NotSupported;
        QTest::newRow("unknown operation without ok")
            << 404 << R"({"code":"NOT_FOUND"})" << QString() << NotSupported;
        QTest::newRow("no page") << 200 << R"({"ok":true})" << QString()
                                 << "Serwer Varno nie zwrócił pytań i odpowiedzi.";
        QTest::newRow("empty page") << 200 << R"({"ok":true,"messages":""})" << QString()
                                    << "Serwer Varno nie zwrócił pytań i odpowiedzi.";
        QTest::newRow("refusal") << 403 << R"({"ok":false,"code":"TOKEN","error":"Nieważny token."})"
                                 << QString() << "Nieważny token.";
        QTest::newRow("refusal without text")
            << 403 << R"({"ok":false})" << QString() << "Serwer Varno odrzucił żądanie (kod HTTP 403).";
        QTest::newRow("HTML page") << 502 << "<html>Bad Gateway</html>" << QString()
                                   << "Nieprawidłowa odpowiedź serwera Varno (kod HTTP 502).";
    }
    void response()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, result);
        QFETCH(QString, error);
        QString token;
        // token is declared outside the lambda so that it can be checked after a throw too: the
        // error rows expect it still empty. An empty message stands for no exception.
        QCOMPARE(ExceptionMessage([&] { token = TAppFaqHttpServer::ParseResponse(status, body); }), error);
        QCOMPARE(token, result);
    }

    void pages_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("since");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        QTest::newRow("two entries") << FaqPayload(0, 7, false, TwoEntries) << qint64(0) << QString() << 2;
        // Kind and product are compared without regard to case. An empty list at the very revision
        // asked for is a valid page.
        QTest::newRow("kind and product in other case")
            << FaqPayload(3, 3, false, "[]", "\"FAQ\"", "varno_orvela") << qint64(3) << QString() << 0;
        QTest::newRow("no kind") << FaqPayload(0, 0, false, "[]", "") << qint64(0) << NotSupported << 0;
        QTest::newRow("empty kind") << FaqPayload(0, 0, false, "[]", "\"\"") << qint64(0) << NotSupported
                                    << 0;
        // This payload breaks two rules: it has no kind, and its revision 2 is below since 4. The
        // message shows which check comes first; in the other order the user would read about a
        // bad revision instead of the needed server update.
        QTest::newRow("no kind checked before the revision")
            << FaqPayload(4, 2, false, "[]", "") << qint64(4) << NotSupported << 0;
        QTest::newRow("kind of messages")
            << FaqPayload(0, 0, false, "[]", "\"messages\"") << qint64(0)
            << "Dane z serwera nie są pytaniami i odpowiedziami - pominięto je." << 0;
        // A correctly signed page made for since 5 is refused when 4 was asked for, so the answer
        // to another request is not applied by mistake.
        QTest::newRow("another since")
            << FaqPayload(5, 5, false, "[]") << qint64(4)
            << "Pytania i odpowiedzi z serwera dotyczą innego zapytania - pominięto je." << 0;
        QTest::newRow("another product")
            << FaqPayload(0, 0, false, "[]", "\"faq\"", "VARNO_INNY") << qint64(0)
            << "Pytania i odpowiedzi z serwera dotyczą innego zapytania - pominięto je." << 0;
        // Revision 3 for since 4 would take the store backwards. An equal revision is allowed, as
        // the row with 3 and 3 shows.
        QTest::newRow("revision below since") << FaqPayload(4, 3, false, "[]") << qint64(4)
                                              << "Nieprawidłowa rewizja pytań i odpowiedzi z serwera." << 0;
        QTest::newRow("payload an array")
            << QByteArray("[1]") << qint64(0) << "Nieprawidłowe dane pytań i odpowiedzi z serwera." << 0;
        QTest::newRow("no list") << FaqPayload(0, 0, false, "{}") << qint64(0)
                                 << "Dane z serwera nie zawierają listy pytań i odpowiedzi." << 0;
        QTest::newRow("entry without id")
            << FaqPayload(0, 1, false, R"([{"title":"x","publishedAt":"2026-03-02"}])") << qint64(0)
            << "Nieprawidłowy numer pytania i odpowiedzi z serwera." << 0;
        // A withdrawal needs only its number; question and date are demanded of the other entries.
        QTest::newRow("withdrawn without question")
            << FaqPayload(0, 1, false, R"([{"id":4,"withdrawn":true}])") << qint64(0) << QString() << 1;
        QTest::newRow("entry without question")
            << FaqPayload(0, 1, false, R"([{"id":4,"title":"  ","publishedAt":"2026-03-02T10:00:00"}])")
            << qint64(0) << "Wpis 4 z serwera nie ma pytania." << 0;
        QTest::newRow("empty date") << FaqPayload(0, 1, false, R"([{"id":4,"title":"x","publishedAt":" "}])")
                                    << qint64(0)
                                    << "Nieprawidłowa data w pytaniach i odpowiedziach z serwera:  ." << 0;
        QTest::newRow("unreadable date")
            << FaqPayload(0, 1, false, R"([{"id":4,"title":"x","publishedAt":"wczoraj"}])") << qint64(0)
            << "Nieprawidłowa data w pytaniach i odpowiedziach z serwera: wczoraj." << 0;
        // An element that is not an object is passed over without an error, unlike an object
        // without a number, which fails the whole page.
        QTest::newRow("plain number skipped")
            << FaqPayload(0, 1, false, "[5]") << qint64(0) << QString() << 0;
    }
    void pages()
    {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, since);
        QFETCH(QString, error);
        QFETCH(int, count);
        TAppMessagePage page;
        const QString token = TLicenseSignature::CreateToken(payload, FPrivate);
        QCOMPARE(ExceptionMessage([&] { page = ParseFaqPage(token, FPublic, Product, since); }), error);
        QCOMPARE(page.Messages.size(), count);
    }

    void pageFields()
    {
        const QString token = TLicenseSignature::CreateToken(FaqPayload(0, 7, true, TwoEntries), FPrivate);
        const TAppMessagePage page = ParseFaqPage(token, FPublic, Product, 0);
        QCOMPARE(page.Revision, qint64(7));
        QVERIFY(page.More);
        const TAppMessage& first = page.Messages[0];
        QCOMPARE(first.Id, 1);
        QCOMPARE(first.Revision, qint64(6));
        QCOMPARE(first.Title, QStringLiteral("Jak wystawić fakturę?"));
        QCOMPARE(first.Category, QStringLiteral("Faktury"));
        QCOMPARE(first.Content, QStringLiteral("Wybierz **Nowa**.\n"));
        QCOMPARE(first.PublishedAt, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        // A time in UTC becomes the matching local time.
        QCOMPARE(page.Messages[1].PublishedAt, QDateTime(QDate(2026, 3, 3), QTime(10, 0), Qt::UTC));
        // The comparison above looks at the moment in time and would hold for a UTC value too;
        // this line makes sure that the conversion took place.
        QCOMPARE(page.Messages[1].PublishedAt.timeSpec(), Qt::LocalTime);

        // Another key: refused, the key's own faults are raised as they are.
        QByteArray otherPrivate, otherPublic;
        TLicenseSignature::GenerateKeyPair(otherPrivate, otherPublic);
        QCOMPARE(ExceptionMessage([&] { ParseFaqPage(token, otherPublic, Product, 0); }),
                 QStringLiteral("Pytania i odpowiedzi z serwera mają nieprawidłowy podpis - pominięto je."));
        QVERIFY(!ExceptionMessage([&] { ParseFaqPage(token, FPublic.left(10), Product, 0); }).isEmpty());
    }

    // The page loop: at most 50 pages a run, the next run goes on from the revision reached; a
    // page that does not move on ends the run; a failure keeps nothing.
    void pageLoop()
    {
        TFaqPageServer server;
        // Each page carries one entry and moves the revision by one, with more set until revision
        // 60. From 0 the first run asks for 0 to 49 and stops at its limit; the second asks for 50
        // to 59 and ends because the last page announces no more.
        server.Page = [](const QString& AProduct, qint64 ASince, TFaqPageServer& S) {
            const QByteArray entry = "[{\"id\":" + QByteArray::number(ASince + 1) +
                                     ",\"title\":\"Pytanie\",\"publishedAt\":\"2026-03-02T10:00:00\"}]";
            return S.Sign(FaqPayload(ASince, ASince + 1, ASince + 1 < 60, entry, "\"faq\"", AProduct));
        };
        TAppMessageDownload first = DownloadFaq(&server, server.PublicKey, Product, QStringLiteral("t"), 0);
        // Reaching the limit is no error: the entries so far are delivered with revision 50, from
        // which the caller can go on.
        QVERIFY(first.Error.isEmpty());
        QCOMPARE(first.Revision, qint64(50));
        QCOMPARE(first.Messages.size(), 50);
        QCOMPARE(server.Asked.size(), 50);
        QCOMPARE(server.Asked.last(), qint64(49));
        const TAppMessageDownload second =
            DownloadFaq(&server, server.PublicKey, Product, "t", first.Revision);
        QCOMPARE(second.Revision, qint64(60));
        QCOMPARE(second.Messages.size(), 10);
        QCOMPARE(server.Tokens.last(), QStringLiteral("t"));

        // "more" with the revision asked for: the run ends after that page.
        server.Asked.clear();
        // Asked for 8, the server answers 8 and still sets more. Going on would repeat the same
        // request without end, so the loop stops when the revision does not grow.
        server.Page = [](const QString& AProduct, qint64 ASince, TFaqPageServer& S) {
            return S.Sign(FaqPayload(ASince, ASince, true, "[]", "\"faq\"", AProduct));
        };
        QCOMPARE(DownloadFaq(&server, server.PublicKey, Product, "", 8).Revision, qint64(8));
        QCOMPARE(server.Asked, QList<qint64>{8});

        // A failure on page 3: an error, no entries, the revision asked for.
        server.Page = [](const QString& AProduct, qint64 ASince, TFaqPageServer& S) {
            if (ASince == 12)
                throw EAppMessageError(QStringLiteral("Brak połączenia z serwerem Varno: przerwano."));
            return S.Sign(
                FaqPayload(ASince, ASince + 1, true, R"([{"id":1,"withdrawn":true}])", "\"faq\"", AProduct));
        };
        // From 10, the pages for 10 and 11 succeed and the request for 12 throws. Their
        // withdrawals are discarded and the revision stays 10, so a later run fetches them again
        // instead of skipping them.
        const TAppMessageDownload failed = DownloadFaq(&server, server.PublicKey, Product, "", 10);
        QCOMPARE(failed.Error, QStringLiteral("Brak połączenia z serwerem Varno: przerwano."));
        QVERIFY(failed.Messages.isEmpty());
        QCOMPARE(failed.Since, qint64(10));
        QCOMPARE(failed.Revision, qint64(10));

        const TAppMessageDownload none = DownloadFaq(nullptr, server.PublicKey, Product, "", 3);
        QCOMPARE(none.Error, QStringLiteral("Brak połączenia z serwerem Varno."));
        QCOMPARE(none.Revision, qint64(3));
    }

    void apply()
    {
        TFaqDatabase db;
        TAppMessageUpdateResult r =
            TAppFaqUpdater::Apply(db.Store, Download(0, 4, {Entry(1, "a"), Entry(2, "b")}));
        QVERIFY(r.Error.isEmpty());
        QCOMPARE(r.Applied.Added, 2);
        QCOMPARE(
            TAppFaqUpdater::Summary(r),
            QStringLiteral("Pytania i odpowiedzi z serwera Varno: nowych 2, zmienionych 0, wycofanych 0."));
        QCOMPARE(db.Store.Revision(), qint64(4));

        // A failed download writes nothing, not even the check time.
        db.Connection().Execute(QStringLiteral("UPDATE pytanie_odpowiedz_stan SET sprawdzono = NULL"));
        // With the check time cleared above, a value found after this call could only come from
        // the failed download.
        TAppMessageDownload failed = Download(4, 4, {});
        failed.Error = QStringLiteral("Pusta odpowiedź serwera Varno (kod HTTP 200).");
        r = TAppFaqUpdater::Apply(db.Store, failed);
        QCOMPARE(TAppFaqUpdater::Summary(r),
                 QStringLiteral(
                     "Pytania i odpowiedzi z serwera Varno: Pusta odpowiedź serwera Varno (kod HTTP 200)."));
        QVERIFY(db.Store.LastCheck().isNull());

        // Another run stored newer data meanwhile: only the check time.
        r = TAppFaqUpdater::Apply(db.Store, Download(2, 3, {Entry(3, "c")}));
        // The download began at revision 2, but the store is at 4 by now. Storing it would put the
        // revision back to 3, so entry 3 is left out, and this is not reported as an error.
        QVERIFY(r.Error.isEmpty());
        QCOMPARE(r.Applied.Added, 0);
        QCOMPARE(db.Store.Count(), 2);
        QCOMPARE(db.Store.Revision(), qint64(4));
        QVERIFY(!db.Store.LastCheck().isNull());

        // A fault of the store: rolled back, reported.
        r = TAppFaqUpdater::Apply(db.Store, Download(4, 6, {Entry(5, "e"), Entry(6, " ")}));
        // Entry 5 is good and comes before the blank entry 6, yet neither stays and the revision
        // remains 4, so a later download asks for both again. The store's own message follows the
        // updater's prefix.
        QCOMPARE(r.Error,
                 QStringLiteral("Nie zapisano pytań i odpowiedzi w bazie: Wpis 6 z serwera nie ma pytania."));
        QCOMPARE(r.Applied.Added, 0);
        QCOMPARE(db.Store.Count(), 2);
        QCOMPARE(db.Store.Revision(), qint64(4));
    }

    // The whole road over the network to a stand-in of the service: the request, the signed
    // page, the store and the line the callers log; every fault stores nothing.
    void download_data()
    {
        // A non-empty notFound replaces the page with a 404 reply; otherwise the payload is
        // served. The scheme travels as an int and is turned back into the enum by the test.
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("notFound");
        QTest::addColumn<QString>("summary");
        const QByteArray page = FaqPayload(0, 7, false, TwoEntries);
        QTest::newRow("signed page")
            << int(ssHttp) << page << QByteArray()
            << "Pytania i odpowiedzi z serwera Varno: nowych 2, zmienionych 0, wycofanych 0.";
        QTest::newRow("signed page over https")
            << int(ssHttps) << page << QByteArray()
            << "Pytania i odpowiedzi z serwera Varno: nowych 2, zmienionych 0, wycofanych 0.";
        QTest::newRow("page without kind")
            << int(ssHttp) << FaqPayload(0, 7, false, TwoEntries, "") << QByteArray()
            << "Pytania i odpowiedzi z serwera Varno: Serwer Varno nie obsługuje jeszcze pytań i odpowiedzi "
               "- "
               "wymaga aktualizacji serwera licencji.";
        QTest::newRow("unknown operation")
            << int(ssHttp) << page << QByteArray(R"({"ok":false,"code":"NOT_FOUND"})")
            << "Pytania i odpowiedzi z serwera Varno: Serwer Varno nie obsługuje jeszcze pytań i odpowiedzi "
               "- "
               "wymaga aktualizacji serwera licencji.";
    }
    void download()
    {
        QFETCH(int, scheme);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, notFound);
        QFETCH(QString, summary);
        TServiceStandIn service{TStandInScheme(scheme)};
        service.ServeMessagePages({{0, payload}});
        if (!notFound.isEmpty())
            service.SetHandler([&](const TStandInRequest&) {
                TStandInReply reply;
                reply.Status = 404;
                reply.Body = notFound;
                return reply;
            });
        TFaqDatabase db;
        // Empty until the callback has run, which tells a delivery still to come from one that
        // brought an error.
        std::optional<TAppMessageUpdateResult> result;
        TAppFaqUpdater::StartDownload(
            std::make_shared<TAppFaqHttpServer>(service.BaseUrl(), service.Transport()), service.PublicKey(),
            db.Store.Product(), QStringLiteral("żeton"), db.Store.Revision(), NewJobCancel(),
            [&](const TAppMessageDownload& D) {
                // The callback writes to the store, so it must run on the main thread, where the
                // database was opened. A failed comparison returns only from this lambda: result
                // stays empty and the wait below times out as well.
                QCOMPARE(QThread::currentThread(), qApp->thread());
                result = TAppFaqUpdater::Apply(db.Store, D);
            });
        // This wait keeps the event loop running, through which the result is delivered; a plain
        // blocking wait would hold the delivery back.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QCOMPARE(TAppFaqUpdater::Summary(*result), summary);
        QCOMPARE(service.Requests().size(), 1);
        QCOMPARE(service.Requests()[0].Path, QByteArray("/api/messages"));
        QCOMPARE(service.Requests()[0].Body,
                 QByteArray(R"({"product":"VARNO_ORVELA","token":"\u017ceton","since":0,"kind":"faq"})"));
        // A stored page leaves two entries, revision 7 and one state row. A fault leaves not even
        // the state row, so a later run starts from 0 again.
        const bool stored = result->Error.isEmpty();
        QCOMPARE(db.Store.Count(), stored ? 2 : 0);
        QCOMPARE(db.Store.Revision(), stored ? qint64(7) : qint64(0));
        QCOMPARE(db.Count("pytanie_odpowiedz_stan"), stored ? 1 : 0);
    }

    // A result that comes after its window has gone is dropped without touching the database.
    void cancelledResultIsDropped()
    {
        auto server = std::make_shared<TFaqPageServer>();
        server->Page = [](const QString& AProduct, qint64 ASince, TFaqPageServer& S) {
            return S.Sign(FaqPayload(ASince, 1, false, "[]", "\"faq\"", AProduct));
        };
        int delivered = 0;
        // Two like downloads are started, one to be dropped and one kept. The kept one proves that
        // results do arrive; without it, a count of 0 could also mean that delivery was broken.
        const TAppJobCancelPtr cancel = NewJobCancel();
        TAppFaqUpdater::StartDownload(server, server->PublicKey, Product, "", 0, cancel,
                                      [&](const TAppMessageDownload&) { ++delivered; });
        TAppFaqUpdater::StartDownload(server, server->PublicKey, Product, "", 0, NewJobCancel(),
                                      [&](const TAppMessageDownload&) { ++delivered; });
        // No events are processed between the starts and this call, so neither result has been
        // delivered yet, even if its job is already finished.
        cancel->Drop();
        // This blocks without running events, so both results are still queued when it returns;
        // sendPostedEvents then hands over the kept one and the dropped one is skipped. With no
        // job running any more, Asked can be read without the lock.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(server->Asked.size(), 2); // the cancelled job still ran its request
        QCOMPARE(delivered, 1);
    }
};

ORVELA_TEST_MAIN(TestAppFaqUpdater)
#include "tst_uAppFaqUpdater.moc"
