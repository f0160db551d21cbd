#include "app/views/palette/PaletteClipList.h"

#include "app/views/palette/ClipRow.h"

#include <QFrame>
#include <QHash>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

QFrame *PaletteClipList::dividerLine(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.12);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

PaletteClipList::PaletteClipList(int group, RowMaker makeRow, QWidget *parent)
    : QScrollArea(parent), m_group(group), m_makeRow(std::move(makeRow)), m_rowsHolder(new QWidget(this)),
      m_column(new QVBoxLayout(m_rowsHolder))
{
    setObjectName(QStringLiteral("paletteScroll"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addStretch(1);
    setWidget(m_rowsHolder);
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &PaletteClipList::makeMoreNearTheEnd);
    connect(bar, &QScrollBar::rangeChanged, this, &PaletteClipList::makeMoreNearTheEnd);
}

void PaletteClipList::setItems(const QList<Clip> &items, bool remakeRows)
{
    if (!remakeRows && items == m_items)
        return;
    // Rows of clips that stay as they are, by id; the others go.
    QHash<QUuid, Entry> kept;
    for (const Entry &entry : m_rows) {
        m_column->removeWidget(entry.row);
        m_column->removeWidget(entry.divider);
        if (!remakeRows && items.contains(entry.row->clip()))
            kept.insert(entry.row->clip().id, entry);
        else
            drop(entry);
    }
    const qsizetype wanted = std::min(items.size(), std::max(rowsMade(), rowChunk));
    m_rows.clear();
    m_items = items;
    for (qsizetype i = 0; i < wanted; ++i) {
        const auto found = kept.constFind(items[i].id);
        if (found == kept.constEnd()) {
            makeUpTo(i + 1);
            continue;
        }
        m_column->insertWidget(m_column->count() - 1, found->row);
        m_column->insertWidget(m_column->count() - 1, found->divider);
        m_rows.push_back(*found);
        kept.erase(found);
    }
    // A clip that appears twice in the old rows but once now.
    for (const Entry &entry : std::as_const(kept))
        drop(entry);
}

void PaletteClipList::drop(const Entry &entry)
{
    // Later: the row may be the one whose click or menu changed the clips.
    for (QWidget *widget : {static_cast<QWidget *>(entry.row), static_cast<QWidget *>(entry.divider)}) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

void PaletteClipList::makeUpTo(qsizetype count)
{
    count = std::min(count, m_items.size());
    while (rowsMade() < count) {
        ClipRow *row = m_makeRow(m_items[rowsMade()], m_rowsHolder);
        QFrame *line = dividerLine(m_rowsHolder);
        m_column->insertWidget(m_column->count() - 1, row);
        m_column->insertWidget(m_column->count() - 1, line);
        row->show();
        line->show();
        m_rows.push_back(Entry{row, line});
    }
}

void PaletteClipList::makeMoreNearTheEnd()
{
    const QScrollBar *bar = verticalScrollBar();
    if (rowsMade() < m_items.size() && bar->value() >= bar->maximum() - bar->pageStep())
        makeUpTo(rowsMade() + rowChunk);
}

void PaletteClipList::reveal(const QUuid &id)
{
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(), [&](const Clip &clip) { return clip.id == id; });
    if (found == m_items.cend())
        return;
    makeUpTo(qsizetype(found - m_items.cbegin()) + 1);
    m_column->activate();
    m_rowsHolder->resize(m_rowsHolder->width(), std::max(m_rowsHolder->height(), m_rowsHolder->sizeHint().height()));
    for (const Entry &entry : m_rows) {
        if (entry.row->clip().id == id)
            ensureWidgetVisible(entry.row, 0, 0);
    }
}

} // namespace ostrel
