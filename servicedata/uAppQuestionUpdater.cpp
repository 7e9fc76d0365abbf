/*
 * Carries out the exchanges about questions and reports their outcome in plain result objects:
 * sending a question, a reply or a closing, and downloading the threads as signed pages. The parse
 * functions raise on bad data, while the exchanges catch this and put the text into the result.
 * Download gathers all pages in memory without touching the database; Apply is a separate later
 * step that writes them through the repository. StartSend and StartDownload hand the work to
 * RunServiceJob together with the procedure that receives the result.
 */
#include "uAppQuestionUpdater.h"

#include "uAppQuestionRepository.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace {

// A number the service gave for a question or entry: 0 when missing or unreadable.
int JsonNumber(const QJsonObject& AObject, const QString& AName)
{
    // Question and entry numbers below 1 are refused by the callers, so the 0 leads to an error
    // there; an author's id may stay 0.
    return QuestionJsonInt(AObject, AName, 0);
}

// The texts are assigned by position, so their order must follow the fields of
// TAppSignedPageTexts. ParseQuestionPage also uses OtherRequest itself, for a page of another
// database.
const TAppSignedPageTexts QuestionPageTexts = {
    QStringLiteral("Pytania z serwera mają nieprawidłowy podpis - pominięto je."),
    QStringLiteral("Nieprawidłowe dane pytań z serwera."),
    QStringLiteral("Pytania z serwera dotyczą innego zapytania - pominięto je."),
    QStringLiteral("Nieprawidłowa rewizja pytań z serwera."),
};

QString JsonText(const QJsonObject& AObject, const QString& AName)
{
    return AObject.value(AName).toString();
}

} // namespace

// Takes the text from any exception but a code only from EAppQuestionError; after a transport
// failure, for example, ErrorCode is empty. AError must hold an exception, as rethrowing a null
// pointer is undefined.
void TAppQuestionSendResult::SetError(std::exception_ptr AError)
{
    Error = ExceptionText(AError);
    ErrorCode.clear();
    try {
        // Rethrown only to learn the type; both handlers end the exception here.
        std::rethrow_exception(AError);
    } catch (const EAppQuestionError& e) {
        ErrorCode = e.Code();
    } catch (...) {
    }
}

TAppQuestionSendResult TAppQuestionUpdater::SendQuestion(TAppQuestionServerPtr AServer,
                                                         const QString& AProduct, const QString& AToken,
                                                         const QString& ADatabaseId,
                                                         const TAppQuestionRequest& ARequest)
{
    TAppQuestionSendResult result;
    result.Error = QuestionServerError(AServer.get(), AToken, ADatabaseId);
    // The request is validated only once the server and the identifier have passed, so the first
    // problem found is the one reported.
    if (result.Error.isEmpty())
        result.Error = ARequest.Validate();
    if (!result.Error.isEmpty())
        return result;
    try {
        int status = 0;
        // CallQuestionServer would not do here: on a refusal it raises, and the reply with its
        // limit would be lost.
        const QString reply = AServer->Post(
            QStringLiteral("question"), QuestionRequestBody(AProduct, AToken, ADatabaseId, ARequest), status);
        // A refusal for the limit brings the limit too: the ask window stores it.
        const QJsonDocument document = QJsonDocument::fromJson(reply.toUtf8());
        // The parse error is not examined: an empty or broken reply yields no object, leaves Limit
        // empty and is reported by ParseQuestionReply just below.
        if (document.isObject())
            result.Limit = ParseQuestionLimit(document.object().value(QStringLiteral("limit")));
        const QJsonObject object = ParseQuestionReply(status, reply);
        result.Id = JsonNumber(object, QStringLiteral("id"));
        result.Revision = JsonInt64(object, QStringLiteral("revision"), 0);
        // A success without a usable number is turned into an error; the Limit and Revision read
        // before it stay in the result.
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
    // Set before the checks, so a failed result also names its thread.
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
        // A missing revision reads as 0 and is no error.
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
    // A closing carries no text, so this is its only check before the request.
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
    // An empty function answers a default result and is not treated as a failure.
    if (!AWork)
        return result;
    try {
        result = AWork();
    } catch (...) {
        result = TAppQuestionSendResult();
        result.SetError(std::current_exception());
    }
    return result;
}

void TAppQuestionUpdater::StartSend(TAppQuestionSendFunc AWork, TAppJobCancelPtr ACancel,
                                    TAppQuestionSendDoneProc AOnDone)
{
    // The job owns the moved function and its captures; anything AWork captured by reference must
    // outlive the job.
    RunServiceJob<TAppQuestionSendResult>(
        std::move(ACancel), [AWork = std::move(AWork)] { return RunSend(AWork); }, std::move(AOnDone));
}

// ---------------------------------------------------------------------------------------------
// The download of question threads

QString TAppQuestionUpdateResult::Summary() const
{
    // An error replaces the counts. Without one, 2 added, 1 updated and 0 removed read "nowych 2,
    // zmienionych 1, usuniętych 0."
    if (!Error.isEmpty())
        return QStringLiteral("Pytania do Varno z serwera: ") + Error;
    return Format(QStringLiteral("Pytania do Varno z serwera: nowych %d, zmienionych %d, usuniętych %d."),
                  {Applied.Added, Applied.Updated, Applied.Removed});
}

// AOptional excuses only a blank text, which gives a null time; a text that is present but
// unreadable raises either way.
QDateTime ParseQuestionDate(const QString& AText, bool AOptional)
{
    if (AOptional && TrimText(AText).isEmpty())
        return QDateTime();
    const QDateTime value = ServiceDateTime(TrimText(AText));
    if (!value.isValid())
        throw EAppQuestionError(
            Format(QStringLiteral("Nieprawidłowa data w danych pytań z serwera: %s."), {AText}));
    return value;
}

TAppQuestionEntry ParseQuestionEntry(const QJsonObject& AJson, int AThreadId)
{
    TAppQuestionEntry e;
    // Read first, because the error text about the sender names the entry by this number.
    e.Id = JsonNumber(AJson, QStringLiteral("id"));
    if (e.Id < 1)
        throw EAppQuestionError(
            Format(QStringLiteral("Nieprawidłowy numer wpisu pytania %d z serwera."), {AThreadId}));
    if (!TryQuestionSenderFromWire(JsonText(AJson, QStringLiteral("from")), e.From))
        throw EAppQuestionError(
            Format(QStringLiteral("Nieznany autor wpisu %d pytania %d z serwera."), {e.Id, AThreadId}));
    e.Author = TrimText(JsonText(AJson, QStringLiteral("author")));
    e.CreatedAt = ParseQuestionDate(JsonText(AJson, QStringLiteral("createdAt")), false);
    // Taken as received, without the trimming the author gets, so leading spaces and line breaks
    // survive.
    e.Content = JsonText(AJson, QStringLiteral("content"));
    return e;
}

TAppQuestionThread ParseQuestionThread(const QJsonObject& AJson)
{
    TAppQuestionThread t;
    t.Id = JsonNumber(AJson, QStringLiteral("id"));
    t.Revision = JsonInt64(AJson, QStringLiteral("revision"), 0);
    t.Deleted = AJson.value(QStringLiteral("deleted")).toBool(false);
    // Tested before the deleted mark, since a deletion also needs a valid number to act on.
    if (t.Id < 1)
        throw EAppQuestionError(QStringLiteral("Nieprawidłowy numer pytania z serwera."));
    // A deleted thread is complete with its number and revision; going on would raise for the
    // subject or dates it may lack.
    if (t.Deleted)
        return t;
    t.Subject = TrimText(JsonText(AJson, QStringLiteral("subject")));
    if (t.Subject.isEmpty())
        throw EAppQuestionError(Format(QStringLiteral("Pytanie %d z serwera nie ma tematu."), {t.Id}));
    t.Area = TrimText(JsonText(AJson, QStringLiteral("area")));
    const QString status = JsonText(AJson, QStringLiteral("status"));
    if (!TryQuestionStatusFromWire(status, t.Status))
        throw EAppQuestionError(
            Format(QStringLiteral("Nieznany stan pytania %d z serwera: %s."), {t.Id, status}));
    const QJsonValue author = AJson.value(QStringLiteral("author"));
    // The author is optional: without an object here the id and name keep their initial values,
    // and the thread is still accepted.
    if (author.isObject()) {
        t.AuthorId = JsonNumber(author.toObject(), QStringLiteral("id"));
        t.AuthorName = TrimText(JsonText(author.toObject(), QStringLiteral("name")));
    }
    t.CreatedAt = ParseQuestionDate(JsonText(AJson, QStringLiteral("createdAt")), false);
    t.LastEntryAt = ParseQuestionDate(JsonText(AJson, QStringLiteral("lastEntryAt")), false);
    if (!TryQuestionSenderFromWire(JsonText(AJson, QStringLiteral("lastFrom")), t.LastFrom))
        throw EAppQuestionError(
            Format(QStringLiteral("Nieznany autor ostatniego wpisu pytania %d z serwera."), {t.Id}));
    // The only date of a thread that may be missing; null then means that no deletion time was
    // given.
    t.DeleteAt = ParseQuestionDate(JsonText(AJson, QStringLiteral("deleteAt")), true);
    const QJsonValue entries = AJson.value(QStringLiteral("entries"));
    // A missing list and elements that are no objects are passed over, but an object with bad data
    // raises and fails the whole thread.
    if (entries.isArray())
        for (const QJsonValue entry : entries.toArray())
            if (entry.isObject())
                AddQuestionEntry(t.Entries, ParseQuestionEntry(entry.toObject(), t.Id));
    return t;
}

TAppQuestionPage ParseQuestionPage(const QString& AToken, const QByteArray& APublicKey,
                                   const QString& AProduct, const QString& ADatabaseId, qint64 ASince)
{
    TAppSignedPage signedPage;
    // The page reader reports with EAppMessageError; its text goes on as EAppQuestionError, the
    // type the other checks here raise.
    try {
        signedPage = ReadSignedPage(AToken, APublicKey, AProduct, ASince, QuestionPageTexts);
    } catch (const EAppMessageError& e) {
        throw EAppQuestionError(e.Message());
    }
    const QJsonObject& payload = signedPage.Payload;
    const QJsonValue databaseId = payload.value(QStringLiteral("databaseId"));
    // The database is compared here because ReadSignedPage is given only the product and the
    // revision. A page without the identifier is refused as well.
    if (!databaseId.isString() || !SameTextAscii(databaseId.toString(), ADatabaseId))
        throw EAppQuestionError(QuestionPageTexts.OtherRequest);
    TAppQuestionPage page;
    page.Revision = signedPage.Revision;
    page.More = signedPage.More;
    // Read only when present; a value that is no whole number of days counts as absent rather
    // than as 0, which would keep the questions for good.
    bool retentionOk = true;
    const qint64 retention = JsonInt64(payload, QStringLiteral("retentionDays"), -1, &retentionOk);
    // A 0 is taken over as sent. A missing member arrives as -1 and, like 3000000000, leaves
    // RetentionDays at its initial value.
    if (retentionOk && retention >= 0 && retention <= std::numeric_limits<int>::max())
        page.RetentionDays = int(retention);
    page.Limit = ParseQuestionLimit(payload.value(QStringLiteral("limit")));
    const QJsonValue list = payload.value(QStringLiteral("questions"));
    // An empty array is a valid page without changes; a missing list is an error.
    if (!list.isArray())
        throw EAppQuestionError(QStringLiteral("Dane z serwera nie zawierają listy pytań."));
    // One thread that fails to parse raises out of the loop, so the page is lost as a whole.
    for (const QJsonValue element : list.toArray())
        if (element.isObject())
            AddQuestionThread(page.Threads, ParseQuestionThread(element.toObject()));
    return page;
}

TAppQuestionDownload TAppQuestionUpdater::Download(TAppQuestionServerPtr AServer,
                                                   const QByteArray& APublicKey, const QString& AProduct,
                                                   const QString& AToken, const QString& ADatabaseId,
                                                   qint64 ASince)
{
    TAppQuestionDownload download;
    // Both start at ASince, so a download that stops at the check below does not move the
    // revision.
    download.Since = download.Revision = ASince;
    download.Error = QuestionServerError(AServer.get(), AToken, ADatabaseId);
    if (!download.Error.isEmpty())
        return download;
    try {
        // The loop passes in the revision each page starts from and decides from the returned
        // Revision and More whether to ask again. The same APageSince goes into the request and
        // into the check of its page.
        download.Revision = RunSignedPageLoop(ASince, [&](qint64 APageSince) {
            const QJsonObject reply =
                CallQuestionServer(*AServer, QStringLiteral("questions"),
                                   QuestionThreadsBody(AProduct, AToken, ADatabaseId, APageSince));
            const QString token = JsonText(reply, QStringLiteral("questions"));
            // Covers a missing "questions" member and one that is no string, as JsonText answers
            // an empty text for both.
            if (token.isEmpty())
                throw EAppQuestionError(QStringLiteral("Serwer Varno nie zwrócił pytań."));
            const TAppQuestionPage page =
                ParseQuestionPage(token, APublicKey, AProduct, ADatabaseId, APageSince);
            download.Threads.append(page.Threads);
            // The last page that gives a value wins and a page without one changes nothing: 90,
            // none, 30 ends as 30, while 90, none stays 90. The limit below works the same way.
            if (page.RetentionDays >= 0)
                download.RetentionDays = page.RetentionDays;
            if (page.Limit.Known())
                download.Limit = page.Limit;
            // Only the two members the loop needs are filled; the threads have already been
            // collected above.
            TAppSignedPage loop;
            loop.Revision = page.Revision;
            loop.More = page.More;
            return loop;
        });
    } catch (...) {
        const QString error = ExceptionText(std::current_exception());
        // Pages read before the failure are thrown away: if the third fails, the threads of the
        // first two go too and Revision is back at ASince. Keeping them with a newer revision
        // could skip threads for good.
        download = TAppQuestionDownload();
        download.Since = download.Revision = ASince;
        download.Error = error;
    }
    return download;
}

TAppQuestionUpdateResult TAppQuestionUpdater::Apply(TAppQuestionRepository& ARepository,
                                                    const TAppQuestionDownload& ADownload)
{
    TAppQuestionUpdateResult result;
    result.Error = ADownload.Error;
    if (!result.Error.isEmpty())
        return result;
    try {
        // The store may have moved on while the download ran. With the store at 45, a download
        // asked for from 40 is dropped and only the check is recorded, since writing it could put
        // older threads and an older revision over newer ones; one asked for from 45 is written.
        if (ADownload.Since < ARepository.Revision())
            ARepository.MarkChecked();
        else
            result.Applied = ARepository.Apply(ADownload.Threads, ADownload.Revision, ADownload.Limit,
                                               ADownload.RetentionDays);
    } catch (...) {
        // A failed write reports no changes, in keeping with the repository's all-or-nothing
        // Apply.
        result.Applied = TAppQuestionApplyResult();
        result.Error =
            QStringLiteral("Nie zapisano pytań w bazie: ") + ExceptionText(std::current_exception());
    }
    return result;
}

void TAppQuestionUpdater::StartDownload(TAppQuestionServerPtr AServer, const QByteArray& APublicKey,
                                        const QString& AProduct, const QString& AToken,
                                        const QString& ADatabaseId, qint64 ASince, TAppJobCancelPtr ACancel,
                                        TAppQuestionDownloadDoneProc AOnDone)
{
    // Everything is captured by value, because the reference parameters may be gone by the time
    // the job runs.
    RunServiceJob<TAppQuestionDownload>(
        std::move(ACancel),
        [AServer, APublicKey, AProduct, AToken, ADatabaseId, ASince] {
            // The job only downloads; AOnDone receives threads that are not stored yet and still
            // have to go through Apply.
            return Download(AServer, APublicKey, AProduct, AToken, ADatabaseId, ASince);
        },
        std::move(AOnDone));
}
