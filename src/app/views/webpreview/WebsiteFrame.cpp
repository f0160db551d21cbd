/*
 * The widget frame of a web address's preview. The base class builds the header and an empty page
 * area with its layout, and outside the inline form a row of copy and paste buttons. Subclasses
 * fill the page area through m_area and m_areaLayout, and can use emptyState() to build centred
 * placeholder boxes in it. WebsiteStandIn fills the area with the address label and a
 * WebLinkPreview, which works without the web engine.
 */
#include "app/views/webpreview/WebsiteFrame.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/views/previews/WebPreviewParts.h"
#include "app/views/webpreview/WebPreviewTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

// m_url is parsed once here from the clip text and never changes, so url(), the host label and
// openInBrowser() all agree.
WebsiteFrame::WebsiteFrame(PreviewModel model, const Clip &clip, bool inlineForm, ViewServices services,
                           QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_clip(clip), m_inline(inlineForm), m_services(std::move(services)),
      m_url(WebLinkPreview::address(clip.text))
{
    auto *layout = new QVBoxLayout(this);
    // The inline form is embedded in another view and gets no margin; the standalone form gets 14
    // px on every side.
    const int margin = m_inline ? 0 : 14;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(10);
    // The placeholder colour tints both the link glyph and the close icon, so they read as
    // secondary to the bold host.
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *glyph = new QLabel(this);
    // The pixmap is rendered at the widget's device pixel ratio so the 14 px glyph stays sharp on
    // high-density screens.
    glyph->setPixmap(Symbols::pixmap(QStringLiteral("link"), 14, secondary, devicePixelRatioF()));
    header->addWidget(glyph);
    const QString host = m_url.host();
    auto *hostLabel = new QLabel(host.isEmpty() ? WebPreviewTexts::website : host, this);
    hostLabel->setObjectName(QStringLiteral("webHost"));
    // Plain text, so a host containing markup-like characters is shown literally and never
    // interpreted as rich text.
    hostLabel->setTextFormat(Qt::PlainText);
    QFont headline = hostLabel->font();
    headline.setBold(true);
    hostLabel->setFont(headline);
    // An Ignored horizontal policy lets a very long host shrink instead of widening the whole
    // frame; the stretch of 1 gives it the space left over by the buttons.
    hostLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(hostLabel, 1);
    header->addSpacing(6);
    auto *open = new QToolButton(this);
    open->setObjectName(QStringLiteral("openInBrowser"));
    open->setText(QStringLiteral("↗"));
    open->setToolTip(WebPreviewTexts::openInBrowser);
    open->setAccessibleName(WebPreviewTexts::openInBrowser);
    open->setAutoRaise(true);
    // The button goes through openInBrowser(), so addresses with credentials or that fail to parse
    // are silently not opened.
    connect(open, &QToolButton::clicked, this, &WebsiteFrame::openInBrowser);
    header->addWidget(open);
    if (!m_inline) {
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("closePreview"));
        close->setIcon(Symbols::icon(QStringLiteral("xmark"), secondary));
        close->setToolTip(WebPreviewTexts::closePreview);
        close->setAccessibleName(WebPreviewTexts::closePreview);
        close->setAutoRaise(true);
        // Closing is only requested from the model; the panel owner decides what actually closes.
        connect(close, &QToolButton::clicked, this, [this] { m_model.requests.requestClosePanel(); });
        header->addWidget(close);
    }
    layout->addLayout(header);

    // Left empty here; m_areaLayout has no margins so a subclass's content fills the area edge to
    // edge.
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("webPageArea"));
    m_area->setAutoFillBackground(true);
    m_areaLayout = new QVBoxLayout(m_area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch factor 1: the page area takes all vertical space the header and the action row
    // leave.
    layout->addWidget(m_area, 1);

    if (!m_inline) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        auto *copy = new QPushButton(WebPreviewTexts::copy, this);
        copy->setObjectName(QStringLiteral("copyClip"));
        // Copy uses default CopyOptions; the paste button below differs only by setting
        // options.paste.
        connect(copy, &QPushButton::clicked, this, [this] { m_model.copying.copy(m_clip, CopyOptions{}); });
        auto *paste = new QPushButton(WebPreviewTexts::paste, this);
        paste->setObjectName(QStringLiteral("pasteClip"));
        connect(paste, &QPushButton::clicked, this, [this] {
            CopyOptions options;
            options.paste = true;
            m_model.copying.copy(m_clip, options);
        });
        actions->addWidget(copy);
        actions->addWidget(paste);
        actions->addStretch(1);
        layout->addLayout(actions);
    }
}

WebsiteFrame::~WebsiteFrame() = default;

// Parsing alone is not enough: an address carrying a user name or password is never handed to the
// URL opener.
bool WebsiteFrame::usableAddress() const
{
    return m_url.isValid() && m_url.userName().isEmpty() && m_url.password().isEmpty();
}

void WebsiteFrame::openInBrowser()
{
    if (usableAddress())
        m_services.openUrl(m_url);
}

// Builds the box as a child of m_area but does not add it to any layout; the caller places it. An
// action passed in is reparented into the box, so the box owns it from then on. An empty
// description adds no label, leaving only the title and the optional action between the stretches.
QWidget *WebsiteFrame::emptyState(const QString &title, const QString &description, QWidget *action)
{
    auto *box = new QWidget(m_area);
    box->setObjectName(QStringLiteral("webEmptyState"));
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto *titleLabel = new QLabel(title, box);
    titleLabel->setObjectName(QStringLiteral("webEmptyTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont font = titleLabel->font();
    font.setBold(true);
    titleLabel->setFont(font);
    layout->addWidget(titleLabel);
    if (!description.isEmpty()) {
        auto *text = new QLabel(description, box);
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    if (action) {
        action->setParent(box);
        layout->addWidget(action, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return box;
}

// services is copied into the base (its parameter is taken by value) before the body moves the
// local copy into the link card, so both the frame's "open in browser" and the card keep a usable
// opener.
WebsiteStandIn::WebsiteStandIn(PreviewModel model, const Clip &clip, bool inlineForm, ArtworkFetch artwork,
                               ViewServices services, QWidget *parent)
    : WebsiteFrame(std::move(model), clip, inlineForm, services, parent)
{
    setObjectName(QStringLiteral("Ostrel.websiteStandIn"));
    // The page area's background is the window's here: the card sits on it as
    // in the other previews.
    m_area->setAutoFillBackground(false);
    m_areaLayout->setSpacing(10);
    // The address label sits above the link card in the area's layout, 10 px apart.
    m_areaLayout->addWidget(WebPreviewParts::addressLabel(m_clip, m_area));
    m_link = new WebLinkPreview(m_model, m_clip, std::move(artwork), std::move(services), m_area);
    // Stretch 1 gives the card every bit of height below the address label.
    m_areaLayout->addWidget(m_link, 1);
}

} // namespace ostrel
