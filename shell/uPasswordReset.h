#pragma once
// A forgotten password set anew with a code sent by e-mail. The code lives only in memory: its
// digest, when it was sent, when it expires (15 minutes) and how many wrong codes were typed (at
// most 5); another code for the same login can follow 60 seconds after the previous one.
//
// The answer to "Wyślij kod" does not tell whether the login belongs to an account: for a login
// without an account (or with an inactive account, or one without an e-mail address) nothing is
// sent, but the window behaves exactly as after a send, and every code typed for it is wrong.
// The reason is written to the log, where the administrator finds it.
//
// Times come from a monotonic clock (milliseconds), so neither a change of daylight-saving time
// nor a change of the computer's clock moves an expiry or a wait; tests install their own.
// The code, its digest and the new password never reach the log.

#include "access/uUser.h"
#include "foundation/uMailSender.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TUserRepository;

enum TPasswordResetField
{
    prfNone,
    prfLogin,
    prfCode,
    prfPassword,
    prfPasswordConfirm
};

using TPasswordResetFindFunc = std::function<bool(const QString& ALogin, TUser& AUser)>;
using TPasswordResetSaveProc = std::function<void(int AUserId, const QString& ANewPassword)>;
using TPasswordResetMailFunc =
    std::function<bool(const TUser& AUser, TMailSettings& ASettings, QString& AError)>;
// Milliseconds of a clock that only moves forward.
using TMonotonicClock = std::function<qint64()>;

class TPasswordReset
{
public:
    static constexpr int CodeLength = 6;
    static constexpr int CodeValidSeconds = 900;
    static constexpr int MaxWrongCodes = 5;
    static constexpr int ResendSeconds = 60;

    // With a store: finding users and saving passwords go to it.
    explicit TPasswordReset(TUserRepository* AUsers = nullptr);
    ~TPasswordReset();
    TPasswordReset(const TPasswordReset&) = delete;
    TPasswordReset& operator=(const TPasswordReset&) = delete;

    void SetFindUserFunc(TPasswordResetFindFunc AFunc) { FFindUserFunc = std::move(AFunc); }
    void SetSavePasswordProc(TPasswordResetSaveProc AProc) { FSavePasswordProc = std::move(AProc); }
    void SetMailSettingsFunc(TPasswordResetMailFunc AFunc) { FMailSettingsFunc = std::move(AFunc); }
    // None: a new sender of CreateMailSender for every mail.
    void SetSender(std::shared_ptr<IMailSender> ASender) { FSender = std::move(ASender); }
    // None: the process's monotonic clock.
    void SetNowFunc(TMonotonicClock AFunc) { FNowFunc = std::move(AFunc); }
    QString ProgramTitle() const { return FProgramTitle; }
    void SetProgramTitle(const QString& ATitle) { FProgramTitle = ATitle; }
    // The account the current code was sent for (an empty record when it went to nobody).
    const TUser& User() const { return FUser; }
    QString Recipients() const { return FRecipients; }

    // "Wyślij kod". False with the reason (and the field it belongs to) when nothing may go out.
    bool SendCode(const QString& ALogin, QString& AMessage, TPasswordResetField& AField);
    // "Zapisz nowe hasło". False with the reason.
    bool ResetPassword(const QString& ACode, const QString& ANewPassword, const QString& AConfirm,
                       QString& AMessage, TPasswordResetField& AField);
    // A code is active: sent, not expired, fewer than 5 wrong codes.
    bool HasCode() const;
    // Whether ALogin (trimmed, ignoring case) is the login of the active code.
    bool IsCodeFor(const QString& ALogin) const;
    // Seconds until another code may go to the same login; 0 when it may now.
    int ResendWaitSeconds() const;

    // Six digits from the system's random generator.
    static QString GenerateCode();
    // The code of four random bytes: an unsigned little-endian number modulo 1000000, six digits.
    static QString CodeFromBytes(const QByteArray& ABytes);
    // "j***@firma.pl, ***" - each address shown by its first character and its domain.
    static QString MaskEmail(const QString& AAddresses);
    // The subject and the body of the mail with the code.
    static TMailMessage CodeMessage(const QString& ARecipients, const QString& ALogin,
                                    const QString& AProgram, const QString& ACode);

private:
    qint64 Now() const;
    void ClearCode();

    TPasswordResetFindFunc FFindUserFunc;
    TPasswordResetSaveProc FSavePasswordProc;
    TPasswordResetMailFunc FMailSettingsFunc;
    std::shared_ptr<IMailSender> FSender;
    TMonotonicClock FNowFunc;
    QString FProgramTitle;
    TUser FUser;
    QString FRecipients;
    QString FCodeLogin; // lower-cased login the code belongs to (also when it went to nobody)
    QString FCodeHash;  // empty: no code
    qint64 FSentAt = 0;
    qint64 FExpiresAt = 0;
    bool FEverSent = false;
    int FAttempts = 0;
};
