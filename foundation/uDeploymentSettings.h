#pragma once
// Settings of one deployment of the program, kept in "<program>_Wdrozenie.ini" in the program
// data folder, readable by its owner only. No secret is compiled into the program:
// - EnvelopeSecret: 32 bytes (Base64) shared by every writer and reader of enciphered files
//   and values; a first start without the file creates a random secret (also added to a file
//   an administrator wrote with the other settings only); a file that exists without a readable
//   secret is damaged and refused with its name, and so is a file too large to be the program's
//   (TIniText::MaxFileSize), by its size, before it is read;
// - InitialAdminPassword: the first password of the default administrator (optional);
// - ServiceAddress: the base address of the maker's service, "https://<host>/api/" (ending in "/");
// - ServicePublicKey: the maker's P-256 key that signs the service's pages, the 64 raw bytes
//   (X then Y) in Base64;
// - ServiceAccessToken: the opaque token every request to the service carries (optional).

#include "uAppException.h"
#include "uFileEncryption.h"

#include <QByteArray>
#include <QString>

ORVELA_EXCEPTION(EDeploymentSettings, EAppException);

class TDeploymentSettings
{
public:
    static QString FileName();
    // A fresh copy of the secret: the caller wipes it after use (WipeBytes).
    static QByteArray EnvelopeSecret();
    // The envelope (TFileEncryption) under EnvelopeSecret, the copy of the secret wiped after
    // use: the form of every enciphered file and value of the program. DecryptText as
    // TFileEncryption's, raising EDeploymentSettings when the settings cannot be read.
    static QByteArray Encrypt(const QByteArray& AData);
    static QByteArray Decrypt(const QByteArray& AData);
    static QString EncryptText(const QString& AText);
    static TSecretTextResult DecryptText(const QString& AStored, QString& AText);
    // DecryptText with its failures in words for the user: empty when the value opened (AText
    // holds it), otherwise "Nieprawidłowy zapis Base64.", ANotUtf8, or why the envelope did not
    // open.
    static QString OpenText(const QString& AStored, QString& AText, const QString& ANotUtf8);
    // Empty when the deployment configures none.
    static QString InitialAdminPassword();
    static QString Value(const QString& AKey);
    // Takes the key's lines out of the section [Wdrozenie], leaving every other line of the
    // file as it was; true when there was one.
    static bool RemoveValue(const QString& AKey);
    // The service channel's settings; empty when not configured. A public key that is not 64
    // bytes of Base64 reads as empty: the downloads then refuse it with the length they found.
    static QString ServiceAddress();
    static QByteArray ServicePublicKey();
    static QString ServiceAccessToken();

    // How many times the file was read and parsed since the start: it is read again only when
    // the program writes it or another file stands in its place (for the tests of that).
    static int ReadCount();

    static const QString Section;

    TDeploymentSettings() = delete;
};
