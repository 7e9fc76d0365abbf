#include "uAppServiceRequest.h"

#include "uLicenseSignature.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <cmath>

namespace {

// Same-origin redirects (a moved path of the service) are few; a loop must end.
constexpr int MaxRedirects = 5;

bool IsLoopbackHost(const QString& AHost)
{
    if (AHost.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(AHost);
    return !address.isNull() && address.isLoopback();
}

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
    return AError > QNetworkReply::NoError && AError < QNetworkReply::ContentAccessDenied;
}

// Whole megabytes, or kilobytes (rounded up) below one megabyte.
QString SizeLimitText(qint64 ABytes)
{
    if (ABytes >= 1048576)
        return FormatFixed(double(ABytes) / 1048576.0, ABytes % 1048576 == 0 ? 0 : 1, false) +
               QStringLiteral(" MB");
    return QString::number((ABytes + 1023) / 1024) + QStringLiteral(" KB");
}

} // namespace

EAppServiceReplyTooLarge::EAppServiceReplyTooLarge(qint64 ALimit)
    : EAppMessageError(Format(QStringLiteral("Odpowiedź serwera Varno jest większa niż %s - przerwano jej "
                                             "odczyt. Spróbuj ponownie później, a gdy to się powtarza, "
                                             "zgłoś to producentowi programu."),
                              {SizeLimitText(ALimit)}))
{
}

EAppServiceTransportError::EAppServiceTransportError(const QString& AReason)
    : EAppMessageError(QStringLiteral("Brak połączenia z serwerem Varno: ") + AReason), FReason(AReason)
{
}

QString ServiceBaseUrlError(const QString& ABaseUrl)
{
    const QString text = TrimText(ABaseUrl);
    if (text.isEmpty())
        return QStringLiteral("Nie skonfigurowano adresu serwera Varno (ustawienie ServiceAddress w pliku "
                              "ustawień wdrożenia).");
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return Format(QStringLiteral("Nieprawidłowy adres serwera Varno: %s."), {text});
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && IsLoopbackHost(url.host())))
        return QString();
    return Format(QStringLiteral("Adres serwera Varno musi zaczynać się od https:// (podano: %s)."), {text});
}

QString NormalizedServiceBaseUrl(const QString& ABaseUrl)
{
    QString url = TrimText(ABaseUrl);
    if (!url.isEmpty() && !url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

QByteArray PostServiceRequest(const QString& ABaseUrl, const QString& AOperation, const QByteArray& ABody,
                              const TAppServiceTransport& ATransport, int& AStatusCode)
{
    AStatusCode = 0;
    const QString refused = ServiceBaseUrlError(ABaseUrl);
    if (!refused.isEmpty())
        throw EAppMessageError(refused);

    QNetworkRequest request(QUrl(NormalizedServiceBaseUrl(ABaseUrl) + AOperation));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/json; charset=utf-8"));
    if (!ATransport.Accept.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Accept"), ATransport.Accept);
    request.setTransferTimeout(ATransport.TimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    if (!ATransport.CaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(ATransport.CaCertificates);
        request.setSslConfiguration(ssl);
    }

    // One client per request, living on the calling thread; its loop runs until the reply ends.
    // The body is taken out of the reply as it arrives and the size cap is checked on the way, so
    // a reply that grows past the cap is aborted with at most one network read beyond it held.
    const qint64 limit = ATransport.MaxReplyBytes;
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.post(request, ABody));
    QByteArray body;
    QString tooLarge; // the log's details once the cap was passed
    const auto take = [&] {
        if (!tooLarge.isEmpty())
            return;
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > limit) {
            tooLarge = Format(QStringLiteral("zadeklarowano %d bajtów"), {declared.toLongLong()});
        } else {
            body += reply->readAll();
            if (body.size() > limit)
                tooLarge = Format(QStringLiteral("odebrano już %d bajtów"), {qint64(body.size())});
        }
        if (tooLarge.isEmpty())
            return;
        body.clear();
        body.squeeze();
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, take);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, take);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    take();
    if (!tooLarge.isEmpty()) {
        LogWarningFmt(QStringLiteral("Serwer Varno: odpowiedź z %s przekroczyła limit %d bajtów (%s) - "
                                     "przerwano odczyt."),
                      {reply->url().toDisplayString(), limit, tooLarge});
        throw EAppServiceReplyTooLarge(limit);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (IsTransportError(reply->error()) || !status.isValid())
        throw EAppServiceTransportError(TransportText(*reply, ATransport.TimeoutMs));
    AStatusCode = status.toInt();
    return body;
}

// ---------------------------------------------------------------------------------------------

QDateTime ServiceDateTime(const QString& AText)
{
    const QDateTime value = QDateTime::fromString(AText, Qt::ISODateWithMs);
    if (!value.isValid())
        return QDateTime();
    const QDateTime local = value.timeSpec() == Qt::LocalTime ? value : value.toLocalTime();
    // Whole seconds at the top: a database rounding milliseconds must not carry into year 10000.
    const QDateTime first(QDate(1, 1, 1), QTime(0, 0));
    const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59));
    if (local > last)
        return last;
    return local < first ? first : local;
}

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
                              const std::function<void(const QJsonObject&)>& ACheckPayload,
                              qint64 AMaxPageBytes)
{
    if (AToken.size() > AMaxPageBytes) {
        LogWarningFmt(QStringLiteral("Serwer Varno: strona danych ma %d znaków, limit %d - pominięto ją."),
                      {qint64(AToken.size()), AMaxPageBytes});
        throw EAppServiceReplyTooLarge(AMaxPageBytes);
    }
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
    const qint64 since = JsonInt64(page.Payload, QStringLiteral("since"), -1, &sinceOk);
    if (!product.isString() || !SameTextAscii(product.toString(), AProduct) || !sinceOk || since != ASince)
        throw EAppMessageError(ATexts.OtherRequest);
    if (ACheckPayload)
        ACheckPayload(page.Payload);
    bool revisionOk = true;
    page.Revision = JsonInt64(page.Payload, QStringLiteral("revision"), ASince, &revisionOk);
    if (!revisionOk || page.Revision < ASince)
        throw EAppMessageError(ATexts.BadRevision);
    page.More = page.Payload.value(QStringLiteral("more")).toBool(false);
    return page;
}

qint64 RunSignedPageLoop(qint64 ASince, const std::function<TAppSignedPage(qint64)>& APage)
{
    qint64 since = ASince;
    qint64 revision = ASince;
    for (int i = 0; i < MaxPagesPerRun; ++i) {
        const TAppSignedPage page = APage(since);
        revision = page.Revision;
        if (!page.More || page.Revision <= since)
            break;
        since = page.Revision;
    }
    return revision;
}
