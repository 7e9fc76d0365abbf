/*
 * Builds and sends each question message over a server object, and turns whatever happens into a
 * TAppQuestionSendResult instead of an exception. The three sends share one path: check server,
 * token and database id locally, call the service inside a try block, then read the number or
 * revision from the JSON reply. StartSend puts such a send on a worker through RunSend, which
 * catches what the work itself lets escape. No state is kept between calls, so whatever a send
 * needs comes in through its arguments.
 */
#include "uAppQuestionUpdater.h"

#include "uAppQuestionRepository.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QJsonDocument>

#include <limits>

namespace {

// A number the service gave for a question or entry: 0 when missing or not a whole number that
// fits.
int JsonNumber(const QJsonObject& AObject, const QString& AName)
{
    bool ok = true;
    const qint64 value = JsonInt64(AObject, AName, 0, &ok);
    // The range is tested while the value is still 64 bits wide, because narrowing first would
    // hide the overflow: 3000000000 fits qint64 but not int, so it gives 0, which SendQuestion
    // then rejects as a missing number.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

} // namespace

// Rethrows the exception to learn its type, since only EAppQuestionError carries a code. AError
// must hold an exception, as rethrowing a null pointer is undefined. Limit, Id and Revision are
// left as they were.
void TAppQuestionSendResult::SetError(std::exception_ptr AError)
{
    Error = ExceptionText(AError);
    ErrorCode.clear();
    try {
        std::rethrow_exception(AError);
    } catch (const EAppQuestionError& e) {
        ErrorCode = e.Code();
    } catch (...) {
    }
}

TAppMessageCancelPtr NewQuestionCancel()
{
    return NewMessageCancel();
}

TAppQuestionSendResult TAppQuestionUpdater::SendQuestion(TAppQuestionServerPtr AServer,
                                                         const QString& AProduct, const QString& AToken,
                                                         const QString& ADatabaseId,
                                                         const TAppQuestionRequest& ARequest)
{
    TAppQuestionSendResult result;
    result.Error = QuestionServerError(AServer.get(), AToken, ADatabaseId);
    if (result.Error.isEmpty())
        result.Error = ARequest.Validate();
    if (!result.Error.isEmpty())
        return result;
    try {
        int status = 0;
        const QString reply = AServer->Post(
            QStringLiteral("question"), QuestionRequestBody(AProduct, AToken, ADatabaseId, ARequest), status);
        // A refusal for the limit brings the limit too: the ask window stores it.
        const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
        // Read before the status is judged, so that a limit already stored in the result survives
        // when ParseQuestionReply throws. A reply that is not a JSON object leaves Limit at its
        // default.
        if (document.isObject())
            result.Limit = ParseQuestionLimit(document.object().value(QStringLiteral("limit")));
        const QJsonObject object = ParseQuestionReply(status, reply);
        result.Id = JsonNumber(object, QStringLiteral("id"));
        result.Revision = JsonInt64(object, QStringLiteral("revision"), 0);
        // A reply without a usable id is turned into a failure here: JsonNumber gives 0, the throw
        // lands in the catch below, and Succeeded() becomes false although Revision may already be
        // filled.
        if (result.Id < 1)
            throw EAppQuestionError(QStringLiteral("Serwer Varno nie zwrócił numeru pytania."));
    } catch (...) {
        result.SetError(std::current_exception());
    }
    return result;
}

TAppQuestionSendResult TAppQuestionUpdater::SendReply(TAppQuestionServerPtr AServer, const QString& AProduct,
                                                      const QString& AToken, const QString& ADatabaseId,
                                                      int AId, const QString& AContent, int AAuthorId,
                                                      const QString& AAuthorName)
{
    TAppQuestionSendResult result;
    // Set ahead of the checks, so a result that failed still tells which question it was about.
    result.Id = AId;
    result.Error = QuestionServerError(AServer.get(), AToken, ADatabaseId);
    if (result.Error.isEmpty())
        result.Error = QuestionContentError(AContent);
    if (!result.Error.isEmpty())
        return result;
    try {
        const QJsonObject object = CallQuestionServer(
            *AServer, QStringLiteral("questionreply"),
            QuestionReplyBody(AProduct, AToken, ADatabaseId, AId, AContent, AAuthorId, AAuthorName));
        result.Revision = JsonInt64(object, QStringLiteral("revision"), 0);
    } catch (...) {
        result.SetError(std::current_exception());
    }
    return result;
}

TAppQuestionSendResult TAppQuestionUpdater::CloseQuestion(TAppQuestionServerPtr AServer,
                                                          const QString& AProduct, const QString& AToken,
                                                          const QString& ADatabaseId, int AId)
{
    TAppQuestionSendResult result;
    result.Id = AId;
    // AServer is dereferenced only after this check has left Error empty.
    result.Error = QuestionServerError(AServer.get(), AToken, ADatabaseId);
    if (!result.Error.isEmpty())
        return result;
    try {
        const QJsonObject object = CallQuestionServer(*AServer, QStringLiteral("questionclose"),
                                                      QuestionCloseBody(AProduct, AToken, ADatabaseId, AId));
        result.Revision = JsonInt64(object, QStringLiteral("revision"), 0);
    } catch (...) {
        result.SetError(std::current_exception());
    }
    return result;
}

TAppQuestionSendResult TAppQuestionUpdater::RunSend(const TAppQuestionSendFunc& AWork)
{
    TAppQuestionSendResult result;
    // Calling an empty function would throw, so it is answered with the cleared result, whose
    // Error is empty and whose Id is 0.
    if (!AWork)
        return result;
    try {
        result = AWork();
    } catch (...) {
        // Starts again from a cleared result, so that the error stands alone without a number,
        // revision or limit.
        result = TAppQuestionSendResult();
        result.SetError(std::current_exception());
    }
    return result;
}

// AWork is moved into the job and runs after this call has returned, on another thread. It must
// therefore own what it uses, for example by capturing copies, and not refer to the caller's
// locals.
void TAppQuestionUpdater::StartSend(TAppQuestionSendFunc AWork, TAppMessageCancelPtr ACancel,
                                    TAppQuestionSendDoneProc AOnDone)
{
    StartServiceJob<TAppQuestionSendResult>([AWork = std::move(AWork)] { return RunSend(AWork); },
                                            std::move(ACancel), std::move(AOnDone));
}
