/*
 * Turns the service's signed pages into one download result and hands that to the store.
 * DownloadMessages asks for each page and ParseMessagePage reads it by the rules in
 * MessagePageFormat, while RunMessagePageLoop gathers the messages. Everything below the loop
 * reports a fault by throwing; the loop is where a throw becomes the Error text, so the readers
 * can stop at the first bad value. ApplyMessageDownload then runs as a separate step on the
 * finished result.
 */
#include "uAppMessageUpdater.h"

#include "uAppMessageRepository.h"

#include "foundation/uAppFormat.h"
#include "foundation/uAppText.h"

#include <QJsonArray>

#include <limits>

namespace {

// Pages of messages carry no "kind" (or "messages"); a page signed for another list (the
// questions and answers say "faq") must not land among the messages.
void CheckKind(const QJsonObject& APayload)
{
    const QJsonValue kind = APayload.value(QStringLiteral("kind"));
    if (kind.isUndefined() || kind.isNull())
        return;
    // A kind that is present but not a string, such as a number, is refused as well; only an
    // absent or null one passes without a comparison.
    if (!kind.isString() || !SameTextAscii(kind.toString(), QStringLiteral("messages")))
        throw EAppMessageError(QStringLiteral("Dane z serwera nie są wiadomościami - pominięto je."));
}

TAppMessage ReadElement(const QJsonObject& AElement)
{
    TAppMessage m;
    // A withdrawn element leaves here with just its number, revision and mark, so the date and
    // title checks below cannot fail a page over a withdrawal that carries neither.
    if (ReadMessageElement(AElement, QStringLiteral("Nieprawidłowy numer wiadomości z serwera."), m))
        return m;
    m.Important = AElement.value(QStringLiteral("important")).toBool(false);
    const QString published = AElement.value(QStringLiteral("publishedAt")).toString();
    m.PublishedAt = ServiceDateTime(published);
    if (!m.PublishedAt.isValid())
        throw EAppMessageError(
            Format(QStringLiteral("Nieprawidłowa data w wiadomości z serwera: %s."), {published}));
    // The title was trimmed by ReadMessageElement, so one made of blanks counts as missing too.
    if (m.Title.isEmpty())
        throw EAppMessageError(Format(QStringLiteral("Wiadomość %d z serwera nie ma tytułu."), {m.Id}));
    return m;
}

// The values go by position and must follow the member order of TAppMessagePageFormat. The texts
// share one type, so two swapped ones would still compile and show the wrong message.
const TAppMessagePageFormat MessagePageFormat = {
    {
        QStringLiteral("Wiadomości z serwera mają nieprawidłowy podpis - pominięto je."),
        QStringLiteral("Nieprawidłowe dane wiadomości z serwera."),
        QStringLiteral("Wiadomości z serwera dotyczą innego zapytania - pominięto je."),
        QStringLiteral("Nieprawidłowa rewizja wiadomości z serwera."),
    },
    &CheckKind,
    QStringLiteral("Dane z serwera nie zawierają listy wiadomości."),
    &ReadElement,
};

} // namespace

bool ReadMessageElement(const QJsonObject& AElement, const QString& ABadNumber, TAppMessage& AMessage)
{
    const qint64 id = JsonInt64(AElement, QStringLiteral("id"), 0);
    // The range is checked on the 64-bit value before the cast: 2147483648 is refused here instead
    // of being narrowed to some other number.
    if (id < 1 || id > std::numeric_limits<int>::max())
        throw EAppMessageError(ABadNumber);
    AMessage.Id = int(id);
    // Read before the withdrawal test, because a withdrawn element needs its revision too.
    AMessage.Revision = JsonInt64(AElement, QStringLiteral("revision"), 0);
    AMessage.Withdrawn = AElement.value(QStringLiteral("withdrawn")).toBool(false);
    if (AMessage.Withdrawn)
        return true;
    AMessage.Title = TrimText(AElement.value(QStringLiteral("title")).toString());
    AMessage.Category = TrimText(AElement.value(QStringLiteral("category")).toString());
    AMessage.Content = AElement.value(QStringLiteral("content")).toString();
    return false;
}

TAppMessagePage ParseSignedMessagePage(const QString& AToken, const QByteArray& APublicKey,
                                       const QString& AProduct, qint64 ASince,
                                       const TAppMessagePageFormat& AFormat)
{
    const TAppSignedPage signedPage =
        ReadSignedPage(AToken, APublicKey, AProduct, ASince, AFormat.Texts, AFormat.CheckKind);
    // Each list keeps its elements under this same key, whatever its kind; AFormat changes the
    // fault text, not the key.
    const QJsonValue list = signedPage.Payload.value(QStringLiteral("messages"));
    if (!list.isArray())
        throw EAppMessageError(AFormat.NoListText);
    TAppMessagePage page;
    page.Revision = signedPage.Revision;
    page.More = signedPage.More;
    // An entry that is not an object is skipped, while an object with bad fields throws and ends
    // the page. An empty array is valid: the page then has no messages but still carries its
    // revision and More.
    for (const QJsonValue element : list.toArray())
        if (element.isObject())
            page.Messages.append(AFormat.ReadElement(element.toObject()));
    return page;
}

TAppMessagePage ParseMessagePage(const QString& AToken, const QByteArray& APublicKey, const QString& AProduct,
                                 qint64 ASince)
{
    return ParseSignedMessagePage(AToken, APublicKey, AProduct, ASince, MessagePageFormat);
}

TAppMessageDownload NoServerDownload(qint64 ASince)
{
    TAppMessageDownload download;
    download.Since = download.Revision = ASince;
    download.Error = QStringLiteral("Brak połączenia z serwerem Varno.");
    return download;
}

TAppMessageDownload RunMessagePageLoop(qint64 ASince, const std::function<TAppMessagePage(qint64)>& APage)
{
    TAppMessageDownload download;
    download.Since = ASince;
    download.Revision = ASince;
    try {
        // The shared loop needs just Revision and More to go on, so the messages are collected on
        // the side in download. Its result reaches download.Revision only when the whole loop has
        // ended without a throw.
        download.Revision = RunSignedPageLoop(ASince, [&](qint64 ASincePage) {
            const TAppMessagePage page = APage(ASincePage);
            download.Messages.append(page.Messages);
            TAppSignedPage loop;
            loop.Revision = page.Revision;
            loop.More = page.More;
            return loop;
        });
    } catch (...) {
        // Pages read before the fault are already in the list: when the third page throws, the
        // messages of the first two must go, or a failed run would carry half its data.
        download.Messages.clear();
        download.Revision = ASince;
        download.Error = ExceptionText(std::current_exception());
    }
    return download;
}

TAppMessageDownload DownloadMessages(IAppMessageServer& AServer, const QByteArray& APublicKey,
                                     const QString& AProduct, const QString& AAccessToken, qint64 ASince)
{
    return RunMessagePageLoop(ASince, [&](qint64 ASincePage) {
        // The same ASincePage goes into the request and into the check of the reply, so a page is
        // measured against the query it answers.
        return ParseMessagePage(AServer.Messages(AProduct, AAccessToken, ASincePage), APublicKey, AProduct,
                                ASincePage);
    });
}

void TAppMessageUpdater::StartDownload(TAppMessageServerPtr AServer, const QByteArray& APublicKey,
                                       const QString& AProduct, const QString& AAccessToken, qint64 ASince,
                                       TAppJobCancelPtr ACancel, TAppMessageDownloadDoneProc AOnDone)
{
    // The job outlives this call, so the lambda captures copies; capturing the reference
    // parameters would leave it reading arguments that are gone.
    RunServiceJob<TAppMessageDownload>(
        std::move(ACancel),
        [AServer, APublicKey, AProduct, AAccessToken, ASince] {
            // A missing server is handled inside the job, so the caller learns of it through
            // AOnDone like any other failure and needs no second path.
            if (!AServer)
                return NoServerDownload(ASince);
            return DownloadMessages(*AServer, APublicKey, AProduct, AAccessToken, ASince);
        },
        std::move(AOnDone));
}

TAppMessageUpdateResult ApplyMessageDownload(TAppMessageRepository& ARepository,
                                             const TAppMessageDownload& ADownload)
{
    return ApplyDownloadToStore(ARepository, ADownload, QStringLiteral("Nie zapisano wiadomości w bazie: "));
}
