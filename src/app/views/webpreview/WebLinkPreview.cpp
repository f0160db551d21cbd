#include "app/views/webpreview/WebLinkPreview.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/views/previews/PreviewSymbols.h"
#include "app/views/webpreview/WebPreviewTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

QUrl parsedAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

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

QWidget *progressRow(const QString &text, QWidget *parent, const QString &name)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QProgressBar(row);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(60);
    layout->addWidget(bar);
    layout->addWidget(new QLabel(text, row));
    layout->addStretch(1);
    return row;
}

} // namespace

LinkCard::LinkCard(const LinkMetadata &metadata, const ArtworkFetch &fetch, QWidget *parent)
    : QWidget(parent), metadata_(metadata)
{
    setObjectName(QStringLiteral("linkCard"));
    setFixedHeight(170);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    artworkArea_ = new QWidget(this);
    auto *artworkLayout = new QVBoxLayout(artworkArea_);
    artworkLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(artworkArea_, 1);
    if (!metadata_.title.isEmpty()) {
        auto *title = new QLabel(metadata_.title.left(300), this);
        title->setObjectName(QStringLiteral("linkTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
        QFont font = title->font();
        font.setWeight(QFont::Medium);
        title->setFont(font);
        layout->addWidget(title);
    }
    layout->addWidget(caption(metadata_.url.host(), this, QStringLiteral("linkHost")));
    if (fetch && metadata_.imageURL.isValid()) {
        QPointer<LinkCard> self(this);
        pending_ = fetch(metadata_.imageURL, metadata_.url, [self](QImage image) {
            if (!self)
                return;
            self->pending_.reset();
            self->artwork_ = std::move(image);
            self->showArtwork();
        });
    }
    showArtwork();
}

LinkCard::~LinkCard() = default;

void LinkCard::showArtwork()
{
    QLayout *layout = artworkArea_->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!artwork_.isNull()) {
        auto *picture = new QLabel(artworkArea_);
        picture->setObjectName(QStringLiteral("linkArtwork"));
        picture->setAccessibleName(WebPreviewTexts::artworkLabel);
        picture->setPixmap(
            QPixmap::fromImage(artwork_.scaled(QSize(400, 160), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        layout->addWidget(picture);
    } else if (pending_) {
        layout->addWidget(
            progressRow(WebPreviewTexts::artworkLoading, artworkArea_, QStringLiteral("linkArtworkLoading")));
    } else {
        auto *row = new QWidget(artworkArea_);
        row->setObjectName(QStringLiteral("linkNoArtwork"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto *glyph = new QLabel(row);
        glyph->setPixmap(PreviewSymbols::pixmap(QStringLiteral("link"), 12, palette().color(QPalette::PlaceholderText),
                                                devicePixelRatioF()));
        rowLayout->addWidget(glyph);
        rowLayout->addWidget(caption(WebPreviewTexts::noArtwork, row));
        rowLayout->addStretch(1);
        layout->addWidget(row);
    }
}

WebLinkPreview::WebLinkPreview(AppModel &model, const Clip &clip, ArtworkFetch fetch,
                               std::function<void(const QUrl &)> openURL, QWidget *parent)
    : QWidget(parent), model_(model), clip_(clip), fetch_(std::move(fetch)), openURL_(std::move(openURL))
{
    setObjectName(QStringLiteral("webLinkPreview"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(10);
    PreviewState &state = model_.previewState();
    const auto later = [this] { QMetaObject::invokeMethod(this, &WebLinkPreview::rebuild, Qt::QueuedConnection); };
    connect(&state.pageSnapshot(), &PageSnapshotter::changed, this, later);
    connect(&state, &PreviewState::linkMetadataChanged, this, later);
    connect(&state, &PreviewState::linkLoadingChanged, this, later);
    connect(&state, &PreviewState::linkErrorChanged, this, later);
    connect(&model_, &AppModel::preferencesChanged, this, later);
    rebuild();
}

WebLinkPreview::~WebLinkPreview() = default;

void WebLinkPreview::rebuild()
{
    PreviewState &state = model_.previewState();
    PageSnapshotter &snapshot = state.pageSnapshot();
    // The card stays while its record does (its artwork keeps loading).
    LinkCard *keep = nullptr;
    if (card_ && state.linkMetadata() && card_->metadata() == *state.linkMetadata() && snapshot.image().isNull())
        keep = card_;
    // Rebuilt from the event loop only (never inside one of its buttons' clicks).
    while (QLayoutItem *item = layout_->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget != keep)
            delete widget;
        delete item;
    }
    card_ = keep;

    if (!snapshot.image().isNull()) {
        auto *picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("firstView"));
        picture->setAccessibleName(WebPreviewTexts::firstViewLabel);
        picture->setPixmap(QPixmap::fromImage(
            snapshot.image().scaled(QSize(480, 300), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        layout_->addWidget(picture);
        layout_->addWidget(caption(WebPreviewTexts::firstViewCaption, this));
    } else if (state.linkMetadata()) {
        if (!card_)
            card_ = new LinkCard(*state.linkMetadata(), fetch_, this);
        layout_->addWidget(card_);
    }
    if (state.linkLoading())
        layout_->addWidget(progressRow(WebPreviewTexts::linkLoading, this, QStringLiteral("linkLoading")));
    if (snapshot.loading()) {
        QWidget *row = progressRow(WebPreviewTexts::snapshotLoading, this, QStringLiteral("snapshotLoading"));
        auto *stop = new QPushButton(WebPreviewTexts::stop, row);
        stop->setObjectName(QStringLiteral("stopSnapshot"));
        connect(stop, &QPushButton::clicked, this, [&snapshot] { snapshot.cancel(); });
        static_cast<QHBoxLayout *>(row->layout())->insertWidget(2, stop);
        layout_->addWidget(row);
    }
    if (state.linkError())
        layout_->addWidget(caption(*state.linkError(), this, QStringLiteral("linkError")));
    if (snapshot.error())
        layout_->addWidget(caption(*snapshot.error(), this, QStringLiteral("snapshotError")));
    if (model_.preferences().linkPreview != Preferences::LinkPreview::off) {
        if (!state.linkMetadata() && !state.linkLoading()) {
            auto *fetchCard = new QPushButton(WebPreviewTexts::fetchCard, this);
            fetchCard->setObjectName(QStringLiteral("fetchLinkCard"));
            connect(fetchCard, &QPushButton::clicked, this, [this] { model_.previewState().fetchLink(clip_); });
            layout_->addWidget(fetchCard, 0, Qt::AlignLeft);
        }
        if (!snapshot.loading()) {
            const bool hasPicture = !snapshot.image().isNull();
            auto *picture
                = new QPushButton(hasPicture ? WebPreviewTexts::backToCard : WebPreviewTexts::takeFirstView, this);
            picture->setObjectName(QStringLiteral("firstViewButton"));
            connect(picture, &QPushButton::clicked, this, [this, hasPicture] {
                PageSnapshotter &shot = model_.previewState().pageSnapshot();
                if (hasPicture) {
                    shot.cancel();
                    return;
                }
                const QUrl url = parsedAddress(clip_.text);
                if (url.isValid())
                    shot.load(url);
            });
            layout_->addWidget(picture, 0, Qt::AlignLeft);
        }
    }
    auto *open = new QPushButton(WebPreviewTexts::openInBrowser, this);
    open->setObjectName(QStringLiteral("openLinkInBrowser"));
    connect(open, &QPushButton::clicked, this, [this] {
        const QUrl url = parsedAddress(clip_.text);
        // An address with credentials is not handed on (as the live page's button).
        if (url.isValid() && url.userName().isEmpty() && url.password().isEmpty() && openURL_)
            openURL_(url);
    });
    layout_->addWidget(open, 0, Qt::AlignLeft);
    layout_->addStretch(1);
}

} // namespace ostrel
