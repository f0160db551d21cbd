#pragma once

#include "app/model/itemmodels/ClipSubsetModel.h"
#include "core/clip/Clip.h"

#include <QHash>
#include <QImage>
#include <QListView>
#include <QPersistentModelIndex>
#include <QRect>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

class QFrame;

namespace ostrel {

class AppModel;

// The clips a palette list shows (some rows of the history or of the
// templates, in the palette's order), each with what assistive technology says of it.
class PaletteRowModel final : public ClipSubsetModel {
    Q_OBJECT
public:
    using ClipSubsetModel::ClipSubsetModel;
    QVariant data(const QModelIndex &index, int role) const override;
};

class PaletteClipList;

// Paints one clip row of the palette (see PaletteRow): no widget per row.
class PaletteRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    PaletteRowDelegate(AppModel &model, PaletteClipList &list);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintIcon(QPainter &painter, const QRect &rect, const Clip &clip, const QWidget *widget) const;

    AppModel &m_model;
    PaletteClipList &m_list;
};

// A list of clip rows in the quick palette: a page of matches or of a folder,
// or the open history group scrolling whole. The rows are those of `rows()`
// (set their ids); the list keeps its rows and where it is scrolled while the
// ids change. Reports hover with the row's visible rectangle in global
// coordinates (none when the pointer leaves).
class PaletteClipList : public QListView {
    Q_OBJECT
public:
    PaletteClipList(AppModel &model, ClipListModel &clips, QWidget *parent = nullptr);

    PaletteRowModel *rows() const { return m_rows; }
    // The clip a row shows.
    const Clip &clipAt(int row) const { return m_rows->clipAt(row); }
    // Scrolls the row of the clip with `id` into view.
    void reveal(const QUuid &id);
    // The faint line between two rows of the palette's lists.
    static QFrame *dividerLine(QWidget *parent);

    // The clip's thumbnail, asked for once and kept while the list lives; a
    // null image until it came (or when there is none).
    QImage thumbnail(const Clip &clip) const;
    // The context menu of a row (the caller owns it).
    QMenu *contextMenuFor(const Clip &clip);

Q_SIGNALS:
    void hovered(const Clip &clip, std::optional<QRect> globalRect);
    void aiRequested(const Clip &clip);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // The pointer is over `index` now (invalid: over no row).
    void hover(const QModelIndex &index);

    AppModel &m_model;
    PaletteRowModel *m_rows;
    QPersistentModelIndex m_hovered;
    mutable QHash<QString, QImage> m_thumbnails; // by ThumbnailCache::key
    mutable QSet<QString> m_asked;
};

} // namespace ostrel
