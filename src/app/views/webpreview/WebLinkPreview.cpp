/*
 * Draws a web address's preview as widgets. LinkCard shows one link metadata record and fetches
 * its artwork asynchronously; the fetch handle it holds is what keeps the fetch alive.
 * WebLinkPreview rebuilds its whole layout from the preview state, the page snapshotter and the
 * preferences, with each change queuing a rebuild. A rebuild keeps the existing card while the
 * same record is shown and there is no snapshot picture, so its artwork fetch keeps running. Its
 * buttons call the model's fetchLink, the snapshotter's load or cancel, and the services' openUrl.
 */
#include "app/views/webpreview/WebLinkPreview.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/views/webpreview/WebPreviewTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// A wrapped plain-text label one point smaller than the default, in the palette's placeholder
// colour; the object name is empty unless one is given.
QLabel *caption(const QString &text, QWidget *parent, const QString &name = {})
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() - 1);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    label->setPalette(p);
    return label;
}

// The row's layout holds the bar, then the label, then a stretch; rebuild() inserts a stop button
// at index 2, after the label and before the stretch.
QWidget *progressRow(const QString &text, QWidget *parent, const QString &name)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QProgressBar(row);
    // A range of 0 to 0 makes the bar busy with no measured progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(60);
    layout->addWidget(bar);
    layout->addWidget(new QLabel(text, row));
    layout->addStretch(1);
    return row;
}

} // namespace

QUrl WebLinkPreview::address(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

LinkCard::LinkCard(const LinkMetadata &metadata, const ArtworkFetch &fetch, QWidget *parent)
    : QWidget(parent), m_metadata(metadata)
{
    setObjectName(QStringLiteral("linkCard"));
    // The artwork area has stretch factor 1, so inside the fixed 170 pixels it takes whatever the
    // title and host lines leave.
    setFixedHeight(170);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_artworkArea = new QWidget(this);
    auto *artworkLayout = new QVBoxLayout(m_artworkArea);
    artworkLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_artworkArea, 1);
    if (!m_metadata.title.isEmpty()) {
        // The title is cut to 300 characters and capped at two lines of height plus 2 pixels.
        auto *title = new QLabel(m_metadata.title.left(300), this);
        title->setObjectName(QStringLiteral("linkTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        QFont font = title->font();
        font.setWeight(QFont::Medium);
        title->setFont(font);
        layout->addWidget(title);
    }
    layout->addWidget(caption(m_metadata.url.host(), this, QStringLiteral("linkHost")));
    // Without a fetch function or a valid image URL, m_pending stays empty and the card shows its
    // no-artwork row.
    if (fetch && m_metadata.imageURL.isValid()) {
        QPointer<LinkCard> self(this);
        // Releasing m_pending makes artworkLoading() false; a null image in the result leads to
        // the no-artwork row. The QPointer drops results that arrive after the card is gone.
        m_pending = fetch(m_metadata.imageURL, m_metadata.url, [self](QImage image) {
            if (!self)
                return;
            self->m_pending.reset();
            self->m_artwork = std::move(image);
            self->showArtwork();
        });
    }
    // First draw: the progress row while a fetch handle is held, otherwise the no-artwork row.
    showArtwork();
}

LinkCard::~LinkCard() = default;

void LinkCard::showArtwork()
{
    QLayout *layout = m_artworkArea->layout();
    // Deletes what the area showed before, then draws the current one of three states.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_artwork.isNull()) {
        auto *picture = new QLabel(m_artworkArea);
        picture->setObjectName(QStringLiteral("linkArtwork"));
        picture->setAccessibleName(WebPreviewTexts::artworkLabel);
        // Scaled to fit 400×160 while keeping its aspect ratio.
        picture->setPixmap(
            QPixmap::fromImage(m_artwork.scaled(QSize(400, 160), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        layout->addWidget(picture);
    } else if (m_pending) {
        layout->addWidget(
            progressRow(WebPreviewTexts::artworkLoading, m_artworkArea, QStringLiteral("linkArtworkLoading")));
    } else {
        auto *row = new QWidget(m_artworkArea);
        row->setObjectName(QStringLiteral("linkNoArtwork"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *glyph = new QLabel(row);
        glyph->setPixmap(Symbols::pixmap(QStringLiteral("link"), 12, palette().color(QPalette::PlaceholderText),
                                         devicePixelRatioF()));
        rowLayout->addWidget(glyph);
        rowLayout->addWidget(caption(WebPreviewTexts::noArtwork, row));
        rowLayout->addStretch(1);
        layout->addWidget(row);
    }
}

WebLinkPreview::WebLinkPreview(PreviewModel model, const Clip &clip, ArtworkFetch fetch, ViewServices services,
                               QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_clip(clip), m_fetch(std::move(fetch)),
      m_services(std::move(services))
{
    setObjectName(QStringLiteral("webLinkPreview"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    PreviewState &state = m_model.state;
    // Each change queues a rebuild rather than running one at once, so a rebuild never deletes a
    // button while that button's click is still being handled.
    const auto later = [this] { QMetaObject::invokeMethod(this, &WebLinkPreview::rebuild, Qt::QueuedConnection); };
    connect(&state.pageSnapshot(), &PageSnapshotter::changed, this, later);
    connect(&state, &PreviewState::linkMetadataChanged, this, later);
    connect(&state, &PreviewState::linkLoadingChanged, this, later);
    connect(&state, &PreviewState::linkErrorChanged, this, later);
    connect(&m_model.preferences, &PreferenceState::changed, this, later);
    rebuild();
}

WebLinkPreview::~WebLinkPreview() = default;

void WebLinkPreview::rebuild()
{
    PreviewState &state = m_model.state;
    PageSnapshotter &snapshot = state.pageSnapshot();
    // The card stays while its record does (its artwork keeps loading).
    LinkCard *keep = nullptr;
    // The card is kept only for an unchanged record with no snapshot picture. Otherwise it is
    // deleted and made again, and deleting it drops its pending artwork fetch.
    if (m_card && state.linkMetadata() && m_card->metadata() == *state.linkMetadata() && snapshot.image().isNull())
        keep = m_card;
    // Rebuilt from the event loop only (never inside one of its buttons' clicks).
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // The kept card is taken out of the layout but not deleted; it is added back below.
        if (QWidget *widget = item->widget(); widget != keep)
            delete widget;
        delete item;
    }
    m_card = keep;

    // A snapshot picture replaces the card entirely.
    if (!snapshot.image().isNull()) {
        auto *picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("firstView"));
        picture->setAccessibleName(WebPreviewTexts::firstViewLabel);
        picture->setPixmap(QPixmap::fromImage(
            snapshot.image().scaled(QSize(480, 300), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        m_layout->addWidget(picture);
        m_layout->addWidget(caption(WebPreviewTexts::firstViewCaption, this));
    } else if (state.linkMetadata()) {
        if (!m_card)
            m_card = new LinkCard(*state.linkMetadata(), m_fetch, this);
        m_layout->addWidget(m_card);
    }
    if (state.linkLoading())
        m_layout->addWidget(progressRow(WebPreviewTexts::linkLoading, this, QStringLiteral("linkLoading")));
    if (snapshot.loading()) {
        QWidget *row = progressRow(WebPreviewTexts::snapshotLoading, this, QStringLiteral("snapshotLoading"));
        auto *stop = new QPushButton(WebPreviewTexts::stop, row);
        stop->setObjectName(QStringLiteral("stopSnapshot"));
        // Captures the snapshotter by reference; the preview state owns it.
        connect(stop, &QPushButton::clicked, this, [&snapshot] { snapshot.cancel(); });
        static_cast<QHBoxLayout *>(row->layout())->insertWidget(2, stop);
        m_layout->addWidget(row);
    }
    if (state.linkError())
        m_layout->addWidget(caption(*state.linkError(), this, QStringLiteral("linkError")));
    if (snapshot.error())
        m_layout->addWidget(caption(*snapshot.error(), this, QStringLiteral("snapshotError")));
    // With link previews off, only the open-in-browser button is offered.
    if (m_model.preferences.value().linkPreview != Preferences::LinkPreview::off) {
        // Offered only when there is no record yet and none is loading.
        if (!state.linkMetadata() && !state.linkLoading()) {
            auto *fetchCard = new QPushButton(WebPreviewTexts::fetchCard, this);
            fetchCard->setObjectName(QStringLiteral("fetchLinkCard"));
            connect(fetchCard, &QPushButton::clicked, this, [this] { m_model.state.fetchLink(m_clip); });
            m_layout->addWidget(fetchCard, 0, Qt::AlignLeft);
        }
        if (!snapshot.loading()) {
            // Fixed when the button is built: with a picture the button cancels the snapshot,
            // without one it loads the clip's address.
            const bool hasPicture = !snapshot.image().isNull();
            auto *picture
                = new QPushButton(hasPicture ? WebPreviewTexts::backToCard : WebPreviewTexts::takeFirstView, this);
            picture->setObjectName(QStringLiteral("firstViewButton"));
            connect(picture, &QPushButton::clicked, this, [this, hasPicture] {
                PageSnapshotter &shot = m_model.state.pageSnapshot();
                if (hasPicture) {
                    shot.cancel();
                    return;
                }
                // The clip text is parsed when clicked; text that gives no valid address does
                // nothing.
                const QUrl url = address(m_clip.text);
                if (url.isValid())
                    shot.load(url);
            });
            m_layout->addWidget(picture, 0, Qt::AlignLeft);
        }
    }
    auto *open = new QPushButton(WebPreviewTexts::openInBrowser, this);
    open->setObjectName(QStringLiteral("openLinkInBrowser"));
    connect(open, &QPushButton::clicked, this, [this] {
        const QUrl url = address(m_clip.text);
        // An address with credentials is not handed on (as the live page's button).
        if (url.isValid() && url.userName().isEmpty() && url.password().isEmpty())
            m_services.openUrl(url);
    });
    m_layout->addWidget(open, 0, Qt::AlignLeft);
    // The stretch keeps all rows at the top.
    m_layout->addStretch(1);
}

} // namespace ostrel
