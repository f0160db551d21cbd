/*
 * Shows one batch of the history's groups from HistoryLibraryState as clickable rows, with a
 * footer that pages between batches. The list builds a fixed set of row and divider pairs once,
 * and refresh() reuses them: it shows the rows whose group falls in the current batch, hides the
 * rest, and updates the footer. Hovering a row or pressing Up and Down moves the highlight in the
 * state. A click, Return or Right opens a group through open(), which emits groupOpened. Nothing
 * is cached here, so refresh() has to run again after the state changes.
 */
#include "app/views/historylibrary/HistoryGroupList.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Rows per batch: batch page p covers groups p*10 to p*10+9, so page 2 holds groups 20 to 29.
constexpr int batchSize = 10;
// Fixed row height, shared by setFixedHeight and sizeHint.
constexpr int rowHeight = 34;

} // namespace

// --- Row ---------------------------------------------------------------------------------------

HistoryGroupRow::HistoryGroupRow(QWidget *parent) : QAbstractButton(parent)
{
    // Rows never take focus, so the keyboard stays on the list, which handles the group keys.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void HistoryGroupRow::setGroup(qsizetype group, const QString &label, bool highlighted)
{
    m_group = group;
    // The name follows the group the row shows now, e.g. "Ostrel.libraryGroup.3", because
    // refresh() reuses rows for other groups.
    setObjectName(QStringLiteral("Ostrel.libraryGroup.%1").arg(group));
    setText(label);
    setAccessibleName(label);
    if (m_highlighted != highlighted) {
        m_highlighted = highlighted;
        update();
    }
    update();
}

QSize HistoryGroupRow::sizeHint() const { return {200, rowHeight}; }

void HistoryGroupRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the highlighted row gets the rounded background.
    if (m_highlighted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(HistoryLibraryStyle::rowHighlight(this));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QColor secondary = HistoryLibraryStyle::secondary(this);
    // A 12 px inset on both sides; with a 200 px row the content spans x 12 to 188, and the text
    // starts at 12+16+12 = 40 and is 176-16-36 = 124 wide, which leaves the chevron's 12 px on the
    // right clear.
    const QRect content = rect().adjusted(12, 0, -12, 0);
    const int icon = 16;
    Symbols::paint(painter, QStringLiteral("folder"),
                   QRectF(content.left(), content.center().y() - icon / 2.0, icon, icon), secondary);
    Symbols::paint(painter, QStringLiteral("chevron.right"),
                   QRectF(content.right() - 12, content.center().y() - 6, 12, 12), secondary);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(QRect(content.left() + icon + 12, 0, content.width() - icon - 36, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

void HistoryGroupRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Entering a row moves the state's highlight to its group, the same highlight that Up and Down
    // move.
    Q_EMIT hovered(m_group);
}

// --- List --------------------------------------------------------------------------------------

HistoryGroupList::HistoryGroupList(HistoryLibraryState &state, QWidget *parent)
    : QWidget(parent), m_state(state), m_footer(new QWidget(this)), m_footerText(new QLabel(m_footer)),
      m_previousBatch(new QToolButton(m_footer)), m_nextBatch(new QToolButton(m_footer))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);
    // All ten rows exist from the start; refresh() only hides, shows and relabels them.
    for (int i = 0; i < batchSize; ++i) {
        auto *row = new HistoryGroupRow(this);
        connect(row, &HistoryGroupRow::hovered, this, [this](qsizetype group) { m_state.highlightGroup(group); });
        // The group is read from the row when it is clicked, so the row opens whatever group the
        // last refresh gave it.
        connect(row, &HistoryGroupRow::clicked, this, [this, row] { open(row->group()); });
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 60);"));
        column->addWidget(row);
        column->addWidget(divider);
        m_rows.append(row);
        m_dividers.append(divider);
    }

    auto *footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(0, 8, 0, 8);
    m_footerText->setFont(HistoryLibraryStyle::captionFont());
    m_footerText->setTextFormat(Qt::PlainText);
    QPalette secondaryPalette = m_footerText->palette();
    secondaryPalette.setColor(QPalette::WindowText, HistoryLibraryStyle::secondary(this));
    m_footerText->setPalette(secondaryPalette);
    footerRow->addWidget(m_footerText);
    footerRow->addStretch(1);
    const QColor secondary = HistoryLibraryStyle::secondary(this);
    for (auto [button, symbol, tip] : {std::tuple{m_previousBatch, "chevron.left", &HistoryLibraryTexts::previousBatch},
                                       std::tuple{m_nextBatch, "chevron.right", &HistoryLibraryTexts::nextBatch}}) {
        button->setIcon(Symbols::icon(QString::fromLatin1(symbol), secondary, 12));
        button->setToolTip(*tip);
        button->setAccessibleName(*tip);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        footerRow->addWidget(button);
    }
    // The footer buttons ask the state for the neighbouring batch; refresh() disables them at the
    // ends, which keeps the page within 0 to pageCount-1.
    connect(m_previousBatch, &QToolButton::clicked, this,
            [this] { m_state.showBatch(m_state.folderBatch().page() - 1); });
    connect(m_nextBatch, &QToolButton::clicked, this, [this] { m_state.showBatch(m_state.folderBatch().page() + 1); });
    column->addWidget(m_footer);
    column->addStretch(1);
    refresh();
}

void HistoryGroupList::refresh()
{
    const CollectionPage batch = m_state.folderBatch();
    const qsizetype groups = m_state.groupCount();
    // Index of the first group in this batch, e.g. page 2 gives 20.
    const qsizetype first = batch.page() * batchSize;
    const qsizetype count = m_state.items().size();
    const std::optional<int> size = m_state.groupSize();
    for (int i = 0; i < batchSize; ++i) {
        const qsizetype group = first + i;
        // Rows past the last group are hidden: with 23 groups on page 2 only rows 0 to 2 (groups
        // 20 to 22) are shown.
        const bool shown = group < groups;
        m_rows[i]->setVisible(shown);
        m_dividers[i]->setVisible(shown);
        if (!shown)
            continue;
        // The label comes from HistoryGrouping over the item count and group size, with the count
        // suffix text removed from it.
        QString label = HistoryGrouping(count, size, group).label();
        label.remove(HistoryLibraryTexts::countSuffix);
        m_rows[i]->setGroup(group, label, group == m_state.selectedGroup());
    }
    const qsizetype batches = batch.pageCount();
    // The footer appears only with two or more batches; its text counts from 1, so page 0 of 3
    // reads "1 / 3".
    m_footer->setVisible(batches >= 2);
    m_footerText->setText(QStringLiteral("%1 / %2").arg(batch.page() + 1).arg(batches));
    m_previousBatch->setEnabled(batch.page() > 0);
    m_nextBatch->setEnabled(batch.page() + 1 < batches);
}

void HistoryGroupList::open(qsizetype group)
{
    m_state.openGroup(group);
    Q_EMIT groupOpened();
}

void HistoryGroupList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Opens the state's selected group, the one the hover or the arrow keys last highlighted.
        open(m_state.selectedGroup());
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_state.moveGroupHighlight(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    // Left is consumed here so it does not reach the parent widget.
    case Qt::Key_Left: event->accept(); return;
    default: QWidget::keyPressEvent(event);
    }
}

} // namespace ostrel
