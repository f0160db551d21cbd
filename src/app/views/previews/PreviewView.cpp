/*
 * Hosts a single body that is either a CompactPreview for the clip in PreviewState or an empty
 * placeholder. The body is rebuilt whenever previewChanged reports a different clip. Replaced
 * bodies go to RetiredWidgets for later deletion instead of being destroyed at once. The view also
 * forwards the card's AI request and reports when the pointer enters and leaves it.
 */
#include "app/views/previews/PreviewView.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/views/previews/CompactPreview.h"
#include "app/views/previews/PreviewTexts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ostrel {

// Connects first, then builds the body for whatever preview is already set.
PreviewView::PreviewView(PreviewModel model, QWidget *parent) : QWidget(parent), m_model(std::move(model))
{
    setObjectName(QStringLiteral("previewView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_model.state, &PreviewState::previewChanged, this, &PreviewView::showPreview);
    showPreview();
}

PreviewView::~PreviewView() = default;

void PreviewView::showPreview()
{
    const std::optional<Clip> &preview = m_model.state.preview();
    // A card per clip: the same clip keeps its card (and its zoom and code states).
    if (m_body && preview == m_shown)
        return;
    // Remembers the clip now shown, so that a repeated previewChanged for the same clip keeps the
    // existing card.
    m_shown = preview;
    // The old card may hold the button whose click led here (its close
    // button closes the panels, which ends the preview): it goes later.
    if (m_body) {
        m_retired.retire(m_body);
    }
    // m_card stays null while the empty placeholder is showing.
    m_card = nullptr;
    if (preview) {
        m_card = new CompactPreview(m_model, *preview, this);
        m_card->setObjectName(QStringLiteral("compactPreview"));
        // Forwards the card's signal directly as this view's own aiRequested.
        connect(m_card, &CompactPreview::aiRequested, this, &PreviewView::aiRequested);
        m_body = m_card;
    } else {
        auto *empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("previewEmpty"));
        auto *column = new QVBoxLayout(empty);
        column->addStretch(1);
        auto *symbol = new QLabel(empty);
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        symbol->setPixmap(
            Symbols::pixmap(QStringLiteral("doc.text.magnifyingglass"), 40, secondary, devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        auto *title = new QLabel(PreviewTexts::emptyTitle, empty);
        title->setObjectName(QStringLiteral("previewEmptyTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        QFont bold = title->font();
        bold.setBold(true);
        // The placeholder heading is bold and two points larger than the default font.
        bold.setPointSizeF(bold.pointSizeF() + 2);
        title->setFont(bold);
        column->addWidget(symbol);
        column->addWidget(title);
        column->addStretch(1);
        m_body = empty;
    }
    layout()->addWidget(m_body);
    // A child added after its parent is visible stays hidden until shown explicitly.
    m_body->show();
}

// Reports that the pointer entered the whole panel, including its child widgets.
void PreviewView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    Q_EMIT hoverChanged(true);
}

// Reports that the pointer left the panel.
void PreviewView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    Q_EMIT hoverChanged(false);
}

} // namespace ostrel
