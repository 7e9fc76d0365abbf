#pragma once
// What the session hands to the service channel (TAppMessageSettings), the messages server of
// the maker's service (TAppMessageHttpServer, over the request layer of uAppServiceRequest.h)
// with its reply envelope, and the records of one download run.
//
// The session builds the settings on the main thread after every sign-in; the windows and
// notifiers borrow the session's stores through them and read from them, on the main thread, the
// plain values a background job gets (the token text, the server object, the key), never the
// settings themselves.

#include "uAppMessage.h"
#include "uAppServiceRequest.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

struct TOrvelaServiceStores;

// One operation of the maker's service for messages; another transport can stand in for the
// HTTP one (TAppMessageSettings::Server). Called on a worker thread; raises EAppMessageError.
class IAppMessageServer
{
public:
    virtual ~IAppMessageServer() = default;
    // The signed token of one page of messages changed since ASince.
    virtual QString Messages(const QString& AProduct, const QString& AAccessToken, qint64 ASince) = 0;
};
using TAppMessageServerPtr = std::shared_ptr<IAppMessageServer>;

struct TAppMessageSettings
{
    QString Product;                      // "VARNO_ORVELA": sent with every request, kept with every row
    QString ProgramTitle;                 // "Orvela"
    QByteArray PublicKey;                 // the maker's P-256 key, 64 raw bytes (a deployment setting)
    TAppMessageServerPtr Server;          // empty: the HTTP server on ServiceBaseUrl
    std::function<QString()> AccessToken; // may be unset
    // The session's service stores, asked for when needed (they end with the session); may be unset.
    std::function<TOrvelaServiceStores*()> Stores;
    int UserId = 0;                 // read marks are kept per user
    QString ServiceBaseUrl;         // https://.../api/ (a deployment setting); a missing final "/" is added
    TAppServiceTransport Transport; // time-outs; extra trusted CAs in tests only

    // AccessToken's text without blanks and control characters around it; empty when unset.
    QString CurrentToken() const;
    // Server when set, otherwise a new TAppMessageHttpServer on ServiceBaseUrl.
    TAppMessageServerPtr MessageServer() const;
    // The session's stores; null when Stores is unset, gives none (the session has ended, or its
    // database is of a provider the stores do not serve) or their connection has been closed.
    // The channel never opens a store or a connection of its own.
    TOrvelaServiceStores* UsableStores() const;
};

class TAppMessageHttpServer : public IAppMessageServer
{
public:
    explicit TAppMessageHttpServer(QString ABaseUrl,
                                   TAppServiceTransport ATransport = TAppServiceTransport());

    const QString& BaseUrl() const { return FBaseUrl; }

    // Operation "messages" with {"product","token","since"}; answers the reply's "messages".
    QString Messages(const QString& AProduct, const QString& AAccessToken, qint64 ASince) override;

    // {"product":AProduct,"token":AAccessToken,"since":ASince} in that order, ASCII.
    static QByteArray MessagesRequestBody(const QString& AProduct, const QString& AAccessToken,
                                          qint64 ASince);
    // The envelope: the text of AField on success, EAppMessageError with the reason otherwise.
    // Also used by the download of the list of questions and answers.
    static QString ParseResponse(int AStatusCode, const QString& ABody, const QString& AField);

private:
    QString FBaseUrl;
    TAppServiceTransport FTransport;
};

// ---------------------------------------------------------------------------------------------
// One download run (messages, and the list of questions and answers)

struct TAppMessagePage
{
    qint64 Revision = 0;
    bool More = false;
    TAppMessages Messages;
};

struct TAppMessageDownload
{
    qint64 Since = 0;    // the revision the run started from
    qint64 Revision = 0; // the revision reached (Since when the run failed)
    TAppMessages Messages;
    QString Error; // empty on success
};

using TAppMessageDownloadDoneProc = std::function<void(const TAppMessageDownload&)>;

struct TAppMessageUpdateResult
{
    TAppMessageApplyResult Applied;
    QString Error; // empty on success

    // Something was added, changed or removed.
    bool Changed() const;
    // The log line: "Wiadomości z serwera Varno: nowych 2, zmienionych 0, wycofanych 0." or
    // "Wiadomości z serwera Varno: " and the error.
    QString Summary() const;
    // The line the messages window shows after a download: "Pobrano wiadomości: nowe 2,
    // zmienione 0, wycofane 0.", "Nie ma nowych wiadomości." or "Nie pobrano wiadomości: " and
    // the error.
    QString StatusText() const;
};
