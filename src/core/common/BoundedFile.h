#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace ostrel::BoundedFile {

// Why a file could not be read.
struct Problem {
    enum Kind {
        system, // the open, stat or read failed (`number` is the errno)
        notRegular, // not a regular file (with Links::refuse, also a symbolic link)
        tooLarge // more than the limit
    } kind;
    int number = 0;
};

enum class Links { follow, refuse };

// The bytes of a regular file of at most `limit` bytes. The path is opened
// without blocking (a FIFO or device named like a file never stalls the caller)
// and checked through the opened descriptor (regular file, size), then at most
// `limit` + 1 bytes are read, so a file that grew past the limit is refused too.
std::expected<QByteArray, Problem> read(const QString &path, qint64 limit, Links links);

} // namespace ostrel::BoundedFile
