/*
 * Finds SQL Server instances by sending a one-byte UDP request to each target and collecting the
 * replies until the time runs out. ParseBrowserReply turns each datagram into "server" or
 * "server\instance" entries and AddUnique drops repeats, as one server may answer through several
 * targets. The results gather in a local list and reach the caller's list only at the end, sorted,
 * so an exception leaves that list unchanged.
 */
#include "uSqlServerBrowser.h"

#include "uAppFormat.h"
#include "uAppText.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QStringDecoder>
#include <QUdpSocket>

#include <algorithm>

namespace {

constexpr char RequestByte = 0x02;  // the client's broadcast request
constexpr char ResponseByte = 0x05; // the Browser's response

QString DecodeReplyText(const QByteArray& AData)
{
    // Server and instance names are plain ASCII in practice; other bytes are read as UTF-8
    // when they form it, else one byte a character.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder returns a lazy result that is converted on assignment to QString. With auto
    // here, hasError would be asked before anything was decoded.
    const QString text = utf8(AData);
    return utf8.hasError() ? QString::fromLatin1(AData) : text;
}

void AddUnique(QStringList& AList, const QString& AEntry)
{
    // Compared as text by locale, so the spelling that arrived first is the one kept.
    for (const QString& entry : AList)
        if (SameTextLocale(entry, AEntry))
            return;
    AList << AEntry;
}

} // namespace

QList<TSqlBrowserTarget> DefaultBrowserTargets()
{
    // UDP port 1434 is where SQL Server Browser listens. The loopback target asks this computer
    // directly, without relying on the broadcast.
    return {{QHostAddress(QHostAddress::Broadcast), 1434}, {QHostAddress(QHostAddress::LocalHost), 1434}};
}

bool ParseBrowserReply(const QByteArray& AData, QStringList& AList)
{
    // At least three bytes are needed: the type and a two-byte length, read next.
    if (AData.size() <= 2 || AData.at(0) != ResponseByte)
        return false;
    // Low byte first: 0x2C 0x01 gives 44 + 256 = 300. The quint8 casts stop a byte above 127 from
    // turning negative where char is signed.
    const int length = quint8(AData.at(1)) | (quint8(AData.at(2)) << 8);
    // A truncated reply is refused whole; bytes beyond the stated length are ignored.
    if (length == 0 || AData.size() - 3 < length)
        return false;
    const QString text = DecodeReplyText(AData.mid(3, length));
    bool found = false;
    // "ServerName;PC1;InstanceName;SQLEXPRESS;;" is one record and gives "PC1\SQLEXPRESS".
    for (const QString& record : text.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QStringList tokens = record.split(QLatin1Char(';'));
        QString serverName;
        QString instanceName;
        // Names and values alternate, so the step is two; a last name without a value is skipped.
        for (qsizetype i = 0; i + 1 < tokens.size(); i += 2) {
            if (tokens.at(i).compare(QStringLiteral("ServerName"), Qt::CaseInsensitive) == 0)
                serverName = TrimText(tokens.at(i + 1));
            else if (tokens.at(i).compare(QStringLiteral("InstanceName"), Qt::CaseInsensitive) == 0)
                instanceName = TrimText(tokens.at(i + 1));
        }
        if (serverName.isEmpty())
            continue;
        // The default instance is addressed by the server name alone, so "MSSQLSERVER" is not
        // appended.
        const bool defaultInstance =
            instanceName.isEmpty() ||
            instanceName.compare(QStringLiteral("MSSQLSERVER"), Qt::CaseInsensitive) == 0;
        AddUnique(AList, defaultInstance ? serverName : serverName + QLatin1Char('\\') + instanceName);
        // Set for a repeated entry too: the result says that the reply named a server, not that
        // the list grew.
        found = true;
    }
    return found;
}

void QuerySqlServerBrowser(QStringList& AList, int ATimeoutMs)
{
    QuerySqlServerBrowser(AList, ATimeoutMs, DefaultBrowserTargets());
}

void QuerySqlServerBrowser(QStringList& AList, int ATimeoutMs, const QList<TSqlBrowserTarget>& ATargets)
{
    QUdpSocket socket;
    // Port 0 lets the system choose a free port, and the replies come back to it.
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        throw ESqlServerBrowser(
            Format(QStringLiteral("Nie można utworzyć gniazda UDP (błąd %d)."), {int(socket.error())}));
    const QByteArray request(1, RequestByte);
    int sent = 0;
    int lastError = 0;
    for (const TSqlBrowserTarget& target : ATargets) {
        if (socket.writeDatagram(request, target.Address, target.Port) == request.size())
            ++sent;
        else
            lastError = int(socket.error());
    }
    // One target that can be reached is enough; only when no request went out is the last error
    // raised.
    if (sent == 0)
        throw ESqlServerBrowser(Format(
            QStringLiteral("Nie można wysłać zapytania do SQL Server Browser (błąd %d)."), {lastError}));

    // Replies are not awaited by count: any number of servers may answer a broadcast.
    QStringList found;
    QElapsedTimer stopwatch;
    stopwatch.start();
    for (;;) {
        // Read once: the time may run out between a check and the wait, and a negative wait
        // would be no time-out at all.
        const qint64 remaining = qint64(ATimeoutMs) - stopwatch.elapsed();
        if (remaining <= 0)
            break;
        // Pending datagrams are checked first, so replies that have already arrived are read
        // without waiting. A failed wait, by time-out or error, ends the search with what was
        // found.
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(remaining)))
            break;
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram(65535);
            // The result is ignored on purpose: a malformed reply adds nothing and must not stop
            // the others.
            if (datagram.isValid() && !datagram.data().isEmpty())
                ParseBrowserReply(datagram.data(), found);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const QString& A, const QString& B) { return CompareTextLocale(A, B) < 0; });
    // Appended after whatever the caller's list holds; the sorting and the removal of repeats
    // cover only the new entries.
    AList << found;
}
