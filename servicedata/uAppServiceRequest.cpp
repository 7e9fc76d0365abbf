#include "uAppServiceRequest.h"

#include "uLicenseSignature.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppLog.h"
#include "foundation/uAppText.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <map>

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

QString TimeoutText(int ATimeoutMs)
{
    return Format(QStringLiteral("przekroczono czas oczekiwania na odpowiedź (%d s)."),
                  {(ATimeoutMs + 999) / 1000});
}

QString RedirectRefusedText()
{
    return QStringLiteral("serwer przekierował żądanie pod inny adres - nie wysłano go tam.");
}

// The user's reason for a failure of the transfer; libcurl's own words go to the log.
QString TransportText(CURLcode ACode, const QUrl& AUrl)
{
    switch (ACode) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return Format(QStringLiteral("nie znaleziono serwera %s. Sprawdź adres serwera i połączenie z "
                                     "internetem."),
                      {AUrl.host()});
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("serwer nie przyjął połączenia. Sprawdź połączenie z internetem i spróbuj "
                              "ponownie później.");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("certyfikat serwera nie został potwierdzony - połączenie przerwano. Sprawdź "
                              "adres serwera i datę w systemie.");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("nie udało się nawiązać bezpiecznego połączenia z serwerem. Spróbuj ponownie "
                              "później.");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("serwer przerwał połączenie przed końcem odpowiedzi. Spróbuj ponownie "
                              "później.");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("zabrakło pamięci. Zamknij inne programy i spróbuj ponownie.");
    default:
        return Format(QStringLiteral("błąd połączenia (kod %d). Spróbuj ponownie później; szczegóły zapisano "
                                     "w logu programu."),
                      {int(ACode)});
    }
}

bool SameOrigin(const QUrl& A, const QUrl& B)
{
    return A.scheme().compare(B.scheme(), Qt::CaseInsensitive) == 0 &&
           A.host().compare(B.host(), Qt::CaseInsensitive) == 0 &&
           A.port(A.scheme() == QStringLiteral("https") ? 443 : 80) ==
               B.port(B.scheme() == QStringLiteral("https") ? 443 : 80);
}

// Whole megabytes, or kilobytes (rounded up) below one megabyte.
QString SizeLimitText(qint64 ABytes)
{
    if (ABytes >= 1048576)
        return FormatFixed(double(ABytes) / 1048576.0, ABytes % 1048576 == 0 ? 0 : 1, false) +
               QStringLiteral(" MB");
    return QString::number((ABytes + 1023) / 1024) + QStringLiteral(" KB");
}

// libcurl's process-wide state, set up on first use (any thread) and released at exit.
void EnsureCurl()
{
    struct TCurlGlobal
    {
        TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
        ~TCurlGlobal() { curl_global_cleanup(); }
    };
    static const TCurlGlobal global;
}

// One HTTP exchange (a request and its reply, no redirect followed) run by libcurl inside a local
// event loop of the calling thread, so the thread's other events (a test's stand-in of the
// service, on the same thread) go on meanwhile. libcurl reads the socket only when the loop hands
// it the socket's readiness, at most one read buffer at a time, and every read goes straight
// through WriteBody: once the body would pass the cap the transfer stops there. What has not been read
// stays in the system's socket buffers and holds the sender back, so however fast the link, the
// reply never holds more than the cap plus one read buffer.
class TServiceExchange
{
public:
    // What the exchange ended with.
    CURLcode Result = CURLE_OK;
    bool TimedOut = false;
    QString TooLarge; // the log's details when the cap was passed
    long Status = 0;
    QByteArray Body;
    QByteArray RedirectUrl; // the absolute address of a redirect's Location, empty without one
    QString CurlText;       // libcurl's own words of a failure, for the log

    TServiceExchange(const TAppServiceTransport& ATransport, const QUrl& AUrl, const QByteArray* APostBody)
        : FTransport(ATransport), FLimit(ATransport.MaxReplyBytes)
    {
        EnsureCurl();
        FEasy = curl_easy_init();
        FMulti = curl_multi_init();
        if (!FEasy || !FMulti) {
            Result = CURLE_FAILED_INIT;
            return;
        }
        FHeaders = curl_slist_append(FHeaders, "Content-Type: application/json; charset=utf-8");
        if (!ATransport.Accept.isEmpty())
            FHeaders = curl_slist_append(FHeaders, ("Accept: " + ATransport.Accept).constData());
        // The body goes with the headers: waiting for a "100 Continue" would only delay it.
        FHeaders = curl_slist_append(FHeaders, "Expect:");
        FUrl = AUrl.toEncoded();
        curl_easy_setopt(FEasy, CURLOPT_URL, FUrl.constData());
        curl_easy_setopt(FEasy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(FEasy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(FEasy, CURLOPT_HTTPHEADER, FHeaders);
        // Redirects are judged by the caller, one exchange each.
        curl_easy_setopt(FEasy, CURLOPT_FOLLOWLOCATION, 0L);
        // HTTP/1.1 alone: a stream of HTTP/2 may be buffered by libcurl beyond one read.
        curl_easy_setopt(FEasy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        // The service is reached directly, as it always was, whatever the environment names.
        curl_easy_setopt(FEasy, CURLOPT_PROXY, "");
        curl_easy_setopt(FEasy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(FEasy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!ATransport.CaCertificates.isEmpty()) {
            // In place of the bundle file; the system's folder of roots stays trusted.
            for (const QSslCertificate& certificate : ATransport.CaCertificates)
                FCaPem += certificate.toPem();
            curl_blob blob{FCaPem.data(), size_t(FCaPem.size()), CURL_BLOB_COPY};
            curl_easy_setopt(FEasy, CURLOPT_CAINFO_BLOB, &blob);
        }
        if (APostBody) {
            curl_easy_setopt(FEasy, CURLOPT_POST, 1L);
            curl_easy_setopt(FEasy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(APostBody->size()));
            curl_easy_setopt(FEasy, CURLOPT_POSTFIELDS, APostBody->constData());
        } else {
            curl_easy_setopt(FEasy, CURLOPT_HTTPGET, 1L);
        }
        curl_easy_setopt(FEasy, CURLOPT_BUFFERSIZE, long(ServiceReadBufferBytes));
        curl_easy_setopt(FEasy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(FLimit));
        curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, &TServiceExchange::WriteBody);
        curl_easy_setopt(FEasy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(FEasy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(FEasy, CURLOPT_XFERINFOFUNCTION, &TServiceExchange::Progress);
        curl_easy_setopt(FEasy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(FEasy, CURLOPT_ERRORBUFFER, FErrorBuffer);
        FErrorBuffer[0] = '\0';
        curl_multi_setopt(FMulti, CURLMOPT_SOCKETFUNCTION, &TServiceExchange::WatchSocket);
        curl_multi_setopt(FMulti, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(FMulti, CURLMOPT_TIMERFUNCTION, &TServiceExchange::SetCurlTimer);
        curl_multi_setopt(FMulti, CURLMOPT_TIMERDATA, this);
    }

    ~TServiceExchange()
    {
        if (FMulti && FEasy && FAdded)
            curl_multi_remove_handle(FMulti, FEasy);
        // The notifiers go before libcurl closes their sockets.
        FWatches.clear();
        if (FEasy)
            curl_easy_cleanup(FEasy);
        if (FMulti)
            curl_multi_cleanup(FMulti);
        curl_slist_free_all(FHeaders);
    }
    TServiceExchange(const TServiceExchange&) = delete;
    TServiceExchange& operator=(const TServiceExchange&) = delete;

    void Run()
    {
        if (Result != CURLE_OK)
            return;
        // Timers and notifiers need the thread's event dispatcher, which the loop makes.
        QEventLoop loop;
        FLoop = &loop;
        QTimer curlTimer;
        curlTimer.setSingleShot(true);
        QObject::connect(&curlTimer, &QTimer::timeout, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
        FCurlTimer = &curlTimer;
        // The time-out counts from the start and from every byte sent or received since.
        QTimer idle;
        idle.setSingleShot(true);
        QObject::connect(&idle, &QTimer::timeout, [this] {
            TimedOut = true;
            Finish();
        });
        FIdle = &idle;
        idle.start(FTransport.TimeoutMs);
        if (curl_multi_add_handle(FMulti, FEasy) != CURLM_OK) {
            Result = CURLE_FAILED_INIT;
        } else {
            FAdded = true;
            if (!FDone)
                loop.exec(QEventLoop::ExcludeUserInputEvents);
            curl_easy_getinfo(FEasy, CURLINFO_RESPONSE_CODE, &Status);
            char* redirect = nullptr;
            if (curl_easy_getinfo(FEasy, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
                RedirectUrl = redirect;
            if (Result == CURLE_FILESIZE_EXCEEDED && TooLarge.isEmpty()) {
                curl_off_t declared = -1;
                curl_easy_getinfo(FEasy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
                TooLarge = Format(QStringLiteral("zadeklarowano %d bajtów"), {qint64(declared)});
            }
            curl_multi_remove_handle(FMulti, FEasy);
            FAdded = false;
        }
        FWatches.clear();
        FLoop = nullptr;
        FCurlTimer = nullptr;
        FIdle = nullptr;
        CurlText = QString::fromUtf8(FErrorBuffer[0] ? FErrorBuffer : curl_easy_strerror(Result));
        if (!TooLarge.isEmpty()) {
            Body.clear();
            Body.squeeze();
        }
    }

private:
    struct TWatch
    {
        std::unique_ptr<QSocketNotifier> Read;
        std::unique_ptr<QSocketNotifier> Write;
    };

    void Finish()
    {
        FDone = true;
        if (FLoop)
            FLoop->quit();
    }

    // Hands libcurl a socket's readiness (or its timer) and looks whether the transfer ended.
    void Act(curl_socket_t ASocket, int AEvents)
    {
        if (FDone)
            return;
        int running = 0;
        curl_multi_socket_action(FMulti, ASocket, AEvents, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(FMulti, &left))
            if (message->msg == CURLMSG_DONE) {
                Result = message->data.result;
                Finish();
            }
    }

    static int WatchSocket(CURL*, curl_socket_t ASocket, int AWhat, void* ASelf, void*)
    {
        auto* self = static_cast<TServiceExchange*>(ASelf);
        TWatch& watch = self->FWatches[ASocket];
        const auto want = [&](std::unique_ptr<QSocketNotifier>& ANotifier, QSocketNotifier::Type AType,
                              int AEvent, bool AOn) {
            if (!ANotifier && AOn) {
                ANotifier = std::make_unique<QSocketNotifier>(qintptr(ASocket), AType);
                QObject::connect(ANotifier.get(), &QSocketNotifier::activated,
                                 [self, ASocket, AEvent] { self->Act(ASocket, AEvent); });
            }
            if (ANotifier)
                ANotifier->setEnabled(AOn);
        };
        // A removed socket keeps its notifiers, disabled: this may run inside one of their signals.
        want(watch.Read, QSocketNotifier::Read, CURL_CSELECT_IN,
             AWhat == CURL_POLL_IN || AWhat == CURL_POLL_INOUT);
        want(watch.Write, QSocketNotifier::Write, CURL_CSELECT_OUT,
             AWhat == CURL_POLL_OUT || AWhat == CURL_POLL_INOUT);
        return 0;
    }

    static int SetCurlTimer(CURLM*, long ATimeoutMs, void* ASelf)
    {
        auto* self = static_cast<TServiceExchange*>(ASelf);
        if (!self->FCurlTimer)
            return 0;
        if (ATimeoutMs < 0)
            self->FCurlTimer->stop();
        else
            self->FCurlTimer->start(int(std::min<long>(ATimeoutMs, 24L * 3600 * 1000)));
        return 0;
    }

    static int Progress(void* ASelf, curl_off_t, curl_off_t ADownloaded, curl_off_t, curl_off_t AUploaded)
    {
        auto* self = static_cast<TServiceExchange*>(ASelf);
        if (ADownloaded != self->FDownloaded || AUploaded != self->FUploaded) {
            self->FDownloaded = ADownloaded;
            self->FUploaded = AUploaded;
            if (self->FIdle)
                self->FIdle->start(self->FTransport.TimeoutMs);
        }
        return 0;
    }

    // Keeps the body of the reply while it stays within the cap; the read that would pass it
    // stops the transfer (libcurl takes a short count as the end).
    static size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* ASelf)
    {
        auto* self = static_cast<TServiceExchange*>(ASelf);
        const qint64 bytes = qint64(ASize * ACount);
        const qint64 total = qint64(self->Body.size()) + bytes;
        if (total > self->FLimit) {
            self->TooLarge = Format(QStringLiteral("odebrano już %d bajtów"), {total});
            return 0;
        }
        // The buffer grows by doubling, never past the cap.
        if (total > self->Body.capacity())
            self->Body.reserve(
                qsizetype(std::min(self->FLimit, std::max(total, 2 * qint64(self->Body.capacity())))));
        self->Body.append(AData, qsizetype(bytes));
        return size_t(bytes);
    }

    const TAppServiceTransport& FTransport;
    const qint64 FLimit;
    CURL* FEasy = nullptr;
    CURLM* FMulti = nullptr;
    curl_slist* FHeaders = nullptr;
    QByteArray FUrl;
    QByteArray FCaPem;
    char FErrorBuffer[CURL_ERROR_SIZE];
    bool FAdded = false;
    bool FDone = false;
    QEventLoop* FLoop = nullptr;
    QTimer* FCurlTimer = nullptr;
    QTimer* FIdle = nullptr;
    curl_off_t FDownloaded = 0;
    curl_off_t FUploaded = 0;
    std::map<curl_socket_t, TWatch> FWatches;
};

bool IsRedirect(long AStatus)
{
    return AStatus == 301 || AStatus == 302 || AStatus == 303 || AStatus == 307 || AStatus == 308;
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

    QUrl url(NormalizedServiceBaseUrl(ABaseUrl) + AOperation);
    // A redirect of 307 or 308 repeats the POST with its body; 301, 302 and 303 go on with a GET.
    bool post = true;
    for (int redirects = 0;; ++redirects) {
        TServiceExchange exchange(ATransport, url, post ? &ABody : nullptr);
        exchange.Run();
        if (!exchange.TooLarge.isEmpty()) {
            LogWarningFmt(QStringLiteral("Serwer Varno: odpowiedź z %s przekroczyła limit %d bajtów (%s) - "
                                         "przerwano odczyt."),
                          {url.toDisplayString(), ATransport.MaxReplyBytes, exchange.TooLarge});
            throw EAppServiceReplyTooLarge(ATransport.MaxReplyBytes);
        }
        if (exchange.TimedOut || exchange.Result == CURLE_OPERATION_TIMEDOUT) {
            LogWarningFmt(QStringLiteral("Serwer Varno: brak odpowiedzi z %s w ciągu %d ms."),
                          {url.toDisplayString(), ATransport.TimeoutMs});
            throw EAppServiceTransportError(TimeoutText(ATransport.TimeoutMs));
        }
        if (exchange.Result != CURLE_OK || exchange.Status == 0) {
            LogWarningFmt(QStringLiteral("Serwer Varno: połączenie z %s nie powiodło się (curl %d: %s)."),
                          {url.toDisplayString(), int(exchange.Result), exchange.CurlText});
            throw EAppServiceTransportError(TransportText(exchange.Result, url));
        }
        if (IsRedirect(exchange.Status) && !exchange.RedirectUrl.isEmpty()) {
            // The body carries the access token: it never follows a redirect to another origin.
            const QUrl next = QUrl::fromEncoded(exchange.RedirectUrl);
            if (!next.isValid() || !SameOrigin(url, next) || redirects >= MaxRedirects) {
                LogWarningFmt(QStringLiteral("Serwer Varno: nie wykonano przekierowania z %s do %s (%d. z "
                                             "kolei)."),
                              {url.toDisplayString(), next.toDisplayString(), redirects + 1});
                throw EAppServiceTransportError(
                    redirects >= MaxRedirects && next.isValid() && SameOrigin(url, next)
                        ? QStringLiteral("serwer przekierowuje żądanie bez końca. "
                                         "Spróbuj ponownie później.")
                        : RedirectRefusedText());
            }
            if (exchange.Status != 307 && exchange.Status != 308)
                post = false;
            url = next;
            continue;
        }
        AStatusCode = int(exchange.Status);
        return std::move(exchange.Body);
    }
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
