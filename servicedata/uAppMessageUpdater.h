#pragma once
// The download of the maker's messages: ask the service for everything changed since the stored
// revision, page by page (at most 50 pages a run), verify and read every signed page on a worker
// thread, and apply the whole run to the store on the main thread in one transaction.
//
//     TAppMessageUpdater::StartDownload(settings.MessageServer(), settings.PublicKey,
//         store.Product(), settings.CurrentToken(), store.Revision(), FCancel,
//         [this](const TAppMessageDownload& D) {
//             const TAppMessageUpdateResult r = ApplyMessageDownload(*FStore, D);
//             ... r.StatusText() ...
//         });
//
// A run that fails anywhere (network, envelope, signature, any page) keeps none of its messages
// and the store's revision stays, so the next run asks again from there. A result that arrives
// after the caller's cancel was dropped is dropped without touching the database.

#include "uAppMessageSettings.h"

class TAppMessageRepository;

class TAppMessageUpdater
{
public:
    // Returns at once; AOnDone runs later on the main thread (never once ACancel is dropped).
    static void StartDownload(TAppMessageServerPtr AServer, const QByteArray& APublicKey,
                              const QString& AProduct, const QString& AAccessToken, qint64 ASince,
                              TAppJobCancelPtr ACancel, TAppMessageDownloadDoneProc AOnDone);

    TAppMessageUpdater() = delete;
};

// Verifies and reads one page; raises EAppMessageError (ELicenseSignature for an unusable key).
TAppMessagePage ParseMessagePage(const QString& AToken, const QByteArray& APublicKey, const QString& AProduct,
                                 qint64 ASince);
// The page loop of one run; never raises: a failure is the result's Error.
TAppMessageDownload DownloadMessages(IAppMessageServer& AServer, const QByteArray& APublicKey,
                                     const QString& AProduct, const QString& AAccessToken, qint64 ASince);
// On the main thread. A failed download writes nothing; one that started from a revision older
// than the store's (another run stored newer data meanwhile) only marks the check.
TAppMessageUpdateResult ApplyMessageDownload(TAppMessageRepository& ARepository,
                                             const TAppMessageDownload& ADownload);

// What the downloads of messages and of the list of questions and answers share:
//
// How one list's signed pages are read: the texts of its faults, the check of the page's kind,
// the text of a page without its list ("messages") and the reader of one element.
struct TAppMessagePageFormat
{
    TAppSignedPageTexts Texts;
    std::function<void(const QJsonObject&)> CheckKind;
    QString NoListText;
    std::function<TAppMessage(const QJsonObject&)> ReadElement;
};
// Verifies and reads one page of the list AFormat describes; raises EAppMessageError
// (ELicenseSignature for an unusable key).
TAppMessagePage ParseSignedMessagePage(const QString& AToken, const QByteArray& APublicKey,
                                       const QString& AProduct, qint64 ASince,
                                       const TAppMessagePageFormat& AFormat);
// Reads what every element of a page holds: its number (raises EAppMessageError with
// ABadNumber when it is not one from 1 up), revision and withdrawal, and unless withdrawn its
// title and category (trimmed) and content. True when the element is withdrawn: nothing else of
// it counts.
bool ReadMessageElement(const QJsonObject& AElement, const QString& ABadNumber, TAppMessage& AMessage);
// The run when there is no server to ask: nothing read, the revision it started from, and the
// error "Brak połączenia z serwerem Varno.".
TAppMessageDownload NoServerDownload(qint64 ASince);
//
// The page loop of one run: APage(since) asks for and reads one page. Never raises: a failure
// becomes the result's Error, with no records and the revision the run started from.
TAppMessageDownload RunMessagePageLoop(qint64 ASince,
                                       const std::function<TAppMessagePage(qint64 ASince)>& APage);

// Applies a finished run to a store with Revision, MarkChecked and Apply(records, revision), on
// the main thread: nothing for a failed run; only the check time for a run older than the
// store; otherwise the records. A fault of the store becomes the Error AErrorPrefix + message.
template <typename TStore>
TAppMessageUpdateResult ApplyDownloadToStore(TStore& AStore, const TAppMessageDownload& ADownload,
                                             const QString& AErrorPrefix)
{
    TAppMessageUpdateResult result;
    result.Error = ADownload.Error;
    if (!result.Error.isEmpty())
        return result;
    try {
        if (ADownload.Since < AStore.Revision())
            AStore.MarkChecked();
        else
            result.Applied = AStore.Apply(ADownload.Messages, ADownload.Revision);
    } catch (...) {
        result.Applied = TAppMessageApplyResult();
        result.Error = AErrorPrefix + ExceptionText(std::current_exception());
    }
    return result;
}
