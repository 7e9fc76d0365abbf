/*
 * Fetches the questions and answers page by page and hands the finished run to the FAQ store.
 * StartDownload runs DownloadFaq as a service job; its loop asks the server for a signed token and
 * gives the token to ParseFaqPage, which reads it with the checks and texts in FaqPageFormat. The
 * result carries either the entries or an error, and the caller passes it to Apply and then
 * Summary. The HTTP server class covers the request and the envelope around the token, while the
 * token's content is left to the page parser.
 */
#include "uAppFaqUpdater.h"

#include "uAppFaqRepository.h"
#include "uAppJsonWriter.h"
#include "uAppMessageUpdater.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Used twice: as the operation posted to and as the envelope member that holds the token, so both
// change together.
const QString OperationField = QStringLiteral("messages");
const QString FaqKind = QStringLiteral("faq");

QString NotSupportedText()
{
    return QStringLiteral(
        "Serwer Varno nie obsługuje jeszcze pytań i odpowiedzi - wymaga aktualizacji serwera licencji.");
}

// A page must say it holds the FAQ: a service that predates it answers "messages" without a kind.
void CheckKind(const QJsonObject& APayload)
{
    // toString gives an empty text for a missing member and for one that is not a string, so both
    // count as a service without the FAQ.
    const QString kind = APayload.value(QStringLiteral("kind")).toString();
    if (kind.isEmpty())
        throw EAppMessageError(NotSupportedText());
    // A kind that is present but different means other data, not an old service, so the text does
    // not ask for a server update.
    if (!SameTextAscii(kind, FaqKind))
        throw EAppMessageError(
            QStringLiteral("Dane z serwera nie są pytaniami i odpowiedziami - pominięto je."));
}

TAppMessage ReadEntry(const QJsonObject& AElement)
{
    TAppMessage m;
    // A true result ends the reading here, before the title and date checks, so such an entry may
    // lack both. TAppMessage allows an empty title for withdrawn entries alone.
    if (ReadMessageElement(AElement, QStringLiteral("Nieprawidłowy numer pytania i odpowiedzi z serwera."),
                           m))
        return m;
    if (m.Title.isEmpty())
        throw EAppMessageError(Format(QStringLiteral("Wpis %d z serwera nie ma pytania."), {m.Id}));
    const QString published = AElement.value(QStringLiteral("publishedAt")).toString();
    // A blank date is not parsed. An unset QDateTime is invalid, so the check below rejects a
    // missing date together with an unreadable one.
    if (!TrimText(published).isEmpty())
        m.PublishedAt = ServiceDateTime(TrimText(published));
    if (!m.PublishedAt.isValid())
        throw EAppMessageError(Format(
            QStringLiteral("Nieprawidłowa data w pytaniach i odpowiedziach z serwera: %s."), {published}));
    return m;
}

// The members are filled by position: a text moved to another place would be shown for a different
// failure.
const TAppMessagePageFormat FaqPageFormat = {
    {
        QStringLiteral("Pytania i odpowiedzi z serwera mają nieprawidłowy podpis - pominięto je."),
        QStringLiteral("Nieprawidłowe dane pytań i odpowiedzi z serwera."),
        QStringLiteral("Pytania i odpowiedzi z serwera dotyczą innego zapytania - pominięto je."),
        QStringLiteral("Nieprawidłowa rewizja pytań i odpowiedzi z serwera."),
    },
    &CheckKind,
    QStringLiteral("Dane z serwera nie zawierają listy pytań i odpowiedzi."),
    &ReadEntry,
};

} // namespace

TAppFaqHttpServer::TAppFaqHttpServer(QString ABaseUrl, TAppServiceTransport ATransport)
    : FBaseUrl(std::move(ABaseUrl)), FTransport(std::move(ATransport))
{
}

QByteArray TAppFaqHttpServer::RequestBody(const QString& AProduct, const QString& AAccessToken, qint64 ASince)
{
    // The writer keeps the order of the Add calls; a QJsonObject would sort the members to kind,
    // product, since, token.
    TAppJsonWriter json;
    json.BeginObject()
        .Add(QStringLiteral("product"), AProduct)
        .Add(QStringLiteral("token"), AAccessToken)
        .Add(QStringLiteral("since"), ASince)
        .Add(QStringLiteral("kind"), FaqKind)
        .EndObject();
    return json.Bytes();
}

QString TAppFaqHttpServer::Faq(const QString& AProduct, const QString& AAccessToken, qint64 ASince)
{
    int status = 0;
    const QString body = QString::fromUtf8(PostServiceRequest(
        FBaseUrl, OperationField, RequestBody(AProduct, AAccessToken, ASince), FTransport, status));
    // A blank body is caught before parsing so that the error can name the HTTP code, the one
    // thing known about such an answer.
    if (TrimText(body).isEmpty())
        throw EAppMessageError(
            Format(QStringLiteral("Pusta odpowiedź serwera Varno (kod HTTP %d)."), {status}));
    return ParseResponse(status, body);
}

QString TAppFaqHttpServer::ParseResponse(int AStatusCode, const QString& ABody)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ABody.toUtf8(), &error);
    // This block only picks out the cases with FAQ texts of their own. A body that is not a JSON
    // object, such as an HTML error page, skips it and goes to the shared reader below with its
    // status code.
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject envelope = document.object();
        const bool ok = envelope.value(QStringLiteral("ok")).toBool(false);
        // A missing "ok" counts as false, so the code alone is enough to recognise a service that
        // does not know the request.
        if (!ok && envelope.value(QStringLiteral("code")).toString() == QStringLiteral("NOT_FOUND"))
            throw EAppMessageError(NotSupportedText());
        if (ok && envelope.value(OperationField).toString().isEmpty())
            throw EAppMessageError(QStringLiteral("Serwer Varno nie zwrócił pytań i odpowiedzi."));
    }
    return TAppMessageHttpServer::ParseResponse(AStatusCode, ABody, OperationField);
}

// ---------------------------------------------------------------------------------------------

TAppMessagePage ParseFaqPage(const QString& AToken, const QByteArray& APublicKey, const QString& AProduct,
                             qint64 ASince)
{
    return ParseSignedMessagePage(AToken, APublicKey, AProduct, ASince, FaqPageFormat);
}

TAppMessageDownload DownloadFaq(IAppFaqServer* AServer, const QByteArray& APublicKey, const QString& AProduct,
                                const QString& AAccessToken, qint64 ASince)
{
    if (!AServer)
        return NoServerDownload(ASince);
    // Each page is requested and checked with the same ASincePage. Using ASince in either place
    // would tie later pages to the start of the run instead of the point the loop has reached.
    return RunMessagePageLoop(ASince, [&](qint64 ASincePage) {
        return ParseFaqPage(AServer->Faq(AProduct, AAccessToken, ASincePage), APublicKey, AProduct,
                            ASincePage);
    });
}

void TAppFaqUpdater::StartDownload(TAppFaqServerPtr AServer, const QByteArray& APublicKey,
                                   const QString& AProduct, const QString& AAccessToken, qint64 ASince,
                                   TAppJobCancelPtr ACancel, TAppMessageDownloadDoneProc AOnDone)
{
    // The job outlives this call, so the lambda copies the key, product and token instead of
    // holding the caller's references, and its shared pointer keeps the server alive until the
    // download ends.
    RunServiceJob<TAppMessageDownload>(
        std::move(ACancel),
        [AServer, APublicKey, AProduct, AAccessToken, ASince] {
            return DownloadFaq(AServer.get(), APublicKey, AProduct, AAccessToken, ASince);
        },
        std::move(AOnDone));
}

TAppMessageUpdateResult TAppFaqUpdater::Apply(TAppFaqRepository& ARepository,
                                              const TAppMessageDownload& ADownload)
{
    return ApplyDownloadToStore(ARepository, ADownload,
                                QStringLiteral("Nie zapisano pytań i odpowiedzi w bazie: "));
}

QString TAppFaqUpdater::Summary(const TAppMessageUpdateResult& AResult)
{
    // An error replaces the counts altogether, so a failed run is not logged as one with zero
    // changes.
    if (!AResult.Error.isEmpty())
        return QStringLiteral("Pytania i odpowiedzi z serwera Varno: ") + AResult.Error;
    return Format(
        QStringLiteral("Pytania i odpowiedzi z serwera Varno: nowych %d, zmienionych %d, wycofanych %d."),
        {AResult.Applied.Added, AResult.Applied.Updated, AResult.Applied.Removed});
}
