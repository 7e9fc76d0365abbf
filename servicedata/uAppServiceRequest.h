#pragma once
// The request layer of the service channel, shared by every exchange with the maker's service
// (messages, the list of questions and answers, questions, releases):
//
// 1. Body: an ordered ASCII JSON object (TAppJsonWriter) beginning with "product" and "token".
// 2. PostServiceRequest: one POST of the body to base address + operation path, on the calling
//    thread (a worker of a background job), by libcurl inside a local event loop of that thread;
//    it answers the HTTP status and the whole body and judges nothing of them. Transport failures
//    raise EAppMessageError "Brak połączenia z serwerem Varno: ..." with a Polish reason (libcurl's
//    own words go to the log).
// 3. The operation reads its envelope ({"ok":true, <field>: ...} or {"ok":false, "code", "error"})
//    with its own texts; a signed page (a compact JWS) goes through ReadSignedPage, which checks
//    the signature, the payload's echo of the request and its revision.
// 4. RunServiceJob runs the work as a background job and hands its result to the main thread,
//    where it is dropped when the caller's cancel has been dropped meanwhile (the window or
//    notifier that asked is gone). A job is never interrupted: a dropped job finishes its
//    requests and its result is thrown away.
//
// Safety rules of the transport, whatever the caller passes:
// - The base address must be https; plain http is accepted only for a loopback host (the test
//   stand-in of the service). Anything else fails before a byte is sent.
// - Certificates are checked against the system's roots (plus TAppServiceTransport::
//   CaCertificates, which only tests fill with their own CA); verification is never turned off.
// - Redirects are followed only to the same scheme, host and port: the body carries the access
//   token and must never reach another host. A redirect elsewhere fails as a transport error;
//   307 and 308 repeat the POST, 301 to 303 go on with a GET, at most five in a row.
// - A reply is read with a size cap (TAppServiceTransport::MaxReplyBytes): a declared length above
//   it, or a body that grows past it, aborts the transfer at once. The socket is read only as the
//   body is taken, one read buffer (ServiceReadBufferBytes) at a time, so however fast the link a
//   reply never holds more than the cap plus one read buffer in memory; the caller gets
//   EAppServiceReplyTooLarge.
// - No proxy of the environment is used, and only HTTP/1.1 is spoken.

#include "foundation/uAppBackgroundJob.h"
#include "foundation/uAppException.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <memory>

// The error of the messages side of the channel (transport, envelope, signature, page, store):
// a Polish text meant for the user.
ORVELA_EXCEPTION(EAppMessageError, EAppException);

// A failure below HTTP (no connection, TLS, time-out, a refused redirect), raised by
// PostServiceRequest as "Brak połączenia z serwerem Varno: " + Reason(); operations that word it
// their own way read the reason alone.
class EAppServiceTransportError : public EAppMessageError
{
public:
    explicit EAppServiceTransportError(const QString& AReason);
    const QString& Reason() const noexcept { return FReason; }
    const char* ClassName() const noexcept override { return "EAppServiceTransportError"; }

private:
    QString FReason;
};

// The largest reply body read from the service: 16 MiB. The largest honest reply is one chunk of
// the installer, Base64 in JSON; pages of messages and question threads are far smaller.
constexpr qint64 MaxServiceReplyBytes = qint64(16) * 1024 * 1024;
// The most of a reply read from the socket at once.
constexpr qint64 ServiceReadBufferBytes = 64 * 1024;
// The largest signed page (the token's text) a download reads: 4 MiB, whatever transport brought
// it. A run holds at most MaxPagesPerRun of them.
constexpr qint64 MaxSignedPageBytes = qint64(4) * 1024 * 1024;

// A reply refused for its size; the message is the user's, the details went to the log.
class EAppServiceReplyTooLarge : public EAppMessageError
{
public:
    explicit EAppServiceReplyTooLarge(qint64 ALimit);
    const char* ClassName() const noexcept override { return "EAppServiceReplyTooLarge"; }
};

struct TAppServiceTransport
{
    int TimeoutMs = 30000;                       // connecting, and every wait for more of the reply
    qint64 MaxReplyBytes = MaxServiceReplyBytes; // tests lower it to keep their replies small
    QByteArray Accept;                           // sent as the "Accept" header when not empty
    // Trusted besides the system's roots: the tests' own CA. Empty in the program.
    QList<QSslCertificate> CaCertificates;
};

// Empty when the base address may be used; otherwise the Polish reason.
QString ServiceBaseUrlError(const QString& ABaseUrl);
// The base address trimmed and ending with "/": operation paths are appended to it, and a setting
// written without the final "/" must not turn ".../api" + "messages" into ".../apimessages".
QString NormalizedServiceBaseUrl(const QString& ABaseUrl);

// The POST of step 2. AStatusCode is 0 until a reply arrives. The body is sent as it is (the
// caller's writer made it ASCII) with the header "Content-Type: application/json; charset=utf-8"
// (and "Accept" when the transport names one) to the normalised base address + AOperation.
// Raises EAppMessageError for a refused base address, EAppServiceTransportError for transport
// failures and EAppServiceReplyTooLarge for a body above ATransport.MaxReplyBytes.
QByteArray PostServiceRequest(const QString& ABaseUrl, const QString& AOperation, const QByteArray& ABody,
                              const TAppServiceTransport& ATransport, int& AStatusCode);

// ---------------------------------------------------------------------------------------------
// Signed pages (downloads of messages, of the list of questions and answers, of question threads)

// What each download says for the faults of a page.
struct TAppSignedPageTexts
{
    QString BadSignature; // the token does not verify under the key
    QString BadData;      // the payload is not a JSON object
    QString OtherRequest; // "product" or "since" do not echo the request
    QString BadRevision;  // "revision" below since
};

struct TAppSignedPage
{
    QJsonObject Payload;
    qint64 Revision = 0; // missing: the request's since
    bool More = false;
};

// Verifies the token (TLicenseSignature::VerifyToken) and reads the page's common members:
// "product" (equal to AProduct ignoring ASCII case), "since" (missing: -1; equal to ASince),
// "revision" (missing: ASince; not below it), "more" (missing: false). Raises EAppMessageError
// with the download's text for a fault, EAppServiceReplyTooLarge for a token longer than
// AMaxPageBytes (checked before anything is decoded), ELicenseSignature for an unusable key. ACheckPayload,
// when given, checks the download's own members after the echo and before the revision.
TAppSignedPage ReadSignedPage(const QString& AToken, const QByteArray& APublicKey, const QString& AProduct,
                              qint64 ASince, const TAppSignedPageTexts& ATexts,
                              const std::function<void(const QJsonObject&)>& ACheckPayload = {},
                              qint64 AMaxPageBytes = MaxSignedPageBytes);

// An ISO 8601 time of the service in local time: with a zone designator converted, without one
// taken as local time; null when empty or unreadable. A time whose local form would leave the
// years 1 to 9999 (9999-12-31 UTC east of Greenwich) is clamped to the nearest end of that range:
// stored as text, a five-digit year would sort before every real date.
QDateTime ServiceDateTime(const QString& AText);

// A member read as a 64-bit integer: ADefault when missing or null; AOk false when present but
// not an integral number.
qint64 JsonInt64(const QJsonObject& AObject, const QString& AName, qint64 ADefault, bool* AOk = nullptr);

// One run asks at most this many pages; the next run goes on from the revision reached.
constexpr int MaxPagesPerRun = 50;

// The page loop of one download: APage(since) asks for and reads one page and keeps its items;
// the loop goes on while the page says "more" and its revision moved past the since it was asked
// with. Answers the revision reached. Exceptions of APage pass out: the run has failed.
qint64 RunSignedPageLoop(qint64 ASince, const std::function<TAppSignedPage(qint64 ASince)>& APage);

// ---------------------------------------------------------------------------------------------
// Background jobs

// Runs AWork as a background job of no window (foundation/uAppBackgroundJob.h): AOnDone gets its result on
// the main thread unless ACancel has been dropped by then (the window or notifier that asked is
// gone). TResult is a record with a QString member Error: AWork should turn its failures into that
// text itself; an exception that still escapes it becomes the Error of an otherwise empty result.
// A job is not interrupted by the drop: it finishes its requests and its result is thrown away.
template <typename TResult, typename TWork>
void RunServiceJob(TAppJobCancelPtr ACancel, TWork AWork, std::function<void(const TResult&)> AOnDone)
{
    if (!AOnDone)
        AOnDone = [](const TResult&) {};
    TAppJobOptions<> options;
    options.Cancel = std::move(ACancel);
    options.OnError = [AOnDone](const QString& AError) {
        TResult result;
        result.Error = AError;
        AOnDone(result);
    };
    RunBackgroundJob(nullptr, std::move(AWork), AOnDone, std::move(options));
}
