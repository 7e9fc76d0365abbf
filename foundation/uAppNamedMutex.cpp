#include "uAppNamedMutex.h"

#include "uAppException.h"
#include "uAppFormat.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Binds a new socket to the abstract name; the socket, or -1 with errno set.
int BindName(const QString& AName)
{
    const QByteArray name = AName.toUtf8();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Leading NUL: the abstract namespace (no file, gone with the last holder).
    const size_t length = qMin(size_t(name.size()), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, name.constData(), length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr),
               socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length)) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace

int TAppNamedMutex::TryAcquire(const QString& AName)
{
    const int fd = BindName(AName);
    if (fd >= 0)
        return fd + 1; // 0 stays "no handle"
    if (errno == EADDRINUSE || errno == EACCES)
        return 0;
    throw EAppException(Format(QStringLiteral("Błąd blokady systemowej %s: %s"),
                               {AName, QString::fromLocal8Bit(std::strerror(errno))}));
}

void TAppNamedMutex::Release(int AHandle)
{
    if (AHandle > 0)
        ::close(AHandle - 1);
}

bool TAppNamedMutex::IsHeld(const QString& AName)
{
    const int fd = BindName(AName);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EADDRINUSE || errno == EACCES;
}
