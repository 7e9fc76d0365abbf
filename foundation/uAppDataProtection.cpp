/*
 * Encrypts small values with AES-GCM under a random key kept in a file of the user's own, and
 * opens them again. Protect creates that key when it is missing and returns marker, nonce, tag and
 * ciphertext in one array; Unprotect cuts the array at the same offsets. Both build the
 * authenticated data through AssociatedData, so a value opens only with the same entropy,
 * description, machine identity and user id. Protect reports a missing key or failed encryption by
 * an exception, Unprotect by false.
 */
#include "uAppDataProtection.h"

#include "uAppFiles.h"
#include "uFileEncryption.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray Magic("VDP1");
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
constexpr int KeySize = 32;

QString ProtectError(const QString& AReason)
{
    return QStringLiteral("Nie można zaszyfrować danych kontem Windows: ") + AReason;
}

// The first file that opens decides. With neither, the identity is empty and the value is not tied
// to a computer.
QByteArray MachineIdentity()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed();
    }
    return QByteArray();
}

// The authenticated data: what binds the value to its caller, this computer and this user.
QByteArray AssociatedData(const QByteArray& AEntropy, const QString& ADescription)
{
    // The entropy may itself hold zero bytes, so its length goes before it ("ab" is written as
    // "2:ab") and the fields cannot run into each other. Any change to this layout makes values
    // already stored impossible to open.
    QByteArray aad = ADescription.toUtf8();
    aad += '\0';
    aad += QByteArray::number(AEntropy.size()) + ':' + AEntropy;
    aad += '\0';
    aad += MachineIdentity();
    aad += '\0';
    aad += QByteArray::number(qulonglong(::getuid()));
    return aad;
}

bool ReadKey(int AFd, QByteArray& AKey)
{
    // One read may return fewer bytes than asked for, so it repeats until 32 have come; a shorter
    // file counts as a damaged key.
    AKey = QByteArray(KeySize, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < KeySize) {
        const ssize_t n = ::read(AFd, AKey.data() + got, size_t(KeySize - got));
        if (n <= 0)
            break;
        got += n;
    }
    if (got != KeySize) {
        WipeBytes(AKey);
        return false;
    }
    return true;
}

// The user's key; created exclusively on first use. Empty when it cannot be had.
QByteArray UserKey(bool ACreate, QString& AReason)
{
    const QString fileName = TAppDataProtection::KeyFileName();
    const QByteArray name = QFile::encodeName(fileName);
    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && ACreate) {
        if (!CreateOwnerOnlyFolder(QFileInfo(fileName).absolutePath())) {
            AReason = QStringLiteral("nie można utworzyć katalogu klucza %1")
                          .arg(QFileInfo(fileName).absolutePath());
            return QByteArray();
        }
        // O_EXCL lets just one process create the key. Overwriting an existing one would make
        // everything encrypted with it unreadable.
        const int created = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created >= 0) {
            QByteArray key = TFileEncryption::RandomBytes(KeySize);
            // The key is handed out only once it is on the disk; a partly written file is removed
            // so that later calls do not find it.
            const bool ok = ::write(created, key.constData(), KeySize) == KeySize && ::fsync(created) == 0;
            ::close(created);
            if (!ok) {
                ::unlink(name.constData());
                WipeBytes(key);
                AReason = QStringLiteral("nie można zapisać klucza %1").arg(fileName);
                return QByteArray();
            }
            return key;
        }
        // Another process created it in the meantime: use that one.
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        AReason = QStringLiteral("brak klucza %1").arg(fileName);
        return QByteArray();
    }
    // The open descriptor is examined, not the path, so the file checked is the file read. Mode
    // 0600 passes; 0640 leaves 040 under the mask and is refused.
    struct stat st
    {
    };
    // A key that others could read protects nothing.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        AReason = QStringLiteral("klucz %1 nie należy wyłącznie do użytkownika").arg(fileName);
        return QByteArray();
    }
    QByteArray key;
    const bool ok = ReadKey(fd, key);
    ::close(fd);
    if (!ok)
        AReason = QStringLiteral("klucz %1 jest uszkodzony").arg(fileName);
    return key;
}

} // namespace

QString TAppDataProtection::KeyFileName()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("Varno Software/ochrona-danych.key"));
}

QByteArray TAppDataProtection::Protect(const QByteArray& AData, const QByteArray& AEntropy,
                                       const QString& ADescription)
{
    QString reason;
    QByteArray key = UserKey(true, reason);
    // Declared after the key, so it is destroyed while the key still exists, on a throw as well as
    // on return.
    const TWipeOnExit wipeKey(key);
    if (key.isEmpty())
        throw EWindowsDataProtection(ProtectError(reason));
    // GCM must not meet the same nonce twice under one key, so each call draws a new one.
    const QByteArray nonce = TFileEncryption::RandomBytes(NonceSize);
    QByteArray tag;
    QByteArray out;
    try {
        out = TFileEncryption::AesGcmEncrypt(key, nonce, AssociatedData(AEntropy, ADescription), AData, tag);
    } catch (const EFileEncryption&) {
        throw EWindowsDataProtection(ProtectError(QStringLiteral("błąd biblioteki szyfrującej")));
    }
    return Magic + nonce + tag + out;
}

bool TAppDataProtection::Unprotect(const QByteArray& AData, const QByteArray& AEntropy,
                                   const QString& ADescription, QByteArray& APlain)
{
    APlain.clear();
    // The header takes 4 + 12 + 16 = 32 bytes; exactly 32 is accepted, as the value of empty data.
    if (AData.size() < Magic.size() + NonceSize + TagSize || !AData.startsWith(Magic))
        return false;
    QString reason;
    // No key is created here: a new one could not open an existing value.
    QByteArray key = UserKey(false, reason);
    const TWipeOnExit wipeKey(key);
    if (key.isEmpty())
        return false;
    try {
        APlain = TFileEncryption::AesGcmDecrypt(
            key, AData.mid(Magic.size(), NonceSize), AssociatedData(AEntropy, ADescription),
            AData.mid(Magic.size() + NonceSize + TagSize), AData.mid(Magic.size() + NonceSize, TagSize));
    } catch (const EAppException&) {
        return false;
    }
    return true;
}
