#include "app/views/previews/WebPreviewParts.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>

namespace ostrel {

namespace {

QLabel *addressLabel(const Clip &clip, QWidget *parent)
{
    auto *label = new QLabel(clip.text.prefix(2048).left(2048), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

WebPreviewParts WebPreviewParts::standIns()
{
    WebPreviewParts parts;
    parts.svgPage = [](const SVGPreview &svg, QWidget *parent) -> QWidget * {
        auto *code = new QPlainTextEdit(parent);
        code->setObjectName(QStringLiteral("svgPageStandIn"));
        code->setReadOnly(true);
        code->setPlainText(svg.markup);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(10);
        code->setFont(font);
        return code;
    };
    // The preview already shows the address above the link card: no card yet.
    parts.linkPreview = [](AppModel &, const Clip &, QWidget *) -> QWidget * { return nullptr; };
    parts.websitePreview
        = [](AppModel &, const Clip &clip, bool, QWidget *parent) -> QWidget * { return addressLabel(clip, parent); };
    parts.webPageReady = [](QWidget *) { return false; };
    parts.scrollWebPage = [](QWidget *, int, int) {};
    parts.scriptsDisabled = [](QWidget *) { return false; };
    parts.webViewState = [](QWidget *) -> std::optional<WebViewState> { return std::nullopt; };
    parts.runWebScript = [](QWidget *, const QString &, std::function<void(const QVariant &)> done) {
        if (done)
            done(QVariant());
    };
    parts.webViewImage = [](QWidget *) { return QImage(); };
    return parts;
}

WebPreviewParts &WebPreviewParts::current()
{
    static WebPreviewParts parts = standIns();
    return parts;
}

} // namespace ostrel
