#pragma once
// A one-message SMTP peer on 127.0.0.1 for mail tests, run on a thread of its own (the sender
// under test blocks the test's thread). It records what it was given. With TLS it offers
// STARTTLS under a certificate made for 127.0.0.1 (CaFile() is the file a client trusts it
// by) and login (AUTH PLAIN) only once the connection is encrypted.
//
//     TTestSmtpServer server(true);
//     TSmtpMailSender(server.CaFile()).Send(settings, message);   // Port = server.Port()
//     server.Finish();
//     QCOMPARE(server.Password, "tajne");

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <thread>

class TTestSmtpServer
{
public:
    explicit TTestSmtpServer(bool ATls = false);
    ~TTestSmtpServer();
    TTestSmtpServer(const TTestSmtpServer&) = delete;
    TTestSmtpServer& operator=(const TTestSmtpServer&) = delete;

    int Port() const { return FPort; }
    // The PEM file of the server's certificate; empty without TLS.
    QString CaFile() const { return FCaFile; }
    // Waits until the client has gone.
    void Finish();
    // A loopback port that nothing listens on.
    static int ClosedPort();

    QByteArray MailFrom;
    QList<QByteArray> Recipients;
    QByteArray Data;
    // The commands as received; the credentials of AUTH are kept apart, below.
    QList<QByteArray> Commands;
    QByteArray UserName;
    QByteArray Password;
    bool DataOverTls = false;

private:
    void Serve();

    bool FTls;
    int FListen = -1;
    int FPort = 0;
    QTemporaryDir FFolder;
    QString FCaFile;
    QByteArray FCertificatePem;
    QByteArray FKeyPem;
    std::thread FThread;
};
