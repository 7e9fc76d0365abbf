#include "uDbBackupArchive.h"

#include "foundation/uAppErrorText.h"
#include "foundation/uAppFiles.h"
#include "foundation/uAppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

QByteArray Native(const QString& AFileName)
{
    return QFile::encodeName(AFileName);
}

// What libzip's error means for the user; libzip's own words go to the log.
QString ZipErrorText(zip_error_t* AError, const QString& AZipFile)
{
    LogWarning(QStringLiteral("Archiwum kopii ") + AZipFile + QStringLiteral(": ") +
               QString::fromLocal8Bit(zip_error_strerror(AError)));
    switch (zip_error_code_zip(AError)) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF:
        return QStringLiteral("plik nie jest archiwum ZIP albo jest uszkodzony. Wybierz inny plik kopii.");
    case ZIP_ER_ZLIB:
    case ZIP_ER_CRC:
        return QStringLiteral("dane w archiwum kopii są uszkodzone. Wybierz inny plik kopii.");
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral(
            "archiwum jest zaszyfrowane albo spakowane nieobsługiwaną metodą. Wybierz kopię "
            "utworzoną przez program.");
    case ZIP_ER_MEMORY:
        return QStringLiteral("zabrakło pamięci. Zamknij inne programy i spróbuj ponownie.");
    case ZIP_ER_NOENT:
        return FileErrorText(ENOENT, AZipFile);
    default:
        break;
    }
    // Errors of the system under libzip (opening, reading, writing, renaming the file).
    if (zip_error_system_type(AError) == ZIP_ET_SYS && zip_error_code_system(AError) != 0)
        return FileErrorText(zip_error_code_system(AError), AZipFile);
    return QStringLiteral("nie można odczytać ani zapisać archiwum kopii (") + AZipFile +
           QStringLiteral("). Spróbuj ponownie; szczegóły zapisano w logu programu.");
}

QString ArchiveErrorText(zip_t* AArchive, const QString& AZipFile)
{
    return ZipErrorText(zip_get_error(AArchive), AZipFile);
}

// A descriptor of one of the backups' own files (never of a live database), closed with the object.
class TFd
{
public:
    TFd(const QString& AFileName, int AFlags, mode_t AMode = 0600)
        : FFd(::open(Native(AFileName).constData(), AFlags | O_CLOEXEC, AMode)), FName(AFileName)
    {
        if (FFd < 0)
            DbBackupFiles::RaiseFileError(AFileName);
    }
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    void Sync() const
    {
        if (::fsync(FFd) != 0)
            DbBackupFiles::RaiseFileError(FName);
    }
    // Closes now and reports a failure (a delayed write error shows here).
    void Close()
    {
        const int fd = FFd;
        FFd = -1;
        if (::close(fd) != 0)
            DbBackupFiles::RaiseFileError(FName);
    }

private:
    int FFd;
    QString FName;
};

void WriteAll(const TFd& AFile, const char* AData, qint64 ASize, const QString& AFileName)
{
    if (!WriteAllToFd(AFile.Get(), QByteArray::fromRawData(AData, qsizetype(ASize))))
        DbBackupFiles::RaiseFileError(AFileName);
}

// An open entry of an archive, closed with the object.
class TEntryReader
{
public:
    TEntryReader(zip_t* AArchive, int AIndex, const QString& AZipFile)
        : FFile(zip_fopen_index(AArchive, zip_uint64_t(AIndex), 0)), FZipFile(AZipFile)
    {
        if (!FFile)
            throw EDbFileBackupError(ArchiveErrorText(AArchive, AZipFile));
    }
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
        throw EDbFileBackupError(ZipErrorText(zip_file_get_error(FFile), FZipFile));
    }

private:
    zip_file_t* FFile;
    QString FZipFile;
};

struct TProgressState
{
    const TDbArchiveProgress* Progress;
    int Last = -1;
};

void ReportProgress(zip_t*, double AShare, void* AState)
{
    auto* state = static_cast<TProgressState*>(AState);
    const int percent = qBound(0, int(AShare * 100.0), 100);
    if (percent == state->Last)
        return;
    state->Last = percent;
    (*state->Progress)(percent);
}

} // namespace

// ---------------------------------------------------------------------------------------------

TDbBackupArchive::TDbBackupArchive(const QString& AZipFile) : FZipFile(AZipFile)
{
    int code = 0;
    FArchive = zip_open(Native(AZipFile).constData(), ZIP_RDONLY, &code);
    if (!FArchive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = ZipErrorText(&error, AZipFile);
        zip_error_fini(&error);
        throw EDbFileBackupError(text);
    }
}

TDbBackupArchive::~TDbBackupArchive()
{
    if (FArchive)
        zip_discard(FArchive);
}

int TDbBackupArchive::Count() const
{
    return int(qMax<zip_int64_t>(0, zip_get_num_entries(FArchive, 0)));
}

QString TDbBackupArchive::Name(int AIndex) const
{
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
    if (zip_stat_index(FArchive, zip_uint64_t(AIndex), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        throw EDbFileBackupError(ArchiveErrorText(FArchive, FZipFile));
    return qint64(stat.size);
}

quint32 TDbBackupArchive::Crc(int AIndex) const
{
    zip_stat_t stat;
    if (zip_stat_index(FArchive, zip_uint64_t(AIndex), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_CRC))
        throw EDbFileBackupError(ArchiveErrorText(FArchive, FZipFile));
    return stat.crc;
}

bool TDbBackupArchive::StartsWith(int AIndex, const QByteArray& AHead) const
{
    if (Size(AIndex) < AHead.size())
        return false;
    return Head(AIndex, AHead.size()) == AHead;
}

QByteArray TDbBackupArchive::Head(int AIndex, qint64 ASize) const
{
    TEntryReader entry(FArchive, AIndex, FZipFile);
    QByteArray head(qsizetype(ASize), Qt::Uninitialized);
    qint64 got = 0;
    while (got < head.size()) {
        const qint64 read = entry.Read(head.data() + got, head.size() - got);
        if (read == 0)
            break;
        got += read;
    }
    head.truncate(qsizetype(got));
    return head;
}

void TDbBackupArchive::Extract(int AIndex, const QString& ATargetFile) const
{
    const qint64 size = Size(AIndex);
    // Refused before a byte is written: an entry the disk cannot hold would only fill it, next
    // to the live database, before failing.
    const QString folder = QFileInfo(ATargetFile).absolutePath();
    const qint64 free = DbBackupFiles::FreeSpace(folder);
    if (free >= 0 && size > free)
        throw EDbFileBackupError(
            QStringLiteral("za mało miejsca na dysku, by rozpakować kopię: plik z archiwum zajmie %1, a w "
                           "katalogu %2 wolne jest %3. Zwolnij miejsce na dysku i spróbuj ponownie.")
                .arg(DbBackupFiles::SizeText(size), folder, DbBackupFiles::SizeText(free)));
    TEntryReader entry(FArchive, AIndex, FZipFile);
    TFd target(ATargetFile, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char> buffer(size_t(qMin(size, BlockSize)) + 1);
    qint64 left = size;
    while (left > 0) {
        const qint64 read = entry.Read(buffer.data(), qMin(left, BlockSize));
        if (read == 0)
            throw EDbFileBackupError(QStringLiteral("archiwum kopii jest niepełne"));
        WriteAll(target, buffer.data(), read, ATargetFile);
        left -= read;
    }
    // Read past the end: libzip compares the checksum there, so damaged data never pass as a copy.
    if (entry.Read(buffer.data(), 1) != 0)
        throw EDbFileBackupError(
            QStringLiteral("dane w archiwum kopii są uszkodzone. Wybierz inny plik kopii."));
    target.Close();
}

void TDbBackupArchive::Verify(const QString& AEntryName, qint64 AExpectedSize) const
{
    const int index = IndexOf(AEntryName);
    if (index < 0)
        throw EDbFileBackupError(QStringLiteral("w archiwum nie ma pliku kopii"));
    const qint64 size = Size(index);
    if (size != AExpectedSize)
        throw EDbFileBackupError(
            QStringLiteral("rozmiar kopii w archiwum jest inny niż rozmiar pliku kopii"));
    TEntryReader entry(FArchive, index, FZipFile);
    std::vector<char> buffer(static_cast<size_t>(BlockSize));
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

void TDbBackupArchive::Create(const QString& AZipFile, const QList<TEntry>& AEntries,
                              const TDbArchiveProgress& AProgress)
{
    int code = 0;
    zip_t* archive = zip_open(Native(AZipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = ZipErrorText(&error, AZipFile);
        zip_error_fini(&error);
        throw EDbFileBackupError(text);
    }
    TProgressState state{&AProgress};
    try {
        for (const TEntry& entry : AEntries) {
            zip_source_t* source = zip_source_file(archive, Native(entry.SourceFile).constData(), 0, -1);
            if (!source)
                throw EDbFileBackupError(ArchiveErrorText(archive, AZipFile));
            const zip_int64_t index = zip_file_add(archive, entry.Name.toUtf8().constData(), source,
                                                   ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                zip_source_free(source);
                throw EDbFileBackupError(ArchiveErrorText(archive, AZipFile));
            }
            if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, CompressionLevel) != 0)
                throw EDbFileBackupError(ArchiveErrorText(archive, AZipFile));
        }
        if (AProgress)
            zip_register_progress_callback_with_state(archive, 0.01, ReportProgress, nullptr, &state);
        // The data are read and compressed here.
        if (zip_close(archive) != 0)
            throw EDbFileBackupError(ArchiveErrorText(archive, AZipFile));
    } catch (...) {
        zip_discard(archive);
        throw;
    }
    if (!RestrictToOwner(AZipFile))
        DbBackupFiles::RaiseFileError(AZipFile);
    DbBackupFiles::SyncFile(AZipFile);
}

// ---------------------------------------------------------------------------------------------

QString DbBackupFiles::SystemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

void DbBackupFiles::RaiseFileError(const QString& AFileName)
{
    const int error = errno;
    LogWarning(QStringLiteral("Kopia bazy danych: ") + AFileName + QStringLiteral(": ") +
               QString::fromLocal8Bit(std::strerror(error)));
    throw EDbFileBackupError(FileErrorText(error, AFileName));
}

namespace {

TFreeSpaceProbe& FreeSpaceProbe()
{
    static TFreeSpaceProbe probe;
    return probe;
}

} // namespace

void DbBackupFiles::SetFreeSpaceProbe(TFreeSpaceProbe AProbe)
{
    FreeSpaceProbe() = std::move(AProbe);
}

qint64 DbBackupFiles::FreeSpace(const QString& AFolder)
{
    if (FreeSpaceProbe())
        return FreeSpaceProbe()(AFolder);
    struct statvfs st;
    if (::statvfs(Native(AFolder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

QString DbBackupFiles::SizeText(qint64 ABytes)
{
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    if (ABytes < 1024 * 1024)
        return polish.toString((ABytes + 1023) / 1024) + QStringLiteral(" KB");
    if (ABytes < qint64(1024) * 1024 * 1024)
        return polish.toString(double(ABytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return polish.toString(double(ABytes) / (1024.0 * 1024.0 * 1024.0), 'f', 1) + QStringLiteral(" GB");
}

void DbBackupFiles::SyncFile(const QString& AFileName)
{
    TFd(AFileName, O_RDONLY).Sync();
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
    if (::rename(Native(ASource).constData(), Native(ATarget).constData()) != 0)
        DbBackupFiles::RaiseFileError(ATarget);
    SyncFolderQuietly(QFileInfo(ATarget).absolutePath());
}

void DbBackupFiles::CopyFile(const QString& ASource, const QString& ATarget)
{
    TFd source(ASource, O_RDONLY);
    TFd target(ATarget, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char> buffer(static_cast<size_t>(TDbBackupArchive::BlockSize));
    for (;;) {
        const ssize_t read = ::read(source.Get(), buffer.data(), buffer.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            DbBackupFiles::RaiseFileError(ASource);
        if (read == 0)
            break;
        WriteAll(target, buffer.data(), read, ATarget);
    }
    target.Close();
}

void DbBackupFiles::RemoveFolder(const QString& AFolder)
{
    const QFileInfo info(AFolder);
    if (info.isDir() && !info.isSymLink())
        QDir(AFolder).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(AFolder);
}

// ---------------------------------------------------------------------------------------------

namespace {

const char* const LockName = ".blokada";

bool Exists(const QString& APath)
{
    struct stat st;
    return ::lstat(Native(APath).constData(), &st) == 0;
}

QString LockPath(const QString& AFolder)
{
    return QDir(AFolder).filePath(QLatin1String(LockName));
}

// Takes the lock of a work folder; -1 when another process holds it (or there is none).
int TakeLock(const QString& AFolder)
{
    const int fd = ::open(Native(LockPath(AFolder)).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the lock file of the folder is the one open as AFd.
bool HoldsLock(const QString& AFolder, int AFd)
{
    struct stat file;
    struct stat open;
    return ::lstat(Native(LockPath(AFolder)).constData(), &file) == 0 && ::fstat(AFd, &open) == 0 &&
           file.st_dev == open.st_dev && file.st_ino == open.st_ino;
}

// Empties a work folder, its lock file last, and removes it: a run stopped halfway leaves the
// lock file, or an empty folder, never data without the lock.
void ClearWorkFolder(const QString& AFolder)
{
    const QDir folder(AFolder);
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name != QLatin1String(LockName))
            DbBackupFiles::RemoveFolder(folder.filePath(name));
    ::unlink(Native(LockPath(AFolder)).constData());
    DbBackupSteps::Step(QStringLiteral("porzadki"));
    ::rmdir(Native(AFolder).constData());
}

// Work folders hold plain files only; a folder with anything else is not one of them.
bool HoldsOnlyFiles(const QString& AFolder)
{
    const QFileInfoList entries =
        QDir(AFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        if (!entry.isFile() || entry.isSymLink())
            return false;
    return true;
}

// The work folders of killed runs beside AFolder. One whose lock file is there but free lost its
// process. One without a lock file was being made or removed when its process stopped: a folder
// gets its name only with the lock inside and loses the lock last, so no run still works in it.
void RemoveAbandoned(const QString& AFolder)
{
    static const QRegularExpression workName(QStringLiteral("\\.zip\\.tmp$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression stagingName(QStringLiteral("\\.zip\\.tmp\\.[A-Za-z0-9]{6}$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QDir parent(QFileInfo(AFolder).absolutePath());
    const QStringList names =
        parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!workName.match(name).hasMatch() && !stagingName.match(name).hasMatch())
            continue;
        const QString folder = parent.filePath(name);
        if (Exists(LockPath(folder))) {
            const int fd = TakeLock(folder);
            if (fd < 0)
                continue;
            ClearWorkFolder(folder);
            ::close(fd);
        } else if (HoldsOnlyFiles(folder)) {
            ClearWorkFolder(folder);
        }
    }
}

} // namespace

TDbWorkFolder::TDbWorkFolder(const QString& AFolder) : FFolder(AFolder)
{
    RemoveAbandoned(AFolder);
    DbBackupFiles::RemoveFolder(AFolder);
    // The folder is made and locked under a passing name and only then takes its own, so that a
    // folder of that name without its lock is never one a run is still working in. A cleaner of
    // another run may remove the passing folder before its lock is in: then it is made again.
    for (int attempt = 1;; ++attempt) {
        QByteArray staging = Native(AFolder + QStringLiteral(".XXXXXX"));
        if (!::mkdtemp(staging.data()))
            DbBackupFiles::RaiseFileError(AFolder);
        const QString stagingFolder = QFile::decodeName(staging);
        // Locked under another name first: a lock file is never there unlocked while its run lives.
        const QString fresh = LockPath(stagingFolder) + QStringLiteral(".nowa");
        FLock = ::open(Native(fresh).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        const bool locked =
            FLock >= 0 && ::flock(FLock, LOCK_EX | LOCK_NB) == 0 &&
            ::rename(Native(fresh).constData(), Native(LockPath(stagingFolder)).constData()) == 0;
        const bool named = locked && ::rename(staging.constData(), Native(AFolder).constData()) == 0;
        // The lock must have come along: a cleaner may have emptied the passing folder meanwhile.
        if (named && HoldsLock(AFolder, FLock))
            return;
        const int error = named ? ENOENT : errno;
        if (FLock >= 0)
            ::close(FLock);
        FLock = -1;
        ClearWorkFolder(named ? AFolder : stagingFolder);
        errno = error;
        if (error == ENOENT && attempt < 3)
            continue;
        DbBackupFiles::RaiseFileError(locked ? AFolder : stagingFolder);
    }
}

TDbWorkFolder::~TDbWorkFolder()
{
    ClearWorkFolder(FFolder);
    if (FLock >= 0)
        ::close(FLock);
}

QString TDbWorkFolder::FilePath(const QString& AName) const
{
    return QDir(FFolder).filePath(AName);
}
