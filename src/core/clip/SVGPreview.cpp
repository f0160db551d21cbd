#include "core/clip/SVGPreview.h"

#include "core/clip/Clip.h"
#include "core/common/Text.h"

namespace ostrel::SVGPreview {

std::optional<QString> source(const Clip &clip)
{
    for (const Representation &representation : clip.representations) {
        if (representation.type == PasteboardType::svg || representation.type == QLatin1String("image/svg+xml")) {
            if (auto decoded = text::strictUtf8(representation.data))
                return decoded;
            break; // only the first SVG representation counts
        }
    }
    const QStringView text = text::trimmed(QStringView(clip.text));
    if (text.startsWith(u"<svg"))
        return text.toString();
    if (text.startsWith(u"<?xml") && text.contains(u"<svg"))
        return text.toString();
    static constexpr QStringView open = u"```svg";
    static constexpr QStringView close = u"```";
    if (text.size() >= open.size() + close.size() && text.startsWith(open) && text.endsWith(close)) {
        const QStringView inner = text.sliced(open.size(), text.size() - open.size() - close.size());
        return text::trimmed(inner).toString();
    }
    return std::nullopt;
}

} // namespace ostrel::SVGPreview
