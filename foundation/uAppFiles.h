#pragma once
// Writing files the program keeps: replaced atomically, readable by their owner only.

#include <QByteArray>
#include <QString>

// Writes "<AFileName>.tmp", flushes and syncs it, renames it over AFileName and syncs the
// folder. The new file is readable and writable by its owner only. On failure the ".tmp"
// file is removed, the old file is untouched and AError holds the system's text.
bool WriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AError = nullptr);

// Creates AFileName exclusively (never over an existing file or through a symbolic link),
// readable and writable by its owner only (0600), and writes AData into it: the form for a file
// that holds a secret for a short while. On failure nothing is left behind and AError holds the
// system's text.
bool WriteNewOwnerOnlyFile(const QString& AFileName, const QByteArray& AData, QString* AError = nullptr);

// Writes all of AData to the open file descriptor, going on after short writes and interrupted
// calls; false (errno set) when the system refuses.
bool WriteAllToFd(int AFd, const QByteArray& AData);

// Creates the folder with its missing parents; folders created here are owner-only (0700).
bool CreateOwnerOnlyFolder(const QString& AFolder);

// Restricts an existing file to its owner (0600); false when that fails.
bool RestrictToOwner(const QString& AFileName);

// Overwrites the bytes with zeros in place (detaching shared copies first would leave the
// secret in the other copy, so callers keep one owner of a secret buffer).
void WipeBytes(QByteArray& ABytes);
void WipeText(QString& AText);

// Wipes the secret it watches when the scope ends, on every way out (returns and exceptions):
//
//     QByteArray key = TFileEncryption::Pbkdf2Sha256(...);
//     const TWipeOnExit wipeKey(key);
class TWipeOnExit
{
public:
    explicit TWipeOnExit(QByteArray& ABytes) : FBytes(&ABytes) {}
    explicit TWipeOnExit(QString& AText) : FText(&AText) {}
    ~TWipeOnExit()
    {
        if (FBytes)
            WipeBytes(*FBytes);
        if (FText)
            WipeText(*FText);
    }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    QByteArray* FBytes = nullptr;
    QString* FText = nullptr;
};
