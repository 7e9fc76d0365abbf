/*
 * Packs backup files into a ZIP through libzip, checks and unpacks them, and supplies the synced
 * file operations and the locked work folder of a backup run. Create queues the source files, lets
 * zip_close read and compress them, then limits the archive to its owner and syncs it. A
 * TDbBackupArchive opened on an archive can Verify an entry by size and CRC-32 or Extract it.
 * Failures are raised as EDbFileBackupError, except in the quiet sync and the folder removal.
 * TDbWorkFolder keeps an flock for its lifetime, which tells a folder in use from one a killed run
 * left.
 */
#include "uDbBackupArchive.h"

#include "foundation/uAppFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

QByteArray Native(const QString& AFileName)
{
    return QFile::encodeName(AFileName);
}

QString ZipErrorText(zip_error_t* AError)
{
    return QString::fromLocal8Bit(zip_error_strerror(AError));
}

QString ArchiveErrorText(zip_t* AArchive)
{
    return ZipErrorText(zip_get_error(AArchive));
}

// A descriptor of one of the backups' own files (never of a live database), closed with the object.
class TFd
{
public:
    // O_CLOEXEC keeps a child process from inheriting the descriptor. AMode matters only when
    // AFlags holds O_CREAT; 0600 then gives a new file to its owner alone.
    TFd(const QString& AFileName, int AFlags, mode_t AMode = 0600)
        : FFd(::open(Native(AFileName).constData(), AFlags | O_CLOEXEC, AMode)), FName(AFileName)
    {
        if (FFd < 0)
            throw EDbFileBackupError(AFileName + QStringLiteral(": ") + DbBackupFiles::SystemErrorText());
    }
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    // Not copyable: two owners would close the same descriptor twice, and by the second time the
    // number may belong to another file.
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    void Sync() const
    {
        if (::fsync(FFd) != 0)
            throw EDbFileBackupError(FName + QStringLiteral(": ") + DbBackupFiles::SystemErrorText());
    }
    // Closes now and reports a failure (a delayed write error shows here).
    void Close()
    {
        const int fd = FFd;
        // Cleared before the close, so that the destructor does not close the same number again
        // when the failure below is raised.
        FFd = -1;
        if (::close(fd) != 0)
            throw EDbFileBackupError(FName + QStringLiteral(": ") + DbBackupFiles::SystemErrorText());
    }

private:
    int FFd;
    QString FName;
};

void WriteAll(const TFd& AFile, const char* AData, qint64 ASize, const QString& AFileName)
{
    // fromRawData wraps the caller's buffer without copying it, so AData has to stay valid until
    // the write returns.
    if (!WriteAllToFd(AFile.Get(), QByteArray::fromRawData(AData, qsizetype(ASize))))
        throw EDbFileBackupError(AFileName + QStringLiteral(": ") + DbBackupFiles::SystemErrorText());
}

// An open entry of an archive, closed with the object.
class TEntryReader
{
public:
    TEntryReader(zip_t* AArchive, int AIndex) : FFile(zip_fopen_index(AArchive, zip_uint64_t(AIndex), 0))
    {
        if (!FFile)
            throw EDbFileBackupError(ArchiveErrorText(AArchive));
    }
    // Needs no null check: when the open fails the constructor throws, and the destructor of an
    // unfinished object does not run.
    ~TEntryReader() { zip_fclose(FFile); }
    TEntryReader(const TEntryReader&) = delete;
    TEntryReader& operator=(const TEntryReader&) = delete;
    // The bytes read, 0 at the end; raises on a read error (a damaged entry).
    qint64 Read(char* ABuffer, qint64 ASize)
    {
        const zip_int64_t read = zip_fread(FFile, ABuffer, zip_uint64_t(ASize));
        if (read >= 0)
            return read;
        // libzip compares the CRC-32 itself once the entry is read to its end.
        if (zip_error_code_zip(zip_file_get_error(FFile)) == ZIP_ER_CRC)
            throw EDbFileBackupError(QStringLiteral("suma kontrolna kopii w archiwum się nie zgadza"));
        throw EDbFileBackupError(ZipErrorText(zip_file_get_error(FFile)));
    }

private:
    zip_file_t* FFile;
};

// What the C callback of libzip gets through its void pointer. Last starts at -1, a value no
// percentage has, so that 0 is reported too.
struct TProgressState
{
    const TDbArchiveProgress* Progress;
    int Last = -1;
};

void ReportProgress(zip_t*, double AShare, void* AState)
{
    auto* state = static_cast<TProgressState*>(AState);
    // The share is cut down to a whole percent: 0.257 becomes 25. A following call with 0.259
    // gives 25 again and is dropped, so the receiver hears of each step once.
    const int percent = qBound(0, int(AShare * 100.0), 100);
    if (percent == state->Last)
        return;
    state->Last = percent;
    (*state->Progress)(percent);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TDbBackupArchive::TDbBackupArchive(const QString& AZipFile)
{
    int code = 0;
    FArchive = zip_open(Native(AZipFile).constData(), ZIP_RDONLY, &code);
    if (!FArchive) {
        // zip_open returned no archive to ask for the error, so the text is built from the bare
        // code. It is copied into a QString before zip_error_fini releases the error's own memory.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EDbFileBackupError(text);
    }
}

TDbBackupArchive::~TDbBackupArchive()
{
    // The archive is opened for reading, so there is nothing to write back; zip_discard frees it
    // without touching the file.
    if (FArchive)
        zip_discard(FArchive);
}

int TDbBackupArchive::Count() const
{
    return int(qMax<zip_int64_t>(0, zip_get_num_entries(FArchive, 0)));
}

QString TDbBackupArchive::Name(int AIndex) const
{
    // ZIP_FL_ENC_GUESS has libzip detect the encoding of the stored name and hand it over as
    // UTF-8; a null answer becomes an empty name.
    const char* name = zip_get_name(FArchive, zip_uint64_t(AIndex), ZIP_FL_ENC_GUESS);
    return name ? QString::fromUtf8(name) : QString();
}

int TDbBackupArchive::IndexOf(const QString& AName) const
{
    const zip_int64_t index = zip_name_locate(FArchive, AName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    return index < 0 ? -1 : int(index);
}

qint64 TDbBackupArchive::Size(int AIndex) const
{
    zip_stat_t stat;
    // libzip marks the fields it could fill in stat.valid, so the size is used only when its bit
    // is set, even after a successful call.
    if (zip_stat_index(FArchive, zip_uint64_t(AIndex), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw EDbFileBackupError(ArchiveErrorText(FArchive));
    return qint64(stat.size);
}

quint32 TDbBackupArchive::Crc(int AIndex) const
{
    zip_stat_t stat;
    if (zip_stat_index(FArchive, zip_uint64_t(AIndex), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_CRC))
        throw EDbFileBackupError(ArchiveErrorText(FArchive));
    return stat.crc;
}

// Writes entry AIndex to ATargetFile in blocks, replacing a file already there. The declared size
// governs the loop: an entry that ends sooner raises. When an error is raised, the partly written
// target stays for the caller to remove.
void TDbBackupArchive::Extract(int AIndex, const QString& ATargetFile) const
{
    const qint64 size = Size(AIndex);
    TEntryReader entry(FArchive, AIndex);
    TFd target(ATargetFile, O_WRONLY | O_CREAT | O_TRUNC);
    // The extra byte keeps the buffer from being empty for an entry of size 0; the loop then does
    // not run and the target is an empty file.
    std::vector<char> buffer(size_t(qMin(size, BlockSize)) + 1);
    qint64 left = size;
    while (left > 0) {
        const qint64 read = entry.Read(buffer.data(), qMin(left, BlockSize));
        if (read == 0)
            throw EDbFileBackupError(QStringLiteral("archiwum kopii jest niepełne"));
        WriteAll(target, buffer.data(), read, ATargetFile);
        left -= read;
    }
    // Closed explicitly, because a delayed write error is raised here, while the destructor would
    // drop it.
    target.Close();
}

// Checks one entry without writing it out: it must exist, have the size of the file that was
// packed, and unpack to bytes whose CRC-32 matches the recorded one. The cheap checks come first,
// so a wrong size is reported before the whole entry is read.
void TDbBackupArchive::Verify(const QString& AEntryName, qint64 AExpectedSize) const
{
    const int index = IndexOf(AEntryName);
    if (index < 0)
        throw EDbFileBackupError(QStringLiteral("w archiwum nie ma pliku kopii"));
    const qint64 size = Size(index);
    if (size != AExpectedSize)
        throw EDbFileBackupError(
            QStringLiteral("rozmiar kopii w archiwum jest inny niż rozmiar pliku kopii"));
    TEntryReader entry(FArchive, index);
    std::vector<char> buffer(static_cast<size_t>(BlockSize));
    // With a null buffer zlib returns the starting value of the sum; each block then continues
    // from the previous result, so the block size does not affect the outcome.
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 left = size;
    while (left > 0) {
        const qint64 read = entry.Read(buffer.data(), qMin(left, BlockSize));
        if (read == 0)
            throw EDbFileBackupError(QStringLiteral("archiwum kopii jest niepełne"));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), uInt(read));
        left -= read;
    }
    if (quint32(crc) != Crc(index))
        throw EDbFileBackupError(QStringLiteral("suma kontrolna kopii w archiwum się nie zgadza"));
}

// Builds the archive at AZipFile, overwriting an existing file. Adding an entry only registers its
// source, so the source files must stay in place and unchanged until zip_close returns.
void TDbBackupArchive::Create(const QString& AZipFile, const QList<TEntry>& AEntries,
                              const TDbArchiveProgress& AProgress)
{
    int code = 0;
    zip_t* archive = zip_open(Native(AZipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EDbFileBackupError(text);
    }
    // Lives outside the try block because libzip keeps its address and calls back during
    // zip_close.
    TProgressState state{&AProgress};
    try {
        for (const TEntry& entry : AEntries) {
            // Start 0 and length -1 take the file from its beginning to its end.
            zip_source_t* source = zip_source_file(archive, Native(entry.SourceFile).constData(), 0, -1);
            if (!source)
                throw EDbFileBackupError(ArchiveErrorText(archive));
            const zip_int64_t index = zip_file_add(archive, entry.Name.toUtf8().constData(), source,
                                                   ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // On success the archive takes over the source; after a failed add it is still
                // ours and has to be freed here.
                zip_source_free(source);
                throw EDbFileBackupError(ArchiveErrorText(archive));
            }
            if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, CompressionLevel) != 0)
                throw EDbFileBackupError(ArchiveErrorText(archive));
        }
        if (AProgress)
            zip_register_progress_callback_with_state(archive, 0.01, ReportProgress, nullptr, &state);
        // The data are read and compressed here.
        if (zip_close(archive) != 0)
            throw EDbFileBackupError(ArchiveErrorText(archive));
    } catch (...) {
        // A failed zip_close leaves the archive open, so this covers it as well as the errors
        // before it: the handle is freed and the pending changes are dropped.
        zip_discard(archive);
        throw;
    }
    // The permissions are set after zip_close, which is what puts the finished file in place.
    if (!RestrictToOwner(AZipFile))
        throw EDbFileBackupError(AZipFile + QStringLiteral(": ") + DbBackupFiles::SystemErrorText());
    DbBackupFiles::SyncFile(AZipFile);
}

// ---------------------------------------------------------------------------------------------

QString DbBackupFiles::SystemErrorText()
{
    // Reads errno, so it has to be called straight after the failed system call, before another
    // one can overwrite it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

void DbBackupFiles::SyncFile(const QString& AFileName)
{
    TFd(AFileName, O_RDONLY).Sync();
}

void DbBackupFiles::SyncFolder(const QString& AFolder)
{
    // Syncing a folder makes the names in it durable: a file created or renamed there can
    // otherwise be missing after a power failure although its contents were synced.
    TFd(AFolder, O_RDONLY | O_DIRECTORY).Sync();
}

void DbBackupFiles::SyncFolderQuietly(const QString& AFolder)
{
    const int fd = ::open(Native(AFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void DbBackupFiles::ReplaceFile(const QString& ASource, const QString& ATarget)
{
    // Within one file system rename swaps the target in one step, so a reader finds either the old
    // file or the new one. Source and target on different file systems make it fail.
    if (::rename(Native(ASource).constData(), Native(ATarget).constData()) != 0)
        throw EDbFileBackupError(ATarget + QStringLiteral(": ") + SystemErrorText());
    // Quiet, since the replacement has already happened and a raised error would tell the caller
    // otherwise.
    SyncFolderQuietly(QFileInfo(ATarget).absolutePath());
}

void DbBackupFiles::CopyFile(const QString& ASource, const QString& ATarget)
{
    TFd source(ASource, O_RDONLY);
    TFd target(ATarget, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char> buffer(static_cast<size_t>(TDbBackupArchive::BlockSize));
    for (;;) {
        const ssize_t read = ::read(source.Get(), buffer.data(), buffer.size());
        // A signal interrupted the read before data arrived; it is repeated rather than reported.
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            throw EDbFileBackupError(ASource + QStringLiteral(": ") + SystemErrorText());
        if (read == 0)
            break;
        WriteAll(target, buffer.data(), read, ATarget);
    }
    target.Close();
}

void DbBackupFiles::RemoveFolder(const QString& AFolder)
{
    const QFileInfo info(AFolder);
    // isDir follows symbolic links, hence the second test: a link is removed as a link and the
    // folder it points to keeps its contents. A link to nothing does not exist() but is still a
    // link, so the other branch asks for both.
    if (info.isDir() && !info.isSymLink())
        QDir(AFolder).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(AFolder);
}

// ---------------------------------------------------------------------------------------------

namespace {

const char* const LockName = ".blokada";

// Takes the lock of a work folder; -1 when another process holds it (or there is none).
int TakeLock(const QString& AFolder, bool ACreate)
{
    const QByteArray name = Native(QDir(AFolder).filePath(QLatin1String(LockName)));
    const int fd =
        ::open(name.constData(), (ACreate ? O_RDWR | O_CREAT : O_RDWR) | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    // Does not wait: a lock held elsewhere fails at once. The system drops the lock when the
    // descriptor closes, also when the process is killed, which is what makes abandoned folders
    // recognisable.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The work folders of killed runs beside AFolder: their lock is free.
void RemoveAbandoned(const QString& AFolder)
{
    const QFileInfo info(AFolder);
    const QDir parent(info.absolutePath());
    const QStringList names = parent.entryList({QStringLiteral("*") + QLatin1String(TDbWorkFolder::Suffix)},
                                               QDir::Dirs | QDir::Hidden);
    for (const QString& name : names) {
        const QString folder = parent.filePath(name);
        // Opened without creating: a folder with no lock file yet, such as one another process has
        // just made, gives -1 and is left alone.
        const int fd = TakeLock(folder, false);
        if (fd < 0)
            continue;
        // Removed while the lock is still held, so no other run takes the same folder for
        // abandoned in the meantime.
        DbBackupFiles::RemoveFolder(folder);
        ::close(fd);
    }
}

} // namespace

TDbWorkFolder::TDbWorkFolder(const QString& AFolder) : FFolder(AFolder)
{
    RemoveAbandoned(AFolder);
    // mkdir fails on an existing name, so what is left under this one goes first.
    DbBackupFiles::RemoveFolder(AFolder);
    if (::mkdir(Native(AFolder).constData(), 0700) != 0)
        throw EDbFileBackupError(AFolder + QStringLiteral(": ") + DbBackupFiles::SystemErrorText());
    FLock = TakeLock(AFolder, true);
}

TDbWorkFolder::~TDbWorkFolder()
{
    // The contents go before the lock is released, in the same order as in RemoveAbandoned.
    DbBackupFiles::RemoveFolder(FFolder);
    if (FLock >= 0)
        ::close(FLock);
}

QString TDbWorkFolder::FilePath(const QString& AName) const
{
    return QDir(FFolder).filePath(AName);
}
