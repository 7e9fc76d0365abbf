#pragma once
// Password hashes as the user store keeps them: "pbkdf2-sha256$<iterations>$<salt>$<key>"
// (PBKDF2-HMAC-SHA256, standard Base64 salt and 32-byte key). The older unsalted MD5 form
// (32 hexadecimal digits) is still read; it is replaced at the next successful sign-in.

#include "foundation/uAppException.h"

#include <QByteArray>
#include <QString>

struct TPasswordHashParts
{
    quint32 Iterations = 0;
    QByteArray Salt;
    QByteArray Key;
};

// The iteration count of every new hash (600000).
quint32 PasswordHashIterations();

QString HashPassword(const QString& APassword);
QString HashPasswordWith(const QString& APassword, const QByteArray& ASalt, quint32 AIterations);
bool VerifyPassword(const QString& APassword, const QString& AStoredHash);
bool ParsePasswordHash(const QString& AText, TPasswordHashParts& AParts);
QByteArray DerivePasswordKey(const QString& APassword, const QByteArray& ASalt, quint32 AIterations);
bool ConstantTimeEquals(const QByteArray& A, const QByteArray& B);
QString LegacyPasswordHash(const QString& APassword);
bool IsLegacyPasswordHash(const QString& AHash);
bool IsPasswordHashValid(const QString& AHash);
bool PasswordNeedsRehash(const QString& AHash);
// The shortest password a user may set (8 characters).
int MinPasswordLength();
// The password policy of every place that sets a password: at least MinPasswordLength()
// characters, so the empty password is refused. Hashing and checking take any password: a hash
// stored before the policy still signs its user in.
bool ValidatePassword(const QString& APassword, QString& AMessage);
// Runs one derivation at the count of new hashes and throws the key away: a sign-in for an
// unknown login takes as long as one with a wrong password.
void DummyPasswordDerivation(const QString& APassword);
// The PBKDF2 iterations the calling thread has run for passwords so far: the work a sign-in
// did, which its time follows, counted where timing it would depend on the machine's load.
quint64 PasswordIterationsRun();
