/*
 * Builds the JSON bodies for the question operations, posts them and turns each reply into either
 * its JSON object or an EAppQuestionError with a text for the user. The body functions share
 * QuestionBaseRequest, which leaves the object open for them to fill and close. CallQuestionServer
 * passes the reply to ParseQuestionReply, which on a refusal uses ParseQuestionLimit and
 * QuestionErrorText to word the error. The settings methods derive plain values from the message
 * settings, with fallbacks for what is not set. QuestionServerError answers a text instead of
 * raising and has to come back empty before a server is used.
 */
#include "uAppQuestionSettings.h"

#include "uAppJsonWriter.h"
#include "uOrvelaServiceStores.h"

#include "foundation/uAppDate.h"
#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"

#include <QJsonDocument>

#include <limits>

namespace {

// What the ask window names when the service gave no limit.
constexpr int UnknownLimitMax = 5;
// Also stands in when a limit has "max" but no readable "days".
constexpr int UnknownLimitDays = 7;

} // namespace

int QuestionJsonInt(const QJsonObject& AObject, const QString& AName, int ADefault)
{
    bool ok = true;
    const qint64 value = JsonInt64(AObject, AName, ADefault, &ok);
    // The value is read in 64 bits so that one too big for int is noticed before the cast: with a
    // default of 0, 3000000000 answers 0 and not a wrapped number.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return ADefault;
    return int(value);
}

TAppQuestionHttpServer::TAppQuestionHttpServer(QString ABaseUrl, TAppServiceTransport ATransport)
    : FBaseUrl(std::move(ABaseUrl)), FTransport(std::move(ATransport))
{
}

QString TAppQuestionHttpServer::Post(const QString& AOperation, const QByteArray& ARequest, int& AStatusCode)
{
    // An HTTP error status is not judged here; it goes back through AStatusCode, and
    // ParseQuestionReply uses it only in its texts.
    return QString::fromUtf8(PostServiceRequest(FBaseUrl, AOperation, ARequest, FTransport, AStatusCode));
}

// ---------------------------------------------------------------------------------------------

QString TAppQuestionSettings::ProductCode() const
{
    return UpperLocale(TrimText(Messages.Product));
}

int TAppQuestionSettings::UserId() const
{
    return Messages.UserId;
}

QString TAppQuestionSettings::CurrentToken() const
{
    return Messages.CurrentToken();
}

QByteArray TAppQuestionSettings::PublicKeyBytes() const
{
    return Messages.PublicKey;
}

TOrvelaServiceStores* TAppQuestionSettings::UsableStores() const
{
    return Messages.UsableStores();
}

TAppQuestionServerPtr TAppQuestionSettings::QuestionServer() const
{
    if (Server)
        return Server;
    // Without a set Server each call builds a new object on the same address and transport; the
    // shared pointer keeps it alive for as long as a job holds it.
    return std::make_shared<TAppQuestionHttpServer>(Messages.ServiceBaseUrl, Messages.Transport);
}

TAppFaqServerPtr TAppQuestionSettings::FaqListServer() const
{
    if (FaqServer)
        return FaqServer;
    return std::make_shared<TAppFaqHttpServer>(Messages.ServiceBaseUrl, Messages.Transport);
}

QStringList TAppQuestionSettings::AreaList() const
{
    return QuestionAreas(Areas);
}

QString TAppQuestionSettings::AuthorName() const
{
    // The emptiness test below looks at the cleaned and cut name, not at UserName, so a name from
    // which the cleaning leaves nothing also becomes, for user 12, "Użytkownik 12".
    const QString name = CutQuestionText(QuestionSingleLineText(UserName), MaxQuestionAuthor);
    return name.isEmpty() ? Format(QStringLiteral("Użytkownik %d"), {UserId()}) : name;
}

TAppQuestionTechnical TAppQuestionSettings::Technical() const
{
    TAppQuestionTechnical t;
    t.AppVersion = TrimText(AppVersion);
    if (t.AppVersion.isEmpty())
        t.AppVersion = ProgramFileVersion();
    t.Os = QuestionOsText();
    // Without usable stores Database keeps its initial value; the question can still be sent.
    if (TOrvelaServiceStores* stores = UsableStores())
        t.Database = stores->Connection().ProviderName();
    return t.Normalized();
}

// ---------------------------------------------------------------------------------------------

void QuestionBaseRequest(TAppJsonWriter& AJson, const QString& AProduct, const QString& AToken,
                         const QString& ADatabaseId)
{
    // There is no EndObject here: each body function adds its own members and must close the
    // object itself, or the JSON stays incomplete.
    AJson.BeginObject()
        .Add(QStringLiteral("product"), AProduct)
        .Add(QStringLiteral("token"), AToken)
        .Add(QStringLiteral("databaseId"), ADatabaseId);
}

void QuestionAuthorJson(TAppJsonWriter& AJson, int AId, const QString& AName)
{
    AJson.Name(QStringLiteral("author"))
        .BeginObject()
        .Add(QStringLiteral("id"), AId)
        .Add(QStringLiteral("name"), AName)
        .EndObject();
}

QByteArray QuestionRequestBody(const QString& AProduct, const QString& AToken, const QString& ADatabaseId,
                               const TAppQuestionRequest& ARequest)
{
    // The body is written from this normalised copy alone; the caller's request stays as it was.
    const TAppQuestionRequest r = ARequest.Normalized();
    TAppJsonWriter json;
    QuestionBaseRequest(json, AProduct, AToken, ADatabaseId);
    json.Add(QStringLiteral("subject"), r.Subject)
        .Add(QStringLiteral("area"), r.Area)
        .Add(QStringLiteral("content"), r.Content);
    QuestionAuthorJson(json, r.AuthorId, r.AuthorName);
    // The first EndObject closes "technical", the second the object that QuestionBaseRequest
    // began.
    json.Name(QStringLiteral("technical"))
        .BeginObject()
        .Add(QStringLiteral("appVersion"), r.Technical.AppVersion)
        .Add(QStringLiteral("os"), r.Technical.Os)
        .Add(QStringLiteral("database"), r.Technical.Database)
        .EndObject()
        .EndObject();
    return json.Bytes();
}

QByteArray QuestionReplyBody(const QString& AProduct, const QString& AToken, const QString& ADatabaseId,
                             int AId, const QString& AContent, int AAuthorId, const QString& AAuthorName)
{
    TAppJsonWriter json;
    QuestionBaseRequest(json, AProduct, AToken, ADatabaseId);
    // No normalised request stands behind a reply, so the content and the author's name are
    // cleaned here, field by field.
    json.Add(QStringLiteral("id"), AId).Add(QStringLiteral("content"), QuestionMultiLineText(AContent));
    QuestionAuthorJson(json, AAuthorId,
                       CutQuestionText(QuestionSingleLineText(AAuthorName), MaxQuestionAuthor));
    json.EndObject();
    return json.Bytes();
}

QByteArray QuestionCloseBody(const QString& AProduct, const QString& AToken, const QString& ADatabaseId,
                             int AId)
{
    TAppJsonWriter json;
    QuestionBaseRequest(json, AProduct, AToken, ADatabaseId);
    json.Add(QStringLiteral("id"), AId).EndObject();
    return json.Bytes();
}

QByteArray QuestionThreadsBody(const QString& AProduct, const QString& AToken, const QString& ADatabaseId,
                               qint64 ASince)
{
    TAppJsonWriter json;
    QuestionBaseRequest(json, AProduct, AToken, ADatabaseId);
    json.Add(QStringLiteral("since"), ASince).EndObject();
    return json.Bytes();
}

// ---------------------------------------------------------------------------------------------

QJsonObject CallQuestionServer(IAppQuestionServer& AServer, const QString& AOperation,
                               const QByteArray& ABody)
{
    // Starts at 0, the code the error texts show if the server object sets no status.
    int status = 0;
    const QString reply = AServer.Post(AOperation, ABody, status);
    return ParseQuestionReply(status, reply);
}

QJsonObject ParseQuestionReply(int AStatusCode, const QString& ABody)
{
    // Tested before parsing, so an empty body gets its own text and not the one for broken JSON.
    if (TrimText(ABody).isEmpty())
        throw EAppQuestionError(
            Format(QStringLiteral("Pusta odpowiedź serwera Varno (kod HTTP %d)."), {AStatusCode}));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ABody.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EAppQuestionError(
            Format(QStringLiteral("Nieprawidłowa odpowiedź serwera Varno (kod HTTP %d)."), {AStatusCode}));
    const QJsonObject reply = document.object();
    // The body decides, not the HTTP status: "ok":true with status 500 is a success. A missing
    // "ok", or one that is no boolean such as the string "true", counts as a refusal.
    if (reply.value(QStringLiteral("ok")).toBool(false))
        return reply;
    const QString code = reply.value(QStringLiteral("code")).toString();
    throw EAppQuestionError(QuestionErrorText(code, reply.value(QStringLiteral("error")).toString(),
                                              AStatusCode,
                                              ParseQuestionLimit(reply.value(QStringLiteral("limit")))),
                            code);
}

// Known codes are matched exactly and come first, then the service's own message, then a text with
// the HTTP status. Of the known codes only QUESTION_INVALID shows the service's message.
QString QuestionErrorText(const QString& ACode, const QString& AMessage, int AStatusCode,
                          const TAppQuestionLimit& ALimit)
{
    const QString message = TrimText(AMessage);
    if (ACode == QStringLiteral("NOT_FOUND"))
        return QStringLiteral(
            "Serwer Varno nie obsługuje jeszcze pytań - wymaga aktualizacji serwera licencji.");
    if (ACode == QStringLiteral("QUESTIONS_UNAVAILABLE"))
        return QStringLiteral("Pytania do Varno są chwilowo niedostępne na serwerze - spróbuj później.");
    if (ACode == QStringLiteral("QUESTION_INVALID"))
        return QStringLiteral("Serwer Varno odrzucił dane pytania") +
               (message.isEmpty() ? QStringLiteral(" - sprawdź temat, obszar i treść.")
                                  : QStringLiteral(": ") + message);
    if (ACode == QStringLiteral("QUESTION_LIMIT")) {
        // Without a known limit the text names 5 questions in 7 days; a limit of 3 with Days 0
        // gives 3 in 7, so a period of 0 days is never shown.
        const int max = ALimit.Known() ? ALimit.Max : UnknownLimitMax;
        const int days = ALimit.Known() && ALimit.Days > 0 ? ALimit.Days : UnknownLimitDays;
        QString text = Format(QStringLiteral("Wykorzystano limit %d pytań w ciągu %d dni."), {max, days});
        // Without a valid time the sentence about the next question is left out.
        if (ALimit.NextAt.isValid())
            text += QStringLiteral(" Kolejne pytanie można zadać od ") + DateTimeText(ALimit.NextAt) +
                    QLatin1Char('.');
        return text;
    }
    if (ACode == QStringLiteral("QUESTION_NOT_FOUND"))
        return QStringLiteral("Tego pytania nie ma już na serwerze Varno (zostało usunięte).");
    if (ACode == QStringLiteral("QUESTION_CLOSED"))
        return QStringLiteral("Pytanie jest zamknięte - zadaj nowe pytanie.");
    if (ACode == QStringLiteral("QUESTION_WAIT"))
        return QStringLiteral(
            "Poczekaj na odpowiedź Varno - przed odpowiedzią można dopisać tylko jeden wpis.");
    // Reached for an unknown or empty code.
    if (!message.isEmpty())
        return message;
    return Format(QStringLiteral("Serwer Varno odrzucił żądanie (kod HTTP %d)."), {AStatusCode});
}

TAppQuestionLimit ParseQuestionLimit(const QJsonValue& AValue)
{
    TAppQuestionLimit limit;
    if (!AValue.isObject())
        return limit;
    const QJsonObject object = AValue.toObject();
    // A missing or unreadable "max" reads as 0 and leaves the whole limit empty, whatever the
    // other members say.
    const int max = QuestionJsonInt(object, QStringLiteral("max"), 0);
    if (max <= 0)
        return limit;
    limit.Max = max;
    // Only a missing or unreadable value becomes 7; a 0 from the service is kept, which is why
    // QuestionErrorText tests Days again.
    limit.Days = QuestionJsonInt(object, QStringLiteral("days"), UnknownLimitDays);
    limit.Used = QuestionJsonInt(object, QStringLiteral("used"), 0);
    limit.NextAt = ServiceDateTime(TrimText(object.value(QStringLiteral("nextAt")).toString()));
    return limit;
}

QString QuestionServerError(const IAppQuestionServer* AServer, const QString& AToken,
                            const QString& ADatabaseId)
{
    Q_UNUSED(AToken);
    // The senders and Download dereference the server only after this function has answered an
    // empty text.
    if (!AServer)
        return QStringLiteral("Brak połączenia z serwerem Varno.");
    if (!IsQuestionDatabaseId(ADatabaseId))
        return QStringLiteral("Nieprawidłowy identyfikator bazy programu.");
    return QString();
}
