/*
 * Gives a clip's kind a display label from ClipTexts and a symbol name, and derives the title,
 * symbol and kind shown for a clip. SVG and PDF content take precedence over the kind: isSVG looks
 * for an SVG preview source, then a file URL with an svg extension, while isPDF looks for a PDF
 * pasteboard representation, then a pdf file URL.
 */
#include "core/clip/Clip.h"

#include "core/clip/ClipTexts.h"
#include "core/clip/ClipVisualPreview.h"
#include "core/clip/SVGPreview.h"

// What a person sees of a clip's kind: labels, symbols and the display values
// of rows and previews.
namespace ostrel {

QString ClipKinds::label(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text: return ClipTexts::kindText;
    case ClipKind::image: return ClipTexts::kindImage;
    case ClipKind::url: return ClipTexts::kindURL;
    case ClipKind::color: return ClipTexts::kindColor;
    case ClipKind::qr: return ClipTexts::kindQR;
    case ClipKind::file: return ClipTexts::kindFile;
    }
    // A value matching no listed kind falls back to the text label.
    return ClipTexts::kindText;
}

QString ClipKinds::symbol(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text: return QStringLiteral("text.alignleft");
    case ClipKind::image: return QStringLiteral("photo");
    case ClipKind::url: return QStringLiteral("link");
    case ClipKind::color: return QStringLiteral("paintpalette");
    case ClipKind::qr: return QStringLiteral("qrcode");
    case ClipKind::file: return QStringLiteral("doc");
    }
    // A value matching no listed kind falls back to the text symbol.
    return QStringLiteral("text.alignleft");
}

bool Clip::isSVG() const
{
    if (SVGPreview::source(*this))
        return true;
    const auto file = ClipVisualPreview::fileURL(*this);
    // The extension is lower-cased first, so a file named "DRAWING.SVG" counts.
    return file && ClipVisualPreview::pathExtension(*file).toLower() == QLatin1String("svg");
}

bool Clip::isPDF() const
{
    for (const Representation &representation : representations) {
        if (representation.type == PasteboardType::pdf)
            return true;
    }
    const auto file = ClipVisualPreview::fileURL(*this);
    return file && ClipVisualPreview::pathExtension(*file).toLower() == QLatin1String("pdf");
}

QString Clip::displayTitle() const
{
    // Only an unnamed clip gets the SVG title; a named one keeps title().
    if (name.isEmpty() && isSVG())
        return ClipTexts::svgTitle;
    return title();
}

QString Clip::displaySymbol() const
{
    // SVG is tested before PDF, so a clip that is both is shown as SVG.
    if (isSVG())
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    if (isPDF())
        return QStringLiteral("doc.richtext");
    return ClipKinds::symbol(kind);
}

QString Clip::displayKind() const
{
    if (isSVG())
        return ClipTexts::svgKind;
    if (isPDF())
        return ClipTexts::pdfKind;
    return ClipKinds::label(kind);
}

} // namespace ostrel
