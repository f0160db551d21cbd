#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace ostrel {

// A list of the quick palette that follows the pointer itself: the row under
// it is tracked (with the pointing hand over a row), a press selects nothing,
// and a release over a row is reported; the keys stay with the search field.
class PalettePointerList : public QListView {
public:
    using QListView::QListView;

protected:
    // The pointer moved from `previous` to `current` (either may be invalid).
    virtual void pointerMoved(const QModelIndex &previous, const QModelIndex &current) = 0;
    // A button was released over the row `index`.
    virtual void released(const QModelIndex &index, Qt::MouseButton button) = 0;
    // Forgets the row under the pointer without reporting it (the rows changed).
    void forgetHover() { m_hovered = QPersistentModelIndex(); }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void hover(const QModelIndex &index);

    QPersistentModelIndex m_hovered;
};

} // namespace ostrel
