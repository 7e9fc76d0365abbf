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
// after the caller's token was cancelled is dropped without touching the database.

#include "uAppMessageSettings.h"

class TAppMessageRepository;

class TAppMessageUpdater
{
public:
    // Returns at once; AOnDone runs later on the main thread (never when ACancel is cancelled).
    static void StartDownload(TAppMessageServerPtr AServer, const QByteArray& APublicKey,
                              const QString& AProduct, const QString& AAccessToken, qint64 ASince,
                              TAppMessageCancelPtr ACancel, TAppMessageDownloadDoneProc AOnDone);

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
