/*
 * Turns the session's settings into what a download needs, speaks with the service over HTTP and
 * words the outcome for the log and the window. A request goes from Messages through
 * MessagesRequestBody and PostServiceRequest to ParseResponse, which either returns the text of
 * the wanted field or raises EAppMessageError. The texts of TAppMessageUpdateResult look at Error
 * first: when it is empty the run counts as a success and the counts go into the wording.
 */
#include "uAppMessageSettings.h"

#include "uAppJsonWriter.h"
#include "uOrvelaServiceStores.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"
#include "foundation/uDbConnection.h"

#include <QJsonDocument>
#include <QJsonObject>

QString TAppMessageSettings::CurrentToken() const
{
    return AccessToken ? TrimText(AccessToken()) : QString();
}

TAppMessageServerPtr TAppMessageSettings::MessageServer() const
{
    if (Server)
        return Server;
    // Base URL and transport are taken by value, so the new server keeps its own copies and does
    // not depend on these settings afterwards.
    return std::make_shared<TAppMessageHttpServer>(ServiceBaseUrl, Transport);
}

TOrvelaServiceStores* TAppMessageSettings::UsableStores() const
{
    // Stores is asked once and its answer kept, so the pointer that is checked is the one
    // returned; the null test must stay ahead of Connection().
    TOrvelaServiceStores* stores = Stores ? Stores() : nullptr;
    return stores && stores->Connection().IsConnected() ? stores : nullptr;
}

// ---------------------------------------------------------------------------------------------

TAppMessageHttpServer::TAppMessageHttpServer(QString ABaseUrl, TAppServiceTransport ATransport)
    : FBaseUrl(std::move(ABaseUrl)), FTransport(std::move(ATransport))
{
}

QByteArray TAppMessageHttpServer::MessagesRequestBody(const QString& AProduct, const QString& AAccessToken,
                                                      qint64 ASince)
{
    TAppJsonWriter json;
    json.BeginObject()
        .Add(QStringLiteral("product"), AProduct)
        .Add(QStringLiteral("token"), AAccessToken)
        .Add(QStringLiteral("since"), ASince)
        .EndObject();
    return json.Bytes();
}

QString TAppMessageHttpServer::Messages(const QString& AProduct, const QString& AAccessToken, qint64 ASince)
{
    const QString field = QStringLiteral("messages");
    int status = 0;
    const QString body = QString::fromUtf8(PostServiceRequest(
        FBaseUrl, field, MessagesRequestBody(AProduct, AAccessToken, ASince), FTransport, status));
    // A blank body is caught before parsing, so it is reported as an empty reply and not as
    // malformed JSON.
    if (TrimText(body).isEmpty())
        throw EAppMessageError(
            Format(QStringLiteral("Pusta odpowiedź serwera Varno (kod HTTP %d)."), {status}));
    return ParseResponse(status, body, field);
}

// The envelope decides between success and refusal; the HTTP status just goes into the error
// texts. So a reply with status 500 and "ok":true still yields its field.
QString TAppMessageHttpServer::ParseResponse(int AStatusCode, const QString& ABody, const QString& AField)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ABody.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EAppMessageError(
            Format(QStringLiteral("Nieprawidłowa odpowiedź serwera Varno (kod HTTP %d)."), {AStatusCode}));
    const QJsonObject envelope = document.object();
    // A missing "ok", or one that is no JSON boolean, such as "true" in quotes, counts as a
    // refusal.
    const bool ok = envelope.value(QStringLiteral("ok")).toBool(false);
    if (!ok && envelope.value(QStringLiteral("code")).toString() == QStringLiteral("NOT_FOUND"))
        throw EAppMessageError(QStringLiteral(
            "Serwer Varno nie obsługuje jeszcze wiadomości - wymaga aktualizacji serwera licencji."));
    if (ok) {
        // toString gives an empty text for a field that is missing or is no string, so both end in
        // the error below.
        const QString result = envelope.value(AField).toString();
        if (result.isEmpty())
            throw EAppMessageError(QStringLiteral("Serwer Varno nie zwrócił wiadomości."));
        return result;
    }
    // A refusal whose "error" is blank (or no text) would leave the run with an empty error,
    // which reads as success: it gets the general text as a missing one does.
    const QString message = envelope.value(QStringLiteral("error")).toString();
    if (TrimText(message).isEmpty())
        throw EAppMessageError(
            Format(QStringLiteral("Serwer Varno odrzucił żądanie (kod HTTP %d)."), {AStatusCode}));
    throw EAppMessageError(message);
}

// ---------------------------------------------------------------------------------------------

bool TAppMessageUpdateResult::Changed() const
{
    return Applied.Added + Applied.Updated + Applied.Removed > 0;
}

QString TAppMessageUpdateResult::Summary() const
{
    if (!Error.isEmpty())
        return QStringLiteral("Wiadomości z serwera Varno: ") + Error;
    return Format(QStringLiteral("Wiadomości z serwera Varno: nowych %d, zmienionych %d, wycofanych %d."),
                  {Applied.Added, Applied.Updated, Applied.Removed});
}

QString TAppMessageUpdateResult::StatusText() const
{
    if (!Error.isEmpty())
        return QStringLiteral("Nie pobrano wiadomości: ") + Error;
    // A successful run with the counts 0, 0, 0 gets its own sentence; 0, 1, 0 is already a change.
    if (!Changed())
        return QStringLiteral("Nie ma nowych wiadomości.");
    return Format(QStringLiteral("Pobrano wiadomości: nowe %d, zmienione %d, wycofane %d."),
                  {Applied.Added, Applied.Updated, Applied.Removed});
}
