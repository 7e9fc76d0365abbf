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
// arrives after the caller's token was cancelled is dropped.

#include "uAppQuestionSettings.h"

#include <functional>

class TAppQuestionRepository;
struct TAppQuestionApplyResult;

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

using TAppQuestionSendFunc = std::function<TAppQuestionSendResult()>;
using TAppQuestionSendDoneProc = std::function<void(const TAppQuestionSendResult&)>;

// The cancel token of the question windows and the notifier.
TAppMessageCancelPtr NewQuestionCancel();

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
    // cancelled meanwhile.
    static void StartSend(TAppQuestionSendFunc AWork, TAppMessageCancelPtr ACancel,
                          TAppQuestionSendDoneProc AOnDone);

    TAppQuestionUpdater() = delete;
};
