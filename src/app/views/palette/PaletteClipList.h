#pragma once

#include "core/clip/Clip.h"

#include <QList>
#include <QScrollArea>

#include <functional>
#include <vector>

class QFrame;
class QVBoxLayout;

namespace ostrel {

class ClipRow;

// The clips of the open history group in the quick palette: a scrolling column
// of rows made as they come into reach (a screenful first, more as the list
// nears its end or the keyboard selects further down). The list lives as long
// as the group it shows: new items keep the rows of unchanged clips, the rows
// already made and the scroll position.
class PaletteClipList : public QScrollArea {
    Q_OBJECT
public:
    // Makes the row of a clip inside `parent`.
    using RowMaker = std::function<ClipRow *(const Clip &clip, QWidget *parent)>;

    // Rows made at once, and again each time the list nears its end.
    static constexpr qsizetype rowChunk = 20; // more than the tallest palette shows

    PaletteClipList(int group, RowMaker makeRow, QWidget *parent = nullptr);

    // The history group the list was made for.
    int group() const { return m_group; }
    // Brings the rows to `items` (in their order). A clip that is still there
    // unchanged keeps its row; `remakeRows` makes every row afresh (what a row
    // shows changed), still as many as were made before.
    void setItems(const QList<Clip> &items, bool remakeRows = false);
    const QList<Clip> &items() const { return m_items; }
    qsizetype rowsMade() const { return qsizetype(m_rows.size()); }
    // The faint line between two rows of the palette's lists.
    static QFrame *dividerLine(QWidget *parent);

    // Makes the row of the clip with `id` (and those before it) and scrolls it into view.
    void reveal(const QUuid &id);

private:
    struct Entry {
        ClipRow *row;
        QFrame *divider;
    };
    void makeUpTo(qsizetype count);
    static void drop(const Entry &entry);
    void makeMoreNearTheEnd();

    int m_group;
    RowMaker m_makeRow;
    QWidget *m_rowsHolder;
    QVBoxLayout *m_column;
    QList<Clip> m_items;
    std::vector<Entry> m_rows;
};

} // namespace ostrel
