#include "app/views/webengine/WebsitePreview.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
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

WebsitePreview::WebsitePreview(AppModel &model, const Clip &clip, bool inlineForm, ViewServices services,
                               QWidget *parent)
    : QWidget(parent), m_model(model), m_clip(clip), m_inline(inlineForm), m_services(std::move(services)),
      m_scheduler(m_services.timers()), m_url(parsedAddress(clip.text))
{
    setObjectName(QStringLiteral("Ostrel.liveWebsitePreview"));
    auto *layout = new QVBoxLayout(this);
    const int margin = m_inline ? 0 : 14;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(10);
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *glyph = new QLabel(this);
    glyph->setPixmap(Symbols::pixmap(QStringLiteral("link"), 14, secondary, devicePixelRatioF()));
    header->addWidget(glyph);
    const QString host = m_url.host();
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
    if (!m_inline) {
        auto *close = new QToolButton(this);
        close->setObjectName(QStringLiteral("closePreview"));
        close->setIcon(Symbols::icon(QStringLiteral("xmark"), secondary));
        close->setToolTip(WebPreviewTexts::closePreview);
        close->setAccessibleName(WebPreviewTexts::closePreview);
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this, [this] { m_model.closePanel(); });
        header->addWidget(close);
    }
    layout->addLayout(header);

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("webPageArea"));
    m_area->setAutoFillBackground(true);
    m_areaLayout = new QVBoxLayout(m_area);
    m_areaLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_area, 1);

    if (!m_inline) {
        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        auto *copy = new QPushButton(WebPreviewTexts::copy, this);
        copy->setObjectName(QStringLiteral("copyClip"));
        connect(copy, &QPushButton::clicked, this, [this] { m_model.copy(m_clip, CopyOptions{}); });
        auto *paste = new QPushButton(WebPreviewTexts::paste, this);
        paste->setObjectName(QStringLiteral("pasteClip"));
        connect(paste, &QPushButton::clicked, this, [this] {
            CopyOptions options;
            options.paste = true;
            m_model.copy(m_clip, options);
        });
        actions->addWidget(copy);
        actions->addWidget(paste);
        actions->addStretch(1);
        layout->addLayout(actions);
    }

    connect(&m_model, &AppModel::preferencesChanged, this, &WebsitePreview::rebuildPageArea);
    connect(&m_model.previewState(), &PreviewState::previewPinnedChanged, this, &WebsitePreview::rebuildPageArea);
    connect(&m_model.previewState(), &PreviewState::previewPointerActiveChanged, this,
            &WebsitePreview::rebuildPageArea);
    rebuildPageArea();
}

WebsitePreview::~WebsitePreview() = default;

bool WebsitePreview::canLoad() const
{
    if (m_requested)
        return true;
    if (m_model.preferences().linkPreview == Preferences::LinkPreview::automatic)
        return true;
    if (m_inline)
        return false;
    if (m_model.previewState().previewPinned())
        return true;
    return m_model.previewState().previewPointerActive();
}

void WebsitePreview::openInBrowser()
{
    if (m_url.isValid() && !hasCredentials(m_url))
        m_services.openUrl(m_url);
}

QWidget *WebsitePreview::emptyState(const QString &title, const QString &description, QWidget *action)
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

void WebsitePreview::rebuildPageArea()
{
    const bool off = m_model.preferences().linkPreview == Preferences::LinkPreview::off;
    const bool unusable = !m_url.isValid() || hasCredentials(m_url);
    const bool live = !off && !unusable && canLoad();
    if (live && m_live)
        return; // the page on screen stays
    while (QLayoutItem *item = m_areaLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (m_live)
        delete m_live.data(); // the web page goes now, not later
    m_overlay = nullptr;

    if (off) {
        m_areaLayout->addWidget(emptyState(WebPreviewTexts::previewOff, {}, nullptr));
        return;
    }
    if (unusable) {
        m_areaLayout->addWidget(emptyState(WebPreviewTexts::cannotPreview, {}, nullptr));
        return;
    }
    if (live) {
        auto *stack = new QWidget(m_area);
        auto *stacked = new QStackedLayout(stack);
        stacked->setStackingMode(QStackedLayout::StackAll);
        m_live = new LivePageView(m_url, *m_scheduler, stack);
        connect(m_live, &LivePageView::statusChanged, this, &WebsitePreview::setStatus);
        stacked->addWidget(m_live);
        m_areaLayout->addWidget(stack);
        setStatus(m_status);
        return;
    }
    if (m_inline) {
        auto *load = new QPushButton(WebPreviewTexts::loadInline);
        load->setObjectName(QStringLiteral("Ostrel.loadInlineWebPreview"));
        connect(load, &QPushButton::clicked, this, [this] {
            m_requested = true;
            m_status = LivePageStatus::loading;
            QMetaObject::invokeMethod(this, &WebsitePreview::rebuildPageArea, Qt::QueuedConnection);
        });
        m_areaLayout->addWidget(emptyState(WebPreviewTexts::webPage, {}, load));
        return;
    }
    m_areaLayout->addWidget(emptyState(WebPreviewTexts::webPage, WebPreviewTexts::hoverHint, nullptr));
}

void WebsitePreview::setStatus(LivePageStatus status)
{
    m_status = status;
    if (!m_live)
        return;
    QWidget *stack = m_live->parentWidget();
    auto *stacked = static_cast<QStackedLayout *>(stack->layout());
    if (m_overlay) {
        stacked->removeWidget(m_overlay);
        m_overlay->deleteLater();
        m_overlay = nullptr;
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
        m_overlay = holder;
    } else if (status == LivePageStatus::failed) {
        auto *again = new QPushButton(WebPreviewTexts::reload);
        again->setObjectName(QStringLiteral("reloadWebPage"));
        connect(again, &QPushButton::clicked, this, [this] {
            m_status = LivePageStatus::loading;
            // A fresh page: the old one goes.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_live)
                        delete m_live.data();
                    rebuildPageArea();
                },
                Qt::QueuedConnection);
        });
        QWidget *failed = emptyState(WebPreviewTexts::pageFailed, {}, again);
        failed->setParent(stack);
        failed->setObjectName(QStringLiteral("webPageFailed"));
        failed->setAutoFillBackground(true);
        m_overlay = failed;
    }
    if (m_overlay) {
        stacked->addWidget(m_overlay);
        stacked->setCurrentWidget(m_overlay);
        m_overlay->raise();
        m_overlay->show();
    }
}

} // namespace ostrel
