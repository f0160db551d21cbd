#pragma once

#include "app/model/itemmodels/ClipSubsetModel.h"
#include "app/views/palette/PalettePointerList.h"
#include "core/clip/Clip.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

namespace ostrel {

class PreviewState;

// The clips a palette list shows (some rows of the history or of the
// templates, in the palette's order), each with what assistive technology says of it.
class PaletteRowModel final : public ClipSubsetModel {
    Q_OBJECT
public:
    using ClipSubsetModel::ClipSubsetModel;
    QVariant data(const QModelIndex &index, int role) const override;
};

class PaletteClipList;

// What the preferences set of a clip row's look: the title's font and the
// number of characters it is cut to.
struct PaletteRowStyle {
    QFont titleFont;
    qint64 titleLength = 0;
    friend bool operator==(const PaletteRowStyle &, const PaletteRowStyle &) = default;
};

// Paints one clip row of the palette (see PaletteRow) from its roles (the
// clip, whether it is the current one): no widget per row. The thumbnails and
// the subtitle's font come from the list it paints.
class PaletteRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    PaletteRowDelegate(PaletteClipList &list, PaletteRowStyle style);

    void setStyle(PaletteRowStyle style) { m_style = std::move(style); }
    const PaletteRowStyle &style() const { return m_style; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintIcon(QPainter &painter, const QRect &rect, const Clip &clip, const QWidget *widget) const;

    PaletteClipList &m_list;
    PaletteRowStyle m_style;
};

// A list of clip rows in the quick palette: a page of matches or of a folder,
// or the open history group scrolling whole. The rows are those of `rows()`
// (set their ids), a proxy over `clips`; the list keeps its rows and where it
// is scrolled while the ids change, and highlights the clip the preview shows.
// Reports hover with the row's visible rectangle in global coordinates (none
// when the pointer leaves), a click and a context menu request.
class PaletteClipList : public PalettePointerList {
    Q_OBJECT
public:
    PaletteClipList(ClipListModel &clips, PreviewState &preview, PaletteRowStyle style, QWidget *parent = nullptr);

    PaletteRowModel *rows() const { return m_rows; }
    // The clip a row shows.
    const Clip &clipAt(int row) const { return m_rows->clipAt(row); }
    // Scrolls the row of the clip with `id` into view.
    void reveal(const QUuid &id);

    // The clip's thumbnail, asked for once and kept while the list lives; a
    // null image until it came (or when there is none).
    QImage thumbnail(const Clip &clip) const;
    // The rows' look (repaints them when it changed).
    void setRowStyle(const PaletteRowStyle &style);

Q_SIGNALS:
    void hovered(const Clip &clip, std::optional<QRect> globalRect);
    // A left click on a row.
    void rowClicked(const Clip &clip);
    // The context menu of a row, to open at `globalPosition`.
    void contextMenuRequested(const Clip &clip, QPoint globalPosition);

protected:
    void pointerMoved(const QModelIndex &previous, const QModelIndex &current) override;
    void released(const QModelIndex &index, Qt::MouseButton button) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    PaletteRowModel *m_rows;
    PaletteRowDelegate *m_delegate;
    mutable QHash<QString, QImage> m_thumbnails; // by ThumbnailCache::key
    mutable QSet<QString> m_asked;
};

} // namespace ostrel
