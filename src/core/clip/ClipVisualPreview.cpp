#include "core/clip/ClipVisualPreview.h"

#include "core/clip/Clip.h"
#include "core/common/Text.h"
#include "core/common/Url.h"

namespace ostrel::ClipVisualPreview {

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
        const QString host = parsed->host();
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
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
