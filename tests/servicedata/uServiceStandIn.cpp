#include "uServiceStandIn.h"

#include "servicedata/uLicenseSignature.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace {

[[noreturn]] void Fail(const char* AWhat)
{
    throw std::runtime_error(std::string("test certificates: ") + AWhat);
}

// The caller owns the key and releases it with EVP_PKEY_free.
EVP_PKEY* NewKey()
{
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!key)
        Fail("EVP_PKEY_Q_keygen");
    return key;
}

void AddExtension(X509* ACert, X509* AIssuer, int ANid, const char* AValue)
{
    X509V3_CTX context;
    // The context names issuer and subject because values such as "hash" and "keyid:always" are
    // computed from those certificates.
    X509V3_set_ctx(&context, AIssuer, ACert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, ANid, AValue);
    if (!extension || !X509_add_ext(ACert, extension, -1))
        Fail("X509_add_ext");
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// A certificate for AKey named ACommonName, issued by AIssuer (itself when null) with AIssuerKey.
X509* NewCertificate(EVP_PKEY* AKey, const char* ACommonName, long ASerial, X509* AIssuer,
                     EVP_PKEY* AIssuerKey)
{
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ASerial);
    // Valid from an hour ago until a day from now, so a small clock difference does not matter.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, AKey);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(ACommonName), -1, -1, 0);
    // For a self-signed certificate the issuer is the certificate itself, so its subject name must
    // be set before it is copied as the issuer name.
    X509* issuer = AIssuer ? AIssuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuer));
    // The hash is taken from the public key, which therefore has to be set by now. The authority
    // identifier below is read from this extension in the issuer, so the CA needs it too.
    AddExtension(cert, issuer, NID_subject_key_identifier, "hash");
    if (AIssuer) {
        AddExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
        AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert, issuer, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
        // Clients connect by address, and host name checking looks for that address among the IP
        // entries here.
        AddExtension(cert, issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    } else {
        AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers all the fields and extensions above; a later
    // change would make it invalid.
    if (!X509_sign(cert, AIssuerKey, EVP_sha256()))
        Fail("X509_sign");
    return cert;
}

// AWrite puts PEM text into the memory BIO it is given and returns zero on failure, as the
// PEM_write_bio functions do.
QByteArray Pem(const std::function<int(BIO*)>& AWrite)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!AWrite(bio))
        Fail("PEM_write");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the bytes, since the pointer belongs to the BIO freed on the next line.
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

QByteArray ReasonPhrase(int AStatus)
{
    switch (AStatus) {
    case 200:
        return "OK";
    case 307:
        return "Temporary Redirect";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        // Keeps the status line well formed for other codes: 418 is sent as "418 Status".
        return "Status";
    }
}

} // namespace

// The CA comes first and signs itself; its key then signs the server certificate. PEM text carries
// the results over to Qt, which parses its own copies, so the OpenSSL objects can be freed before
// returning.
TTestCertificates TTestCertificates::Make()
{
    EVP_PKEY* caKey = NewKey();
    EVP_PKEY* serverKey = NewKey();
    X509* ca = NewCertificate(caKey, "Orvela test CA", 1, nullptr, caKey);
    X509* server = NewCertificate(serverKey, "127.0.0.1", 2, ca, caKey);
    TTestCertificates result;
    result.Ca = QSslCertificate(Pem([&](BIO* B) { return PEM_write_bio_X509(B, ca); }));
    result.Server = QSslCertificate(Pem([&](BIO* B) { return PEM_write_bio_X509(B, server); }));
    result.ServerKey =
        QSslKey(Pem([&](BIO* B) {
                    return PEM_write_bio_PrivateKey(B, serverKey, nullptr, nullptr, 0, nullptr, nullptr);
                }),
                QSsl::Ec);
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
    // The Qt constructors report unreadable text as a null object, not as an error, so it has to
    // be asked for.
    if (result.Ca.isNull() || result.Server.isNull() || result.ServerKey.isNull())
        Fail("Qt could not read the PEM texts");
    return result;
}

// ---------------------------------------------------------------------------------------------

TServiceStandIn::TServiceStandIn(TStandInScheme AScheme) : FScheme(AScheme)
{
    TLicenseSignature::GenerateKeyPair(FPrivateKey, FPublicKey);
    if (AScheme == ssHttps) {
        FCertificates = TTestCertificates::Make();
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(FCertificates.Server);
        configuration.setPrivateKey(FCertificates.ServerKey);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
        server->setSslConfiguration(configuration);
        // The TLS settings are made before this move because FServer is used as a plain QTcpServer
        // from here on.
        FServer = std::move(server);
    } else {
        FServer = std::make_unique<QTcpServer>();
    }
    // Connected before listening starts, so no connection can be missed. The signal comes once a
    // socket is in the pending queue, which for QSslServer is after the TLS handshake.
    QObject::connect(FServer.get(), &QTcpServer::pendingConnectionAvailable, FServer.get(),
                     [this] { Accept(); });
    // Port 0 lets the system choose a free port, which Port() then reports; several instances can
    // run side by side.
    if (!FServer->listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw std::runtime_error("stand-in: cannot listen on 127.0.0.1");
    FHandler = [this](const TStandInRequest& R) { return Route(R); };
}

// Destroying the server deletes the sockets parented to it in Accept, and delayed replies bound to
// those sockets are dropped with them.
TServiceStandIn::~TServiceStandIn() = default;

quint16 TServiceStandIn::Port() const
{
    return FServer->serverPort();
}

QString TServiceStandIn::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/api/")
        .arg(FScheme == ssHttps ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(Port());
}

TAppServiceTransport TServiceStandIn::Transport(int ATimeoutMs) const
{
    TAppServiceTransport transport;
    transport.TimeoutMs = ATimeoutMs;
    // The CA is made anew for each instance, so an HTTPS client has to be given it to accept the
    // server certificate.
    if (FScheme == ssHttps)
        transport.CaCertificates = {FCertificates.Ca};
    return transport;
}

QString TServiceStandIn::Sign(const QByteArray& APayload) const
{
    return TLicenseSignature::CreateToken(APayload, FPrivateKey, QStringLiteral("test"));
}

// Takes the place of Route for every path. The next call of ServeMessagePages, ServeRelease or
// ServeReleaseFile puts Route back.
void TServiceStandIn::SetHandler(THandler AHandler)
{
    FHandler = std::move(AHandler);
}

// The map key is the "since" value a request must send to get that page: with keys 0 and 5,
// {"since":5} gets the second. Release data set earlier stays available.
void TServiceStandIn::ServeMessagePages(const QMap<qint64, QByteArray>& APayloads)
{
    FPayloads = APayloads;
    FHandler = [this](const TStandInRequest& R) { return Route(R); };
}

void TServiceStandIn::ServeRelease(const QByteArray& APayload)
{
    FReleasePayload = APayload;
    FHandler = [this](const TStandInRequest& R) { return Route(R); };
}

void TServiceStandIn::ServeReleaseFile(const QByteArray& AContent, int AChunkSize,
                                       const QList<TStandInReply>& AFailures)
{
    FReleaseFile = AContent;
    FChunkSize = AChunkSize;
    FChunkFailures = AFailures;
    FHandler = [this](const TStandInRequest& R) { return Route(R); };
}

// Paths are matched by their ending, so the prefix does not matter. Anything that is not a release
// request is answered as a request for messages.
TStandInReply TServiceStandIn::Route(const TStandInRequest& ARequest)
{
    if (ARequest.Path.endsWith("/releasefile"))
        return ReleaseFileReply(ARequest);
    if (ARequest.Path.endsWith("/release")) {
        TStandInReply reply;
        reply.Body = Envelope(QStringLiteral("release"), Sign(FReleasePayload));
        return reply;
    }
    return MessagesReply(ARequest);
}

TStandInReply TServiceStandIn::ReleaseFileReply(const TStandInRequest& ARequest)
{
    // Prepared failures go out first, one per request and whatever the offset: with two of them,
    // the third request is the first to get content.
    if (!FChunkFailures.isEmpty())
        return FChunkFailures.takeFirst();
    const qint64 offset =
        QJsonDocument::fromJson(ARequest.Body).object().value(QStringLiteral("offset")).toInteger(-1);
    QJsonObject envelope;
    envelope.insert(QStringLiteral("ok"), true);
    envelope.insert(QStringLiteral("offset"), offset);
    // The size of the whole file, not of this piece, so the client can tell when it has
    // everything.
    envelope.insert(QStringLiteral("size"), FReleaseFile.size());
    // With 10 bytes and a chunk size of 4, offsets 0, 4 and 8 give 4, 4 and 2 bytes; offset 10
    // gives empty content.
    envelope.insert(QStringLiteral("content"),
                    QString::fromLatin1(FReleaseFile.mid(offset, FChunkSize).toBase64()));
    TStandInReply reply;
    reply.Body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    return reply;
}

// The fault stays until the next call. MessagesReply is where it is read, so release replies are
// not affected. ARedirectTo matters for sfRedirect and ASlowMs for sfSlow.
void TServiceStandIn::SetFault(TStandInFault AFault, const QString& ARedirectTo, int ASlowMs)
{
    FFault = AFault;
    FRedirectTo = ARedirectTo;
    FSlowMs = ASlowMs;
}

QByteArray TServiceStandIn::Envelope(const QString& AField, const QString& AToken)
{
    QJsonObject envelope;
    envelope.insert(QStringLiteral("ok"), true);
    envelope.insert(AField, AToken);
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

TStandInReply TServiceStandIn::MessagesReply(const TStandInRequest& ARequest)
{
    TStandInReply reply;
    // These faults are answered without looking at the request, so they need no stored page. The
    // others fall through and need one.
    switch (FFault) {
    case sfBlank200:
        reply.Body = "  \r\n\t\n ";
        return reply;
    case sfHtml502:
        reply.Status = 502;
        reply.ContentType = "text/html";
        reply.Body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
        return reply;
    case sfBadJson:
        // The text breaks off after the colon, as a reply cut short would.
        reply.Body = "{\"ok\":true,\"messages\":";
        return reply;
    case sfRedirect:
        // With 307 a client that follows the redirect must repeat the same method and body.
        reply.Status = 307;
        reply.Headers << qMakePair(QByteArray("Location"), FRedirectTo.toUtf8());
        return reply;
    default:
        break;
    }
    // A missing or non-integer "since" becomes -1, which ends in the 404 below unless a page is
    // stored under -1.
    const qint64 since =
        QJsonDocument::fromJson(ARequest.Body).object().value(QStringLiteral("since")).toInteger(-1);
    if (!FPayloads.contains(since)) {
        reply.Status = 404;
        reply.Body = "{\"ok\":false,\"code\":\"NO_PAGE\",\"error\":\"Brak strony.\"}";
        return reply;
    }
    const QByteArray payload = FPayloads.value(since);
    QString token;
    if (FFault == sfWrongKey) {
        QByteArray otherPrivate, otherPublic;
        // The token is well formed, but its key pair is thrown away, so it does not verify with
        // FPublicKey.
        TLicenseSignature::GenerateKeyPair(otherPrivate, otherPublic);
        token = TLicenseSignature::CreateToken(payload, otherPrivate);
    } else if (FFault == sfCritHeader) {
        // Built by hand to get the "crit" header in, yet signed with the real key, so the header
        // is the one thing wrong with it.
        const QString input =
            TLicenseSignature::Base64UrlEncode("{\"alg\":\"ES256\",\"crit\":[\"exp\"],\"exp\":1}") +
            QLatin1Char('.') + TLicenseSignature::Base64UrlEncode(payload);
        token = input + QLatin1Char('.') +
                TLicenseSignature::Base64UrlEncode(TLicenseSignature::Sign(input.toLatin1(), FPrivateKey));
    } else {
        token = Sign(payload);
    }
    reply.Body = Envelope(QStringLiteral("messages"), token);
    // The reply itself is correct and just arrives late.
    if (FFault == sfSlow)
        reply.DelayMs = FSlowMs;
    return reply;
}

void TServiceStandIn::Accept()
{
    // Drains the queue, as more than one connection may be waiting.
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        socket->setParent(FServer.get());
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before readyRead was connected raise no further signal; without this
        // call such a request could wait forever.
        if (socket->bytesAvailable() > 0)
            Serve(socket);
    }
}

// Runs for each arriving piece and returns early until the request is whole. For example, with the
// blank line at position 100 and a Content-Length of 20, it waits for 100 + 4 + 20 = 124 bytes.
void TServiceStandIn::Serve(QTcpSocket* ASocket)
{
    // The request so far is kept on the socket until its headers and body are complete.
    QByteArray buffer = ASocket->property("request").toByteArray() + ASocket->readAll();
    ASocket->setProperty("request", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    TStandInRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // trimmed() removes the CR left by splitting at LF. "POST /api/release HTTP/1.1" gives the
    // method "POST" and the path "/api/release"; value() yields empty text if a part is absent.
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.Method = start.value(0);
    request.Path = start.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a name before the colon are skipped. Names are stored in lower case so the
        // lookup below works however the client writes them, and cutting at the first colon keeps
        // a port in the Host value.
        if (colon > 0)
            request.Headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.Headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.Body = buffer.mid(headerEnd + 4, length);
    // Cleared before replying, so a later readyRead does not serve the same request again.
    ASocket->setProperty("request", QByteArray());
    // Recorded before the handler runs, so it is counted even when the reply is a fault or is
    // delayed.
    FRequests << request;

    const TStandInReply reply = FHandler(request);
    QByteArray text =
        "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + ReasonPhrase(reply.Status) + "\r\n";
    text += "Content-Type: " + reply.ContentType + "\r\n";
    for (const auto& header : reply.Headers)
        text += header.first + ": " + header.second + "\r\n";
    // Without a length the client takes the body to end when the connection closes.
    if (!reply.NoLength)
        text += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
    text += "Connection: close\r\n\r\n";
    text += reply.Body;
    // Becomes null if the client leaves and the socket is deleted before a delayed reply is due.
    QPointer<QTcpSocket> socket(ASocket);
    // KeepOpen has an effect only together with NoLength; the client then gets the body but no
    // sign that it has ended.
    const bool keepOpen = reply.NoLength && reply.KeepOpen;
    auto send = [socket, text, keepOpen] {
        if (!socket)
            return;
        socket->write(text);
        // Closes after the written bytes have gone out, so the reply is not cut off.
        if (!keepOpen)
            socket->disconnectFromHost();
    };
    if (reply.DelayMs > 0)
        QTimer::singleShot(reply.DelayMs, ASocket, send);
    else
        send();
}

// Joined as text, so the fields keep this order and the bytes are predictable for signing.
// AMessagesArray must be a complete JSON array, "[]" for none, and AProduct must need no JSON
// escaping, as both go in unchanged.
QByteArray MessagePagePayload(const QString& AProduct, qint64 ASince, qint64 ARevision, bool AMore,
                              const QByteArray& AMessagesArray)
{
    return "{\"product\":\"" + AProduct.toUtf8() + "\",\"since\":" + QByteArray::number(ASince) +
           ",\"revision\":" + QByteArray::number(ARevision) + ",\"more\":" + (AMore ? "true" : "false") +
           ",\"messages\":" + AMessagesArray + "}";
}
