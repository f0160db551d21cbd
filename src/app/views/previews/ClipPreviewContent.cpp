/*
 * Builds a clip's preview body in one of three forms: an SVG with a picture/code switch, a web
 * address with its link preview, or media content made of an image, a colour swatch, text and a
 * file note. An inline preview of a web address short-circuits to a live page and loads nothing
 * else. Otherwise the constructor builds a first body, follows preference changes and starts a
 * preview load. The load's callback fills the raster and the SVG with its source, marks the
 * content rendered, rebuilds and emits renderedChanged. Each rebuild replaces the scroll area
 * holding the body and retires the old one instead of deleting it at once.
 */
#include "app/views/previews/ClipPreviewContent.h"

#include "app/kit/theme/ControlStyles.h"
#include "app/kit/thumbnails/PreviewLoading.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/HexColor.h"
#include "app/views/previews/MagnifiablePreviewImage.h"
#include "app/views/previews/PreviewTexts.h"
#include "app/views/previews/WebPreviewParts.h"
#include "core/common/Text.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// A wrapped plain-text label in the placeholder colour; small lowers the font by one point.
QLabel *secondaryLabel(const QString &text, QWidget *parent, bool small = true)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    if (small)
        font.setPointSizeF(font.pointSizeF() - 1);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// The text's font, and room for three lines of it at least.
void setTextFont(QPlainTextEdit &view, const QFont &font)
{
    view.setFont(font);
    // E.g. a line spacing of 17 pixels gives a minimum height of 59, which is three lines plus 8.
    view.setMinimumHeight(QFontMetrics(font).lineSpacing() * 3 + 8);
}

// A read-only text that shows all of a clip's text (long texts scroll inside it).
QPlainTextEdit *textView(const QString &text, const QFont &font, QWidget *parent)
{
    auto *view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    setTextFont(*view, font);
    view->setPlainText(text);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // With the viewport fill off and a transparent style sheet, the preview's background shows
    // through the text.
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;}"));
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return view;
}

// A rounded rectangle filled with one colour.
class Swatch : public QWidget {
public:
    Swatch(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        // Fixed at 100 pixels tall, it stretches to the full width.
        setFixedHeight(100);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // Uses 8-pixel corners, the same radius as Plate.
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QColor m_color;
};

// A white rounded plate with a margin, so a QR code keeps its quiet zone.
class Plate : public QWidget {
public:
    // Only a QR plate (white true) gets the 12-pixel margin and the white fill; otherwise the
    // content sits flush and nothing is painted.
    Plate(QWidget *content, QWidget *parent, bool white) : QWidget(parent), m_white(white)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(white ? 12 : 0, white ? 12 : 0, white ? 12 : 0, white ? 12 : 0);
        layout->addWidget(content);
        content->setParent(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_white)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    bool m_white;
};

} // namespace

// raster is an image the caller already has; a loaded preview replaces it only with a non-null
// image.
ClipPreviewContent::ClipPreviewContent(PreviewModel model, const Clip &clip, bool inlinePreview, QWidget *parent,
                                       const QImage &raster)
    : QWidget(parent), m_model(std::move(model)), m_clip(clip), m_inline(inlinePreview), m_raster(raster)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the inline preview of a web address takes this path. Returning here skips the
    // preference connection and the load, so rebuild and followPreferences never run for it. If
    // websitePreview returns null, the widget stays empty.
    if (m_inline && Clip::isWebURL(m_clip.text)) {
        // The live page, with its own states; nothing of the media content.
        if (QWidget *page = WebPreviewParts::current().websitePreview(m_model, m_clip, true, this))
            layout->addWidget(page);
        return;
    }
    rebuild();
    connect(&m_model.preferences, &PreferenceState::changed, this, &ClipPreviewContent::followPreferences);
    PreviewLoading::load(this, m_clip, ClipVisualPreview::maxThumbnailPixels,
                         [this](ClipVisualPreview::Preview preview) {
                             // A null loaded image keeps the given raster, but the SVG and its
                             // source are replaced unconditionally.
                             if (!preview.image.isNull())
                                 m_raster = preview.image;
                             m_svg = preview.svg;
                             m_fileSVGSource = preview.svgSource;
                             // m_rendered tells buildSvg whether a missing SVG means the load is
                             // still running or has failed.
                             m_rendered = true;
                             rebuild();
                             Q_EMIT renderedChanged();
                         });
}

ClipPreviewContent::~ClipPreviewContent() = default;

// A call with the mode already set does nothing, so clicking the segment that is already checked
// does not rebuild.
void ClipPreviewContent::setShowCode(bool code)
{
    if (m_showCode == code)
        return;
    m_showCode = code;
    rebuild();
}

void ClipPreviewContent::followPreferences()
{
    // The SVG and the web address show no preference of their own here (the
    // link preview follows its own); the media content shows the picture
    // switch and the content font. Anything else leaves the preview as it is:
    // the zoom, the lens and the page stay.
    if (m_clip.isSVG() || m_fileSVGSource || Clip::isWebURL(m_clip.text))
        return;
    // Turning the picture on or off changes the layout, so the whole body is rebuilt. Otherwise
    // only the text's font is updated in place; the text is found by its object name, and its
    // minimum height follows the font.
    if (showsPicture() != m_showingPicture) {
        rebuild();
        return;
    }
    if (auto *text = m_body ? m_body->findChild<QPlainTextEdit *>(QStringLiteral("previewText")) : nullptr) {
        if (const QFont font = m_model.preferences.contentFont(); text->font() != font)
            setTextFont(*text, font);
    }
}

bool ClipPreviewContent::showsPicture() const
{
    // A picture shows only when the preference allows images and a raster exists.
    return m_model.preferences.value().previewImages && !m_raster.isNull();
}

void ClipPreviewContent::rebuild()
{
    // The old body may hold the button whose click led here: it goes later.
    if (m_body) {
        // m_retired defers the old body's deletion; deleting it at once would destroy the clicked
        // button while its clicked signal is still being delivered.
        m_retired.retire(m_body);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("previewScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No horizontal scroll bar: with widgetResizable set, the content takes the viewport's width
    // and its text wraps instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    // An SVG is recognised by the clip itself or by a loaded file's SVG source, and this check
    // comes before the web-address check.
    if (m_clip.isSVG() || m_fileSVGSource)
        buildSvg(stack);
    else if (Clip::isWebURL(m_clip.text))
        buildWebAddress(stack);
    else
        buildMedia(stack);
    // A stretch is added unless the last item is a widget that expands vertically, such as a text
    // view. Fixed parts then sit at the top, while an expanding text fills the remaining height.
    if (stack->count() == 0 || !stack->itemAt(stack->count() - 1)->widget()
        || stack->itemAt(stack->count() - 1)->widget()->sizePolicy().verticalPolicy() != QSizePolicy::Expanding)
        stack->addStretch(1);
    scroll->setWidget(content);
    m_body = scroll;
    static_cast<QVBoxLayout *>(layout())->addWidget(scroll);
    // The scroll area is added to a parent that may already be visible, and such a child stays
    // hidden until it is shown explicitly.
    scroll->show();
}

void ClipPreviewContent::buildSvg(QVBoxLayout *layout)
{
    QWidget *parent = layout->parentWidget();
    auto *picker = new QWidget(parent);
    picker->setObjectName(QStringLiteral("svgPicker"));
    picker->setAccessibleName(PreviewTexts::svgPicker);
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *group = new QButtonGroup(picker);
    // Picture comes first, then code. Each pair's bool is the mode its button selects, and the
    // button group makes the buttons exclusive.
    const std::pair<QString, bool> choices[] = {{PreviewTexts::svgPicture, false}, {PreviewTexts::svgCode, true}};
    for (const auto &[title, code] : choices) {
        auto *button = new QPushButton(title, picker);
        button->setObjectName(code ? QStringLiteral("svgShowCode") : QStringLiteral("svgShowPicture"));
        ControlStyles::segmentButton(button);
        button->setChecked(m_showCode == code);
        group->addButton(button);
        row->addWidget(button, 1);
        connect(button, &QPushButton::clicked, this, [this, code] { setShowCode(code); });
    }
    layout->addWidget(picker);

    if (m_showCode) {
        // The code view prefers the loaded file's SVG source, then a source SVGPreview finds in
        // the clip, and then the clip's raw text.
        QString source;
        if (m_fileSVGSource)
            source = *m_fileSVGSource;
        else if (const auto found = SVGPreview::source(m_clip))
            source = *found;
        else
            source = m_clip.text;
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(11);
        QPlainTextEdit *code = textView(source, font, parent);
        code->setObjectName(QStringLiteral("svgCode"));
        layout->addWidget(code);
        return;
    }
    if (m_svg) {
        if (QWidget *page = WebPreviewParts::current().svgPage(*m_svg, parent)) {
            if (page->objectName().isEmpty())
                page->setObjectName(QStringLiteral("svgPage"));
            // The rendered page gets a fixed height: 280 inline and 185 otherwise.
            page->setFixedHeight(m_inline ? 280 : 185);
            layout->addWidget(page);
        }
        QLabel *caption = secondaryLabel(m_svg->dimensions, parent);
        caption->setObjectName(QStringLiteral("svgDimensions"));
        layout->addWidget(caption);
        if (m_svg->simplified) {
            QLabel *note = secondaryLabel(PreviewTexts::svgSimplified, parent);
            note->setObjectName(QStringLiteral("svgSimplified"));
            layout->addWidget(note);
        }
        return;
    }
    // With no SVG, the loading note shows before the load returns and the failure note after it,
    // both at normal size.
    QLabel *state = secondaryLabel(m_rendered ? PreviewTexts::svgFailed : PreviewTexts::svgLoading, parent, false);
    state->setObjectName(m_rendered ? QStringLiteral("svgFailed") : QStringLiteral("svgLoading"));
    layout->addWidget(state);
}

void ClipPreviewContent::buildWebAddress(QVBoxLayout *layout)
{
    QWidget *parent = layout->parentWidget();
    layout->addWidget(WebPreviewParts::addressLabel(m_clip, parent));
    if (QWidget *link = WebPreviewParts::current().linkPreview(m_model, m_clip, parent))
        layout->addWidget(link);
}

void ClipPreviewContent::buildMedia(QVBoxLayout *layout)
{
    QWidget *parent = layout->parentWidget();
    // Remembered so followPreferences can tell whether the picture switch has changed.
    m_showingPicture = showsPicture();
    if (m_showingPicture) {
        const bool qr = m_clip.kind == ClipKind::qr;
        // Inline previews get a larger image (340 against 190) and no shared preview state; the
        // other preview passes m_model.state.
        auto *image = new MagnifiablePreviewImage(m_raster, qr, m_inline ? 340 : 190,
                                                  m_inline ? nullptr : &m_model.state, parent);
        image->setObjectName(QStringLiteral("previewImage"));
        auto *plate = new Plate(image, parent, qr);
        plate->setObjectName(qr ? QStringLiteral("qrPlate") : QStringLiteral("imagePlate"));
        layout->addWidget(plate);
    }
    if (m_clip.kind == ClipKind::color) {
        // A colour clip gets a swatch only when its trimmed text parses as a hex colour; otherwise
        // no swatch is added.
        if (const auto color = HexColor::fromHex(text::trimmed(m_clip.text))) {
            auto *swatch = new Swatch(*color, parent);
            swatch->setObjectName(QStringLiteral("colorSwatch"));
            layout->addWidget(swatch);
        }
    }
    // The text view appears only for non-empty shown text. It uses the preferences' content font
    // and carries a name so followPreferences can find it.
    if (const QString shown = m_clip.shownText(); !shown.isEmpty()) {
        QPlainTextEdit *text = textView(shown, m_model.preferences.contentFont(), parent);
        text->setObjectName(QStringLiteral("previewText"));
        layout->addWidget(text);
    }
    // File clips end with a note below their content.
    if (m_clip.kind == ClipKind::file) {
        QLabel *note = secondaryLabel(PreviewTexts::fileNote, parent);
        note->setObjectName(QStringLiteral("fileNote"));
        layout->addWidget(note);
    }
}

} // namespace ostrel
