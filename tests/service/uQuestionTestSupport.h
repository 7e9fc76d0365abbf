#pragma once
// The question windows' and notifier's test bench: a fresh SQLite database with the service
// stores of a session (the question and FAQ schemas applied), the settings of a signed-in user on
// them, and an in-process stand-in for the maker's questions server that records what it was asked
// and answers as the test says. The settings name no service address, so the downloads of the list
// of questions and answers fail at once ("Nie skonfigurowano adresu serwera Varno ...") without
// reaching any network.

#include "uTestDatabase.h"

#include "foundation/uDbMigrator.h"
#include "servicedata/uAppFaqRepository.h"
#include "servicedata/uAppFaqUpdater.h"
#include "servicedata/uAppQuestionRepository.h"
#include "servicedata/uAppQuestionUpdater.h"
#include "servicedata/uLicenseSignature.h"
#include "servicedata/uOrvelaServiceStores.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <functional>
#include <memory>

const QString QuestionProduct = QStringLiteral("VARNO_ORVELA");

// Answers every operation with the reply the test set; records the operations and bodies.
class TFakeQuestionServer : public IAppQuestionServer
{
public:
    TFakeQuestionServer() { TLicenseSignature::GenerateKeyPair(PrivateKey, PublicKey); }

    QString Post(const QString& AOperation, const QByteArray& ARequest, int& AStatusCode) override
    {
        std::function<QString(const QString&, const QString&, int&)> reply;
        {
            const QMutexLocker lock(&Mutex);
            Operations << AOperation;
            Bodies << QString::fromUtf8(ARequest);
            reply = Reply;
        }
        AStatusCode = 200;
        if (reply)
            return reply(AOperation, QString::fromUtf8(ARequest), AStatusCode);
        AStatusCode = 503;
        return QStringLiteral(R"({"ok":false,"code":"QUESTIONS_UNAVAILABLE"})");
    }
    int Count()
    {
        const QMutexLocker lock(&Mutex);
        return int(Operations.size());
    }
    QStringList Asked()
    {
        const QMutexLocker lock(&Mutex);
        return Operations;
    }
    // One signed page of threads for the request's since, with nothing more to follow.
    QString ThreadsPage(const QString& ARequest, const QJsonArray& AThreads, qint64 ARevision) const
    {
        const QJsonObject request = QJsonDocument::fromJson(ARequest.toUtf8()).object();
        QJsonObject page;
        page[QStringLiteral("product")] = request.value(QStringLiteral("product"));
        page[QStringLiteral("databaseId")] = request.value(QStringLiteral("databaseId"));
        page[QStringLiteral("since")] = request.value(QStringLiteral("since"));
        page[QStringLiteral("revision")] = ARevision;
        page[QStringLiteral("questions")] = AThreads;
        QJsonObject reply;
        reply[QStringLiteral("ok")] = true;
        reply[QStringLiteral("questions")] =
            TLicenseSignature::CreateToken(QJsonDocument(page).toJson(QJsonDocument::Compact), PrivateKey);
        return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
    }

    QByteArray PrivateKey;
    QByteArray PublicKey;
    QMutex Mutex;
    QStringList Operations;
    QStringList Bodies;
    std::function<QString(const QString& AOperation, const QString& ARequest, int& AStatusCode)> Reply;
};

// The schema steps of both stores, registered once per test program as the program's start does.
inline void RegisterQuestionTestSchemas()
{
    static const bool registered = [] {
        RegisterQuestionSchema();
        RegisterFaqSchema();
        return true;
    }();
    Q_UNUSED(registered);
}

class TQuestionDatabase : public TTestDatabase
{
public:
    TQuestionDatabase()
        : Registered((RegisterQuestionTestSchemas(), true)), Server(std::make_shared<TFakeQuestionServer>()),
          Stores(&Connection(), QuestionProduct), Store(Stores.Questions), Faq(Stores.Faq)
    {
        Store.CreateSchema();
        Faq.CreateSchema();
    }

    TAppQuestionSettings Settings(int AUserId = 7, bool AAdmin = false)
    {
        TAppQuestionSettings settings;
        settings.Messages.Product = QuestionProduct;
        settings.Messages.ProgramTitle = QStringLiteral("Orvela");
        settings.Messages.PublicKey = Server->PublicKey;
        settings.Messages.AccessToken = [] { return QStringLiteral("token-testowy"); };
        settings.Messages.Stores = [this] { return &Stores; };
        settings.Messages.UserId = AUserId;
        settings.Server = Server;
        settings.UserName = QStringLiteral("Anna Nowak");
        settings.IsAdmin = AAdmin;
        settings.AppVersion = QStringLiteral("2.4.1");
        return settings;
    }

    bool Registered;
    std::shared_ptr<TFakeQuestionServer> Server;
    TOrvelaServiceStores Stores;
    TAppQuestionRepository& Store; // Stores.Questions
    TAppFaqRepository& Faq;        // Stores.Faq
};

// A thread of AAuthorId: the user's question, then the maker's answer when AAnswered.
inline TAppQuestionThread QuestionThread(int AId, int AAuthorId, bool AAnswered, qint64 ARevision = 1)
{
    TAppQuestionThread thread;
    thread.Id = AId;
    thread.Revision = ARevision;
    thread.Subject = QStringLiteral("Pytanie %1").arg(AId);
    thread.Area = QStringLiteral("Ogólne");
    thread.Status = AAnswered ? aqsAnswered : aqsNew;
    thread.AuthorId = AAuthorId;
    thread.AuthorName = QStringLiteral("Użytkownik %1").arg(AAuthorId);
    thread.CreatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0)).addDays(AId);
    TAppQuestionEntry question;
    question.Id = AId * 10 + 1;
    question.From = aqfClient;
    question.Author = thread.AuthorName;
    question.CreatedAt = thread.CreatedAt;
    question.Content = QStringLiteral("Jak to zrobić?");
    thread.Entries << question;
    if (AAnswered) {
        TAppQuestionEntry answer;
        answer.Id = AId * 10 + 2;
        answer.From = aqfVarno;
        answer.CreatedAt = thread.CreatedAt.addSecs(3600);
        answer.Content = QStringLiteral("Tak **właśnie**.");
        thread.Entries << answer;
    }
    thread.LastFrom = thread.Entries.constLast().From;
    thread.LastEntryAt = thread.Entries.constLast().CreatedAt;
    return thread;
}
