// Feeds arbitrary text to the SVG sanitiser: it must refuse it or give markup
// that is itself accepted again without anything left out (every element on the
// allow-list, no handler, no outside reference), never crash or hang.
#include "core/clip/SVGPreview.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString source = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto svg = ostrel::SVGPreview::parse(source);
    if (!svg)
        return 0;
    if (svg->markup.isEmpty() || !svg->markup.startsWith(QStringLiteral("<svg")) || svg->dimensions.isEmpty())
        __builtin_trap();
    const auto again = ostrel::SVGPreview::parse(svg->markup);
    // (The caption may differ: it is read from the root's viewBox before the
    // attributes are filtered.)
    if (!again || again->simplified)
        __builtin_trap();
    if (!svg->html().endsWith(svg->markup + QStringLiteral("</body></html>")))
        __builtin_trap();
    return 0;
}
