#pragma once
// Asks the SQL Server Browser services of the network for their instances (SQL Server
// Resolution Protocol): a one-byte request to UDP port 1434, replies collected until the
// time-out. Blocks the calling thread for the whole time-out; meant for a background thread.

#include "uAppException.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>

ORVELA_EXCEPTION(ESqlServerBrowser, EAppException);

struct TSqlBrowserTarget
{
    QHostAddress Address;
    quint16 Port = 1434;
};

// Where the request goes: the broadcast address, then the loopback address (a local Browser
// does not always answer a broadcast), both on port 1434.
QList<TSqlBrowserTarget> DefaultBrowserTargets();

// Adds the instances that answer within ATimeoutMs to AList, sorted ignoring case, each once:
// "SERVER" for a default instance, "SERVER\INSTANCE" otherwise. No answer is no error; socket
// failures raise ESqlServerBrowser.
void QuerySqlServerBrowser(QStringList& AList, int ATimeoutMs);
void QuerySqlServerBrowser(QStringList& AList, int ATimeoutMs, const QList<TSqlBrowserTarget>& ATargets);

// Reads one reply datagram into AList (entries already there, ignoring case, are not added
// again); answers whether any entry was found. Malformed or foreign datagrams are ignored.
bool ParseBrowserReply(const QByteArray& AData, QStringList& AList);
