/*
 * Keeps files private and whole: both writers push their bytes through WriteAllToFd, sync them and
 * report failure as false plus the system's text for errno. They differ in what they do with an
 * existing target: WriteFileAtomic replaces it by renaming a finished temporary file,
 * WriteNewOwnerOnlyFile refuses it. Folder creation recurses up to the first parent that exists.
 * The wipe functions zero a buffer before letting it go.
 */
#include "uAppFiles.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemError(int AErrno)
{
    return QString::fromLocal8Bit(std::strerror(AErrno));
}

} // namespace

bool WriteAllToFd(int AFd, const QByteArray& AData)
{
    const char* p = AData.constData();
    qint64 left = AData.size();
    while (left > 0) {
        const ssize_t n = ::write(AFd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool WriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AError)
{
    const QByteArray target = QFile::encodeName(AFileName);
    const QByteArray temp = target + ".tmp";
    // The error code comes in by value, so the unlink here cannot change the errno that is
    // reported.
    auto fail = [&](int AErr) {
        ::unlink(temp.constData());
        if (AError)
            *AError = SystemError(AErr);
        return false;
    };
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(errno);
    // An existing ".tmp" keeps its mode on O_TRUNC: make sure it is owner-only too.
    ::fchmod(fd, 0600);
    // The data must be on disk before the rename; otherwise a crash could leave the final name on
    // an incomplete file.
    if (!WriteAllToFd(fd, AData) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(errno);
    // The rename is an entry in the folder, so the folder is synced too. The new content is
    // already in place, and a failure here does not change the result.
    const QByteArray folder = QFile::encodeName(QFileInfo(AFileName).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool WriteNewOwnerOnlyFile(const QString& AFileName, const QByteArray& AData, QString* AError)
{
    const QByteArray name = QFile::encodeName(AFileName);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Nothing is unlinked on this path: the name may belong to a file that was there before.
    if (fd < 0) {
        if (AError)
            *AError = SystemError(errno);
        return false;
    }
    bool written = WriteAllToFd(fd, AData) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (written)
        return true;
    ::unlink(name.constData());
    if (AError)
        *AError = SystemError(err);
    return false;
}

bool CreateOwnerOnlyFolder(const QString& AFolder)
{
    if (AFolder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(QDir(AFolder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    // The root is its own parent, which ends the recursion.
    if (parent != path && !QFileInfo(parent).isDir() && !CreateOwnerOnlyFolder(parent))
        return false;
    // EEXIST is accepted because another process may create the folder first; the final isDir
    // tells a folder from a file of that name.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(path).isDir();
}

bool RestrictToOwner(const QString& AFileName)
{
    return ::chmod(QFile::encodeName(AFileName).constData(), 0600) == 0;
}

void WipeBytes(QByteArray& ABytes)
{
    if (ABytes.isEmpty())
        return;
    // data() detaches a shared buffer; the caller's own copy is the one that gets zeroed.
    volatile char* p = ABytes.data();
    for (qsizetype i = 0; i < ABytes.size(); ++i)
        p[i] = 0;
    ABytes.clear();
}

void WipeText(QString& AText)
{
    if (AText.isEmpty())
        return;
    volatile char16_t* p = reinterpret_cast<char16_t*>(AText.data());
    for (qsizetype i = 0; i < AText.size(); ++i)
        p[i] = 0;
    AText.clear();
}
