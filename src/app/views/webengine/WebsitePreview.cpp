/*
 * Fills a website card's page area with one state: preview off, unusable address, an inline load
 * button, a hover hint, or a LivePageView with a status overlay. rebuildPageArea() picks the state
 * from the link-preview preference, the address and canLoad(), and runs again when the
 * preferences, the pin or the pointer activity change. setStatus() receives the live page's status
 * and swaps a loading or failure overlay stacked over the page.
 */
#include "app/views/webengine/WebsitePreview.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/views/webpreview/WebPreviewTexts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ostrel {

WebsitePreview::WebsitePreview(PreviewModel model, const Clip &clip, bool inlineForm, ViewServices services,
                               QWidget *parent)
    : WebsiteFrame(std::move(model), clip, inlineForm, std::move(services), parent), m_scheduler(m_services.timers())
{
    setObjectName(QStringLiteral("Ostrel.liveWebsitePreview"));
    connect(&m_model.preferences, &PreferenceState::changed, this, &WebsitePreview::rebuildPageArea);
    connect(&m_model.state, &PreviewState::previewPinnedChanged, this, &WebsitePreview::rebuildPageArea);
    connect(&m_model.state, &PreviewState::previewPointerActiveChanged, this, &WebsitePreview::rebuildPageArea);
    rebuildPageArea();
}

WebsitePreview::~WebsitePreview() = default;

// Checked in order: a user request or the automatic preference allows loading at once; otherwise
// the inline form never loads, and a card loads while pinned or while the pointer is active.
bool WebsitePreview::canLoad() const
{
    if (m_requested)
        return true;
    if (m_model.preferences.value().linkPreview == Preferences::LinkPreview::automatic)
        return true;
    if (m_inline)
        return false;
    if (m_model.state.previewPinned())
        return true;
    return m_model.state.previewPointerActive();
}

void WebsitePreview::rebuildPageArea()
{
    const bool off = m_model.preferences.value().linkPreview == Preferences::LinkPreview::off;
    const bool unusable = !usableAddress();
    const bool live = !off && !unusable && canLoad();
    // An existing live page is kept, so a preference change that still allows loading does not
    // reload it.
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
    // The overlay lived inside the stack just removed.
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
        // The stack's StackAll layout shows the page and any overlay at once, one above the other.
        m_live = new LivePageView(m_url, *m_scheduler, stack);
        connect(m_live, &LivePageView::statusChanged, this, &WebsitePreview::setStatus);
        stacked->addWidget(m_live);
        m_areaLayout->addWidget(stack);
        // Applies the remembered status to the new page, so a fresh page shows the loading overlay
        // at once.
        setStatus(m_status);
        return;
    }
    if (m_inline) {
        auto *load = new QPushButton(WebPreviewTexts::loadInline);
        load->setObjectName(QStringLiteral("Ostrel.loadInlineWebPreview"));
        connect(load, &QPushButton::clicked, this, [this] {
            m_requested = true;
            m_status = LivePageStatus::loading;
            // Queued so the button is not deleted inside its own clicked signal; m_requested then
            // makes canLoad() true.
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
    // The stack's layout is the QStackedLayout built in rebuildPageArea().
    auto *stacked = static_cast<QStackedLayout *>(stack->layout());
    // At most one overlay exists; the old one goes before a new one is made.
    if (m_overlay) {
        stacked->removeWidget(m_overlay);
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    if (status == LivePageStatus::loading) {
        auto *holder = new QWidget(stack);
        // The loading overlay lets mouse events through to the page beneath.
        holder->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *center = new QVBoxLayout(holder);
        auto *box = new QWidget(holder);
        box->setObjectName(QStringLiteral("webPageLoading"));
        box->setAutoFillBackground(true);
        auto *row = new QVBoxLayout(box);
        row->setContentsMargins(12, 12, 12, 12);
        auto *bar = new QProgressBar(box);
        // A range of 0 to 0 shows a busy indicator rather than a percentage.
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
    // Any other status leaves no overlay, so the page alone shows; a new overlay is made current
    // and raised above the page.
    if (m_overlay) {
        stacked->addWidget(m_overlay);
        stacked->setCurrentWidget(m_overlay);
        m_overlay->raise();
        m_overlay->show();
    }
}

} // namespace ostrel
