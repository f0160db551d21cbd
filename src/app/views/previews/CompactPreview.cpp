/*
 * Builds the preview panel's card for one clip. A web address gets only the live page from
 * WebPreviewParts and returns early. Any other clip gets a header with the kind symbol, kind
 * caption and close button, a bold title of at most two lines, the ClipPreviewContent body, a
 * divider and a row of action buttons. The buttons call into the PreviewModel (copying for copy
 * and paste, requests for closing and saving as a template) or emit aiRequested. updateActions is
 * connected to PreviewState's pin and pointer signals and also run once at the end of
 * construction, so copy and paste are visible only while the preview is pinned or the pointer is
 * active.
 */
#include "app/views/previews/CompactPreview.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/views/previews/ClipPreviewContent.h"
#include "app/views/previews/PreviewTexts.h"
#include "app/views/previews/WebPreviewParts.h"
#include "core/common/Text.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace ostrel {

namespace {

// Longer titles cannot show in two lines; cut before any font measurement.
constexpr qsizetype titleGraphemes = 300;

// A title of at most two lines: as high as its first two lines laid out at its
// width (fallback fonts for Japanese included), the rest cut off.
class TitleLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Runs after the base resize, so width() is already the new width. The text is laid out at
    // that width and only the heights of its first two lines are summed; word wrap then leaves
    // anything further below the fixed height, out of sight.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal height = 0;
        layout.beginLayout();
        // The loop stops early when the text runs out (the line is invalid), so a one-line title
        // gets one line's height.
        for (int lines = 0; lines < 2; ++lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // Clamped to one pixel so a label that has not been laid out yet, at width 0, still
            // produces a line height.
            line.setLineWidth(std::max(1, width()));
            height += line.height();
        }
        layout.endLayout();
        // One pixel of slack after rounding up. For example, two lines of 17.4 give 34.8, then 35,
        // then 36.
        const int wanted = int(std::ceil(height)) + 1;
        // setFixedHeight sets both the minimum and maximum heights. Skipping it when the height is
        // already right avoids another relayout on every resize.
        if (minimumHeight() != wanted)
            setFixedHeight(wanted);
    }
};

} // namespace

// Only an SVG with an empty name gets the fixed SVG title; a named SVG and every other kind use
// the clip's own title.
QString CompactPreview::titleOf(const Clip &clip)
{
    if (clip.isSVG() && clip.name.isEmpty())
        return PreviewTexts::svgTitle;
    return clip.title();
}

CompactPreview::CompactPreview(PreviewModel model, const Clip &clip, QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_clip(clip)
{
    auto *layout = new QVBoxLayout(this);
    // For a web address the page fills the card edge to edge. If no page widget is returned the
    // card stays empty. The early return leaves m_content, m_copy and m_paste null.
    if (Clip::isWebURL(m_clip.text)) {
        layout->setContentsMargins(0, 0, 0, 0);
        if (QWidget *page = WebPreviewParts::current().websitePreview(m_model, m_clip, false, this))
            layout->addWidget(page);
        return;
    }
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    // The placeholder-text colour is the muted tone shared by the symbol, the kind caption, the
    // close icon and the divider.
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    auto *header = new QHBoxLayout;
    header->setSpacing(4);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(Symbols::pixmap(m_clip.displaySymbol(), 12, secondary, devicePixelRatioF()));
    auto *kind = new QLabel(m_clip.displayKind(), this);
    kind->setObjectName(QStringLiteral("previewKind"));
    kind->setTextFormat(Qt::PlainText);
    QFont caption = kind->font();
    caption.setPointSizeF(caption.pointSizeF() - 1);
    kind->setFont(caption);
    QPalette captionPalette = kind->palette();
    captionPalette.setColor(QPalette::WindowText, secondary);
    kind->setPalette(captionPalette);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("previewClose"));
    close->setAutoRaise(true);
    close->setIcon(Symbols::icon(QStringLiteral("xmark"), secondary));
    close->setToolTip(PreviewTexts::closePreview);
    close->setAccessibleName(PreviewTexts::closePreview);
    connect(close, &QToolButton::clicked, this, [this] { m_model.requests.requestClosePanel(); });
    header->addWidget(symbol);
    header->addWidget(kind);
    header->addStretch(1);
    header->addWidget(close);
    layout->addLayout(header);

    // The title is cut to 300 graphemes before TitleLabel measures it, so a very long clip text
    // does not go through a full text layout on each resize.
    auto *title = new TitleLabel(text::truncatedToGraphemes(titleOf(m_clip), titleGraphemes), this);
    title->setObjectName(QStringLiteral("previewTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    // Starts at one line's height; TitleLabel's resizeEvent sets the real one- or two-line height
    // once the label has a width.
    title->setFixedHeight(QFontMetrics(headline).lineSpacing() + 2);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(title);

    // Passes false for inlinePreview, so the content takes the panel form rather than the history
    // library's form.
    m_content = new ClipPreviewContent(m_model, m_clip, false, this);
    layout->addWidget(m_content, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::WindowText, secondary);
    divider->setPalette(dividerPalette);
    layout->addWidget(divider);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    // Makes one button a point smaller than the default font and appends it to the action row in
    // call order, so the order of calls below is the order on screen.
    const auto button = [this, actions](const QString &text, const QString &name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(name);
        QFont small = b->font();
        small.setPointSizeF(small.pointSizeF() - 1);
        b->setFont(small);
        // Small controls: a button may shrink to its label (the style's
        // minimum width would push the card past the panel's 360 points).
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The minimum width is the label's advance plus 12 pixels of padding. For example, a
        // 40-pixel label gives a 52-pixel button.
        b->setMinimumWidth(QFontMetrics(small).horizontalAdvance(text) + 12);
        actions->addWidget(b);
        return b;
    };
    m_copy = button(PreviewTexts::copy, QStringLiteral("previewCopy"));
    connect(m_copy, &QPushButton::clicked, this, [this] { m_model.copying.copy(m_clip, {.paste = false}); });
    m_paste = button(PreviewTexts::paste, QStringLiteral("previewPaste"));
    connect(m_paste, &QPushButton::clicked, this, [this] { m_model.copying.copy(m_clip, {.paste = true}); });
    QPushButton *save = button(PreviewTexts::saveTemplate, QStringLiteral("previewSaveTemplate"));
    connect(save, &QPushButton::clicked, this, [this] { m_model.requests.saveAsTemplate(m_clip); });
    // The AI button exists only when the model offers it. It is disabled for a clip whose text is
    // empty after trimming.
    if (m_model.offersAI) {
        QPushButton *ai = button(PreviewTexts::askAI, QStringLiteral("previewAskAI"));
        ai->setEnabled(!text::trimmed(m_clip.text).isEmpty());
        connect(ai, &QPushButton::clicked, this, [this] { Q_EMIT aiRequested(m_clip); });
    }
    actions->addStretch(1);
    layout->addLayout(actions);

    PreviewState &state = m_model.state;
    connect(&state, &PreviewState::previewPinnedChanged, this, &CompactPreview::updateActions);
    connect(&state, &PreviewState::previewPointerActiveChanged, this, &CompactPreview::updateActions);
    // Applies the current pin and pointer state at once, because the connections above only react
    // to later changes.
    updateActions();
}

void CompactPreview::updateActions()
{
    // m_copy is null for a web-address card, which has no action row.
    if (!m_copy)
        return;
    const PreviewState &state = m_model.state;
    // Copy and paste are shown only while the preview is pinned or the pointer is active in the
    // panel; in any other state both are hidden.
    const bool reachable = state.previewPinned() || state.previewPointerActive();
    m_copy->setVisible(reachable);
    m_paste->setVisible(reachable);
}

} // namespace ostrel
