#pragma once
// The download of the maker's list of questions and answers (FAQ). It goes through the endpoint
// of the messages ("messages") with the extra member "kind": "faq", incremental by revision like
// every download of the channel: the request names the revision the local copy has, the service
// answers with signed pages of the entries changed since, at most 50 pages a run, and the main
// thread applies the whole run to the FAQ store (uAppFaqRepository.h) in one transaction.
//
//     TAppFaqUpdater::StartDownload(server, settings.PublicKey, store.Product(),
//         settings.CurrentToken(), store.Revision(), FCancel,
//         [this](const TAppMessageDownload& D) {
//             const TAppMessageUpdateResult r = TAppFaqUpdater::Apply(*FStore, D);
//             LogWarning(TAppFaqUpdater::Summary(r)) ...
//         });
//
// A service older than the FAQ answers the request as a plain messages request (a page without
// "kind") or refuses it as unknown ("NOT_FOUND"); both end as "Serwer Varno nie obsługuje jeszcze
// pytań i odpowiedzi - wymaga aktualizacji serwera licencji." and nothing is stored. A run that
// fails anywhere keeps none of its entries and the store's revision stays, so the next run asks
// again from there. A result that arrives after the caller's token was cancelled is dropped.

#include "uAppMessageSettings.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TAppFaqRepository;

// The FAQ operation of the maker's service; another transport can stand in for the HTTP one.
// Called on a worker thread; raises EAppMessageError.
class IAppFaqServer
{
public:
    virtual ~IAppFaqServer() = default;
    // The signed token of one page of entries changed since ASince.
    virtual QString Faq(const QString& AProduct, const QString& AAccessToken, qint64 ASince) = 0;
};
using TAppFaqServerPtr = std::shared_ptr<IAppFaqServer>;

class TAppFaqHttpServer : public IAppFaqServer
{
public:
    // ABaseUrl is kept as passed; like the service address setting it ends with "/".
    explicit TAppFaqHttpServer(QString ABaseUrl, TAppServiceTransport ATransport = TAppServiceTransport());

    const QString& BaseUrl() const { return FBaseUrl; }

    // One POST of RequestBody to base + "messages"; answers the reply's "messages" token.
    QString Faq(const QString& AProduct, const QString& AAccessToken, qint64 ASince) override;

    // {"product":AProduct,"token":AAccessToken,"since":ASince,"kind":"faq"} in that order, ASCII.
    static QByteArray RequestBody(const QString& AProduct, const QString& AAccessToken, qint64 ASince);
    // The envelope: a service that does not know the FAQ, or answers without a page, gets the
    // FAQ's own texts; everything else is read as the messages' envelope.
    static QString ParseResponse(int AStatusCode, const QString& ABody);

private:
    QString FBaseUrl;
    TAppServiceTransport FTransport;
};

class TAppFaqUpdater
{
public:
    // Returns at once; AOnDone runs later on the main thread (never once ACancel is dropped).
    static void StartDownload(TAppFaqServerPtr AServer, const QByteArray& APublicKey, const QString& AProduct,
                              const QString& AAccessToken, qint64 ASince, TAppJobCancelPtr ACancel,
                              TAppMessageDownloadDoneProc AOnDone);
    // On the main thread. A failed download writes nothing; one that started from a revision
    // older than the store's (another run stored newer data meanwhile) only marks the check.
    static TAppMessageUpdateResult Apply(TAppFaqRepository& ARepository,
                                         const TAppMessageDownload& ADownload);
    // The log line: "Pytania i odpowiedzi z serwera Varno: nowych 2, zmienionych 0, wycofanych
    // 0." or "Pytania i odpowiedzi z serwera Varno: " and the error.
    static QString Summary(const TAppMessageUpdateResult& AResult);

    TAppFaqUpdater() = delete;
};

// Verifies and reads one page; raises EAppMessageError (ELicenseSignature for an unusable key).
TAppMessagePage ParseFaqPage(const QString& AToken, const QByteArray& APublicKey, const QString& AProduct,
                             qint64 ASince);
// The page loop of one run; never raises: a failure (no server among them, NoServerDownload) is
// the result's Error.
TAppMessageDownload DownloadFaq(IAppFaqServer* AServer, const QByteArray& APublicKey, const QString& AProduct,
                                const QString& AAccessToken, qint64 ASince);
