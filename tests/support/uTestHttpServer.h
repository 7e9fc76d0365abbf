#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for download tests. Each path answers with the response
// set for it (404 otherwise); a response may stop sending part-way and stay silent (a stalled
// transfer) or close the connection early (a lost one). It runs on the thread that created it:
// the code under test must let that thread's events run (a nested event loop, QTRY_*).

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest/QtTest>

struct TTestHttpResponse
{
    int Status = 200;
    QByteArray Reason = "OK";
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers;
    bool SendLength = true; // without it the body ends when the connection closes
    qint64 StallAfter = -1; // send this many body bytes, then nothing more
    qint64 CloseAfter = -1; // send this many body bytes, then close the connection
};

class TTestHttpServer
{
public:
    TTestHttpServer()
    {
        QVERIFY(FServer.listen(QHostAddress(QHostAddress::LocalHost), 0));
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                FSockets << socket;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
            }
        });
    }

    void Set(const QByteArray& APath, const TTestHttpResponse& AResponse)
    {
        FResponses.insert(APath, AResponse);
    }
    QString Url(const QString& APath) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(APath);
    }
    // The paths asked for, in order.
    QStringList Requests;

private:
    void Serve(QTcpSocket* ASocket)
    {
        QByteArray& request = FPending[ASocket];
        request += ASocket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray path = request.split(' ').value(1);
        request.clear();
        Requests << QString::fromLatin1(path);
        TTestHttpResponse response;
        if (FResponses.contains(path)) {
            response = FResponses.value(path);
        } else {
            response.Status = 404;
            response.Reason = "Not Found";
            response.Body = "brak";
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.Status) + ' ' + response.Reason + "\r\n";
        for (const auto& header : response.Headers)
            head += header.first + ": " + header.second + "\r\n";
        if (response.SendLength)
            head += "Content-Length: " + QByteArray::number(response.Body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        ASocket->write(head);
        qint64 sent = response.Body.size();
        if (response.StallAfter >= 0)
            sent = qMin(sent, response.StallAfter);
        if (response.CloseAfter >= 0)
            sent = qMin(sent, response.CloseAfter);
        ASocket->write(response.Body.left(sent));
        ASocket->flush();
        if (response.StallAfter < 0)
            ASocket->disconnectFromHost();
    }

    QTcpServer FServer;
    QHash<QByteArray, TTestHttpResponse> FResponses;
    QHash<QTcpSocket*, QByteArray> FPending;
    QList<QPointer<QTcpSocket>> FSockets;
};
