/*
 * Checks mail settings and messages, builds the mail headers and sends the message over SMTP with
 * libcurl. Send runs CheckMessage before it touches libcurl, then fills one transfer with the
 * server options, recipients, headers, text and attachments, and performs it. The checking
 * functions return a Polish text or a bool, while CheckMessage and Send report problems by
 * throwing EMailError. Callers get their sender from CreateMailSender, which prefers an installed
 * factory to the SMTP sender.
 */
#include "uMailSender.h"

#include "uAppFormat.h"
#include "uAppText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <curl/curl.h>

namespace {

// Used on values that end up in header lines or in the server address, where a CR LF would start a
// line of its own. Tabs count as control characters too.
bool HasLineBreakOrControl(const QString& AText)
{
    for (QChar c : AText)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// The limit is 0x7E, so DEL counts as not ASCII. Control characters below 0x20 pass.
bool IsAscii(const QString& AText)
{
    for (QChar c : AText)
        if (c.unicode() > 0x7E)
            return false;
    return true;
}

// Owns the libcurl handles of one transfer.
struct TCurlTransfer
{
    CURL* Curl = curl_easy_init();
    curl_mime* Mime = nullptr;
    curl_slist* Headers = nullptr;
    curl_slist* Recipients = nullptr;
    // Runs on every way out of Send, exceptions included. Handles not yet created are null, which
    // the libcurl free functions accept. The easy handle goes last because the others were
    // attached to it. A copy of this object would free the same handles twice.
    ~TCurlTransfer()
    {
        curl_slist_free_all(Recipients);
        curl_slist_free_all(Headers);
        curl_mime_free(Mime);
        if (Curl)
            curl_easy_cleanup(Curl);
    }
};

struct TCurlGlobal
{
    TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~TCurlGlobal() { curl_global_cleanup(); }
};

// The local static is initialised once, on the first call, even when several threads arrive
// together, and is cleaned up at process exit. It must run before the first TCurlTransfer is made,
// since that calls curl_easy_init.
void EnsureCurl()
{
    static TCurlGlobal global;
}

// The C locale gives English day and month names, which mail requires whatever the user's
// language. The sign is written separately and the digits come from the absolute offset: -12600
// seconds are -210 minutes, written as "-0330".
QString RfcDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone;
}

// Supplies the part of the Message-ID after the "@"; an address without one falls back to
// "localhost".
QString AddressDomain(const QString& AAddress)
{
    const int at = AAddress.lastIndexOf(QLatin1Char('@'));
    return at >= 0 ? AAddress.mid(at + 1) : QStringLiteral("localhost");
}

} // namespace

// Tells only whether the two essential fields are filled in; whether they are usable is for
// ValidateMailSettings to say.
bool TMailSettings::IsConfigured() const
{
    return !TrimText(Host).isEmpty() && !TrimText(FromAddress).isEmpty();
}

QString TMailSettings::FromHeader() const
{
    QString name = TrimText(FromName);
    // The name is put between double quotes below, and one inside it would end the quoted part
    // early.
    name.remove(QLatin1Char('"'));
    const QString address = TrimText(FromAddress);
    if (name.isEmpty())
        return address;
    return QLatin1Char('"') + name + QStringLiteral("\" <") + address + QLatin1Char('>');
}

bool IsValidEmailAddress(const QString& AAddress)
{
    const QString address = TrimText(AAddress);
    const int at = address.indexOf(QLatin1Char('@'));
    // Refuses a missing "@", one with nothing before it, and more than one.
    if (at <= 0 || address.count(QLatin1Char('@')) != 1)
        return false;
    const int dot = address.indexOf(QLatin1Char('.'), at + 1);
    if (dot < at + 2)
        return false;
    if (address.endsWith(QLatin1Char('.')) || address.contains(QLatin1Char(' ')))
        return false;
    // A line break or another control character would let the address add mail headers.
    if (HasLineBreakOrControl(address))
        return false;
    return address.size() < 255;
}

// Returns the first problem found, worded for the user, or an empty text when there is none.
QString ValidateMailSettings(const TMailSettings& ASettings)
{
    const QString host = TrimText(ASettings.Host);
    if (host.isEmpty())
        return QStringLiteral("Podaj serwer poczty wychodzącej (SMTP), np. smtp.twojafirma.pl.");
    // The host is pasted into the URL built by ServerUrl, where a slash would begin a path.
    if (host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('/')) || HasLineBreakOrControl(host))
        return QStringLiteral("Nieprawidłowa nazwa serwera SMTP - wpisz samą nazwę, np. smtp.gmail.com.");
    if (ASettings.Port <= 0 || ASettings.Port > 65535)
        return QStringLiteral("Podaj port serwera SMTP (zwykle 465 albo 587).");
    if (!IsValidEmailAddress(ASettings.FromAddress))
        return QStringLiteral("Podaj prawidłowy adres e-mail nadawcy (skrzynka firmy).");
    if (!TrimText(ASettings.UserName).isEmpty() && ASettings.Password.isEmpty())
        return QStringLiteral(
            "Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga logowania).");
    // Matches Send, which demands TLS whenever there is a user name; the user learns of it here
    // instead of from a failed connection.
    if (!TrimText(ASettings.UserName).isEmpty() && !ASettings.UseSsl)
        return QStringLiteral("Logowanie do serwera SMTP wymaga szyfrowania połączenia - zaznacz SSL/TLS "
                              "(port 465, albo 587 z STARTTLS).");
    if (HasLineBreakOrControl(ASettings.FromName))
        return QStringLiteral(
            "Nazwa nadawcy nie może zawierać znaków końca wiersza ani innych znaków sterujących.");
    return QString();
}

QStringList SplitMailAddresses(const QString& AText)
{
    QString text = AText;
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    QStringList result;
    for (const QString& part : text.split(QLatin1Char(';'))) {
        const QString address = TrimText(part);
        if (!address.isEmpty())
            result << address;
    }
    return result;
}

bool AreValidMailAddresses(const QString& AText)
{
    const QStringList addresses = SplitMailAddresses(AText);
    // No address at all is invalid, so CheckMessage asks about the optional copy field only when
    // it is not blank.
    if (addresses.isEmpty())
        return false;
    for (const QString& address : addresses)
        if (!IsValidEmailAddress(address))
            return false;
    return true;
}

QString JoinMailAddresses(const QString& AText)
{
    return SplitMailAddresses(AText).join(QStringLiteral("; "));
}

QString EncodeMailHeader(const QString& AText)
{
    if (IsAscii(AText))
        return AText;
    // Encoded words stay below 76 characters: split the UTF-8 text at character boundaries.
    QStringList words;
    QString chunk;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        QString next = chunk + AText.at(i);
        // A character outside the basic plane takes two QChars; they are added together, since
        // half a pair has no UTF-8 form.
        if (AText.at(i).isHighSurrogate() && i + 1 < AText.size())
            next += AText.at(++i);
        // 45 bytes become 60 Base64 characters, and the 12 characters around them make 72. With a
        // two-byte letter repeated, 22 letters (44 bytes) fit and the 23rd would make 46, so it
        // starts the next word.
        if (next.toUtf8().size() > 45) {
            words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toUtf8().toBase64()) +
                         QStringLiteral("?=");
            chunk = next.mid(chunk.size());
        } else {
            chunk = next;
        }
    }
    if (!chunk.isEmpty())
        words << QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(chunk.toUtf8().toBase64()) +
                     QStringLiteral("?=");
    // The line break and space fold the header; readers drop such a gap between two encoded words,
    // so the text joins up again.
    return words.join(QStringLiteral("\r\n "));
}

// Port 465 with SSL speaks TLS from the first byte and gets "smtps". Other ports, 587 for
// instance, start as "smtp" and are upgraded by the CURLOPT_USE_SSL option that Send sets.
QString TSmtpMailSender::ServerUrl(const TMailSettings& ASettings)
{
    const bool implicitTls = ASettings.UseSsl && ASettings.Port == 465;
    return QStringLiteral("%1://%2:%3")
        .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), TrimText(ASettings.Host))
        .arg(ASettings.Port);
}

QStringList TSmtpMailSender::Recipients(const TMailSettings& ASettings, const TMailMessage& AMessage)
{
    QStringList recipients = SplitMailAddresses(AMessage.ToAddress) + SplitMailAddresses(AMessage.CcAddress);
    // The sender's own copy is added only to the delivery list. The To and Cc headers are built
    // from the message, so the other recipients don't see it.
    if (ASettings.CopyToSelf)
        recipients << TrimText(ASettings.FromAddress);
    return recipients;
}

void TSmtpMailSender::CheckMessage(const TMailSettings& ASettings, const TMailMessage& AMessage)
{
    const QString problem = ValidateMailSettings(ASettings);
    if (!problem.isEmpty())
        throw EMailError(problem);
    if (!AreValidMailAddresses(AMessage.ToAddress))
        throw EMailError(QStringLiteral("Podaj prawidłowy adres e-mail odbiorcy."));
    if (!TrimText(AMessage.CcAddress).isEmpty() && !AreValidMailAddresses(AMessage.CcAddress))
        throw EMailError(QStringLiteral("Nieprawidłowy adres kopii wiadomości."));
    if (HasLineBreakOrControl(AMessage.Subject))
        throw EMailError(QStringLiteral("Temat wiadomości nie może zawierać znaków końca wiersza."));
    // A folder is refused as well as a missing file. The contents are read later, during the
    // transfer.
    for (const QString& path : AMessage.Attachments)
        if (!QFileInfo(path).isFile())
            throw EMailError(Format(QStringLiteral("Brak pliku załącznika: %s"), {path}));
}

void TSmtpMailSender::Send(const TMailSettings& ASettings, const TMailMessage& AMessage)
{
    CheckMessage(ASettings, AMessage);
    EnsureCurl();
    TCurlTransfer t;
    auto prepareError = [](const QString& AWhat) {
        return EMailError(QStringLiteral("Nie udało się przygotować wiadomości: ") + TrimText(AWhat));
    };
    if (!t.Curl)
        throw EMailError(QStringLiteral("Wysyłka poczty niedostępna w tym systemie (biblioteka curl)."));

    const QByteArray url = ServerUrl(ASettings).toUtf8();
    const QByteArray from = (QLatin1Char('<') + TrimText(ASettings.FromAddress) + QLatin1Char('>')).toUtf8();
    const QByteArray user = TrimText(ASettings.UserName).toUtf8();
    QByteArray password = ASettings.Password.toUtf8();
    curl_easy_setopt(t.Curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(t.Curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(t.Curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeout);
    curl_easy_setopt(t.Curl, CURLOPT_TIMEOUT, TransferTimeout);
    // Keeps libcurl from using signals for its timeouts, which matters in a program with several
    // threads.
    curl_easy_setopt(t.Curl, CURLOPT_NOSIGNAL, 1L);
    // The two options belong together: the first checks the certificate's chain, the second, with
    // the value 2, that the certificate was issued for this host.
    curl_easy_setopt(t.Curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(t.Curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caFile = QFile::encodeName(FCaFile);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(t.Curl, CURLOPT_CAINFO, caFile.constData());
        // With its own certificate file the sender must not also accept the system's certificate
        // directory, so that is switched off. An empty FCaFile leaves libcurl's defaults in force.
        curl_easy_setopt(t.Curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(t.Curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (!user.isEmpty()) {
        // Login only over TLS: implicit on 465, otherwise STARTTLS is required.
        curl_easy_setopt(t.Curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(t.Curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(t.Curl, CURLOPT_PASSWORD, password.constData());
    } else {
        // Without a login, UseSsl still insists on TLS. Otherwise TLS is used if the server offers
        // it, and the message goes unencrypted if it doesn't.
        curl_easy_setopt(t.Curl, CURLOPT_USE_SSL, long(ASettings.UseSsl ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    }

    QList<QByteArray> keep; // libcurl keeps pointers to these until the transfer ends
    for (const QString& recipient : Recipients(ASettings, AMessage)) {
        keep << (QLatin1Char('<') + recipient + QLatin1Char('>')).toUtf8();
        t.Recipients = curl_slist_append(t.Recipients, keep.last().constData());
    }
    // libcurl uses this very list, not a copy, so it belongs to t, which outlives the transfer.
    // The same goes for the header list below.
    curl_easy_setopt(t.Curl, CURLOPT_MAIL_RCPT, t.Recipients);

    QString fromName = TrimText(ASettings.FromName);
    fromName.remove(QLatin1Char('"'));
    // An encoded word inside quotes would be shown undecoded, so only a plain ASCII name is quoted
    // and any other is encoded without quotes.
    const QString fromHeader =
        fromName.isEmpty() ? TrimText(ASettings.FromAddress)
                           : (IsAscii(fromName) ? QLatin1Char('"') + fromName + QLatin1Char('"')
                                                : EncodeMailHeader(fromName)) +
                                 QStringLiteral(" <") + TrimText(ASettings.FromAddress) + QLatin1Char('>');
    QStringList headers{
        QStringLiteral("Date: ") + RfcDate(),
        QStringLiteral("From: ") + fromHeader,
        QStringLiteral("To: ") + JoinMailAddresses(AMessage.ToAddress),
    };
    if (!TrimText(AMessage.CcAddress).isEmpty())
        headers << QStringLiteral("Cc: ") + JoinMailAddresses(AMessage.CcAddress);
    // A new UUID gives every sending its own Message-ID, even when the same message is sent again.
    headers << QStringLiteral("Subject: ") + EncodeMailHeader(AMessage.Subject)
            << QStringLiteral("Message-ID: <") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                   QLatin1Char('@') + AddressDomain(TrimText(ASettings.FromAddress)) + QLatin1Char('>')
            << QStringLiteral("MIME-Version: 1.0");
    for (const QString& header : headers) {
        keep << header.toUtf8();
        t.Headers = curl_slist_append(t.Headers, keep.last().constData());
    }
    curl_easy_setopt(t.Curl, CURLOPT_HTTPHEADER, t.Headers);

    t.Mime = curl_mime_init(t.Curl);
    curl_mimepart* body = curl_mime_addpart(t.Mime);
    QByteArray bodyText = AMessage.Body.toUtf8();
    // Two steps, so that mixed line ends come out alike: "a\r\nb\nc" is first reduced to plain
    // "\n" and then becomes "a\r\nb\r\nc". The second step alone would turn an existing CR LF into
    // CR CR LF.
    bodyText.replace("\r\n", "\n").replace('\n', "\r\n");
    if (curl_mime_data(body, bodyText.constData(), size_t(bodyText.size())) != CURLE_OK ||
        curl_mime_type(body, "text/plain; charset=utf-8") != CURLE_OK ||
        curl_mime_encoder(body, "quoted-printable") != CURLE_OK)
        throw prepareError(QStringLiteral("treść wiadomości"));
    for (const QString& path : AMessage.Attachments) {
        curl_mimepart* part = curl_mime_addpart(t.Mime);
        // The path is in the encoding the file system expects, for opening the file; the name
        // shown to the recipient is UTF-8 and carries no folders.
        const QByteArray file = QFile::encodeName(path);
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        if (curl_mime_filedata(part, file.constData()) != CURLE_OK ||
            curl_mime_filename(part, name.constData()) != CURLE_OK ||
            curl_mime_encoder(part, "base64") != CURLE_OK)
            throw prepareError(Format(QStringLiteral("załącznik %s"), {path}));
    }
    curl_easy_setopt(t.Curl, CURLOPT_MIMEPOST, t.Mime);

    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(t.Curl, CURLOPT_ERRORBUFFER, errorBuffer);
    const CURLcode result = curl_easy_perform(t.Curl);
    // Comes before the result is examined, so a failed transfer passes here too. It clears this
    // UTF-8 copy only; ASettings still holds the password.
    std::fill(password.begin(), password.end(), '\0');
    if (result == CURLE_OK)
        return;
    // The buffer starts zeroed, so an empty one means libcurl left no detail and its general text
    // for the code is used.
    const QString reason =
        TrimText(QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result)));
    // These failures arise in the library on this machine, so the advice to check the mail
    // settings would mislead and is left out.
    if (result == CURLE_OUT_OF_MEMORY || result == CURLE_FAILED_INIT || result == CURLE_UNSUPPORTED_PROTOCOL)
        throw EMailError(QStringLiteral("Nie udało się wysłać wiadomości: ") + reason);
    throw EMailError(
        QStringLiteral("Nie udało się wysłać wiadomości: ") + reason +
        QStringLiteral(" Sprawdź ustawienia poczty (serwer, port, szyfrowanie, użytkownik i hasło)."));
}

namespace {

// Being local to the function, the factory exists from its first use, whatever order static
// objects are initialised in.
TMailSenderFactory& SenderFactory()
{
    static TMailSenderFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<IMailSender> CreateMailSender()
{
    // Until a factory is set this tests false, and the SMTP sender is made.
    if (const TMailSenderFactory& factory = SenderFactory())
        return factory();
    return std::make_unique<TSmtpMailSender>();
}

// Affects senders created from now on; those already handed out stay as they are.
void SetMailSenderFactory(TMailSenderFactory AFactory)
{
    SenderFactory() = std::move(AFactory);
}
