#pragma once
// Mail over SMTP: the account of the program or of a company, its validation, the address
// helpers, and the sender (libcurl, TLS with certificate verification, time-outs set).
// Credentials never travel over an unencrypted connection.

#include "uAppException.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

ORVELA_EXCEPTION(EMailError, EAppException);

struct TMailSettings
{
    QString Host;
    int Port = 465;
    bool UseSsl = true;
    QString UserName;
    QString Password; // plain in memory only
    QString FromAddress;
    QString FromName;
    bool CopyToSelf = true;
    bool SavedByAdmin = false;

    bool IsConfigured() const;
    // "\"Name\" <address>", or the bare address when the name is empty.
    QString FromHeader() const;
};

struct TMailMessage
{
    QString ToAddress; // one or more addresses separated by ";" or ","
    QString CcAddress;
    QString Subject;
    QString Body; // plain text
    QStringList Attachments;
};

class IMailSender
{
public:
    virtual ~IMailSender() = default;
    // Sends the message with the account; raises EMailError.
    virtual void Send(const TMailSettings& ASettings, const TMailMessage& AMessage) = 0;
};

// The first problem of the account as a user message; empty when valid.
QString ValidateMailSettings(const TMailSettings& ASettings);
bool IsValidEmailAddress(const QString& AAddress);
QStringList SplitMailAddresses(const QString& AText);
bool AreValidMailAddresses(const QString& AText);
QString JoinMailAddresses(const QString& AText);
// RFC 2047 encoded word for a header text with characters outside ASCII; ASCII stays as is.
QString EncodeMailHeader(const QString& AText);

class TSmtpMailSender : public IMailSender
{
public:
    TSmtpMailSender() = default;
    // ACaFile: a PEM file of the certificates that vouch for the server, in place of the
    // system's; the server's certificate and name are verified all the same.
    explicit TSmtpMailSender(const QString& ACaFile) : FCaFile(ACaFile) {}

    void Send(const TMailSettings& ASettings, const TMailMessage& AMessage) override;

    // The checks made before anything is sent (settings, recipients, copies, attachments).
    static void CheckMessage(const TMailSettings& ASettings, const TMailMessage& AMessage);
    // The SMTP address of the account: smtps:// on 465 with SSL, smtp:// otherwise.
    static QString ServerUrl(const TMailSettings& ASettings);
    // Envelope recipients: To, Cc and, with CopyToSelf, the sender (never named in a header).
    static QStringList Recipients(const TMailSettings& ASettings, const TMailMessage& AMessage);

    // Seconds allowed to reach the server and for the whole transfer.
    static constexpr long ConnectTimeout = 30;
    static constexpr long TransferTimeout = 300;

private:
    QString FCaFile;
};

// The sender the program uses: the SMTP sender, or what the installed factory makes.
std::unique_ptr<IMailSender> CreateMailSender();
// Replaces the sender of CreateMailSender (tests); an empty factory restores the SMTP sender.
using TMailSenderFactory = std::function<std::unique_ptr<IMailSender>()>;
void SetMailSenderFactory(TMailSenderFactory AFactory);
