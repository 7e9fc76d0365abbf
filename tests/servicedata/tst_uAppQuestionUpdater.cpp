#include "uServiceStandIn.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uAppDate.h"
#include "servicedata/uAppJsonWriter.h"
#include "servicedata/uAppQuestionRepository.h"
#include "servicedata/uAppQuestionUpdater.h"
#include "servicedata/uLicenseSignature.h"
#include "servicedata/uOrvelaServiceStores.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QThreadPool>

#include <optional>

namespace {

// QuestionPage and the expected request bodies spell this code out again as literal text, so a
// change here must be made there too.
const QString Product = QStringLiteral("VARNO_ORVELA");
// Plain form, lower case and without braces. Rows that need a foreign database change only the
// first digit to 1, so nothing but the comparison of identifiers can refuse them.
const QString DatabaseId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// The service in process: every request is recorded and answered by Reply (status and body).
class TFakeQuestionServer : public IAppQuestionServer
{
public:
    // May run on several pool threads at once, as two sends are started together in runAndStart,
    // hence the mutex around the two lists.
    QString Post(const QString& AOperation, const QByteArray& ARequest, int& AStatusCode) override
    {
        {
            // The inner block releases the mutex before Reply runs: a slow handler does not hold
            // up other requests, and one that locks the mutex itself does not deadlock.
            const QMutexLocker lock(&Mutex);
            Operations << AOperation;
            Bodies << ARequest;
        }
        // Without a Reply the answer is status 0 and an empty text.
        const QPair<int, QString> reply = Reply ? Reply(AOperation, ARequest) : qMakePair(0, QString());
        AStatusCode = reply.first;
        return reply.second;
    }
    // Read without the mutex, so it has to be set before the server is handed to code that posts
    // from other threads.
    std::function<QPair<int, QString>(const QString&, const QByteArray&)> Reply;
    QMutex Mutex;
    // Grows in step with Bodies under one lock: the same index in both lists belongs to the same
    // request. Tests read them without locking, once the work has ended.
    QStringList Operations;
    QList<QByteArray> Bodies;
};

// Gives one fixed answer to every request, whatever its operation, so one server can serve a reply
// and a closing in turn.
std::shared_ptr<TFakeQuestionServer> Answering(int AStatus, const QString& ABody)
{
    auto server = std::make_shared<TFakeQuestionServer>();
    // Captures by value: the handler runs after this function has returned, when references to the
    // arguments would dangle.
    server->Reply = [=](const QString&, const QByteArray&) { return qMakePair(AStatus, ABody); };
    return server;
}

// The payload of one signed page of threads; AExtra adds members (",\"limit\":{...}").
QByteArray QuestionPage(qint64 ASince, qint64 ARevision, bool AMore, const QByteArray& AQuestions,
                        const QByteArray& AExtra = QByteArray(), const QString& ADatabaseId = DatabaseId)
{
    // AExtra and AQuestions are pasted in unchecked, which lets a row put "{}" where a list
    // belongs; AExtra must bring its own leading comma. QuestionPage(3, 9, false, "[]") ends in
    // "since":3,"revision":9,"more":false,"questions":[]}.
    return "{\"product\":\"VARNO_ORVELA\",\"databaseId\":\"" + ADatabaseId.toLatin1() +
           "\",\"since\":" + QByteArray::number(ASince) + ",\"revision\":" + QByteArray::number(ARevision) +
           ",\"more\":" + (AMore ? "true" : "false") + AExtra + ",\"questions\":" + AQuestions + "}";
}

// A thread object as the service sends it, numbered AId, asked by user 7, with one entry of
// the user and, when AAnswered, one of the maker (entry numbers AId * 10 + 1 and + 2).
QByteArray ThreadJson(int AId, bool AAnswered = false)
{
    // One number serves as id, revision and part of the subject: ThreadJson(3) is thread 3 at
    // revision 3, titled "Temat 3", with entry 31 and, if answered, 32.
    const QByteArray id = QByteArray::number(AId);
    // The blanks around the name are there to be trimmed. The time has no zone, unlike the maker's
    // entry below, whose Z marks UTC, so both ways of reading a time are covered.
    QByteArray entries = "{\"id\":" + QByteArray::number(AId * 10 + 1) +
                         ",\"from\":\"client\",\"author\":\" Jan \",\"createdAt\":\"2026-04-01T08:00:00\","
                         "\"content\":\"Pytam\"}";
    if (AAnswered)
        entries += ",{\"id\":" + QByteArray::number(AId * 10 + 2) +
                   ",\"from\":\"VARNO\",\"createdAt\":\"2026-04-02T08:00:00Z\",\"content\":\"**Tak**\"}";
    // The bare 5 at the head of the entries is no object and must be skipped by the parser. The
    // maker is "VARNO" in an entry but "varno" in lastFrom, and both have to be recognised.
    // Several rows of pages_data edit this text by search and replace, so a change in spelling or
    // member order here makes their replacements miss.
    return "{\"id\":" + id + ",\"revision\":" + id + ",\"subject\":\" Temat " + id +
           " \",\"area\":\"Ogólne\",\"status\":\"" + (AAnswered ? "answered" : "new") +
           "\",\"author\":{\"id\":7,\"name\":\"Jan\"},\"createdAt\":\"2026-04-01T08:00:00\","
           "\"lastEntryAt\":\"2026-04-02T08:00:00\",\"lastFrom\":\"" +
           (AAnswered ? "varno" : "client") + "\",\"entries\":[5," + entries + "]}";
}

// Serves signed pages of threads by the request's "since"; a since without a page gets a refusal.
class TPageQuestionServer : public TFakeQuestionServer
{
public:
    // Each server has its own key pair; a download from it passes only with this object's
    // PublicKey.
    TPageQuestionServer() { TLicenseSignature::GenerateKeyPair(PrivateKey, PublicKey); }
    void Serve(const QMap<qint64, QByteArray>& APages)
    {
        // The pages are copied into the handler, so the caller's map may be a temporary. The key
        // is read through this when a request comes in.
        Reply = [this, APages](const QString&, const QByteArray& ABody) {
            // A since that is missing or no whole number becomes -1, for which no test supplies a
            // page, so a malformed request ends in the NO_PAGE refusal instead of passing for
            // since 0.
            const qint64 since = QJsonDocument::fromJson(ABody).object().value("since").toInteger(-1);
            if (!APages.contains(since))
                return qMakePair(
                    404, QStringLiteral("{\"ok\":false,\"code\":\"NO_PAGE\",\"error\":\"Brak strony.\"}"));
            // The page is signed anew for each request and its token set into the envelope without
            // JSON escaping.
            return qMakePair(200, QStringLiteral("{\"ok\":true,\"questions\":\"%1\"}")
                                      .arg(TLicenseSignature::CreateToken(APages[since], PrivateKey)));
        };
    }
    QByteArray PrivateKey;
    QByteArray PublicKey;
};

class TQuestionDatabase : public TTestDatabase
{
public:
    // The base class is constructed first, so the connection exists when Store takes its address,
    // and the schema is ready before a test touches the store.
    TQuestionDatabase() : Store(&Connection(), Product) { Store.CreateSchema(); }
    // Being a member of the derived class, it is destroyed before the base and the connection it
    // points to.
    TAppQuestionRepository Store;
};

// A question that passes validation as it stands. Tests overwrite single fields, so a refusal can
// be traced to the field they changed.
TAppQuestionRequest Request()
{
    TAppQuestionRequest r;
    r.Subject = QStringLiteral("Wydruk faktury");
    r.Area = QStringLiteral("Wydruki");
    r.Content = QStringLiteral("Nie drukuje się.");
    r.AuthorId = 7;
    r.AuthorName = QStringLiteral("Jan");
    return r;
}

} // namespace

class TestAppQuestionUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the first test function, so the registration is in place
    // before any test creates a question schema.
    void initTestCase() { RegisterQuestionSchema(); }

    // Nothing is posted when the check before the exchange or validation fails.
    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("databaseId");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("error");
        // Subject, area and content are filled in, which leaves the missing server as the only
        // ground for refusal.
        QTest::newRow("no server") << "question" << false << DatabaseId << "T"
                                   << "A"
                                   << "C"
                                   << "Brak połączenia z serwerem Varno.";
        // Closing uses neither subject, area nor content; the row shows that the identifier is
        // checked for this operation too and that the braced form of a UUID is not accepted.
        QTest::newRow("identifier with braces")
            << "close" << true << QLatin1Char('{') + DatabaseId + QLatin1Char('}') << "T"
            << "A"
            << "C"
            << "Nieprawidłowy identyfikator bazy programu.";
        // Space, tab, space: a subject made of white space alone counts as empty.
        QTest::newRow("blank subject") << "question" << true << DatabaseId << " \t "
                                       << "A"
                                       << "C"
                                       << "Wpisz temat pytania.";
        QTest::newRow("no area") << "question" << true << DatabaseId << "T"
                                 << ""
                                 << "C"
                                 << "Wybierz obszar pytania.";
        // One character above the limit of 1000. A reply has no subject or area, so the empty ones
        // here must not be what is complained about.
        QTest::newRow("reply of 1001") << "reply" << true << DatabaseId << ""
                                       << "" << QString(1001, QLatin1Char('x'))
                                       << "Treść może mieć najwyżej 1000 znaków (wpisano 1001).";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, operation);
        QFETCH(bool, server);
        QFETCH(QString, databaseId);
        QFETCH(QString, subject);
        QFETCH(QString, area);
        QFETCH(QString, content);
        QFETCH(QString, error);
        // Would answer with success, so a request that slipped through would show both as a
        // succeeded result and in the recorded operations.
        auto fake = Answering(200, QStringLiteral(R"({"ok":true,"id":1})"));
        // A false column gives a null pointer; fake itself stays alive for the check at the end.
        const TAppQuestionServerPtr used = server ? TAppQuestionServerPtr(fake) : TAppQuestionServerPtr();
        TAppQuestionRequest request = Request();
        request.Subject = subject;
        request.Area = area;
        request.Content = content;
        TAppQuestionSendResult result;
        if (operation == QStringLiteral("question"))
            result = TAppQuestionUpdater::SendQuestion(used, Product, "t", databaseId, request);
        else if (operation == QStringLiteral("reply"))
            result = TAppQuestionUpdater::SendReply(used, Product, "t", databaseId, 4, content, 7, "Jan");
        else
            result = TAppQuestionUpdater::CloseQuestion(used, Product, "t", databaseId, 4);
        QVERIFY(!result.Succeeded());
        QCOMPARE(result.Error, error);
        // Codes come from the service's answer, so a refusal made before sending has a text but no
        // code.
        QCOMPARE(result.ErrorCode, QString());
        QVERIFY(fake->Operations.isEmpty());
    }

    // Rows pair an answer with the text the user is to see. A recognised code has its own text,
    // which may take in the service's numbers or error; for another code the service's error is
    // shown, and failing that a general text with the HTTP status.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("limitMax");
        // The same moment as nextAt in the body. Its text comes from DateTimeText, so the row does
        // not depend on how dates are formatted.
        const QDateTime next(QDate(2026, 5, 20), QTime(9, 15));
        QTest::newRow("limit with its numbers and time")
            << 429
            << R"({"ok":false,"code":"QUESTION_LIMIT","error":"limit","limit":{"max":3,"days":14,"used":3,)"
               R"("nextAt":"2026-05-20T09:15:00"}})"
            << QStringLiteral("Wykorzystano limit 3 pytań w ciągu 14 dni. Kolejne pytanie można zadać od ") +
                   DateTimeText(next) + QStringLiteral(".")
            << "QUESTION_LIMIT" << 3;
        // The text falls back to 5 questions in 7 days, but these numbers are for display only:
        // Limit.Max in the result stays 0, so callers can tell that the service sent no limit.
        QTest::newRow("limit without numbers") << 429 << R"({"ok":false,"code":"QUESTION_LIMIT"})"
                                               << "Wykorzystano limit 5 pytań w ciągu 7 dni."
                                               << "QUESTION_LIMIT" << 0;
        // An error of blanks counts as none and the user gets a general hint; the next row shows a
        // real error, trimmed and put after the colon.
        QTest::newRow("invalid, blank error")
            << 400 << R"({"ok":false,"code":"QUESTION_INVALID","error":"  "})"
            << "Serwer Varno odrzucił dane pytania - sprawdź temat, obszar i treść."
            << "QUESTION_INVALID" << 0;
        QTest::newRow("invalid with error")
            << 400 << R"({"ok":false,"code":"QUESTION_INVALID","error":" Za długi "})"
            << "Serwer Varno odrzucił dane pytania: Za długi"
            << "QUESTION_INVALID" << 0;
        QTest::newRow("operation unknown")
            << 404 << R"({"ok":false,"code":"NOT_FOUND"})"
            << "Serwer Varno nie obsługuje jeszcze pytań - wymaga aktualizacji "
               "serwera licencji."
            << "NOT_FOUND" << 0;
        QTest::newRow("unavailable")
            << 503 << R"({"ok":false,"code":"QUESTIONS_UNAVAILABLE"})"
            << "Pytania do Varno są chwilowo niedostępne na serwerze - spróbuj później."
            << "QUESTIONS_UNAVAILABLE" << 0;
        QTest::newRow("other code, no error") << 409 << R"({"ok":false,"code":"CONFLICT"})"
                                              << "Serwer Varno odrzucił żądanie (kod HTTP 409)."
                                              << "CONFLICT" << 0;
        // Codes are compared with regard to letter case. This one is not taken for
        // QUESTION_CLOSED, so the service's own text is shown and the code is passed on as
        // received.
        QTest::newRow("code in other letter case")
            << 409 << R"({"ok":false,"code":"question_closed","error":"Zamknięte."})"
            << "Zamknięte."
            << "question_closed" << 0;
        // HTTP 200 and "ok":true are not enough for a new question: without its number the send
        // counts as failed. There is no service code to report, so the code stays empty.
        QTest::newRow("success without id") << 200 << R"({"ok":true,"revision":4})"
                                            << "Serwer Varno nie zwrócił numeru pytania."
                                            << "" << 0;
        // White space alone is reported as an empty answer, a different text from the one for a
        // body that is not JSON.
        QTest::newRow("blank body") << 200 << " \r\n"
                                    << "Pusta odpowiedź serwera Varno (kod HTTP 200)."
                                    << "" << 0;
        // A gateway may answer with a page of its own; the status in the text is then the only
        // clue to the cause.
        QTest::newRow("HTML page") << 502 << "<html>Bad gateway</html>"
                                   << "Nieprawidłowa odpowiedź serwera Varno (kod HTTP 502)."
                                   << "" << 0;
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        QFETCH(QString, code);
        QFETCH(int, limitMax);
        const TAppQuestionSendResult result =
            TAppQuestionUpdater::SendQuestion(Answering(status, body), Product, "t", DatabaseId, Request());
        QCOMPARE(result.Error, error);
        QCOMPARE(result.ErrorCode, code);
        QCOMPARE(result.Limit.Max, limitMax);
        // A question gets its number from the service, so a failed send has none. This is unlike a
        // reply, which keeps the number it was given.
        QCOMPARE(result.Id, 0);
    }

    // The other codes refuse replies and closings the same way.
    void replyAndCloseRefused()
    {
        auto wait = Answering(409, R"({"ok":false,"code":"QUESTION_WAIT"})");
        TAppQuestionSendResult r =
            TAppQuestionUpdater::SendReply(wait, Product, "t", DatabaseId, 4, "x", 7, "Jan");
        QCOMPARE(r.Error,
                 QStringLiteral(
                     "Poczekaj na odpowiedź Varno - przed odpowiedzią można dopisać tylko jeden wpis."));
        QCOMPARE(r.ErrorCode, QStringLiteral("QUESTION_WAIT"));
        // The thread number passed in comes back even with a refusal, so the caller knows which
        // thread the failure concerns.
        QCOMPARE(r.Id, 4);
        r = TAppQuestionUpdater::CloseQuestion(Answering(404, R"({"ok":false,"code":"QUESTION_NOT_FOUND"})"),
                                               Product, "t", DatabaseId, 4);
        QCOMPARE(r.Error, QStringLiteral("Tego pytania nie ma już na serwerze Varno (zostało usunięte)."));
        r = TAppQuestionUpdater::CloseQuestion(Answering(409, R"({"ok":false,"code":"QUESTION_CLOSED"})"),
                                               Product, "t", DatabaseId, 4);
        QCOMPARE(r.Error, QStringLiteral("Pytanie jest zamknięte - zadaj nowe pytanie."));
    }

    // A question sent from the settings of a signed-in user on a SQLite database: the body carries
    // the database's identifier and its kind, in the service's member order.
    void questionSent()
    {
        TTestDatabase db;
        // Works on the connection of db, so it is declared after it and destroyed before it.
        TOrvelaServiceStores stores(&db.Connection(), Product);
        TAppQuestionRepository& store = stores.Questions;
        store.CreateSchema();
        auto fake =
            Answering(200, R"({"ok":true,"id":17,"revision":41,"limit":{"max":3,"days":14,"used":1}})");
        TAppQuestionSettings settings;
        // Blanks and small letters on purpose: the body below must carry the trimmed code in
        // capitals.
        settings.Messages.Product = QStringLiteral(" varno_orvela ");
        settings.Messages.UserId = 7;
        settings.Messages.AccessToken = [] { return QStringLiteral(" żeton\n"); };
        // Captures the local stores by reference, so settings must not be used after this test's
        // objects are gone.
        settings.Messages.Stores = [&] { return &stores; };
        settings.Server = fake;
        // The tab inside the name must become a single space and the outer blanks go: "Jan
        // Kowalski" in the body.
        settings.UserName = QStringLiteral("  Jan\tKowalski ");
        settings.AppVersion = QStringLiteral(" 2.5.1.0 ");

        TAppQuestionRequest request = Request();
        request.Subject = QStringLiteral("  Wydruk  faktury ");
        request.Content = QStringLiteral("Linia 1\r\nLinia 2\r\n");
        request.AuthorId = settings.UserId();
        request.AuthorName = settings.AuthorName();
        request.Technical = settings.Technical();
        // The kind of database is known only through the stores; in settings(), where there are
        // none, it is empty.
        QCOMPARE(request.Technical.Database, QStringLiteral("SQLite"));
        QCOMPARE(request.Technical.AppVersion, QStringLiteral("2.5.1.0"));

        const TAppQuestionSendResult result =
            TAppQuestionUpdater::SendQuestion(settings.QuestionServer(), settings.ProductCode(),
                                              settings.CurrentToken(), store.DatabaseId(), request);
        QVERIFY2(result.Succeeded(), qPrintable(result.Error));
        QCOMPARE(result.Id, 17);
        QCOMPARE(result.Revision, qint64(41));
        QCOMPARE(result.Limit.Used, 1);
        QCOMPARE(fake->Operations, QStringList{QStringLiteral("question")});
        // Compared byte for byte, so member order, lack of spaces and the form of the escapes are
        // all fixed here. The system's name differs between machines and is therefore quoted from
        // the request at run time.
        const QByteArray expected =
            "{\"product\":\"VARNO_ORVELA\",\"token\":\"\\u017ceton\",\"databaseId\":\"" +
            store.DatabaseId().toLatin1() +
            "\",\"subject\":\"Wydruk faktury\",\"area\":\"Wydruki\",\"content\":\"Linia 1\\u000aLinia 2\","
            "\"author\":{\"id\":7,\"name\":\"Jan Kowalski\"},\"technical\":{\"appVersion\":\"2.5.1.0\","
            "\"os\":" +
            TAppJsonWriter::Quote(request.Technical.Os).toLatin1() + ",\"database\":\"SQLite\"}}";
        QCOMPARE(fake->Bodies.first(), expected);
        // The identifier that the store hands out must itself pass the check made before sending,
        // or no question could leave this database.
        QVERIFY(IsQuestionDatabaseId(store.DatabaseId()));
    }

    void replyAndCloseSent()
    {
        // The answer has no id. That fails a new question but not a reply or a closing, whose
        // thread is already known.
        auto fake = Answering(200, R"({"ok":true,"revision":9})");
        // A name that is too long is cut, not refused: of 101 letters and a line break, 100
        // letters are sent. Content is treated otherwise and refused when over its limit. Line
        // breaks around the content are trimmed.
        TAppQuestionSendResult r = TAppQuestionUpdater::SendReply(
            fake, Product, "t", DatabaseId, 4, "\r\nDziękuję\r\n", 7, QString(101, 'n') + "\n");
        QVERIFY(r.Succeeded());
        QCOMPARE(r.Revision, qint64(9));
        r = TAppQuestionUpdater::CloseQuestion(fake, Product, "t", DatabaseId, 4);
        QCOMPARE(r.Revision, qint64(9));
        QCOMPARE(fake->Operations,
                 (QStringList{QStringLiteral("questionreply"), QStringLiteral("questionclose")}));
        // The three bodies compared below share this opening and differ only in what follows the
        // identifier.
        const QByteArray start = QByteArray(R"({"product":"VARNO_ORVELA","token":"t","databaseId":")") +
                                 DatabaseId.toLatin1() + "\",";
        QCOMPARE(fake->Bodies[0],
                 start + "\"id\":4,\"content\":\"Dzi\\u0119kuj\\u0119\",\"author\":{\"id\":7,\"name\":\"" +
                     QByteArray(100, 'n') + "\"}}");
        QCOMPARE(fake->Bodies[1], start + "\"id\":4}");
        // The body that asks for threads is built by a free function, so it is checked here
        // without a server; 12 is the revision the caller already has.
        QCOMPARE(QuestionThreadsBody(Product, "t", DatabaseId, 12), start + "\"since\":12}");
    }

    void settings()
    {
        TAppQuestionSettings s;
        s.Messages.UserId = 7;
        s.Messages.ServiceBaseUrl = QStringLiteral("https://serwis.example/api/");
        s.UserName = QStringLiteral(" \t ");
        // A name of white space alone falls back to one made from the user's number, so a question
        // never goes out with an empty author here.
        QCOMPARE(s.AuthorName(), QStringLiteral("Użytkownik 7"));
        QCOMPARE(s.AreaList(), DefaultQuestionAreas());
        QVERIFY(!s.UsableStores());
        QCOMPARE(s.Technical().Database, QString());
        // With no version set, the one of the program file is used.
        QCOMPARE(s.Technical().AppVersion, ProgramFileVersion());
        // With no server set, one for HTTP is built from the service address. The cast shows the
        // type chosen; in questionSent the server that was set is used instead.
        auto http = std::dynamic_pointer_cast<TAppQuestionHttpServer>(s.QuestionServer());
        QVERIFY(http);
        QCOMPARE(http->BaseUrl(), s.Messages.ServiceBaseUrl);
    }

    // The HTTP server posts to base address + operation and hands back status and body as they came.
    void httpServer()
    {
        TServiceStandIn service;
        service.SetHandler([](const TStandInRequest&) {
            TStandInReply reply;
            reply.Status = 429;
            reply.Body = R"({"ok":false,"code":"QUESTION_LIMIT","limit":{"max":3,"days":14,"used":3}})";
            return reply;
        });
        auto server = std::make_shared<TAppQuestionHttpServer>(service.BaseUrl(), service.Transport());
        const TAppQuestionSendResult r =
            TAppQuestionUpdater::SendQuestion(server, Product, "t", DatabaseId, Request());
        // Same numbers as in the refusals row, but without nextAt: the text stops after the first
        // sentence and names no time.
        QCOMPARE(r.Error, QStringLiteral("Wykorzystano limit 3 pytań w ciągu 14 dni."));
        QCOMPARE(r.Limit.Days, 14);
        QCOMPARE(service.Requests().size(), 1);
        QCOMPARE(service.Requests()[0].Path, QByteArray("/api/question"));
        QCOMPARE(service.Requests()[0].Headers.value("content-type"),
                 QByteArray("application/json; charset=utf-8"));

        // Nobody listens any more: a transport failure, without a code.
        {
            TServiceStandIn closed;
            server = std::make_shared<TAppQuestionHttpServer>(closed.BaseUrl(), closed.Transport());
        }
        const TAppQuestionSendResult failed =
            TAppQuestionUpdater::CloseQuestion(server, Product, "t", DatabaseId, 4);
        // Only the beginning is compared, since the rest is the transport's own message and can
        // differ between systems.
        QVERIFY2(failed.Error.startsWith(QStringLiteral("Brak połączenia z serwerem Varno: ")),
                 qPrintable(failed.Error));
        QCOMPARE(failed.ErrorCode, QString());
    }

    void runAndStart()
    {
        // No work at all yields a default result, and an empty error counts as success.
        QVERIFY(TAppQuestionUpdater::RunSend(nullptr).Succeeded());
        // The exception is turned into a result with its text and code and does not reach the
        // caller.
        const TAppQuestionSendResult thrown = TAppQuestionUpdater::RunSend(
            []() -> TAppQuestionSendResult { throw EAppQuestionError(QStringLiteral("Błąd."), "X"); });
        QCOMPARE(thrown.Error, QStringLiteral("Błąd."));
        QCOMPARE(thrown.ErrorCode, QStringLiteral("X"));

        // A window closed while its send runs has dropped its cancel: the result is dropped.
        auto fake = Answering(200, R"({"ok":true,"id":5})");
        QList<int> delivered;
        const TAppJobCancelPtr cancel = NewJobCancel();
        // Holds its own share of the server, so a send that is still running on a pool thread
        // keeps it alive.
        const auto work = [fake] {
            return TAppQuestionUpdater::SendQuestion(fake, Product, "t", DatabaseId, Request());
        };
        // Records the negated number, so the list tells which of the two callbacks ran: -5 would
        // be the cancelled one, 5 the other.
        TAppQuestionUpdater::StartSend(work, cancel,
                                       [&](const TAppQuestionSendResult& R) { delivered << -R.Id; });
        TAppQuestionUpdater::StartSend(work, NewJobCancel(), [&](const TAppQuestionSendResult& R) {
            // The work runs on a pool thread, but the result has to arrive on the main thread,
            // where windows may be touched.
            QCOMPARE(QThread::currentThread(), qApp->thread());
            delivered << R.Id;
        });
        // The send may already have finished by now, which makes no difference: its callback needs
        // the main thread's events, and these are not handled before the lines below.
        cancel->Drop();
        // The order matters: first let both workers end, then deliver what they posted. The other
        // way round, a result posted late would be missed.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(fake->Operations.size(), 2); // the cancelled send still went out
        QCOMPARE(delivered, QList<int>{5});
    }
    void pages_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("threads");
        // A deletion carries nothing but the number and the flag, and it still counts as a thread
        // of the page.
        const QByteArray deleted = "[{\"id\":4,\"deleted\":true}]";
        // The bare 7 between the two objects is passed over without failing the page, so two
        // threads remain.
        QTest::newRow("two threads") << QuestionPage(3, 9, false,
                                                     "[" + ThreadJson(1) + ",7," + ThreadJson(2, true) + "]")
                                     << QString() << 2;
        // Hexadecimal digits of an identifier mean the same in either case, so the comparison must
        // ignore it.
        QTest::newRow("identifier in other letter case")
            << QuestionPage(3, 3, false, deleted, {}, DatabaseId.toUpper()) << QString() << 1;
        QTest::newRow("another identifier")
            << QuestionPage(3, 3, false, deleted, {}, QStringLiteral("1f8fad5b-d9cb-469f-a165-70867728950e"))
            << "Pytania z serwera dotyczą innego zapytania - pominięto je." << 0;
        // Product and identifier are right, yet without a since the page cannot be matched to the
        // request and is refused like a foreign one. The revision is missing too, but the mismatch
        // is what gets reported.
        QTest::newRow("no since") << QByteArray("{\"product\":\"VARNO_ORVELA\",\"databaseId\":\"") +
                                         DatabaseId.toLatin1() + "\",\"questions\":[]}"
                                  << "Pytania z serwera dotyczą innego zapytania - pominięto je." << 0;
        // pages() asks with since 3, so revision 2 would move the store backwards; 3, as in the
        // rows around, is allowed and means nothing newer.
        QTest::newRow("revision below since")
            << QuestionPage(3, 2, false, "[]") << "Nieprawidłowa rewizja pytań z serwera." << 0;
        QTest::newRow("no list") << QuestionPage(3, 3, false, "{}")
                                 << "Dane z serwera nie zawierają listy pytań." << 0;
        // Numbers start above 0, and this holds even for a deletion.
        QTest::newRow("thread 0") << QuestionPage(3, 3, false, "[{\"id\":0,\"deleted\":true}]")
                                  << "Nieprawidłowy numer pytania z serwera." << 0;
        // The search text runs on into lastEntryAt so that only the thread's own createdAt is
        // removed; the one of the entry is followed by content and stays. The message ends in ":
        // ." because the missing date is quoted as empty text.
        QByteArray noDate = ThreadJson(3);
        noDate.replace("\"createdAt\":\"2026-04-01T08:00:00\",\"lastEntryAt", "\"lastEntryAt");
        QTest::newRow("no createdAt") << QuestionPage(3, 3, false, "[" + noDate + "]")
                                      << "Nieprawidłowa data w danych pytań z serwera: ." << 0;
        // Changes only the entry's writer, since lastFrom is spelled differently. Entry 31 in the
        // message is 3 * 10 + 1.
        QByteArray maker = ThreadJson(3);
        maker.replace("\"from\":\"client\"", "\"from\":\"maker\"");
        QTest::newRow("entry from the maker's other name")
            << QuestionPage(3, 3, false, "[" + maker + "]") << "Nieznany autor wpisu 31 pytania 3 z serwera."
            << 0;
        QByteArray status = ThreadJson(3);
        status.replace("\"status\":\"new\"", "\"status\":\"waiting\"");
        QTest::newRow("unknown status") << QuestionPage(3, 3, false, "[" + status + "]")
                                        << "Nieznany stan pytania 3 z serwera: waiting." << 0;
        QByteArray lastFrom = ThreadJson(3);
        lastFrom.replace("\"lastFrom\":\"client\"", "\"lastFrom\":\"\"");
        QTest::newRow("unknown last writer") << QuestionPage(3, 3, false, "[" + lastFrom + "]")
                                             << "Nieznany autor ostatniego wpisu pytania 3 z serwera." << 0;
        // The subject is trimmed before the check, so two blanks are no subject, and the whole
        // page is refused for it.
        QByteArray subject = ThreadJson(3);
        subject.replace("\" Temat 3 \"", "\"  \"");
        QTest::newRow("no subject") << QuestionPage(3, 3, false, "[" + subject + "]")
                                    << "Pytanie 3 z serwera nie ma tematu." << 0;
    }
    void pages()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, error);
        QFETCH(int, threads);
        QByteArray privateKey, publicKey;
        TLicenseSignature::GenerateKeyPair(privateKey, publicKey);
        TAppQuestionPage page;
        // An expected empty error means that nothing was thrown. The assignment takes place only
        // if parsing returns, so after a refusal page is still the default one with 0 threads: one
        // bad thread leaves no part of its page.
        QCOMPARE(ExceptionMessage([&] {
                     page = ParseQuestionPage(TLicenseSignature::CreateToken(payload, privateKey), publicKey,
                                              Product, DatabaseId, 3);
                 }),
                 error);
        QCOMPARE(page.Threads.size(), threads);
    }

    void threadRead()
    {
        QByteArray privateKey, publicKey;
        TLicenseSignature::GenerateKeyPair(privateKey, publicKey);
        QByteArray thread = ThreadJson(2, true);
        // Slips one more member in before the entries, which ThreadJson itself does not write.
        thread.replace("\"entries\"", "\"deleteAt\":\"2026-07-01T00:00:00\",\"entries\"");
        const TAppQuestionPage page = ParseQuestionPage(
            TLicenseSignature::CreateToken(
                QuestionPage(0, 4, true, "[" + thread + "]",
                             ",\"retentionDays\":30,\"limit\":{\"max\":3,\"days\":14,\"used\":2}"),
                privateKey),
            publicKey, Product, DatabaseId, 0);
        QCOMPARE(page.Revision, qint64(4));
        QVERIFY(page.More);
        QCOMPARE(page.RetentionDays, 30);
        QCOMPARE(page.Limit.Used, 2);
        const TAppQuestionThread& t = page.Threads.first();
        QCOMPARE(t.Subject, QStringLiteral("Temat 2"));
        QCOMPARE(t.Status, aqsAnswered);
        QCOMPARE(t.LastFrom, aqfVarno);
        QCOMPARE(t.AuthorId, 7);
        // A time without a zone is taken as local time, unchanged.
        QCOMPARE(t.DeleteAt, QDateTime(QDate(2026, 7, 1), QTime(0, 0)));
        QCOMPARE(t.Entries.size(), 2); // the number among them is passed over
        QCOMPARE(t.Entries[0].Author, QStringLiteral("Jan"));
        QCOMPARE(t.Entries[1].From, aqfVarno);
        // The Z makes this time UTC, so it is stored converted. The expected value is converted
        // the same way, which keeps the test independent of the machine's time zone.
        QCOMPARE(t.Entries[1].CreatedAt, QDateTime(QDate(2026, 4, 2), QTime(8, 0), Qt::UTC).toLocalTime());

        // A retention that is no whole number of days counts as absent, not as "keep for good".
        const TAppQuestionPage odd =
            ParseQuestionPage(TLicenseSignature::CreateToken(
                                  QuestionPage(0, 0, false, "[]", ",\"retentionDays\":\"30\""), privateKey),
                              publicKey, Product, DatabaseId, 0);
        QCOMPARE(odd.RetentionDays, -1);

        // A wrong key: the page is refused as badly signed.
        QByteArray otherPrivate, otherPublic;
        TLicenseSignature::GenerateKeyPair(otherPrivate, otherPublic);
        // The token is properly signed with the first private key and fails only because it is
        // checked against the second public key.
        QCOMPARE(ExceptionMessage([&] {
                     ParseQuestionPage(
                         TLicenseSignature::CreateToken(QuestionPage(0, 0, false, "[]"), privateKey),
                         otherPublic, Product, DatabaseId, 0);
                 }),
                 QStringLiteral("Pytania z serwera mają nieprawidłowy podpis - pominięto je."));
    }

    void pageLoop()
    {
        auto server = std::make_shared<TPageQuestionServer>();
        // A chain: the revision of each page is the since of the next request, 0, 10, 20, 30, and
        // "more" false ends it at 35. Limit and retention stand on different pages to show that a
        // page without them leaves the earlier value alone.
        server->Serve({{0, QuestionPage(0, 10, true, "[" + ThreadJson(1) + "]",
                                        ",\"limit\":{\"max\":3,\"days\":14,\"used\":1}")},
                       {10, QuestionPage(10, 20, true, "[" + ThreadJson(2) + "]", ",\"limit\":{\"max\":0}")},
                       {20, QuestionPage(20, 30, true, "[" + ThreadJson(3) + "]", ",\"retentionDays\":0")},
                       {30, QuestionPage(30, 35, false, "[" + ThreadJson(4, true) + "]")}});
        const TAppQuestionDownload d =
            TAppQuestionUpdater::Download(server, server->PublicKey, Product, "t", DatabaseId, 0);
        QCOMPARE(d.Error, QString());
        QCOMPARE(d.Revision, qint64(35));
        QCOMPARE(d.Threads.size(), 4);
        QCOMPARE(d.Limit.Used, 1); // the page with "max" 0 did not replace it
        // 0 comes from the third page and is a real value, distinct from the -1 for absent; the
        // fourth page has no retention and does not reset it.
        QCOMPARE(d.RetentionDays, 0);
        QCOMPARE(server->Operations, QStringList(4, QStringLiteral("questions")));
        // The last of the four requests asks from the revision of the third page.
        QVERIFY(server->Bodies[3].endsWith("\"since\":30}"));

        // Stored: a retention of 0 as 0, the limit of the first page.
        TQuestionDatabase db;
        const TAppQuestionUpdateResult r = TAppQuestionUpdater::Apply(db.Store, d);
        QCOMPARE(r.Summary(),
                 QStringLiteral("Pytania do Varno z serwera: nowych 4, zmienionych 0, usuniętych 0."));
        QCOMPARE(db.Store.Revision(), qint64(35));
        QCOMPARE(db.Store.RetentionDays(), 0);
        QCOMPARE(db.Store.Limit().Max, 3);
        // Only thread 4 has an entry of the maker, so user 7 has one unread answer.
        QCOMPARE(db.Store.UnreadAnswers(7, false), 1);
    }

    void pageLoopEnds_data()
    {
        QTest::addColumn<bool>("sameRevision");
        QTest::newRow("revision equal to since") << true;
        QTest::newRow("50 pages a run") << false;
    }
    void pageLoopEnds()
    {
        QFETCH(bool, sameRevision);
        // Both rows offer "more" without end, so the loop has to stop on its own. A revision equal
        // to since would bring the same page again, hence one request.
        auto server = std::make_shared<TPageQuestionServer>();
        QMap<qint64, QByteArray> pages;
        // 61 pages, more than a run may fetch: the requests with since 0 to 49 end at revision 50,
        // and the stop comes from the cap, not from a refusal. The next run can go on from there,
        // which is why it is no error.
        for (qint64 since = 0; since <= 60; ++since)
            pages[since] = QuestionPage(since, sameRevision ? since : since + 1, true, "[]");
        server->Serve(pages);
        const TAppQuestionDownload d =
            TAppQuestionUpdater::Download(server, server->PublicKey, Product, "t", DatabaseId, 0);
        QCOMPARE(d.Error, QString());
        QCOMPARE(server->Operations.size(), sameRevision ? 1 : 50);
        QCOMPARE(d.Revision, sameRevision ? qint64(0) : qint64(50));
        QCOMPARE(d.RetentionDays, -1);
    }

    // A failure in any page fails the run: nothing of it is stored, the check time stays.
    void failedRunStoresNothing()
    {
        auto server = std::make_shared<TPageQuestionServer>();
        // The first page is good and holds a thread, the second names another database. That
        // thread must be discarded as well.
        server->Serve({{5, QuestionPage(5, 10, true, "[" + ThreadJson(1) + "]")},
                       {10, QuestionPage(10, 12, false, "[" + ThreadJson(2) + "]", {},
                                         QStringLiteral("1f8fad5b-d9cb-469f-a165-70867728950e"))}});
        const TAppQuestionDownload d =
            TAppQuestionUpdater::Download(server, server->PublicKey, Product, "t", DatabaseId, 5);
        QCOMPARE(d.Error, QStringLiteral("Pytania z serwera dotyczą innego zapytania - pominięto je."));
        QVERIFY(d.Threads.isEmpty());
        // Back at the since of the start, not at the 10 of the good page; otherwise the next run
        // would skip the thread that was thrown away.
        QCOMPARE(d.Revision, qint64(5));
        QCOMPARE(d.Since, qint64(5));

        TQuestionDatabase db;
        const TAppQuestionUpdateResult r = TAppQuestionUpdater::Apply(db.Store, d);
        // For a failed run the summary gives the error in place of the counts.
        QCOMPARE(r.Summary(), QStringLiteral("Pytania do Varno z serwera: ") + d.Error);
        QCOMPARE(db.Store.Count(), 0);
        QVERIFY(!db.Store.LastCheck().isValid());

        // Without a page for the since: the service's refusal is the run's error.
        const TAppQuestionDownload refused =
            TAppQuestionUpdater::Download(server, server->PublicKey, Product, "t", DatabaseId, 0);
        // The only pages are for 5 and 10, so since 0 meets the 404 refusal, whose text is handed
        // on.
        QCOMPARE(refused.Error, QStringLiteral("Brak strony."));
        // An envelope without the page.
        const TAppQuestionDownload empty = TAppQuestionUpdater::Download(
            Answering(200, R"({"ok":true})"), server->PublicKey, Product, "t", DatabaseId, 0);
        QCOMPARE(empty.Error, QStringLiteral("Serwer Varno nie zwrócił pytań."));
        QCOMPARE(TAppQuestionUpdater::Download(nullptr, {}, Product, "t", DatabaseId, 0).Error,
                 QStringLiteral("Brak połączenia z serwerem Varno."));
    }

    // Covers a run that started at revision 5 while another one brought the store to 8. Its
    // threads are passed over although its revision 9 is higher, as they were gathered from an
    // outdated starting point.
    void applyAfterNewerRun()
    {
        TQuestionDatabase db;
        db.Store.Apply({}, 8, TAppQuestionLimit(), -1);
        // Clears the time of the last check that the line above may have left, so a valid time
        // further down must come from the Apply under test.
        db.Connection().Execute(QStringLiteral("UPDATE pytanie_stan SET sprawdzono = NULL"));
        TAppQuestionDownload d;
        d.Since = 5;
        d.Revision = 9;
        TAppQuestionThread t;
        t.Id = 1;
        t.Subject = QStringLiteral("x");
        d.Threads << t;
        const TAppQuestionUpdateResult r = TAppQuestionUpdater::Apply(db.Store, d);
        QCOMPARE(r.Summary(),
                 QStringLiteral("Pytania do Varno z serwera: nowych 0, zmienionych 0, usuniętych 0."));
        QCOMPARE(db.Store.Count(), 0);
        // Stays at 8, so the next run asks from there and gets again whatever this one had beyond
        // it.
        QCOMPARE(db.Store.Revision(), qint64(8));
        QVERIFY(db.Store.LastCheck().isValid());

        // A store that refuses the data: the run's text, nothing kept.
        d.Since = 8;
        d.Threads.first().Id = 0;
        QCOMPARE(TAppQuestionUpdater::Apply(db.Store, d).Error,
                 QStringLiteral("Nie zapisano pytań w bazie: Nieprawidłowy numer pytania z serwera."));
        // Revision 9 must not remain after the refusal, or the threads that were not saved would
        // never be asked for again.
        QCOMPARE(db.Store.Revision(), qint64(8));
    }

    // The whole road over HTTP on 127.0.0.1, pages signed by the stand-in's key; a window that
    // has closed meanwhile gets nothing.
    void startDownload()
    {
        TServiceStandIn service;
        TQuestionDatabase db;
        const QString databaseId = db.Store.DatabaseId();
        service.SetHandler([&](const TStandInRequest& R) {
            TStandInReply reply;
            // The page echoes the since it was asked for, as any other would be refused. The same
            // handler thus suits both runs.
            const qint64 since = QJsonDocument::fromJson(R.Body).object().value("since").toInteger();
            reply.Body = TServiceStandIn::Envelope(
                QStringLiteral("questions"),
                service.Sign(QuestionPage(since, 3, false, "[" + ThreadJson(1, true) + "]", {}, databaseId)));
            return reply;
        });
        TAppQuestionSettings settings;
        settings.Messages.Product = Product;
        settings.Messages.PublicKey = service.PublicKey();
        settings.Messages.ServiceBaseUrl = service.BaseUrl();
        settings.Messages.Transport = service.Transport();

        // The first run gets a token that is dropped right after the start; only its callback is
        // to be suppressed, not its request.
        const TAppJobCancelPtr closed = NewJobCancel();
        int dropped = 0;
        TAppQuestionUpdater::StartDownload(settings.QuestionServer(), settings.PublicKeyBytes(),
                                           settings.ProductCode(), settings.CurrentToken(), databaseId,
                                           db.Store.Revision(), closed,
                                           [&](const TAppQuestionDownload&) { ++dropped; });
        closed->Drop();
        // Empty until the callback has run, which tells "not delivered yet" from a result without
        // changes.
        std::optional<TAppQuestionUpdateResult> result;
        TAppQuestionUpdater::StartDownload(settings.QuestionServer(), settings.PublicKeyBytes(),
                                           settings.ProductCode(), settings.CurrentToken(), databaseId,
                                           db.Store.Revision(), NewJobCancel(),
                                           [&](const TAppQuestionDownload& D) {
                                               QCOMPARE(QThread::currentThread(), qApp->thread());
                                               // The store is written here, on the main thread
                                               // where it was made; the worker is given only values
                                               // such as the identifier and the revision.
                                               result = TAppQuestionUpdater::Apply(db.Store, D);
                                           });
        // Handles events while it waits, without which the callback could not run. Both requests
        // are awaited because the two runs may reach the service in either order.
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value() && service.Requests().size() == 2, 20000);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        // Anything still queued is delivered before dropped is checked, so a callback that came
        // late would be noticed.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(dropped, 0);
        QCOMPARE(result->Error, QString());
        QCOMPARE(result->Applied.Added, 1);
        QCOMPARE(db.Store.Revision(), qint64(3));
        // It does not matter which run this request belongs to, as both use the same path.
        QCOMPARE(service.Requests()[0].Path, QByteArray("/api/questions"));
        TAppQuestionThread thread;
        QVERIFY(db.Store.Find(1, 7, false, thread));
        QCOMPARE(thread.Entries.size(), 2);
        QVERIFY(thread.HasNewAnswer());
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so the .moc include that follows has to
// stay, or its meta-object code would be missing at link time.
ORVELA_TEST_MAIN(TestAppQuestionUpdater)
#include "tst_uAppQuestionUpdater.moc"
