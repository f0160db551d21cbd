#include "core/clip/ClipVisualPreview.h"

#include "core/clip/Clip.h"
#include "core/common/Text.h"
#include "core/common/Url.h"

#include <algorithm>

namespace ostrel::ClipVisualPreview {

namespace {

// The host of a URL's text as written: the authority after "//" up to the path,
// without user information and port.
QStringView writtenHost(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0 || !text.sliced(colon + 1).startsWith(u"//"))
        return {};
    QStringView authority = text.sliced(colon + 3);
    const qsizetype end = std::min({authority.indexOf(u'/') < 0 ? authority.size() : authority.indexOf(u'/'),
                                    authority.indexOf(u'?') < 0 ? authority.size() : authority.indexOf(u'?'),
                                    authority.indexOf(u'#') < 0 ? authority.size() : authority.indexOf(u'#')});
    authority = authority.first(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.sliced(at + 1);
    if (const qsizetype port = authority.lastIndexOf(u':'); port >= 0 && !authority.endsWith(u']'))
        authority = authority.first(port);
    return authority;
}

} // namespace

std::optional<QUrl> fileURL(const Clip &clip)
{
    for (const Representation &representation : clip.representations) {
        if (representation.type != PasteboardType::fileURL)
            continue;
        const auto string = text::strictUtf8(representation.data);
        if (!string)
            return std::nullopt;
        const auto parsed = url::parse(*string);
        if (!parsed || parsed->scheme().toLower() != QLatin1String("file"))
            return std::nullopt;
        // QUrl lower-cases the host: only "localhost" as written qualifies, so the
        // host is read from the original text.
        if (!parsed->host().isEmpty() && writtenHost(*string) != QLatin1String("localhost"))
            return std::nullopt;
        if (!parsed->userName().isEmpty() || !parsed->password().isEmpty())
            return std::nullopt;
        // "file://user@/x" parses with an empty user name; the authority still
        // carries credentials, which counts as present.
        if (parsed->authority().contains(QLatin1Char('@')))
            return std::nullopt;
        return parsed;
    }
    return std::nullopt;
}

QString pathExtension(const QUrl &url)
{
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString last = path.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == last.size() - 1)
        return QString();
    return last.mid(dot + 1);
}

} // namespace ostrel::ClipVisualPreview
