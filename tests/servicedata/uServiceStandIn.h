#pragma once
// A stand-in for the maker's service that a test starts on 127.0.0.1: plain HTTP, or HTTPS with a
// certificate issued at run time by a CA of the test's own (trusted by the program only through
// TAppServiceTransport::CaCertificates, which Transport() fills). It answers "messages",
// "release" and "releasefile", signs with a P-256 key it generates, records every request, and
// can be told to misbehave:
//
//     TServiceStandIn service;                       // or TServiceStandIn(ssHttps)
//     service.ServeMessagePages({{0, payloadJson}});  // "since" -> payload, signed
//     service.SetFault(sfHtml502);
//     ... TAppMessageHttpServer(service.BaseUrl(), service.Transport()) ...
//     service.Requests()[0].Body
//     service.ServeRelease(releasePayloadJson);       // signed
//     service.ServeReleaseFile(installerBytes, 4096, {Status503, Status503});
//
// It runs on the thread that made it (the test's main thread): a request made from there waits in
// a local event loop, which serves the stand-in too; a request from a worker thread is served
// while the test waits with QTRY_*.

#include "servicedata/uAppServiceRequest.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>

enum TStandInScheme
{
    ssHttp,
    ssHttps
};

// Faults of the messages operation.
enum TStandInFault
{
    sfNone,
    sfWrongKey,   // the page is signed with another key
    sfCritHeader, // the token's header names a "crit" extension (signature valid)
    sfBlank200,   // status 200, a body of blanks and line breaks
    sfHtml502,    // status 502 with an HTML error page
    sfBadJson,    // status 200, a body that is not JSON
    sfRedirect,   // 307 to RedirectTo (another host)
    sfSlow        // the reply comes only after SlowMs
};

struct TStandInRequest
{
    QByteArray Method;
    QByteArray Path;
    QHash<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
};

struct TStandInReply
{
    int Status = 200;
    QByteArray ContentType = "application/json";
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    int DelayMs = 0;
    bool NoLength = false; // no "Content-Length": the body runs until the connection closes
    bool KeepOpen = false; // with NoLength: the body is sent and the connection left open
};

// A CA and a server certificate for 127.0.0.1 and localhost issued by it, made with OpenSSL.
struct TTestCertificates
{
    QSslCertificate Ca;
    QSslCertificate Server;
    QSslKey ServerKey;
    static TTestCertificates Make();
};

class TServiceStandIn
{
public:
    using THandler = std::function<TStandInReply(const TStandInRequest&)>;

    explicit TServiceStandIn(TStandInScheme AScheme = ssHttp);
    ~TServiceStandIn();
    TServiceStandIn(const TServiceStandIn&) = delete;
    TServiceStandIn& operator=(const TServiceStandIn&) = delete;

    quint16 Port() const;
    // "http(s)://127.0.0.1:<port>/api/"
    QString BaseUrl() const;
    // The test's time-out and, for HTTPS, the test's CA.
    TAppServiceTransport Transport(int ATimeoutMs = 10000) const;

    const QByteArray& PublicKey() const { return FPublicKey; }
    const QByteArray& PrivateKey() const { return FPrivateKey; }
    QString Sign(const QByteArray& APayload) const;

    // Every request gets AHandler's reply (the Serve... calls below go back to the operations).
    void SetHandler(THandler AHandler);
    // "messages": the request's "since" picks the payload; the reply is {"ok":true,"messages":
    // <token>}, or {"ok":false,"code":"NO_PAGE"} with status 404 when no payload is given for it.
    void ServeMessagePages(const QMap<qint64, QByteArray>& APayloads);
    void SetFault(TStandInFault AFault, const QString& ARedirectTo = QString(), int ASlowMs = 0);
    // "release": {"ok":true,"release":<APayload signed>}.
    void ServeRelease(const QByteArray& APayload);
    // "releasefile": the bytes of AContent from the request's "offset", at most AChunkSize of
    // them, as {"ok":true,"offset","size","content"}; the first chunk requests get AFailures
    // instead, one each.
    void ServeReleaseFile(const QByteArray& AContent, int AChunkSize,
                          const QList<TStandInReply>& AFailures = {});

    QList<TStandInRequest> Requests() const { return FRequests; }
    void ClearRequests() { FRequests.clear(); }

    // {"ok":true,"<field>":"<token>"}
    static QByteArray Envelope(const QString& AField, const QString& AToken);

private:
    TStandInReply Route(const TStandInRequest& ARequest);
    TStandInReply MessagesReply(const TStandInRequest& ARequest);
    TStandInReply ReleaseFileReply(const TStandInRequest& ARequest);
    void Accept();
    void Serve(class QTcpSocket* ASocket);

    std::unique_ptr<QTcpServer> FServer;
    TStandInScheme FScheme;
    TTestCertificates FCertificates;
    QByteArray FPrivateKey;
    QByteArray FPublicKey;
    THandler FHandler;
    QMap<qint64, QByteArray> FPayloads;
    TStandInFault FFault = sfNone;
    QString FRedirectTo;
    int FSlowMs = 0;
    QList<TStandInRequest> FRequests;
    QByteArray FReleasePayload;
    QByteArray FReleaseFile;
    int FChunkSize = 0;
    QList<TStandInReply> FChunkFailures;
};

// The JSON text of a page of messages as the service signs it.
QByteArray MessagePagePayload(const QString& AProduct, qint64 ASince, qint64 ARevision, bool AMore,
                              const QByteArray& AMessagesArray);
