/*
 * Plays the receiving side of one SMTP conversation with plain sockets and OpenSSL. The
 * constructor makes the certificate if TLS is asked for, listens on a free loopback port and then
 * starts a thread. That thread accepts one client, answers its commands and fills the public
 * fields without a lock, so a test reads them after Finish() has joined it. After STARTTLS the
 * same command loop goes on over the encrypted connection.
 */
#include "uTestSmtpServer.h"

#include <QFile>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries the free function in the type, so the aliases below release their OpenSSL objects when
// they leave scope.
template <typename T, auto Free> struct TOpenSslFree
{
    void operator()(T* AObject) const { Free(AObject); }
};
using TKey = std::unique_ptr<EVP_PKEY, TOpenSslFree<EVP_PKEY, EVP_PKEY_free>>;
using TCertificate = std::unique_ptr<X509, TOpenSslFree<X509, X509_free>>;
using TBio = std::unique_ptr<BIO, TOpenSslFree<BIO, BIO_free>>;
using TContext = std::unique_ptr<SSL_CTX, TOpenSslFree<SSL_CTX, SSL_CTX_free>>;
using TSsl = std::unique_ptr<SSL, TOpenSslFree<SSL, SSL_free>>;

QByteArray BioText(BIO* ABio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(ABio, &data);
    // The data pointer belongs to the BIO; QByteArray copies the bytes, so the result outlives it.
    return QByteArray(data, int(size));
}

// A P-256 key and a certificate of its own for 127.0.0.1, valid for a day.
void MakeIdentity(QByteArray& ACertificatePem, QByteArray& AKeyPem)
{
    TKey key(EVP_EC_gen("P-256"));
    TCertificate certificate(X509_new());
    if (!key || !certificate)
        qFatal("Cannot make the test certificate");
    // The version field counts from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from an hour ago, so a clock slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer and subject are the same, so the certificate is its own CA and a client needs just
    // this one file.
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // Clients match the host against the alternative names; CA:TRUE lets the certificate serve as
    // a trust root.
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // X509_add_ext stores a copy, so the extension is freed here.
        X509_add_ext(certificate.get(), extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers all the fields set above.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        qFatal("Cannot sign the test certificate");
    TBio certificateBio(BIO_new(BIO_s_mem()));
    TBio keyBio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certificateBio.get(), certificate.get());
    PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    ACertificatePem = BioText(certificateBio.get());
    AKeyPem = BioText(keyBio.get());
}

TContext ServerContext(const QByteArray& ACertificatePem, const QByteArray& AKeyPem)
{
    TContext context(SSL_CTX_new(TLS_server_method()));
    TBio certificateBio(BIO_new_mem_buf(ACertificatePem.constData(), int(ACertificatePem.size())));
    TBio keyBio(BIO_new_mem_buf(AKeyPem.constData(), int(AKeyPem.size())));
    TCertificate certificate(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
    TKey key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
    // The context takes its own references, so the local objects may be freed. With the
    // certificate loaded first, a key that does not match it is refused.
    if (!context || SSL_CTX_use_certificate(context.get(), certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), key.get()) != 1)
        qFatal("Cannot prepare the test TLS server");
    return context;
}

} // namespace

TTestSmtpServer::TTestSmtpServer(bool ATls) : FTls(ATls)
{
    if (FTls) {
        // A client that hangs up mid-handshake must not end the test program by a write.
        ::signal(SIGPIPE, SIG_IGN);
        MakeIdentity(FCertificatePem, FKeyPem);
        FCaFile = FFolder.filePath(QStringLiteral("smtp-ca.pem"));
        // Leaving this block closes and flushes the file, before a client can ask for CaFile().
        QFile file(FCaFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(FCertificatePem) != FCertificatePem.size())
            qFatal("Cannot write the test certificate");
    }
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname then tells which.
    addr.sin_port = 0;
    ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    ::listen(FListen, 1);
    // Started last: the thread reads the socket and the PEM texts set above.
    FThread = std::thread([this] { Serve(); });
}

// The shutdown wakes a thread still waiting in accept, so the join ends even if no client came. A
// client already accepted has its own socket and is served until it leaves.
TTestSmtpServer::~TTestSmtpServer()
{
    ::shutdown(FListen, SHUT_RDWR);
    ::close(FListen);
    if (FThread.joinable())
        FThread.join();
}

// Needs a client that has connected, since the listening socket stays open here. A second call
// does nothing.
void TTestSmtpServer::Finish()
{
    if (FThread.joinable())
        FThread.join();
}

// The socket is bound to learn a free port but never listens, and is closed again.
int TTestSmtpServer::ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

void TTestSmtpServer::Serve()
{
    const int fd = ::accept(FListen, nullptr, nullptr);
    if (fd < 0)
        return;
    TContext context;
    TSsl ssl;
    // Both lambdas look at ssl on each call, so setting it moves the conversation to TLS.
    // MSG_NOSIGNAL covers the plain socket; SSL_write has no such flag, hence the ignored SIGPIPE
    // in the constructor.
    const auto send = [&](const QByteArray& ALine) {
        if (ssl)
            SSL_write(ssl.get(), ALine.constData(), int(ALine.size()));
        else
            ::send(fd, ALine.constData(), size_t(ALine.size()), MSG_NOSIGNAL);
    };
    const auto receive = [&](char* ABuffer, int ASize) -> int {
        return ssl ? SSL_read(ssl.get(), ABuffer, ASize) : int(::recv(fd, ABuffer, size_t(ASize), 0));
    };
    send("220 sink ESMTP\r\n");
    QByteArray buffer;
    bool inData = false;
    bool awaitingCredentials = false;
    char chunk[4096];
    const auto credentials = [this](const QByteArray& ABase64) {
        // "\0user\0password"
        const QList<QByteArray> parts = QByteArray::fromBase64(ABase64).split('\0');
        // Part 0 is the empty text before the first zero byte. value() gives an empty array for a
        // part that is not there.
        UserName = parts.value(1);
        Password = parts.value(2);
    };
    for (;;) {
        const int n = receive(chunk, int(sizeof(chunk)));
        if (n <= 0)
            break;
        buffer.append(chunk, n);
        // One read may bring half a line or several commands: handle what is complete and keep the
        // rest for the next read.
        for (;;) {
            if (inData) {
                const int end = buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    break;
                // For "Hi\r\n.\r\n" end is 2: Data keeps "Hi\r\n" and 7 bytes leave the buffer.
                // Doubled leading dots stay as received.
                Data = buffer.left(end + 2);
                DataOverTls = bool(ssl);
                buffer.remove(0, end + 5);
                inData = false;
                send("250 queued\r\n");
                continue;
            }
            const int eol = buffer.indexOf("\r\n");
            if (eol < 0)
                break;
            const QByteArray line = buffer.left(eol);
            buffer.remove(0, eol + 2);
            // The line after a 334 reply is credentials, not a command, so it is taken before
            // Commands is filled.
            if (awaitingCredentials) {
                awaitingCredentials = false;
                credentials(line);
                send("235 ok\r\n");
                continue;
            }
            // Four letters are enough except for STARTTLS, which is compared as a whole line
            // below.
            const QByteArray verb = line.left(4).toUpper();
            Commands << (verb == "AUTH" ? QByteArray("AUTH") : line);
            if (verb == "EHLO" || verb == "HELO") {
                // "250-" announces more lines, "250 " the last. AUTH is offered only to an EHLO
                // sent after the handshake.
                QByteArray reply = "250-sink\r\n";
                if (FTls && !ssl)
                    reply += "250-STARTTLS\r\n";
                if (ssl)
                    reply += "250-AUTH PLAIN\r\n";
                send(reply + "250 SIZE 10000000\r\n");
            } else if (line.toUpper() == "STARTTLS" && FTls && !ssl) {
                // Must go out before ssl is set, or the reply would be sent through TLS.
                send("220 ready\r\n");
                context = ServerContext(FCertificatePem, FKeyPem);
                ssl.reset(SSL_new(context.get()));
                SSL_set_fd(ssl.get(), fd);
                // Drops what came in plain text after STARTTLS, so it is not taken for encrypted
                // commands.
                buffer.clear();
                if (SSL_accept(ssl.get()) != 1) {
                    ssl.reset();
                    break;
                }
            } else if (verb == "AUTH") {
                const QList<QByteArray> words = line.split(' ');
                if (!ssl || words.value(1).toUpper() != "PLAIN") {
                    send("504 no\r\n");
                } else if (words.size() > 2) {
                    credentials(words.value(2));
                    send("235 ok\r\n");
                } else {
                    awaitingCredentials = true;
                    send("334 \r\n");
                }
            } else if (verb == "MAIL") {
                // Keeps all after the first colon: "MAIL FROM:<jan> SIZE=10" gives "<jan>
                // SIZE=10".
                MailFrom = line.mid(line.indexOf(':') + 1);
                send("250 ok\r\n");
            } else if (verb == "RCPT") {
                Recipients << line.mid(line.indexOf(':') + 1);
                send("250 ok\r\n");
            } else if (verb == "DATA") {
                inData = true;
                send("354 go on\r\n");
            } else if (verb == "QUIT") {
                send("221 bye\r\n");
                if (ssl)
                    SSL_shutdown(ssl.get());
                // SSL_set_fd leaves closing the socket to the caller, so it is closed separately
                // after ssl is freed.
                ssl.reset();
                ::close(fd);
                return;
            } else {
                send("250 ok\r\n");
            }
        }
    }
    ssl.reset();
    ::close(fd);
}
