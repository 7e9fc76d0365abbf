#pragma once
// The ZIP archives of database backups (libzip; the CRC-32 of zlib): an archive of one Deflate
// entry written from a file, read back and checked, and entries copied out of an archive into
// files. Every failure raises EDbFileBackupError with a short reason for the user; the reasons
// of libzip and of the system are passed on as they come.
//
// Files written here are readable by their owner only (0600). Nothing here keeps state between
// calls, so any thread may use it.

#include "foundation/uAppException.h"

#include <QList>
#include <QString>
#include <functional>
#include <zip.h>

// The input/output error of the backup files: a message meant for the user.
ORVELA_EXCEPTION(EDbFileBackupError, EAppException);

// Told the share of an archive written so far, 0 to 100, on the writing thread.
using TDbArchiveProgress = std::function<void(int APercent)>;

class TDbBackupArchive
{
public:
    // The Deflate level of every backup: zlib's own default, the usual balance of time and size.
    static constexpr int CompressionLevel = 6;
    // Data are copied and checked in blocks of this size.
    static constexpr qint64 BlockSize = 1048576;

    // Opens an existing archive for reading; raises with libzip's reason when it is no archive.
    explicit TDbBackupArchive(const QString& AZipFile);
    ~TDbBackupArchive();
    TDbBackupArchive(const TDbBackupArchive&) = delete;
    TDbBackupArchive& operator=(const TDbBackupArchive&) = delete;

    int Count() const;
    // The entry's name as stored (a folder ends with "/").
    QString Name(int AIndex) const;
    // -1 when the archive holds no entry of that name (compared exactly).
    int IndexOf(const QString& AName) const;
    // The recorded uncompressed size and CRC-32.
    qint64 Size(int AIndex) const;
    quint32 Crc(int AIndex) const;

    // Whether the entry's data begin with AHead; only those first bytes are unpacked.
    bool StartsWith(int AIndex, const QByteArray& AHead) const;
    // The first ASize bytes of the entry's data (all of them when it is shorter); only those
    // are unpacked.
    QByteArray Head(int AIndex, qint64 ASize) const;
    // Writes the entry's data into ATargetFile (created owner-only, or truncated), block by block
    // for the recorded size; an empty entry gives an empty file. Raises before anything is
    // written when the recorded size exceeds the free space of the target's folder, and when the
    // data end early.
    void Extract(int AIndex, const QString& ATargetFile) const;
    // Reads the entry named AEntryName whole and compares it with what the archive records and
    // with AExpectedSize: "w archiwum nie ma pliku kopii", "rozmiar kopii w archiwum jest inny niż
    // rozmiar pliku kopii", "archiwum kopii jest niepełne", "suma kontrolna kopii w archiwum się
    // nie zgadza".
    void Verify(const QString& AEntryName, qint64 AExpectedSize) const;

    // One file of an archive being made and the name of its entry.
    struct TEntry
    {
        QString SourceFile;
        QString Name;
    };

    // Creates AZipFile (an existing file is replaced) holding the files as Deflate entries, and
    // syncs it to the disk. The file is made where libzip makes it: beside AZipFile under a
    // temporary name, renamed at the end.
    static void Create(const QString& AZipFile, const QList<TEntry>& AEntries,
                       const TDbArchiveProgress& AProgress = {});

private:
    zip_t* FArchive = nullptr;
    QString FZipFile;
};

// File helpers of the backups, shared by the SQLite and the SQL Server kind.
// The free bytes of a folder's disk for this user, -1 when unknown.
using TFreeSpaceProbe = std::function<qint64(const QString& AFolder)>;

namespace DbBackupSteps {
// Tells the step observer of the backups (tests) that AStep is done.
void Step(const QString& AStep);
} // namespace DbBackupSteps

namespace DbBackupFiles {
// The system's text of the last error (errno).
QString SystemErrorText();
// Raises EDbFileBackupError with the Polish sentence for the last error (errno) on AFileName;
// the system's own text goes to the log.
[[noreturn]] void RaiseFileError(const QString& AFileName);
// The free bytes of the folder's disk for this user, -1 when the system cannot tell.
qint64 FreeSpace(const QString& AFolder);
// Tests: answers FreeSpace instead of the system; empty restores the system's figure.
void SetFreeSpaceProbe(TFreeSpaceProbe AProbe);
// "512 KB", "3,0 GB".
QString SizeText(qint64 ABytes);
// Writes the whole file and its folder entry to the disk; raises on failure.
void SyncFile(const QString& AFileName);
// For a file already renamed into place: a folder that cannot be synced changes nothing of it.
void SyncFolderQuietly(const QString& AFolder);
// Renames ASource to ATarget, replacing it in one step (raises when it cannot), then syncs the
// target's folder as far as it can.
void ReplaceFile(const QString& ASource, const QString& ATarget);
// Copies ASource to ATarget (created owner-only, or truncated) in blocks; raises on failure.
void CopyFile(const QString& ASource, const QString& ATarget);
// Removes the folder and everything in it; errors are ignored (nothing depends on it).
void RemoveFolder(const QString& AFolder);
} // namespace DbBackupFiles

// The private working folder of one backup ("<archive>.tmp", 0700), removed with the object. While
// it lives, the process holds a lock of the file ".blokada" in it; the system drops that lock
// when the process ends in whatever way, so the folders of killed runs can be told from the
// folders of runs still working and removed by the next backup into the same folder. The folder
// takes its name only with the lock inside, and loses the lock last: a work folder without its
// lock file was left by a run killed while making or removing it, and is removed as well.
class TDbWorkFolder
{
public:
    // Removes the abandoned work folders beside the folder first, then a left-over folder of the
    // same name; raises EDbFileBackupError when the folder cannot be made.
    explicit TDbWorkFolder(const QString& AFolder);
    ~TDbWorkFolder();
    TDbWorkFolder(const TDbWorkFolder&) = delete;
    TDbWorkFolder& operator=(const TDbWorkFolder&) = delete;
    const QString& Path() const { return FFolder; }
    QString FilePath(const QString& AName) const;

    static constexpr const char* Suffix = ".tmp";

private:
    QString FFolder;
    int FLock = -1;
};
