/*
 * Reads a whole file under a byte limit. The file is opened without blocking, refusing links when
 * asked, and checked through the descriptor for type and size. It is then read until end of file
 * or until limit + 1 bytes, which catches growth after the stat. Every failure returns a Problem,
 * and the scoped closer closes the descriptor on every path.
 */
#include "core/common/BoundedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::BoundedFile {

std::expected<QByteArray, Problem> read(const QString &path, qint64 limit, Links links)
{
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (links == Links::refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        const int number = errno;
        // O_NOFOLLOW makes opening a link fail with ELOOP, so that case is reported as notRegular.
        if (number == ELOOP && links == Links::refuse)
            return std::unexpected(Problem{Problem::notRegular});
        return std::unexpected(Problem{Problem::system, number});
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected(Problem{Problem::system, errno});
    if (!S_ISREG(info.st_mode))
        return std::unexpected(Problem{Problem::notRegular});
    if (info.st_size > limit)
        return std::unexpected(Problem{Problem::tooLarge});
    // A regular file never blocks; the descriptor may stay non-blocking.
    QByteArray data;
    const qint64 wanted = limit + 1;
    // The buffer starts at the stated size plus one, capped at limit + 1. For example, limit 100
    // and size 40 give 41 bytes, so the final zero-length read needs no growth.
    data.resize(qsizetype(std::min<qint64>(wanted, std::max<qint64>(info.st_size, 0) + 1)));
    qint64 filled = 0;
    while (filled < wanted) {
        if (filled == data.size())
            data.resize(qsizetype(std::min<qint64>(wanted, qint64(data.size()) * 2 + 4096)));
        const ssize_t got = ::read(fd, data.data() + filled, size_t(data.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(Problem{Problem::system, errno});
        }
        if (got == 0)
            break;
        filled += got;
    }
    // filled only passes limit when the file held more bytes than allowed.
    if (filled > limit)
        return std::unexpected(Problem{Problem::tooLarge});
    data.truncate(qsizetype(filled));
    return data;
}

} // namespace ostrel::BoundedFile
