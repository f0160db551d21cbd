/*
 * Maps the outcome of a bounded read that refuses links to a Result, turning each problem kind
 * into a code of errorDomain with a user-facing message.
 */
#include "core/import/RegularFile.h"

#include "core/common/BoundedFile.h"
#include "core/import/ImportTexts.h"

#include <cstring>

namespace ostrel::RegularFile {

namespace {

Error error(Code code, const QString &message) { return Error{errorDomain, int(code), message}; }

} // namespace

Result<QByteArray> read(const QString &path, qint64 limit)
{
    std::expected<QByteArray, BoundedFile::Problem> data = BoundedFile::read(path, limit, BoundedFile::Links::refuse);
    if (data)
        return std::move(*data);
    switch (data.error().kind) {
    case BoundedFile::Problem::notRegular: return fail(error(notRegular, ImportTexts::notRegularFile));
    case BoundedFile::Problem::tooLarge: return fail(error(tooLarge, ImportTexts::fileTooLarge));
    case BoundedFile::Problem::system: break;
    }
    // A system failure carries the text of the reported errno as its message.
    return fail(error(unreadable, QString::fromLocal8Bit(std::strerror(data.error().number))));
}

} // namespace ostrel::RegularFile
