#include "uServiceStandIn.h"
#include "uTestDatabase.h"
#include "uTestSupport.h"

#include "foundation/uAppDate.h"
#include "service/uAppJsonWriter.h"
#include "service/uAppQuestionRepository.h"
#include "service/uAppQuestionUpdater.h"

#include <QMutex>
#include <QThreadPool>

#include <optional>

namespace {

// Also the form the settings must turn " varno_orvela " into.
const QString Product = QStringLiteral("VARNO_ORVELA");
// The accepted form, without braces; the same identifier inside braces is refused.
const QString DatabaseId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// The service in process: every request is recorded and answered by Reply (status and body).
class TFakeQuestionServer : public IAppQuestionServer
{
public:
    // Can run on several pool threads at once, so the two lists are filled under the lock, as a
    // pair: entry n of Operations belongs to entry n of Bodies. Reply is called after the lock is
    // released, so a slow answer does not hold up other requests. With no Reply set the answer is
    // status 0 and an empty text.
    QString Post(const QString& AOperation, const QByteArray& ARequest, int& AStatusCode) override
    {
        {
            const QMutexLocker lock(&Mutex);
            Operations << AOperation;
            Bodies << ARequest;
        }
        const QPair<int, QString> reply = Reply ? Reply(AOperation, ARequest) : qMakePair(0, QString());
        AStatusCode = reply.first;
        return reply.second;
    }
    std::function<QPair<int, QString>(const QString&, const QByteArray&)> Reply;
    // Guards the lists while requests run. The tests read them without it, once the exchanges have
    // ended.
    QMutex Mutex;
    QStringList Operations;
    QList<QByteArray> Bodies;
};

// Gives every operation the same answer. The lambda keeps copies of the status and body, so it
// stays valid after this function returns.
std::shared_ptr<TFakeQuestionServer> Answering(int AStatus, const QString& ABody)
{
    auto server = std::make_shared<TFakeQuestionServer>();
    server->Reply = [=](const QString&, const QByteArray&) { return qMakePair(AStatus, ABody); };
    return server;
}

// A request that passes validation as it stands. A test replaces single fields, so a refusal can
// be put down to the field it changed.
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
    void initTestCase() { RegisterQuestionSchema(); }

    // Nothing is posted when the check before the exchange or validation fails.
    void refusedBeforeSending_data()
    {
        // The operation names here are the test's own words for choosing a method, not the names
        // that are posted. With server false a null pointer is passed.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("databaseId");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("error");
        QTest::newRow("no server") << "question" << false << DatabaseId << "T"
                                   << "A"
                                   << "C"
                                   << "Brak połączenia z serwerem Varno.";
        // Closing a question takes no subject, area or content, so the braces are the only thing
        // that can be refused.
        QTest::newRow("identifier with braces")
            << "close" << true << QLatin1Char('{') + DatabaseId + QLatin1Char('}') << "T"
            << "A"
            << "C"
            << "Nieprawidłowy identyfikator bazy programu.";
        // Spaces and a tab count as no subject.
        QTest::newRow("blank subject") << "question" << true << DatabaseId << " \t "
                                       << "A"
                                       << "C"
                                       << "Wpisz temat pytania.";
        QTest::newRow("no area") << "question" << true << DatabaseId << "T"
                                 << ""
                                 << "C"
                                 << "Wybierz obszar pytania.";
        // A reply passes neither subject nor area, so those columns are unused; its content has
        // the same limit of 1000 as a question.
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
        // The fake would answer with a success, so a check that let the request through would show
        // up as a succeeded result and a recorded operation.
        auto fake = Answering(200, QStringLiteral(R"({"ok":true,"id":1})"));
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
        // Codes come from the service, and it was not asked, so a local refusal has only a text.
        QCOMPARE(result.ErrorCode, QString());
        QVERIFY(fake->Operations.isEmpty());
    }

    // Each row is a raw answer and what becomes of it. The column limitMax is the limit's number
    // as received, 0 when the answer has none.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("limitMax");
        // The same moment as nextAt in the row below. The expected text goes through DateTimeText,
        // so the row does not depend on how that writes a date.
        const QDateTime next(QDate(2026, 5, 20), QTime(9, 15));
        QTest::newRow("limit with its numbers and time")
            << 429
            << R"({"ok":false,"code":"QUESTION_LIMIT","error":"limit","limit":{"max":3,"days":14,"used":3,)"
               R"("nextAt":"2026-05-20T09:15:00"}})"
            << QStringLiteral("Wykorzystano limit 3 pytań w ciągu 14 dni. Kolejne pytanie można zadać od ") +
                   DateTimeText(next) + QStringLiteral(".")
            << "QUESTION_LIMIT" << 3;
        // The sentence falls back to 5 questions in 7 days, but the result's own limit stays 0, so
        // the fallback numbers do not pass for the service's.
        QTest::newRow("limit without numbers") << 429 << R"({"ok":false,"code":"QUESTION_LIMIT"})"
                                               << "Wykorzystano limit 5 pytań w ciągu 7 dni."
                                               << "QUESTION_LIMIT" << 0;
        // An error of spaces counts as none and gives the general sentence; in the next row " Za
        // długi " is trimmed and put after a colon.
        QTest::newRow("invalid, blank error")
            << 400 << R"({"ok":false,"code":"QUESTION_INVALID","error":"  "})"
            << "Serwer Varno odrzucił dane pytania - sprawdź temat, obszar i treść."
            << "QUESTION_INVALID" << 0;
        QTest::newRow("invalid with error")
            << 400 << R"({"ok":false,"code":"QUESTION_INVALID","error":" Za długi "})"
            << "Serwer Varno odrzucił dane pytania: Za długi"
            << "QUESTION_INVALID" << 0;
        // This code means that the service does not know the operation. A question that is missing
        // has the same HTTP status but the code QUESTION_NOT_FOUND, so the status alone cannot
        // choose the text.
        QTest::newRow("operation unknown")
            << 404 << R"({"ok":false,"code":"NOT_FOUND"})"
            << "Serwer Varno nie obsługuje jeszcze pytań - wymaga aktualizacji "
               "serwera licencji."
            << "NOT_FOUND" << 0;
        QTest::newRow("unavailable")
            << 503 << R"({"ok":false,"code":"QUESTIONS_UNAVAILABLE"})"
            << "Pytania do Varno są chwilowo niedostępne na serwerze - spróbuj później."
            << "QUESTIONS_UNAVAILABLE" << 0;
        // With an unknown code and no error text, the HTTP status is all there is to tell the
        // user.
        QTest::newRow("other code, no error") << 409 << R"({"ok":false,"code":"CONFLICT"})"
                                              << "Serwer Varno odrzucił żądanie (kod HTTP 409)."
                                              << "CONFLICT" << 0;
        // Codes are compared with their letter case. This one is not taken for QUESTION_CLOSED, so
        // the service's own text is shown instead of the program's sentence, and the code is
        // handed on as it came.
        QTest::newRow("code in other letter case")
            << 409 << R"({"ok":false,"code":"question_closed","error":"Zamknięte."})"
            << "Zamknięte."
            << "question_closed" << 0;
        // For a new question an answer of ok without a number is still a failure, as the question
        // could not be found again. Replies and closings do without it.
        QTest::newRow("success without id") << 200 << R"({"ok":true,"revision":4})"
                                            << "Serwer Varno nie zwrócił numeru pytania."
                                            << "" << 0;
        // Spaces and line breaks alone count as an empty body, reported apart from one that is not
        // JSON.
        QTest::newRow("blank body") << 200 << " \r\n"
                                    << "Pusta odpowiedź serwera Varno (kod HTTP 200)."
                                    << "" << 0;
        QTest::newRow("HTML page") << 502 << "<html>Bad gateway</html>"
                                   << "Nieprawidłowa odpowiedź serwera Varno (kod HTTP 502)."
                                   << "" << 0;
    }
    // Every row sends the same valid question, so what differs in the result comes from the
    // answer. The id must stay 0, since no question was made.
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
        // The number is the one the caller passed, kept although the reply was refused.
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
        // Declared first, because the store and the Connection lambda both refer to it and must
        // not outlive it.
        TTestDatabase db;
        TAppQuestionRepository store(&db.Connection(), Product);
        store.CreateSchema();
        auto fake =
            Answering(200, R"({"ok":true,"id":17,"revision":41,"limit":{"max":3,"days":14,"used":1}})");
        TAppQuestionSettings settings;
        // The product, token, user name and version are given with stray spaces, breaks or letter
        // case on purpose; the expected body shows each one cleaned.
        settings.Messages.Product = QStringLiteral(" varno_orvela ");
        settings.Messages.UserId = 7;
        settings.Messages.AccessToken = [] { return QStringLiteral(" żeton\n"); };
        settings.Messages.Connection = [&] { return &db.Connection(); };
        settings.Server = fake;
        settings.UserName = QStringLiteral("  Jan\tKowalski ");
        settings.AppVersion = QStringLiteral(" 2.5.1.0 ");

        TAppQuestionRequest request = Request();
        request.Subject = QStringLiteral("  Wydruk  faktury ");
        request.Content = QStringLiteral("Linia 1\r\nLinia 2\r\n");
        request.AuthorId = settings.UserId();
        request.AuthorName = settings.AuthorName();
        request.Technical = settings.Technical();
        // The kind of database is read from the connection, not set by the test.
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
        const QByteArray expected =
            "{\"product\":\"VARNO_ORVELA\",\"token\":\"\\u017ceton\",\"databaseId\":\"" +
            store.DatabaseId().toLatin1() +
            "\",\"subject\":\"Wydruk faktury\",\"area\":\"Wydruki\",\"content\":\"Linia 1\\u000aLinia 2\","
            "\"author\":{\"id\":7,\"name\":\"Jan Kowalski\"},\"technical\":{\"appVersion\":\"2.5.1.0\","
            "\"os\":" +
            TAppJsonWriter::Quote(request.Technical.Os).toLatin1() + ",\"database\":\"SQLite\"}}";
        QCOMPARE(fake->Bodies.first(), expected);
        // An identifier the store made itself must pass the check that refuses a badly formed one
        // before sending.
        QVERIFY(IsQuestionDatabaseId(store.DatabaseId()));
    }

    void replyAndCloseSent()
    {
        // No id in this answer, which is a success for a reply and a closing.
        auto fake = Answering(200, R"({"ok":true,"revision":9})");
        // The content loses the breaks at its ends. The author's name is 101 letters and a line
        // break, and is cut to 100 letters.
        TAppQuestionSendResult r = TAppQuestionUpdater::SendReply(
            fake, Product, "t", DatabaseId, 4, "\r\nDziękuję\r\n", 7, QString(101, 'n') + "\n");
        QVERIFY(r.Succeeded());
        QCOMPARE(r.Revision, qint64(9));
        r = TAppQuestionUpdater::CloseQuestion(fake, Product, "t", DatabaseId, 4);
        QCOMPARE(r.Revision, qint64(9));
        QCOMPARE(fake->Operations,
                 (QStringList{QStringLiteral("questionreply"), QStringLiteral("questionclose")}));
        // The members that all three bodies begin with, in this order; each body then adds its
        // own.
        const QByteArray start = QByteArray(R"({"product":"VARNO_ORVELA","token":"t","databaseId":")") +
                                 DatabaseId.toLatin1() + "\",";
        QCOMPARE(fake->Bodies[0],
                 start + "\"id\":4,\"content\":\"Dzi\\u0119kuj\\u0119\",\"author\":{\"id\":7,\"name\":\"" +
                     QByteArray(100, 'n') + "\"}}");
        // A closing carries the question's number and no author.
        QCOMPARE(fake->Bodies[1], start + "\"id\":4}");
        QCOMPARE(QuestionThreadsBody(Product, "t", DatabaseId, 12), start + "\"since\":12}");
    }

    // What the settings give when little is set: a blank user name becomes one made from the
    // user's number, no areas means the default list, no connection means an empty database kind,
    // and an unset version is the program's own.
    void settings()
    {
        TAppQuestionSettings s;
        s.Messages.UserId = 7;
        s.Messages.ServiceBaseUrl = QStringLiteral("https://serwis.example/api/");
        s.UserName = QStringLiteral(" \t ");
        QCOMPARE(s.AuthorName(), QStringLiteral("Użytkownik 7"));
        QCOMPARE(s.AreaList(), DefaultQuestionAreas());
        QVERIFY(!s.UsableConnection());
        QCOMPARE(s.Technical().Database, QString());
        QCOMPARE(s.Technical().AppVersion, ProgramFileVersion());
        // With no server set, one that speaks HTTP is made from the base address. The cast fails
        // for another kind, and the address must come through unchanged.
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
        // This answer has no nextAt, so the sentence ends without the time of the next question.
        QCOMPARE(r.Error, QStringLiteral("Wykorzystano limit 3 pytań w ciągu 14 dni."));
        QCOMPARE(r.Limit.Days, 14);
        QCOMPARE(service.Requests().size(), 1);
        // The operation is appended to the base address, which already ends in /api/.
        QCOMPARE(service.Requests()[0].Path, QByteArray("/api/question"));
        QCOMPARE(service.Requests()[0].Headers.value("content-type"),
                 QByteArray("application/json; charset=utf-8"));

        // Nobody listens any more: a transport failure, without a code.
        {
            // Lives only inside this block: its address is taken while it exists, and by the time
            // of the send it has been destroyed.
            TServiceStandIn closed;
            server = std::make_shared<TAppQuestionHttpServer>(closed.BaseUrl(), closed.Transport());
        }
        const TAppQuestionSendResult failed =
            TAppQuestionUpdater::CloseQuestion(server, Product, "t", DatabaseId, 4);
        // Only the start is compared, because the rest is the transport's own description and can
        // differ between systems.
        QVERIFY2(failed.Error.startsWith(QStringLiteral("Brak połączenia z serwerem Varno: ")),
                 qPrintable(failed.Error));
        QCOMPARE(failed.ErrorCode, QString());
    }

    // RunSend turns whatever happens into a result: empty work gives a success, and an exception
    // gives its text and code. StartSend runs the work on a pool thread and hands the result to
    // the main thread, unless the token was cancelled.
    void runAndStart()
    {
        QVERIFY(TAppQuestionUpdater::RunSend(nullptr).Succeeded());
        const TAppQuestionSendResult thrown = TAppQuestionUpdater::RunSend(
            []() -> TAppQuestionSendResult { throw EAppQuestionError(QStringLiteral("Błąd."), "X"); });
        QCOMPARE(thrown.Error, QStringLiteral("Błąd."));
        QCOMPARE(thrown.ErrorCode, QStringLiteral("X"));

        // A window closed while its send runs has cancelled its token: the result is dropped.
        auto fake = Answering(200, R"({"ok":true,"id":5})");
        QList<int> delivered;
        const TAppMessageCancelPtr cancel = NewQuestionCancel();
        const auto work = [fake] {
            return TAppQuestionUpdater::SendQuestion(fake, Product, "t", DatabaseId, Request());
        };
        // Would add -5 if it were called, which the final comparison could tell from the 5 of the
        // other send.
        TAppQuestionUpdater::StartSend(work, cancel,
                                       [&](const TAppQuestionSendResult& R) { delivered << -R.Id; });
        TAppQuestionUpdater::StartSend(work, NewQuestionCancel(), [&](const TAppQuestionSendResult& R) {
            // The callback runs on the main thread, so the list needs no lock.
            QCOMPARE(QThread::currentThread(), qApp->thread());
            delivered << R.Id;
        });
        // Cancelled after the start, perhaps after the work has already ended. It still takes
        // effect, because the result waits for events that the main thread has not run yet.
        cancel->Cancel();
        // First the workers have to finish, so that their results are posted; then the posted
        // events are run to deliver them. The other way round, a result could be missed.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(fake->Operations.size(), 2); // the cancelled send still went out
        QCOMPARE(delivered, QList<int>{5});
    }
};

ORVELA_TEST_MAIN(TestAppQuestionUpdater)
#include "tst_uAppQuestionUpdater.moc"
