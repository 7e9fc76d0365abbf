/*
 * Sends JSON POST requests to the service and turns the answers into checked values.
 * PostServiceRequest has ServiceBaseUrlError accept the address, waits in a local event loop, and
 * returns the body with its HTTP status or throws for a failure below HTTP. ReadSignedPage takes a
 * signed token through signature, JSON, request and revision checks in that order, and
 * RunSignedPageLoop feeds the revision of one page into the request for the next. The
 * AppServiceJob functions move work to the thread pool and its result back to the main thread.
 */
#include "uAppServiceRequest.h"

#include "uLicenseSignature.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QThreadPool>
#include <QUrl>

#include <cmath>

namespace {

// Same-origin redirects (a moved path of the service) are few; a loop must end.
constexpr int MaxRedirects = 5;

// QHostAddress parses numeric addresses and looks up no names, so "localhost" is compared as text.
// Another name that resolves to this machine gives a null address and false.
bool IsLoopbackHost(const QString& AHost)
{
    if (AHost.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(AHost);
    return !address.isNull() && address.isLoopback();
}

// The time-out is rounded up to whole seconds: 1500 ms reads as 2 s, and 400 ms as 1 s instead of
// 0.
QString TransportText(const QNetworkReply& AReply, int ATimeoutMs)
{
    switch (AReply.error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // Nothing else cancels the reply: its transfer time-out ran out.
        return Format(QStringLiteral("przekroczono czas oczekiwania na odpowiedź (%d s)."),
                      {(ATimeoutMs + 999) / 1000});
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("serwer przekierował żądanie pod inny adres - nie wysłano go tam.");
    default:
        return AReply.errorString();
    }
}

// Failures below HTTP: no connection, TLS, time-outs, refused redirects.
bool IsTransportError(QNetworkReply::NetworkError AError)
{
    // Relies on the numeric order of Qt's enumeration: connection and proxy errors come before
    // ContentAccessDenied, HTTP ones from there on. A 404 is therefore no transport error.
    return AError > QNetworkReply::NoError && AError < QNetworkReply::ContentAccessDenied;
}

} // namespace

EAppServiceTransportError::EAppServiceTransportError(const QString& AReason)
    : EAppMessageError(QStringLiteral("Brak połączenia z serwerem Varno: ") + AReason), FReason(AReason)
{
}

// An empty result means the address may be used; otherwise the result is the text to show. Plain
// http passes for a loopback host alone.
QString ServiceBaseUrlError(const QString& ABaseUrl)
{
    const QString text = TrimText(ABaseUrl);
    if (text.isEmpty())
        return QStringLiteral("Nie skonfigurowano adresu serwera Varno (ustawienie ServiceAddress w pliku "
                              "ustawień wdrożenia).");
    // Strict mode refuses malformed text instead of repairing it. The host test catches valid
    // relative URLs, such as a server name typed without its scheme.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return Format(QStringLiteral("Nieprawidłowy adres serwera Varno: %s."), {text});
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && IsLoopbackHost(url.host())))
        return QString();
    return Format(QStringLiteral("Adres serwera Varno musi zaczynać się od https:// (podano: %s)."), {text});
}

QByteArray PostServiceRequest(const QString& ABaseUrl, const QString& AOperation, const QByteArray& ABody,
                              const TAppServiceTransport& ATransport, int& AStatusCode)
{
    // Stays 0 when an exception leaves this function, so a status is present only after an HTTP
    // answer.
    AStatusCode = 0;
    const QString refused = ServiceBaseUrlError(ABaseUrl);
    if (!refused.isEmpty())
        throw EAppMessageError(refused);

    // The operation is appended as it stands, so the slash between the two parts must come from
    // one of them.
    QNetworkRequest request(QUrl(TrimText(ABaseUrl) + AOperation));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=utf-8"));
    if (!ATransport.Accept.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Accept"), ATransport.Accept);
    // Limits the time without any transferred bytes, not the whole duration; a slow but steady
    // answer is not cut off.
    request.setTransferTimeout(ATransport.TimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    if (!ATransport.CaCertificates.isEmpty()) {
        // Starting from the default configuration adds the extra certificates to the usual ones
        // instead of replacing them.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(ATransport.CaCertificates);
        request.setSslConfiguration(ssl);
    }

    // One client per request, living on the calling thread; its loop runs until the reply ends.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.post(request, ABody));
    // A reply that has already finished will not emit the signal again, and the loop would never
    // quit.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Clicks and keys wait until the loop ends, but timers and queued calls still run, so the
        // caller can be re-entered through them.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (IsTransportError(reply->error()) || !status.isValid())
        throw EAppServiceTransportError(TransportText(*reply, ATransport.TimeoutMs));
    AStatusCode = status.toInt();
    return reply->readAll();
}

// ---------------------------------------------------------------------------------------------

QDateTime ServiceDateTime(const QString& AText)
{
    // Text without an offset is taken as local time and kept. With one it is converted: 10:00:00Z
    // becomes 12:00 where local time is two hours ahead.
    const QDateTime value = QDateTime::fromString(AText, Qt::ISODateWithMs);
    if (!value.isValid())
        return QDateTime();
    return value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
}

// A missing or null value gives ADefault with AOk true; a value of the wrong kind also gives
// ADefault, but with AOk false.
qint64 JsonInt64(const QJsonObject& AObject, const QString& AName, qint64 ADefault, bool* AOk)
{
    if (AOk)
        *AOk = true;
    const QJsonValue value = AObject.value(AName);
    if (value.isUndefined() || value.isNull())
        return ADefault;
    if (value.isDouble()) {
        // Integers written in the JSON text are kept exactly; a double must be a whole number
        // inside the 64-bit range (2^63 itself is not).
        const QVariant raw = value.toVariant();
        if (raw.typeId() == QMetaType::LongLong)
            return raw.toLongLong();
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return qint64(d);
    }
    if (AOk)
        *AOk = false;
    return ADefault;
}

TAppSignedPage ReadSignedPage(const QString& AToken, const QByteArray& APublicKey, const QString& AProduct,
                              qint64 ASince, const TAppSignedPageTexts& ATexts,
                              const std::function<void(const QJsonObject&)>& ACheckPayload)
{
    QByteArray payload;
    if (!TLicenseSignature::VerifyToken(AToken, APublicKey, payload))
        throw EAppMessageError(ATexts.BadSignature);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EAppMessageError(ATexts.BadData);
    TAppSignedPage page;
    page.Payload = document.object();
    const QJsonValue product = page.Payload.value(QStringLiteral("product"));
    bool sinceOk = true;
    // The default -1 makes a page without "since" fail the comparison for every ASince from 0 up.
    const qint64 since = JsonInt64(page.Payload, QStringLiteral("since"), -1, &sinceOk);
    if (!product.isString() || !SameTextAscii(product.toString(), AProduct) || !sinceOk || since != ASince)
        throw EAppMessageError(ATexts.OtherRequest);
    if (ACheckPayload)
        ACheckPayload(page.Payload);
    bool revisionOk = true;
    // A missing revision counts as no progress. With ASince 40, revisions 40 and 45 pass, while 39
    // throws because it would move the position back.
    page.Revision = JsonInt64(page.Payload, QStringLiteral("revision"), ASince, &revisionOk);
    if (!revisionOk || page.Revision < ASince)
        throw EAppMessageError(ATexts.BadRevision);
    page.More = page.Payload.value(QStringLiteral("more")).toBool(false);
    return page;
}

// From 10, a page with revision 25 and more to come, then a last page with 30, makes the requests
// 10 and 25 and returns 30. At the page limit the last revision reached is returned.
qint64 RunSignedPageLoop(qint64 ASince, const std::function<TAppSignedPage(qint64)>& APage)
{
    qint64 since = ASince;
    qint64 revision = ASince;
    for (int i = 0; i < MaxPagesPerRun; ++i) {
        const TAppSignedPage page = APage(since);
        revision = page.Revision;
        // A page that promises more without advancing would be requested again with the same
        // since, so it ends the loop.
        if (!page.More || page.Revision <= since)
            break;
        since = page.Revision;
    }
    return revision;
}

// ---------------------------------------------------------------------------------------------

TAppMessageCancelPtr NewMessageCancel()
{
    return std::make_shared<TAppMessageCancel>();
}

void AppServiceJob::RunOnWorker(std::function<void()> AJob)
{
    QThreadPool::globalInstance()->start(std::move(AJob));
}

void AppServiceJob::RunOnMainThread(std::function<void()> ADeliver)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return; // the program is ending: nobody is left to take the result
    // Queued even when called on the main thread, so ADeliver runs later from the event loop and
    // never inside this call.
    QMetaObject::invokeMethod(application, std::move(ADeliver), Qt::QueuedConnection);
}

QString AppServiceJob::FailureText(std::exception_ptr AError)
{
    return ExceptionText(AError);
}
