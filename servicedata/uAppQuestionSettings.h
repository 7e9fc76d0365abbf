#pragma once
// The questions side's traffic with the maker's service: the server that posts one request and
// answers the raw reply with its HTTP status (IAppQuestionServer, TAppQuestionHttpServer over the
// request layer of uAppServiceRequest.h), the request bodies of the four operations, the reply
// envelope with the service's error codes turned into texts for the user, and the settings the
// session hands to the question windows and the notifier (TAppQuestionSettings).
//
// Every request starts with "product", "token" and "databaseId" (the identifier the service files
// this database's questions under, TAppQuestionRepository::DatabaseId):
//
//     "question"       + "subject", "area", "content", "author":{"id","name"},
//                        "technical":{"appVersion","os","database"}  -> "id", "revision", "limit"
//     "questionreply"  + "id", "content", "author":{"id","name"}     -> "revision"
//     "questionclose"  + "id"                                        -> "revision"
//     "questions"      + "since"                                     -> "questions" (signed page)
//
// A refusal {"ok":false,"code","error","limit"} raises EAppQuestionError whose Code() is the
// service's code as received and whose text is the program's own for the known codes.

#include "uAppFaqUpdater.h"
#include "uAppMessageSettings.h"
#include "uAppQuestion.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <memory>

class TAppJsonWriter;

// One request body to one operation; answers the reply body and its HTTP status (0 when no
// reply came). Judges nothing of the reply. Called on a worker thread; transport failures raise
// EAppMessageError "Brak połączenia z serwerem Varno: ...".
class IAppQuestionServer
{
public:
    virtual ~IAppQuestionServer() = default;
    virtual QString Post(const QString& AOperation, const QByteArray& ARequest, int& AStatusCode) = 0;
};
using TAppQuestionServerPtr = std::shared_ptr<IAppQuestionServer>;

class TAppQuestionHttpServer : public IAppQuestionServer
{
public:
    explicit TAppQuestionHttpServer(QString ABaseUrl,
                                    TAppServiceTransport ATransport = TAppServiceTransport());
    const QString& BaseUrl() const { return FBaseUrl; }
    QString Post(const QString& AOperation, const QByteArray& ARequest, int& AStatusCode) override;

private:
    QString FBaseUrl;
    TAppServiceTransport FTransport;
};

// What the session hands to the question windows and the notifier, built on the main thread
// after every sign-in. The jobs get the plain values the functions below return.
struct TAppQuestionSettings
{
    TAppMessageSettings Messages; // product, key, token, the session's stores, user id
    TAppQuestionServerPtr Server; // empty: the HTTP server on Messages.ServiceBaseUrl
    TAppFaqServerPtr FaqServer;   // empty: the HTTP server of the questions and answers list
    QString UserName;             // sent as the author's name
    bool IsAdmin = false;         // sees every user's questions
    QString AppVersion;           // empty: the program's own version
    QStringList Areas;            // empty: the built-in list

    QString ProductCode() const; // trimmed, upper case
    int UserId() const;
    QString CurrentToken() const;
    QByteArray PublicKeyBytes() const;
    TOrvelaServiceStores* UsableStores() const; // Messages'
    TAppQuestionServerPtr QuestionServer() const;
    TAppFaqServerPtr FaqListServer() const;
    QStringList AreaList() const;
    // The user's name on one line, cut to 100; "Użytkownik %d" when it is blank.
    QString AuthorName() const;
    // Version, system and the kind of database, normalised.
    TAppQuestionTechnical Technical() const;
};

// ---- Bodies ----

// Begins the object with "product", "token" and "databaseId"; the caller adds its members.
void QuestionBaseRequest(TAppJsonWriter& AJson, const QString& AProduct, const QString& AToken,
                         const QString& ADatabaseId);
// "author": {"id", "name"}.
void QuestionAuthorJson(TAppJsonWriter& AJson, int AId, const QString& AName);
// Of the request's normalised form.
QByteArray QuestionRequestBody(const QString& AProduct, const QString& AToken, const QString& ADatabaseId,
                               const TAppQuestionRequest& ARequest);
// The content cleaned, the name on one line and cut to 100.
QByteArray QuestionReplyBody(const QString& AProduct, const QString& AToken, const QString& ADatabaseId,
                             int AId, const QString& AContent, int AAuthorId, const QString& AAuthorName);
QByteArray QuestionCloseBody(const QString& AProduct, const QString& AToken, const QString& ADatabaseId,
                             int AId);
QByteArray QuestionThreadsBody(const QString& AProduct, const QString& AToken, const QString& ADatabaseId,
                               qint64 ASince);

// ---- Envelope ----

// Post, then ParseQuestionReply: the reply object of a success; raises otherwise.
QJsonObject CallQuestionServer(IAppQuestionServer& AServer, const QString& AOperation,
                               const QByteArray& ABody);
// The object of {"ok":true,...}; EAppQuestionError for an empty body, a body that is no JSON
// object, and a refusal (with QuestionErrorText and the service's code).
QJsonObject ParseQuestionReply(int AStatusCode, const QString& ABody);
QString QuestionErrorText(const QString& ACode, const QString& AMessage, int AStatusCode,
                          const TAppQuestionLimit& ALimit);
// A member read as a whole number: ADefault when missing, null, not a whole number or beyond
// the range of int.
int QuestionJsonInt(const QJsonObject& AObject, const QString& AName, int ADefault);
// {"max","days","used","nextAt"}; an empty limit unless "max" is above 0.
TAppQuestionLimit ParseQuestionLimit(const QJsonValue& AValue);
// The check before every exchange: a server and a well-formed database identifier.
QString QuestionServerError(const IAppQuestionServer* AServer, const QString& AToken,
                            const QString& ADatabaseId);
