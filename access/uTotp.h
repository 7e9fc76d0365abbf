#pragma once
// One-time codes of authenticator applications: Base32 secrets, time-based codes (HMAC-SHA1,
// six digits, 30-second steps, one step either side, replay guard), the key address for the
// set-up QR code, and single-use recovery codes with their stored digests.

#include "foundation/uAppException.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

ORVELA_EXCEPTION(ETotpError, EAppException);

QString Base32Encode(const QByteArray& ABytes);
QByteArray Base32Decode(const QString& AText);
QString NewTotpSecret();
bool IsValidTotpSecret(const QString& ASecret);
QString FormatTotpSecret(const QString& ASecret);
qint64 TotpTimeStep(const QDateTime& AUtc);
QString TotpCode(const QString& ASecret, qint64 AStep, int ADigits = 6);
QString NormalizeOtpCode(const QString& ACode);
bool SameTextConstantTime(const QString& A, const QString& B);
bool TotpVerify(const QString& ASecret, const QString& ACode, const QDateTime& AUtcNow, qint64 ALastStep,
                qint64& AStep);
QString UrlEncodeUtf8(const QString& AText);
QString TotpKeyUri(const QString& AIssuer, const QString& AAccount, const QString& ASecret);
QString NewRecoveryCode();
QString RecoveryCodeHash(const QString& ACode);
