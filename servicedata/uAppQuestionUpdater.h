#pragma once
// Sends to the maker's service (a new question, a reply, the closing of a question) and the
// download of this database's question threads, each on a worker of the process-wide task pool
// with its result handed to the main thread:
//
//     const TAppQuestionServerPtr server = settings.QuestionServer();   // main thread
//     const QString product = settings.ProductCode(), token = settings.CurrentToken();
//     const QString databaseId = store.DatabaseId();
//     TAppQuestionUpdater::StartSend(
//         [=] { return TAppQuestionUpdater::SendQuestion(server, product, token, databaseId, request); },
//         FCancel, [this](const TAppQuestionSendResult& R) { ... store.SaveLimit(R.Limit) ... });
//
// A send stores nothing and never raises: every failure is the result's Error (with the
// service's code in ErrorCode). The new question, reply or closed state reaches the database with
// the next download, which Apply writes on the main thread in one transaction. A result that
// arrives after the caller's cancel was dropped is dropped.

#include "uAppQuestionRepository.h"
#include "uAppQuestionSettings.h"

#include <functional>

struct TAppQuestionSendResult
{
    int Id = 0;          // the question's number
    qint64 Revision = 0; // the thread's revision after the send
    TAppQuestionLimit Limit;
    QString Error;     // empty on success
    QString ErrorCode; // the service's code; empty when the program found the error itself

    bool Succeeded() const { return Error.isEmpty(); }
    // The error's text, and its code when it came from the service.
    void SetError(std::exception_ptr AError);
};

// ---- The download of question threads ----

// One verified page.
struct TAppQuestionPage
{
    qint64 Revision = 0;
    bool More = false;
    int RetentionDays = -1; // -1: the page does not carry it
    TAppQuestionLimit Limit;
    TAppQuestionThreads Threads;
};

// One download run.
struct TAppQuestionDownload
{
    qint64 Since = 0;        // the revision the run started from
    qint64 Revision = 0;     // the revision reached (Since when the run failed)
    int RetentionDays = -1;  // -1: no page carried it
    TAppQuestionLimit Limit; // the last known limit a page carried
    TAppQuestionThreads Threads;
    QString Error; // empty on success
};

struct TAppQuestionUpdateResult
{
    TAppQuestionApplyResult Applied;
    QString Error;

    // The log line: "Pytania do Varno z serwera: nowych %d, zmienionych %d, usuniętych %d." or
    // "Pytania do Varno z serwera: " and the error.
    QString Summary() const;
};

using TAppQuestionDownloadDoneProc = std::function<void(const TAppQuestionDownload&)>;

// Verifies and reads one page of threads; raises EAppQuestionError (ELicenseSignature for an
// unusable key).
TAppQuestionPage ParseQuestionPage(const QString& AToken, const QByteArray& APublicKey,
                                   const QString& AProduct, const QString& ADatabaseId, qint64 ASince);
TAppQuestionThread ParseQuestionThread(const QJsonObject& AJson);
TAppQuestionEntry ParseQuestionEntry(const QJsonObject& AJson, int AThreadId);
// An ISO 8601 time in local time; null for a blank optional one; EAppQuestionError otherwise.
QDateTime ParseQuestionDate(const QString& AText, bool AOptional);

using TAppQuestionSendFunc = std::function<TAppQuestionSendResult()>;
using TAppQuestionSendDoneProc = std::function<void(const TAppQuestionSendResult&)>;

class TAppQuestionUpdater
{
public:
    // Run on any thread; the windows call them inside the work of StartSend.
    static TAppQuestionSendResult SendQuestion(TAppQuestionServerPtr AServer, const QString& AProduct,
                                               const QString& AToken, const QString& ADatabaseId,
                                               const TAppQuestionRequest& ARequest);
    static TAppQuestionSendResult SendReply(TAppQuestionServerPtr AServer, const QString& AProduct,
                                            const QString& AToken, const QString& ADatabaseId, int AId,
                                            const QString& AContent, int AAuthorId,
                                            const QString& AAuthorName);
    static TAppQuestionSendResult CloseQuestion(TAppQuestionServerPtr AServer, const QString& AProduct,
                                                const QString& AToken, const QString& ADatabaseId, int AId);
    // AWork's result; a cleared one without work; an escaping exception becomes the error.
    static TAppQuestionSendResult RunSend(const TAppQuestionSendFunc& AWork);
    // Main thread: RunSend on the task pool, AOnDone on the main thread unless ACancel was
    // dropped meanwhile.
    static void StartSend(TAppQuestionSendFunc AWork, TAppJobCancelPtr ACancel,
                          TAppQuestionSendDoneProc AOnDone);

    // The page loop of one run (at most 50 pages); never raises: a failure is the Error, and a
    // failed run keeps none of its threads.
    static TAppQuestionDownload Download(TAppQuestionServerPtr AServer, const QByteArray& APublicKey,
                                         const QString& AProduct, const QString& AToken,
                                         const QString& ADatabaseId, qint64 ASince);
    // Main thread. A failed run writes nothing; one that started from a revision older than the
    // store's (another run stored newer data meanwhile) only marks the check.
    static TAppQuestionUpdateResult Apply(TAppQuestionRepository& ARepository,
                                          const TAppQuestionDownload& ADownload);
    // Main thread: Download on the task pool, AOnDone on the main thread unless ACancel was
    // dropped meanwhile.
    static void StartDownload(TAppQuestionServerPtr AServer, const QByteArray& APublicKey,
                              const QString& AProduct, const QString& AToken, const QString& ADatabaseId,
                              qint64 ASince, TAppJobCancelPtr ACancel, TAppQuestionDownloadDoneProc AOnDone);

    TAppQuestionUpdater() = delete;
};
