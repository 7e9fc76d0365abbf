/*
 * Follows messages from a signed server page into the local store. Single pages are parsed first,
 * then the loop that asks for page after page runs against a server inside the process, then
 * finished downloads are applied to a test database, and at last all of it runs as a background
 * job, for the most part over a local service. The revision ties the steps together: it is the
 * point a run asks from, and it moves on only when a download has been stored. A refused page must
 * therefore leave messages and revision as they were.
 */
#include "uServiceStandIn.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "servicedata/uAppMessageRepository.h"
#include "servicedata/uAppMessageUpdater.h"
#include "servicedata/uLicenseSignature.h"

#include <QMutex>
#include <QThreadPool>

#include <optional>

namespace {

const QString Product = QStringLiteral("VARNO_ORVELA");

// The two messages differ on purpose. The first has blanks around its title, every optional field
// and a time without a zone; the second leaves the optional fields out and gives its time with an
// offset. The raw strings join into one JSON array.
const QByteArray TwoMessages =
    R"([{"id":1,"revision":6,"title":" Nowa wersja ","category":"Wydania","important":true,)"
    R"("publishedAt":"2026-03-02T09:00:00","content":"**Nowość**"},)"
    R"({"id":2,"revision":7,"title":"Kopia bazy","publishedAt":"2026-03-03T10:00:00+01:00"}])";

// Pages signed with a key of its own, served in process: the page loop without a network.
class TPageServer : public IAppMessageServer
{
public:
    // Each server makes its own key pair, so a page signed by one instance fails against the
    // public key of another.
    TPageServer() { TLicenseSignature::GenerateKeyPair(PrivateKey, PublicKey); }
    QString Messages(const QString& AProduct, const QString& AAccessToken, qint64 ASince) override
    {
        {
            // Two jobs may ask at once.
            const QMutexLocker lock(&Mutex);
            // The lock covers just the two lists. Page is called outside it, so it must be set
            // before a job starts and must cope with two calls at once.
            Asked << ASince;
            Tokens << AAccessToken;
        }
        if (Page)
            return Page(AProduct, ASince, *this);
        return QString();
    }
    QString Sign(const QByteArray& APayload) const
    {
        return TLicenseSignature::CreateToken(APayload, PrivateKey);
    }

    QByteArray PrivateKey;
    QByteArray PublicKey;
    // Gets the product, the revision asked from and the server itself, which it needs to sign its
    // answer. While it is not set, the server answers with an empty text.
    std::function<QString(const QString&, qint64, TPageServer&)> Page;
    QMutex Mutex;
    // Holds the starting revision of every request in the order they came. It grows over several
    // runs, so a test that counts one run clears it first.
    QList<qint64> Asked;
    QStringList Tokens;
};

class TMessageDatabase : public TTestDatabase
{
public:
    // The base class is built before the member, so the connection exists when Store takes its
    // address, and Store is destroyed before the base.
    TMessageDatabase() : Store(&Connection(), Product) { Store.CreateSchema(); }
    TAppMessageRepository Store;
};

} // namespace

class TestAppMessageUpdater : public QObject
{
    Q_OBJECT
private:
    // One key pair for the whole class, made once in initTestCase, which Qt Test runs before the
    // first test. FPublic is the key the pages are checked against.
    QByteArray FPrivate;
    QByteArray FPublic;

    QString Sign(const QByteArray& APayload) const
    {
        return TLicenseSignature::CreateToken(APayload, FPrivate);
    }

private Q_SLOTS:
    void initTestCase()
    {
        RegisterMessageSchema();
        TLicenseSignature::GenerateKeyPair(FPrivate, FPublic);
    }

    void pages_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("since");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("count");
        // Builds a page that says no more pages follow. The first number is the question the page
        // claims to answer, and the since column of the row is the question really asked.
        auto page = [](qint64 ASince, qint64 ARevision, const QByteArray& AMessages) {
            return MessagePagePayload(Product, ASince, ARevision, false, AMessages);
        };
        QTest::newRow("two messages") << page(0, 7, TwoMessages) << qint64(0) << QString() << 2;
        // The product is compared without regard to case. A revision equal to the one asked from
        // is accepted and just means there is nothing new.
        QTest::newRow("product in lower case")
            << MessagePagePayload("varno_orvela", 3, 3, false, "[]") << qint64(3) << QString() << 0;
        // The signature is good, but the page answers a question about revision 5 while 4 was
        // asked, so a signed page cannot be used for another request.
        QTest::newRow("another since")
            << page(5, 5, "[]") << qint64(4)
            << "Wiadomości z serwera dotyczą innego zapytania - pominięto je." << 0;
        // A missing since is not read as 0, although 0 is what was asked here.
        QTest::newRow("no since") << QByteArray(R"({"product":"VARNO_ORVELA","messages":[]})") << qint64(0)
                                  << "Wiadomości z serwera dotyczą innego zapytania - pominięto je." << 0;
        QTest::newRow("another product")
            << MessagePagePayload("VARNO_INNY", 0, 0, false, "[]") << qint64(0)
            << "Wiadomości z serwera dotyczą innego zapytania - pominięto je." << 0;
        QTest::newRow("revision below since")
            << page(4, 3, "[]") << qint64(4) << "Nieprawidłowa rewizja wiadomości z serwera." << 0;
        // A number written as text is refused and not converted. The next row shows that leaving
        // the revision out is accepted.
        QTest::newRow("revision as text")
            << QByteArray(R"({"product":"VARNO_ORVELA","since":0,"revision":"7","messages":[]})") << qint64(0)
            << "Nieprawidłowa rewizja wiadomości z serwera." << 0;
        QTest::newRow("no revision: since")
            << QByteArray(R"({"product":"VARNO_ORVELA","since":2,"messages":[]})") << qint64(2) << QString()
            << 0;
        QTest::newRow("payload an array")
            << QByteArray("[1]") << qint64(0) << "Nieprawidłowe dane wiadomości z serwera." << 0;
        // The byte 0xFF cannot occur in UTF-8. The payload is signed as it stands, so the refusal
        // comes from its content and not from the signature.
        QTest::newRow("payload not UTF-8") << QByteArray("{\"product\":\"\xff\"}") << qint64(0)
                                           << "Nieprawidłowe dane wiadomości z serwera." << 0;
        QTest::newRow("no list") << QByteArray(R"({"product":"VARNO_ORVELA","since":0,"messages":{}})")
                                 << qint64(0) << "Dane z serwera nie zawierają listy wiadomości." << 0;
        QTest::newRow("element without id") << page(0, 1, R"([{"title":"x","publishedAt":"2026-03-02"}])")
                                            << qint64(0) << "Nieprawidłowy numer wiadomości z serwera." << 0;
        // The number is 2 to the power of 32 plus 1. Cut to 32 bits it would become 1 and stand
        // for another message.
        QTest::newRow("id beyond 32 bits")
            << page(0, 1, R"([{"id":4294967297,"title":"x","publishedAt":"2026-03-02"}])") << qint64(0)
            << "Nieprawidłowy numer wiadomości z serwera." << 0;
        // An element that is no object is passed over without an error, and a withdrawn message
        // needs neither title nor date, so one message is left.
        QTest::newRow("plain number skipped")
            << page(0, 1, R"([5,{"id":3,"withdrawn":true}])") << qint64(0) << QString() << 1;
        // The title is a single blank and counts as empty because titles are trimmed.
        QTest::newRow("empty title") << page(0, 1,
                                             R"([{"id":3,"title":" ","publishedAt":"2026-03-02T10:00"}])")
                                     << qint64(0) << "Wiadomość 3 z serwera nie ma tytułu." << 0;
        QTest::newRow("bad date") << page(0, 1, R"([{"id":3,"title":"x","publishedAt":"wczoraj"}])")
                                  << qint64(0) << "Nieprawidłowa data w wiadomości z serwera: wczoraj." << 0;
        // The missing date is reported like a bad one, with nothing between the colon and the full
        // stop.
        QTest::newRow("no date") << page(0, 1, R"([{"id":3,"title":"x"}])") << qint64(0)
                                 << "Nieprawidłowa data w wiadomości z serwera: ." << 0;
        // A page signed for the questions and answers is no page of messages.
        QTest::newRow("kind faq")
            << QByteArray(R"({"product":"VARNO_ORVELA","since":0,"revision":1,"kind":"faq","messages":)"
                          R"([{"id":3,"title":"x","publishedAt":"2026-03-02"}]})")
            << qint64(0) << "Dane z serwera nie są wiadomościami - pominięto je." << 0;
        // A kind of the wrong type is refused, while rows without any kind pass. The next row
        // shows that its letters may be of either case.
        QTest::newRow("kind not a text")
            << QByteArray(R"({"product":"VARNO_ORVELA","since":0,"kind":1,"messages":[]})") << qint64(0)
            << "Dane z serwera nie są wiadomościami - pominięto je." << 0;
        QTest::newRow("kind messages")
            << QByteArray(R"({"product":"VARNO_ORVELA","since":0,"kind":"Messages","messages":[]})")
            << qint64(0) << QString() << 0;
    }
    void pages()
    {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, since);
        QFETCH(QString, error);
        QFETCH(int, count);
        TAppMessagePage page;
        // An empty text means that nothing was thrown. After an exception the assignment has not
        // happened, so page is still empty and the count of 0 holds for every failing row.
        QCOMPARE(ExceptionMessage([&] { page = ParseMessagePage(Sign(payload), FPublic, Product, since); }),
                 error);
        QCOMPARE(page.Messages.size(), count);
    }

    void pageFields()
    {
        const TAppMessagePage page =
            ParseMessagePage(Sign(MessagePagePayload(Product, 0, 7, true, TwoMessages)), FPublic, Product, 0);
        QCOMPARE(page.Revision, qint64(7));
        QVERIFY(page.More);
        const TAppMessage& first = page.Messages[0];
        QCOMPARE(first.Id, 1);
        QCOMPARE(first.Revision, qint64(6));
        QCOMPARE(first.Title, QStringLiteral("Nowa wersja"));
        QCOMPARE(first.Category, QStringLiteral("Wydania"));
        QVERIFY(first.Important);
        QCOMPARE(first.Content, QStringLiteral("**Nowość**"));
        // Without a zone the time is local; with one it is converted to local time.
        QCOMPARE(first.PublishedAt, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        // 10:00 at +01:00 is 09:00 in UTC. The expected value is converted on the machine that
        // runs the test, so the check holds in any time zone.
        QCOMPARE(page.Messages[1].PublishedAt,
                 QDateTime(QDate(2026, 3, 3), QTime(9, 0), Qt::UTC).toLocalTime());
        // Comparing two QDateTime values compares moments, so a time left in UTC would pass the
        // check above. The kind of time needs a check of its own.
        QCOMPARE(page.Messages[1].PublishedAt.timeSpec(), Qt::LocalTime);

        // The payload "{}" has neither product nor list, yet the signature is what gets reported,
        // so it is checked before the content.
        QCOMPARE(ExceptionMessage([&] {
                     ParseMessagePage(TLicenseSignature::CreateToken("{}", TPageServer().PrivateKey), FPublic,
                                      Product, 0);
                 }),
                 QStringLiteral("Wiadomości z serwera mają nieprawidłowy podpis - pominięto je."));
    }

    void pageLoop()
    {
        TPageServer server;
        // Every page says there is more: a run asks 50 and the next one goes on from there.
        server.Page = [](const QString& AProduct, qint64 ASince, TPageServer& S) {
            // The page for revision N holds message N + 1 and moves on to N + 1, so every answer
            // makes progress and only the page limit can stop the run.
            const QByteArray item = "[{\"id\":" + QByteArray::number(ASince + 1) +
                                    ",\"title\":\"x\",\"publishedAt\":\"2026-03-02\"}]";
            return S.Sign(MessagePagePayload(AProduct, ASince, ASince + 1, true, item));
        };
        // From 10, fifty pages ask for 10 to 59, and the last answer brings the revision to 60.
        TAppMessageDownload d = DownloadMessages(server, server.PublicKey, Product, "tok", 10);
        QCOMPARE(d.Error, QString());
        // Since keeps the point the run started from while Revision moves on; both are needed when
        // the download is applied.
        QCOMPARE(d.Since, qint64(10));
        QCOMPARE(d.Revision, qint64(60));
        QCOMPARE(d.Messages.size(), 50);
        QCOMPARE(server.Asked.size(), 50);
        QCOMPARE(server.Asked.last(), qint64(59));
        QCOMPARE(server.Tokens.first(), QStringLiteral("tok"));

        // "more" without progress ends the run after that page.
        server.Asked.clear();
        server.Page = [](const QString& AProduct, qint64 ASince, TPageServer& S) {
            // The answer has the same revision as the question. Going on would ask the same thing
            // again up to the page limit.
            return S.Sign(MessagePagePayload(AProduct, ASince, ASince, true, "[]"));
        };
        d = DownloadMessages(server, server.PublicKey, Product, "", 3);
        QCOMPARE(server.Asked, (QList<qint64>{3}));
        QCOMPARE(d.Revision, qint64(3));

        // A bad second page drops the first page too.
        server.Asked.clear();
        server.Page = [](const QString& AProduct, qint64 ASince, TPageServer& S) {
            const QByteArray payload = MessagePagePayload(
                AProduct, ASince, ASince + 1, true, R"([{"id":1,"title":"x","publishedAt":"2026-03-02"}])");
            // The second page keeps its payload and its length, and only the last two characters
            // of the token are replaced, so the signature no longer fits.
            return ASince == 0 ? S.Sign(payload) : S.Sign(payload).chopped(2) + QStringLiteral("AA");
        };
        d = DownloadMessages(server, server.PublicKey, Product, "", 0);
        QCOMPARE(server.Asked, (QList<qint64>{0, 1}));
        QCOMPARE(d.Error, QStringLiteral("Wiadomości z serwera mają nieprawidłowy podpis - pominięto je."));
        QVERIFY(d.Messages.isEmpty());
        // The revision falls back to where the run began, so the next run asks for the same
        // messages again and none is missed.
        QCOMPARE(d.Revision, qint64(0));
    }

    void apply()
    {
        TMessageDatabase db;
        TAppMessageDownload failed;
        failed.Error = QStringLiteral("Brak połączenia z serwerem Varno: x");
        TAppMessageUpdateResult r = ApplyMessageDownload(db.Store, failed);
        QCOMPARE(r.Summary(),
                 QStringLiteral("Wiadomości z serwera Varno: Brak połączenia z serwerem Varno: x"));
        // An existing row here would mean that the failed run had left a trace.
        QCOMPARE(db.Count("wiadomosc_stan"), 0); // not even the check time

        TAppMessageDownload d;
        d.Revision = 5;
        TAppMessage m;
        m.Id = 1;
        m.Title = QStringLiteral("Pierwsza");
        m.PublishedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
        d.Messages << m;
        r = ApplyMessageDownload(db.Store, d);
        QVERIFY(r.Changed());
        QCOMPARE(r.Summary(),
                 QStringLiteral("Wiadomości z serwera Varno: nowych 1, zmienionych 0, wycofanych 0."));
        QCOMPARE(db.Store.Revision(), qint64(5));

        // A run that started before another stored revision 5 only records the check.
        d.Since = 2;
        // The run asked from 2 and reached 4 while the store is already at 5. Writing it would put
        // an older title over the stored one and move the revision back.
        d.Revision = 4;
        d.Messages[0].Title = QStringLiteral("Starsza treść");
        r = ApplyMessageDownload(db.Store, d);
        QVERIFY(!r.Changed());
        QCOMPARE(r.StatusText(), QStringLiteral("Nie ma nowych wiadomości."));
        QCOMPARE(db.Store.Revision(), qint64(5));
        TAppMessage stored;
        QVERIFY(db.Store.Find(1, 1, stored));
        QCOMPARE(stored.Title, QStringLiteral("Pierwsza"));

        // Since now matches the stored revision, so the download no longer counts as late and its
        // messages reach the store, which checks the title again by itself. This message never
        // went through the parser.
        d.Since = 5;
        d.Messages[0].Title.clear();
        r = ApplyMessageDownload(db.Store, d);
        QCOMPARE(r.Error,
                 QStringLiteral("Nie zapisano wiadomości w bazie: Wiadomość 1 z serwera nie ma tytułu."));
        // After the failure the result must not claim a message that was not saved.
        QCOMPARE(r.Applied.Added + r.Applied.Updated, 0);
    }

    // What the service sends beyond the columns and the calendar: a title and a category longer
    // than their columns are cut as the store keeps them, and the last second of 9999 in UTC,
    // which east of Greenwich falls in the year 10000, stays the last second of 9999 and sorts
    // as the newest message.
    void textsAndTimesBeyondTheColumns()
    {
        // Warsaw is one hour ahead of UTC in December, so 23:59:59 UTC on the last day of 9999
        // would be 00:59:59 in the year 10000. The zone of the machine must not decide whether
        // this case occurs.
        const TTimeZoneOverride warsaw("Europe/Warsaw");
        // 199 letters and two more make 201 characters for a limit of 200, so the cut falls
        // between the last two. They take two bytes each in UTF-8, so a cut by bytes would give
        // another result. The category does the same with 51 against 50.
        const QString title = QString(199, QLatin1Char('t')) + QStringLiteral("ŻŹ");
        const QString category = QString(49, QLatin1Char('k')) + QStringLiteral("ąę");
        const QByteArray messages = "[{\"id\":1,\"title\":\"" + title.toUtf8() + "\",\"category\":\"" +
                                    category.toUtf8() + "\",\"publishedAt\":\"9999-12-31T23:59:59Z\"}," +
                                    R"({"id":2,"title":"Zwykła","publishedAt":"2026-03-02T09:00:00Z"}])";
        const TAppMessagePage page =
            ParseMessagePage(Sign(MessagePagePayload(Product, 0, 2, false, messages)), FPublic, Product, 0);
        // The time is already held back when the page is parsed, before the store sees it.
        QCOMPARE(page.Messages[0].PublishedAt, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));

        TMessageDatabase db;
        TAppMessageDownload d;
        d.Revision = 2;
        d.Messages = page.Messages;
        QCOMPARE(ApplyMessageDownload(db.Store, d).Error, QString());
        const TAppMessages listed = db.Store.List(TAppMessageFilter(), 1);
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0].Id, 1);
        QCOMPARE(listed[0].PublishedAt, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)));
        QCOMPARE(listed[0].Title, title.left(200));
        QCOMPARE(listed[0].Category, category.left(50));
        // The search column holds what is kept.
        TAppMessageFilter filter;
        // The search finds accented letters by their plain ones. "zz" would match only if the
        // search column still held the letter that was cut off, while "tz" matches the last two
        // characters that were kept.
        filter.Query = QStringLiteral("zz");
        QCOMPARE(db.Store.List(filter, 1).size(), 0);
        filter.Query = QStringLiteral("tz");
        QCOMPARE(db.Store.List(filter, 1).size(), 1);
    }

    // The whole road over the network: the request, the signed page, the store and the status
    // line; every fault stores nothing.
    void download_data()
    {
        // Scheme and fault travel as int and are cast back to their enum types in the test.
        QTest::addColumn<int>("scheme");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("status");
        QTest::newRow("signed page") << int(ssHttp) << int(sfNone)
                                     << "Pobrano wiadomości: nowe 2, zmienione 0, wycofane 0.";
        QTest::newRow("signed page over https")
            << int(ssHttps) << int(sfNone) << "Pobrano wiadomości: nowe 2, zmienione 0, wycofane 0.";
        QTest::newRow("another key")
            << int(ssHttp) << int(sfWrongKey)
            << "Nie pobrano wiadomości: Wiadomości z serwera mają nieprawidłowy podpis - "
               "pominięto je.";
        // The page has the right content but a token header that is refused. The user reads the
        // same text as for a wrong key.
        QTest::newRow("crit header")
            << int(ssHttp) << int(sfCritHeader)
            << "Nie pobrano wiadomości: Wiadomości z serwera mają nieprawidłowy podpis - "
               "pominięto je.";
        // An empty body is an error even with code 200; it must not be taken for an answer without
        // new messages.
        QTest::newRow("blank 200") << int(ssHttp) << int(sfBlank200)
                                   << "Nie pobrano wiadomości: Pusta odpowiedź serwera Varno (kod HTTP 200).";
        QTest::newRow("HTML 502")
            << int(ssHttp) << int(sfHtml502)
            << "Nie pobrano wiadomości: Nieprawidłowa odpowiedź serwera Varno (kod HTTP 502).";
    }
    void download()
    {
        QFETCH(int, scheme);
        QFETCH(int, fault);
        QFETCH(QString, status);
        TServiceStandIn service{TStandInScheme(scheme)};
        // The number is the revision asked from and belongs to the page served for it. An empty
        // store asks from 0, so one page is enough.
        service.ServeMessagePages({{0, MessagePagePayload(Product, 0, 7, false, TwoMessages)}});
        service.SetFault(TStandInFault(fault));
        TMessageDatabase db;
        TAppMessageSettings settings;
        settings.Product = Product;
        settings.PublicKey = service.PublicKey();
        settings.ServiceBaseUrl = service.BaseUrl();
        settings.Transport = service.Transport();

        // Stays empty until the callback has run, which tells a job still at work from one that
        // ended with an error.
        std::optional<TAppMessageUpdateResult> result;
        // Product, token and revision are read here, on the calling thread, and handed over as
        // arguments. The database is touched only in the callback, which is checked to run on the
        // main thread.
        TAppMessageUpdater::StartDownload(settings.MessageServer(), settings.PublicKey, db.Store.Product(),
                                          settings.CurrentToken(), db.Store.Revision(), NewJobCancel(),
                                          [&](const TAppMessageDownload& D) {
                                              QCOMPARE(QThread::currentThread(), qApp->thread());
                                              result = ApplyMessageDownload(db.Store, D);
                                          });
        // The wait keeps the event loop running, and without it the callback could not reach this
        // thread.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QCOMPARE(result->StatusText(), status);
        // One request in every row: a fault is reported at once and not tried again, and the good
        // page says that nothing follows.
        QCOMPARE(service.Requests().size(), 1);
        QCOMPARE(service.Requests()[0].Body,
                 QByteArray(R"({"product":"VARNO_ORVELA","token":"","since":0})"));
        // After a fault there is no message, no revision and no row with the state, so the next
        // run starts from 0 again.
        const bool stored = fault == sfNone;
        QCOMPARE(db.Store.Count(), stored ? 2 : 0);
        QCOMPARE(db.Store.Revision(), stored ? qint64(7) : qint64(0));
        QCOMPARE(db.Count("wiadomosc_stan"), stored ? 1 : 0);
    }

    // A result that comes after its window has gone is dropped without touching the database.
    void cancelledResultIsDropped()
    {
        auto server = std::make_shared<TPageServer>();
        server->Page = [](const QString& AProduct, qint64 ASince, TPageServer& S) {
            return S.Sign(MessagePagePayload(AProduct, ASince, 1, false, "[]"));
        };
        int delivered = 0;
        // Just the first job gets this handle. The second has one of its own that is never dropped
        // and shows that results do arrive.
        const TAppJobCancelPtr cancel = NewJobCancel();
        TAppMessageUpdater::StartDownload(server, server->PublicKey, Product, "", 0, cancel,
                                          [&](const TAppMessageDownload&) { ++delivered; });
        TAppMessageUpdater::StartDownload(server, server->PublicKey, Product, "", 0, NewJobCancel(),
                                          [&](const TAppMessageDownload&) { ++delivered; });
        // No event has been processed since the jobs started, so even a job that is already
        // finished cannot have delivered its result yet. That makes the outcome independent of how
        // fast the threads are.
        cancel->Drop();
        // Waiting for the pool ends the work but delivers nothing. The results wait as posted
        // events until the next line sends them, and only then is the count final.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(server->Asked.size(), 2); // the cancelled job still ran its request
        QCOMPARE(delivered, 1);
    }
};

// The .moc file included after this line holds the generated code for the Q_OBJECT class above. It
// has to come after the class, because the class is declared in this source and not in a header.
ORVELA_TEST_MAIN(TestAppMessageUpdater)
#include "tst_uAppMessageUpdater.moc"
