// libFuzzer target: the HTML metadata scanner of link previews, fed web pages
// with any bytes and any Content-Type header.

#include "platform/linkmeta/LinkMetadataParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ostrel;
    static const QByteArray contentTypes[] = {
        QByteArray(),
        "text/html",
        "text/html; charset=Shift_JIS",
        "text/html; charset=euc-jp",
        "text/html; charset=iso-2022-jp",
        "text/html; charset=windows-1252",
        "text/html; charset=utf-16",
        "text/html; charset=GB18030",
    };
    if (size == 0)
        return 0;
    // The first byte picks the header, or (high bit) takes the header from the
    // input up to the first line feed.
    QByteArray contentType = contentTypes[data[0] % std::size(contentTypes)];
    QByteArray html(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 0x80) {
        const qsizetype end = html.indexOf('\n');
        if (end >= 0) {
            contentType = html.left(end);
            html = html.mid(end + 1);
        }
    }
    const LinkPageInfo info
        = LinkMetadataParser::parse(html, contentType, QUrl(QStringLiteral("https://example.org/a/b")));
    if (info.title.size() > LinkMetadataParser::fieldLimit || info.ogTitle.size() > LinkMetadataParser::fieldLimit
        || info.description.size() > LinkMetadataParser::fieldLimit)
        __builtin_trap();
    if (!info.imageURL.isEmpty()) {
        const QString scheme = info.imageURL.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            __builtin_trap();
    }
    LinkMetadataParser::decodeEntities(QString::fromUtf8(html));
    return 0;
}
