#pragma once
// The maker's messages served in process, through the settings' server hook: no socket, no
// network. It signs its pages with a key of its own, records what was asked, can be told to fail,
// and can hold its answers until the test opens the gate (a download that is still running).
//
//     auto server = std::make_shared<TMessageServerFake>();
//     server->Messages = {FakeMessage(1, "Nowa wersja", true, QDateTime(...))};
//     settings.Server = server;
//     settings.PublicKey = server->PublicKey;
//
// For the tests of programs linked with the service library. TMessageChannel puts the service
// stores of a session next to it: a fresh database with the messages' schema, and the settings
// that reach both.

#include "uTestDatabase.h"

#include "servicedata/uAppMessageRepository.h"
#include "servicedata/uAppMessageSettings.h"
#include "servicedata/uLicenseSignature.h"
#include "servicedata/uOrvelaServiceStores.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>

inline TAppMessage FakeMessage(int AId, const QString& ATitle, bool AImportant, const QDateTime& APublishedAt,
                               const QString& ACategory = QStringLiteral("Porady"),
                               const QString& AContent = QStringLiteral("Treść **wiadomości**."))
{
    TAppMessage m;
    m.Id = AId;
    m.Revision = AId;
    m.Title = ATitle;
    m.Category = ACategory;
    m.Important = AImportant;
    m.PublishedAt = APublishedAt;
    m.Content = AContent;
    return m;
}

class TMessageServerFake : public IAppMessageServer
{
public:
    TMessageServerFake() { TLicenseSignature::GenerateKeyPair(PrivateKey, PublicKey); }

    QString Messages(const QString& AProduct, const QString&, qint64 ASince) override
    {
        ++Asked;
        if (Held)
            Gate.acquire();
        const QMutexLocker lock(&Mutex);
        if (!Error.isEmpty())
            throw EAppMessageError(Error);
        QJsonArray list;
        qint64 revision = ASince;
        for (const TAppMessage& m : Served) {
            if (m.Revision <= ASince)
                continue;
            revision = std::max(revision, m.Revision);
            QJsonObject o{{QStringLiteral("id"), m.Id},
                          {QStringLiteral("revision"), m.Revision},
                          {QStringLiteral("title"), m.Title},
                          {QStringLiteral("category"), m.Category},
                          {QStringLiteral("important"), m.Important},
                          {QStringLiteral("publishedAt"), m.PublishedAt.toString(Qt::ISODate)},
                          {QStringLiteral("content"), m.Content}};
            list.append(o);
        }
        const QJsonObject payload{{QStringLiteral("product"), AProduct},
                                  {QStringLiteral("since"), ASince},
                                  {QStringLiteral("revision"), revision},
                                  {QStringLiteral("more"), false},
                                  {QStringLiteral("messages"), list}};
        return TLicenseSignature::CreateToken(QJsonDocument(payload).toJson(QJsonDocument::Compact),
                                              PrivateKey);
    }

    // Answers wait until Release (one answer per call).
    void Hold() { Held = true; }
    void Release(int ACount = 1) { Gate.release(ACount); }

    void Serve(const TAppMessages& AMessages)
    {
        const QMutexLocker lock(&Mutex);
        Served = AMessages;
    }
    void Fail(const QString& AError)
    {
        const QMutexLocker lock(&Mutex);
        Error = AError;
    }

    QByteArray PrivateKey;
    QByteArray PublicKey;
    std::atomic<int> Asked = 0;
    std::atomic<bool> Held = false;

private:
    QMutex Mutex;
    QSemaphore Gate;
    TAppMessages Served;
    QString Error;
};

class TMessageChannel
{
public:
    explicit TMessageChannel(const QString& AProduct = QStringLiteral("VARNO_ORVELA"))
        : Stores(&Db.Connection(), AProduct), Store(Stores.Messages),
          Server(std::make_shared<TMessageServerFake>())
    {
        Store.CreateSchema();
    }

    // The settings of a session of the user: these stores, the fake service and its key.
    TAppMessageSettings Settings(int AUserId) const
    {
        TAppMessageSettings settings;
        settings.Product = Store.Product();
        settings.UserId = AUserId;
        settings.Server = Server;
        settings.PublicKey = Server->PublicKey;
        TOrvelaServiceStores* stores = const_cast<TOrvelaServiceStores*>(&Stores);
        settings.Stores = [stores] { return stores; };
        return settings;
    }

    // A test that held the service lets it answer, and waits for every job to end.
    void Finish()
    {
        if (Server->Held) {
            Server->Held = false;
            Server->Release(10);
        }
        QThreadPool::globalInstance()->waitForDone(20000);
        QCoreApplication::sendPostedEvents();
    }

    TTestDatabase Db;
    TOrvelaServiceStores Stores;
    TAppMessageRepository& Store; // Stores.Messages
    std::shared_ptr<TMessageServerFake> Server;
};
