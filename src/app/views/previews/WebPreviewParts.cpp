#include "app/views/previews/WebPreviewParts.h"

#include "app/views/previews/SVGPictureView.h"

#include <QLabel>

namespace ostrel {

QLabel *WebPreviewParts::addressLabel(const Clip &clip, QWidget *parent)
{
    // Only the first 2,048 characters reach the label, however long the address.
    auto *label = new QLabel(clip.text.prefix(2048).left(2048), parent);
    label->setObjectName(QStringLiteral("webAddress"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() - 1);
    label->setFont(font);
    // Two lines plus two pixels of slack; anything past them is cut off.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

WebPreviewParts WebPreviewParts::standIns()
{
    WebPreviewParts parts;
    parts.svgPage = [](const SVGPreview &svg, QWidget *parent) -> QWidget * { return new SVGPictureView(svg, parent); };
    // The preview already shows the address above the link card: no card yet.
    parts.linkPreview = [](const PreviewModel &, const Clip &, QWidget *) -> QWidget * { return nullptr; };
    parts.websitePreview = [](const PreviewModel &, const Clip &clip, bool, QWidget *parent) -> QWidget * {
        return addressLabel(clip, parent);
    };
    parts.webPageReady = [](QWidget *) { return false; };
    parts.scrollWebPage = [](QWidget *, int, int) {};
    parts.scriptsDisabled = [](QWidget *) { return false; };
    parts.webViewState = [](QWidget *) -> std::optional<WebViewState> { return std::nullopt; };
    // done is still called, with an invalid value, so a caller waiting for a script's result
    // always gets an answer.
    parts.runWebScript = [](QWidget *, const QString &, std::function<void(const QVariant &)> done) {
        if (done)
            done(QVariant());
    };
    parts.webViewImage = [](QWidget *) { return QImage(); };
    return parts;
}

WebPreviewParts &WebPreviewParts::current()
{
    // A function-local static, initialised once on first use.
    static WebPreviewParts parts = standIns();
    return parts;
}

} // namespace ostrel
