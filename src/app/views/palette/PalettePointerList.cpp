/*
 * Replaces QListView's own handling of presses, double-clicks and selection with pointer tracking.
 * Moves, and leaving the viewport, go through hover, which reports each change of the row under
 * the pointer; releases over a row go to released.
 */
#include "app/views/palette/PalettePointerList.h"

#include <QMouseEvent>

namespace ostrel {

void PalettePointerList::hover(const QModelIndex &index)
{
    // Moving within the same row reports nothing.
    if (QPersistentModelIndex(index) == m_hovered)
        return;
    const QPersistentModelIndex previous = m_hovered;
    m_hovered = index;
    if (index.isValid())
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    pointerMoved(previous, index);
}

void PalettePointerList::mousePressEvent(QMouseEvent *event) { event->accept(); }

void PalettePointerList::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void PalettePointerList::mouseMoveEvent(QMouseEvent *event)
{
    hover(indexAt(event->position().toPoint()));
    event->accept();
}

void PalettePointerList::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        released(index, event->button());
}

bool PalettePointerList::viewportEvent(QEvent *event)
{
    // Leaving the viewport counts as moving to no row.
    if (event->type() == QEvent::Leave)
        hover({});
    return QListView::viewportEvent(event);
}

} // namespace ostrel
