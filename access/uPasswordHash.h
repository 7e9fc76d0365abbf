#pragma once
// The stored forms of a password hash and the password policy hook.
//
// Two forms are read: the current "pbkdf2-sha256$<iterations>$<salt>$<key>" (standard padded
// Base64 salt of at least 8 bytes, Base64 key of exactly 32 bytes, 1000 to 10000000 iterations)
// and a legacy unsalted MD5 text of 32 hexadecimal digits. This module recognises them; making
// and checking hashes (the derivation itself) belongs beside it.

#include <QByteArray>
#include <QString>

inline constexpr char PasswordHashTag[] = "pbkdf2-sha256";
constexpr quint32 MinPasswordHashIterations = 1000;
constexpr quint32 MaxPasswordHashIterations = 10000000;

// A parsed current hash.
struct TPasswordHashParts
{
    quint32 Iterations = 0;
    QByteArray Salt;
    QByteArray Key;
};

// True for a well-formed current hash (blanks and control characters around it ignored); AParts
// is cleared first and holds the decoded parts on success. Never raises.
bool ParsePasswordHash(const QString& AText, TPasswordHashParts& AParts);
// Exactly 32 hexadecimal digits once trimmed, either case.
bool IsLegacyPasswordHash(const QString& AHash);
// Either stored form.
bool IsPasswordHashValid(const QString& AHash);
// The password policy: every password is accepted, the empty one too. Every place that sets a
// password asks it, so a policy added here reaches all of them.
bool ValidatePassword(const QString& APassword, QString& AMessage);
