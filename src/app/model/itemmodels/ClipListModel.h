#pragma once

#include "core/clip/Clip.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

class QMimeData;

namespace ostrel {

// A list of clips for the views (the history library, the template manager):
// one row per clip, brought up to date with row signals (inserted, removed,
// moved, data changed) rather than a reset, so a view keeps its selection and
// scroll position across a copy.
class ClipListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // QUuid
        TitleRole, // the title a row shows (also Qt::DisplayRole)
        TextRole, // the clip's text
        KindRole, // the kind's stored name ("text", "image", ...)
        KindLabelRole, // the kind as a person reads it
        SymbolRole, // the symbol name of the row's icon
        SourceRole, // the application it came from
        CreatedAtRole, // QDateTime
        UsedAtRole, // QDateTime
        NameRole, // a template's name
        FolderRole, // a template's folder
        TagsRole, // QStringList
        ShortTitleRole, // the title cut to shortTitleGraphemes (also Qt::AccessibleTextRole)
        ClipRole, // the Clip itself
        CurrentRole, // bool: the row is the view's current one (answered by ClipSubsetModel)
    };

    // Titles longer than this many user-perceived characters are cut before
    // any measurement (a title may be a 100 KiB line).
    static constexpr qsizetype shortTitleGraphemes = 240;
    // The clip's title (the name, the first line of the text or the kind; a
    // nameless SVG shows its fixed title) cut to `shortTitleGraphemes`.
    static QString shortTitle(const Clip &clip);

    // The drag data of rows: their ids, one per line, in row order.
    static inline const QString idsMimeType = QStringLiteral("application/x-ostrel-clip-ids");

    explicit ClipListModel(QObject *parent = nullptr);

    // Replaces every row (a model reset): for a list loaded anew.
    void reset(QList<Clip> rows);
    // Brings the rows to `rows` with row signals: the rows whose id is gone are
    // removed, the others moved into place and the new ones inserted; the rows
    // of the ids in `changed` take their new clip with dataChanged (other rows
    // are taken as unchanged and not compared).
    void update(const QList<Clip> &rows, const QSet<QUuid> &changed);

    const QList<Clip> &clips() const { return m_rows; }
    const Clip &clipAt(int row) const { return m_rows[row]; }
    // The row of a clip; -1 when it has none.
    int rowOf(const QUuid &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // The clip ids of drag data; nothing for data of another kind, and a line
    // that is no id is left out.
    static QList<QUuid> idsFromMimeData(const QMimeData *data);

private:
    QList<Clip> m_rows;
    // The short title of each row, worked out when first asked for (beside m_rows).
    mutable QList<std::optional<QString>> m_shortTitles;
};

} // namespace ostrel
