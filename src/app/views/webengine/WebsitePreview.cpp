#include "app/views/webengine/WebsitePreview.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/views/previews/PreviewSymbols.h"
#include "app/views/webpreview/WebPreviewTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

QUrl parsedAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

bool hasCredentials(const QUrl &url) { return !url.userName().isEmpty() || !url.password().isEmpty(); }

} // namespace

WebsitePreview::WebsitePreview(AppModel &model, const Clip &clip, bool inlineForm, Scheduler &scheduler,
                               std::function<void(const QUrl &)> openURL, QWidget *parent)
    : QWidget(parent), model_(model), clip_(clip), inline_(inlineForm), scheduler_(scheduler),
      openURL_(std::move(openURL)), url_(parsedAddress(clip.text))
{
    setObjectName(QStringLiteral("Ostrel.liveWebsitePreview"));
    auto *layout = new QVBoxLayout(this);
    const int margin = inline_ ? 0 : 14;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(10);
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *glyph = new QLabel(this);
    glyph->setPixmap(PreviewSymbols::pixmap(QStringLiteral("link"), 14, secondary, devicePixelRatioF()));
    header->addWidget(glyph);
    const QString host = url_.host();
    auto *hostLabel = new QLabel(host.isEmpty() ? WebPreviewTexts::website : host, this);
    hostLabel->setObjectName(QStringLiteral("webHost"));
    hostLabel->setTextFormat(Qt::PlainText);
    QFont headline = hostLabel->font();
    headline.setBold(true);
    hostLabel->setFont(headline);
    hostLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(hostLabel, 1);
    header->addSpacing(6);
    auto *open = new QToolButton(this);
    open->setObjectName(QStringLiteral("openInBrowser"));
    open->setText(QStringLiteral("↗"));
    open->setToolTip(WebPreviewTexts::openInBrowser);
    open->setAccessibleName(WebPreviewTexts::openInBrowser);
    open->setAutoRaise(true);
    connect(open, &QToolButton::clicked, this, &WebsitePreview::openInBrowser);
    header->addWidget(open);
    if (!inline_) {
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("closePreview"));
        close->setIcon(PreviewSymbols::icon(QStringLiteral("xmark"), secondary));
        close->setToolTip(WebPreviewTexts::closePreview);
        close->setAccessibleName(WebPreviewTexts::closePreview);
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] { Q_EMIT model_.closePanelRequested(); });
        header->addWidget(close);
    }
    layout->addLayout(header);

    area_ = new QWidget(this);
    area_->setObjectName(QStringLiteral("webPageArea"));
    area_->setAutoFillBackground(true);
    areaLayout_ = new QVBoxLayout(area_);
    areaLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_, 1);

    if (!inline_) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        auto *copy = new QPushButton(WebPreviewTexts::copy, this);
        copy->setObjectName(QStringLiteral("copyClip"));
        connect(copy, &QPushButton::clicked, this, [this] { model_.copy(clip_, CopyOptions{}); });
        auto *paste = new QPushButton(WebPreviewTexts::paste, this);
        paste->setObjectName(QStringLiteral("pasteClip"));
        connect(paste, &QPushButton::clicked, this, [this] {
            CopyOptions options;
            options.paste = true;
            model_.copy(clip_, options);
        });
        actions->addWidget(copy);
        actions->addWidget(paste);
        actions->addStretch(1);
        layout->addLayout(actions);
    }

    connect(&model_, &AppModel::preferencesChanged, this, &WebsitePreview::rebuildPageArea);
    connect(&model_.previewState(), &PreviewState::previewPinnedChanged, this, &WebsitePreview::rebuildPageArea);
    connect(&model_.previewState(), &PreviewState::previewPointerActiveChanged, this, &WebsitePreview::rebuildPageArea);
    rebuildPageArea();
}

WebsitePreview::~WebsitePreview() = default;

bool WebsitePreview::canLoad() const
{
    if (requested_)
        return true;
    if (model_.preferences().linkPreview == Preferences::LinkPreview::automatic)
        return true;
    if (inline_)
        return false;
    if (model_.previewState().previewPinned())
        return true;
    return model_.previewState().previewPointerActive();
}

void WebsitePreview::openInBrowser()
{
    if (url_.isValid() && !hasCredentials(url_) && openURL_)
        openURL_(url_);
}

QWidget *WebsitePreview::emptyState(const QString &title, const QString &description, QWidget *action)
{
    auto *box = new QWidget(area_);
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

void WebsitePreview::rebuildPageArea()
{
    const bool off = model_.preferences().linkPreview == Preferences::LinkPreview::off;
    const bool unusable = !url_.isValid() || hasCredentials(url_);
    const bool live = !off && !unusable && canLoad();
    if (live && live_)
        return; // the page on screen stays
    while (QLayoutItem *item = areaLayout_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (live_)
        delete live_.data(); // the web page goes now, not later
    overlay_ = nullptr;

    if (off) {
        areaLayout_->addWidget(emptyState(WebPreviewTexts::previewOff, {}, nullptr));
        return;
    }
    if (unusable) {
        areaLayout_->addWidget(emptyState(WebPreviewTexts::cannotPreview, {}, nullptr));
        return;
    }
    if (live) {
        auto *stack = new QWidget(area_);
        auto *stacked = new QStackedLayout(stack);
        stacked->setStackingMode(QStackedLayout::StackAll);
        live_ = new LivePageView(url_, scheduler_, stack);
        connect(live_, &LivePageView::statusChanged, this, &WebsitePreview::setStatus);
        stacked->addWidget(live_);
        areaLayout_->addWidget(stack);
        setStatus(status_);
        return;
    }
    if (inline_) {
        auto *load = new QPushButton(WebPreviewTexts::loadInline);
        load->setObjectName(QStringLiteral("Ostrel.loadInlineWebPreview"));
        connect(load, &QPushButton::clicked, this, [this] {
            requested_ = true;
            status_ = LivePageStatus::loading;
            QMetaObject::invokeMethod(this, &WebsitePreview::rebuildPageArea, Qt::QueuedConnection);
        });
        areaLayout_->addWidget(emptyState(WebPreviewTexts::webPage, {}, load));
        return;
    }
    areaLayout_->addWidget(emptyState(WebPreviewTexts::webPage, WebPreviewTexts::hoverHint, nullptr));
}

void WebsitePreview::setStatus(LivePageStatus status)
{
    status_ = status;
    if (!live_)
        return;
    QWidget *stack = live_->parentWidget();
    auto *stacked = static_cast<QStackedLayout *>(stack->layout());
    if (overlay_) {
        stacked->removeWidget(overlay_);
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
    if (status == LivePageStatus::loading) {
        auto *holder = new QWidget(stack);
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *center = new QVBoxLayout(holder);
        auto *box = new QWidget(holder);
        box->setObjectName(QStringLiteral("webPageLoading"));
        box->setAutoFillBackground(true);
        auto *row = new QVBoxLayout(box);
        row->setContentsMargins(12, 12, 12, 12);
        auto *bar = new QProgressBar(box);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumWidth(140);
        row->addWidget(bar, 0, Qt::AlignHCenter);
        auto *label = new QLabel(WebPreviewTexts::pageLoading, box);
        row->addWidget(label, 0, Qt::AlignHCenter);
        center->addWidget(box, 0, Qt::AlignCenter);
        overlay_ = holder;
    } else if (status == LivePageStatus::failed) {
        auto *again = new QPushButton(WebPreviewTexts::reload);
        again->setObjectName(QStringLiteral("reloadWebPage"));
        connect(again, &QPushButton::clicked, this, [this] {
            status_ = LivePageStatus::loading;
            // A fresh page: the old one goes.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (live_)
                        delete live_.data();
                    rebuildPageArea();
                },
                Qt::QueuedConnection);
        });
        QWidget *failed = emptyState(WebPreviewTexts::pageFailed, {}, again);
        failed->setParent(stack);
        failed->setObjectName(QStringLiteral("webPageFailed"));
        failed->setAutoFillBackground(true);
        overlay_ = failed;
    }
    if (overlay_) {
        stacked->addWidget(overlay_);
        stacked->setCurrentWidget(overlay_);
        overlay_->raise();
        overlay_->show();
    }
}

} // namespace ostrel
