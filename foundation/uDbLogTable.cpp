#include "uDbLogTable.h"

#include "uDbConnection.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>

namespace {

// Where rows from other threads are delivered: an object living on the connection's thread;
// deleting it drops the rows still queued for it.
struct TLogSink
{
    TDbConnection* Connection = nullptr;
    int ClientId = 0;
    QObject* Receiver = nullptr;
};

// Never destroyed: a connection still attached at program end may detach after static
// objects are gone.
QMutex& SinkLock()
{
    static QMutex* lock = new QMutex;
    return *lock;
}

TLogSink& Sink()
{
    static TLogSink* sink = new TLogSink;
    return *sink;
}

void Detach()
{
    // The writer goes first, under the logger's own lock: once it is gone no thread can be
    // posting to the receiver, which may then be deleted.
    SetLogTableWriter({});
    TLogSink old;
    {
        QMutexLocker locker(&SinkLock());
        old = Sink();
        Sink() = TLogSink();
    }
    if (old.Connection && old.ClientId != 0 && QThread::currentThread() == old.Connection->OwnerThread())
        old.Connection->RemoveClient(old.ClientId);
    if (old.Receiver && old.Receiver->thread() == QThread::currentThread())
        delete old.Receiver;
    else if (old.Receiver)
        old.Receiver->deleteLater();
}

} // namespace

void WriteLogTable(TDbConnection& AConnection, const TLogEntry& AEntry)
{
    if (!AConnection.IsConnected())
        throw EDatabaseError(QStringLiteral("Brak połączenia z bazą danych."));
    AConnection.Execute(
        QStringLiteral("INSERT INTO dziennik (czas, poziom, program, komputer, uzytkownik_windows, "
                       "tresc) VALUES (:czas, :poziom, :program, :komputer, :uzytkownik_windows, "
                       ":tresc)"),
        {{QStringLiteral("czas"), AEntry.Time},
         {QStringLiteral("poziom"), LogLevelName(AEntry.Level)},
         {QStringLiteral("program"), LogProgramName()},
         {QStringLiteral("komputer"), LogComputerName()},
         {QStringLiteral("uzytkownik_windows"), LogWindowsUserName()},
         {QStringLiteral("tresc"), AEntry.Text}});
}

void SetLogConnection(TDbConnection* AConnection)
{
    Detach();
    if (!AConnection)
        return;
    TDbConnection* connection = AConnection;
    QThread* owner = connection->OwnerThread();
    auto* receiver = new QObject;
    receiver->moveToThread(owner);
    const int clientId = connection->AddClient([connection](TDbConnectionEvent AEvent) {
        if (AEvent == dceDestroying && LogConnection() == connection)
            Detach();
    });
    {
        QMutexLocker locker(&SinkLock());
        Sink() = TLogSink{connection, clientId, receiver};
    }
    SetLogTableWriter([connection, owner, receiver](const TLogEntry& AEntry) {
        if (QThread::currentThread() == owner) {
            try {
                WriteLogTable(*connection, AEntry);
                return true;
            } catch (...) {
                return false;
            }
        }
        // Another thread must not touch the connection: the row is written on its own thread.
        QMetaObject::invokeMethod(
            receiver,
            [connection, AEntry] {
                try {
                    WriteLogTable(*connection, AEntry);
                } catch (...) {
                    // A row that cannot be written is dropped; its file line exists.
                }
            },
            Qt::QueuedConnection);
        return true;
    });
}

TDbConnection* LogConnection()
{
    QMutexLocker locker(&SinkLock());
    return Sink().Connection;
}
