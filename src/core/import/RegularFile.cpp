#include "core/import/RegularFile.h"

#include "core/import/Texts.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::RegularFile {

namespace {

Error error(Code code, const QString &message) { return Error{errorDomain, int(code), message}; }

Error systemError(int number) { return error(unreadable, QString::fromLocal8Bit(std::strerror(number))); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

Result<QByteArray> read(const QString &path, qint64 limit)
{
    const QByteArray native = QFile::encodeName(path);
    Descriptor file(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        const int number = errno;
        if (number == ELOOP)
            return fail(error(notRegular, ImportTexts::notRegularFile));
        return fail(systemError(number));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return fail(systemError(errno));
    if (!S_ISREG(info.st_mode))
        return fail(error(notRegular, ImportTexts::notRegularFile));
    if (info.st_size > limit)
        return fail(error(tooLarge, ImportTexts::fileTooLarge));
    // A regular file never blocks; the descriptor may stay non-blocking.
    QByteArray data;
    const qint64 wanted = limit + 1;
    data.resize(qsizetype(std::min<qint64>(wanted, std::max<qint64>(info.st_size, 0) + 1)));
    qint64 filled = 0;
    while (filled < wanted) {
        if (filled == data.size())
            data.resize(qsizetype(std::min<qint64>(wanted, qint64(data.size()) * 2 + 4096)));
        const ssize_t got = ::read(file.get(), data.data() + filled, size_t(data.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemError(errno));
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > limit)
        return fail(error(tooLarge, ImportTexts::fileTooLarge));
    data.truncate(qsizetype(filled));
    return data;
}

} // namespace ostrel::RegularFile
