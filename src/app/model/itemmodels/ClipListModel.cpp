/*
 * Holds the clip rows that views show and brings them up to date row by row. reset replaces
 * everything at once. update compares the new list with the current one by clip id in three
 * passes: it removes the gone rows, moves or inserts rows into place, then drops any leftovers,
 * emitting the matching Qt row signals. m_shortTitles runs beside m_rows and is kept the same
 * length in every pass, and data fills its entries lazily. Drag data carries row ids as UTF-8
 * lines, which idsFromMimeData reads back.
 */
#include "app/model/itemmodels/ClipListModel.h"

#include "core/common/Text.h"
#include "core/common/Uuid.h"

#include <QDateTime>
#include <QMimeData>

#include <algorithm>

namespace ostrel {

ClipListModel::ClipListModel(QObject *parent) : QAbstractListModel(parent) {}

QString ClipListModel::shortTitle(const Clip &clip)
{
    // Four units a character leave room for any cluster; the cut never reaches
    // the font, which measures only what the row can show.
    const QString title = clip.displayTitle();
    // Worked: shortTitleGraphemes is 240, so at most 960 UTF-16 units reach the grapheme cut, and
    // a 100 KiB title is never scanned whole.
    return text::truncatedToGraphemes(title.left(shortTitleGraphemes * 4), shortTitleGraphemes);
}

void ClipListModel::reset(QList<Clip> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Every entry starts empty, and data fills it on first request.
    m_shortTitles = QList<std::optional<QString>>(m_rows.size());
    endResetModel();
}

void ClipListModel::update(const QList<Clip> &rows, const QSet<QUuid> &changed)
{
    // The id set of the target list, used to find rows whose clip is gone.
    QSet<QUuid> wanted;
    wanted.reserve(rows.size());
    for (const Clip &clip : rows)
        wanted.insert(clip.id);

    // First the rows whose clip is gone, a run of neighbours at a time, from the end.
    for (qsizetype last = m_rows.size() - 1; last >= 0;) {
        if (wanted.contains(m_rows[last].id)) {
            --last;
            continue;
        }
        qsizetype first = last;
        // Extends the run back over neighbouring gone rows so each run costs one removal signal.
        // Example: old ids A B C D and wanted ids A D. At last=2 (C) the run reaches first=1 (B),
        // rows 1 to 2 go in one signal, and last becomes 0.
        while (first > 0 && !wanted.contains(m_rows[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        m_shortTitles.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }

    // Then each place in turn: the row already there, one moved up from further
    // down, or a new one. The places before `i` are final.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Clip &clip = rows[i];
        // Rows 0 to i-1 of m_rows already hold the clips of rows 0 to i-1.
        if (i >= m_rows.size() || m_rows[i].id != clip.id) {
            qsizetype found = -1;
            // Only rows after i are searched, because the places before i are settled.
            for (qsizetype j = i + 1; j < m_rows.size(); ++j) {
                if (m_rows[j].id == clip.id) {
                    found = j;
                    break;
                }
            }
            if (found < 0) {
                // No row after i has this id, so the clip is new and is inserted at i, pushing the
                // rest down.
                beginInsertRows({}, int(i), int(i));
                m_rows.insert(i, clip);
                m_shortTitles.insert(i, std::nullopt);
                endInsertRows();
                // An inserted row already holds the given clip, so the changed check below is
                // skipped.
                continue;
            }
            // found is greater than i, so the destination row i is where the moved row lands,
            // which matches QList::move(found, i).
            beginMoveRows({}, int(found), int(found), {}, int(i));
            m_rows.move(found, i);
            m_shortTitles.move(found, i);
            endMoveRows();
        }
        // Only ids in changed are copied in; every other row keeps its old Clip even if the
        // caller's copy differs.
        if (changed.contains(clip.id)) {
            m_rows[i] = clip;
            m_shortTitles[i].reset();
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at);
        }
    }

    // Last what is left over (a repeated id of the old list).
    if (m_rows.size() > rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size() - 1));
        m_rows.remove(rows.size(), m_rows.size() - rows.size());
        m_shortTitles.remove(rows.size(), m_shortTitles.size() - rows.size());
        endRemoveRows();
    }
}

// Linear scan by id; the first matching row wins.
int ClipListModel::rowOf(const QUuid &id) const
{
    const auto found = std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const Clip &clip) { return clip.id == id; });
    return found == m_rows.cend() ? -1 : int(found - m_rows.cbegin());
}

// A flat list: only the invalid root has rows.
int ClipListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ClipListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an index from another model, an out-of-range row and any child index.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Clip &clip = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return clip.displayTitle();
    case IdRole: return clip.id;
    case TextRole: return clip.text.toString();
    case KindRole: return ClipKinds::rawValue(clip.kind);
    case KindLabelRole: return clip.displayKind();
    case SymbolRole: return clip.displaySymbol();
    case SourceRole: return clip.source;
    case CreatedAtRole: return clip.createdAt.toDateTime();
    case UsedAtRole: return clip.usedAt.toDateTime();
    case NameRole: return clip.name;
    case FolderRole: return clip.folder;
    case TagsRole: return clip.tags;
    case ClipRole: return QVariant::fromValue(clip);
    case Qt::AccessibleTextRole:
    case ShortTitleRole: {
        // m_shortTitles is mutable so that this const method can cache. The cached title lasts
        // until update marks the row changed or reset clears it.
        std::optional<QString> &title = m_shortTitles[index.row()];
        if (!title)
            title = shortTitle(clip);
        return *title;
    }
    default: return {};
    }
}

QHash<int, QByteArray> ClipListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "clipId");
    names.insert(TitleRole, "title");
    names.insert(TextRole, "text");
    names.insert(KindRole, "kind");
    names.insert(KindLabelRole, "kindLabel");
    names.insert(SymbolRole, "symbol");
    names.insert(SourceRole, "source");
    names.insert(CreatedAtRole, "createdAt");
    names.insert(UsedAtRole, "usedAt");
    names.insert(NameRole, "name");
    names.insert(FolderRole, "folder");
    names.insert(TagsRole, "tags");
    names.insert(ShortTitleRole, "shortTitle");
    names.insert(ClipRole, "clip");
    // CurrentRole is given a name here, but data below answers it with nothing; only
    // ClipSubsetModel gives it a value.
    names.insert(CurrentRole, "current");
    return names;
}

Qt::ItemFlags ClipListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows can be dragged out but are not drop-enabled.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList ClipListModel::mimeTypes() const { return {idsMimeType}; }

QMimeData *ClipListModel::mimeData(const QModelIndexList &indexes) const
{
    // Indexes that fail the check are skipped; if none remain, no drag data is made.
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            rows.append(index.row());
    }
    if (rows.isEmpty())
        return nullptr;
    // Sorting then removing duplicates puts the rows in row order, each once, whatever order the
    // selection gave.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QStringList ids;
    for (int row : rows)
        ids.append(uuid::text(m_rows[row].id));
    auto *data = new QMimeData;
    // Worked: selecting rows 3 and 1 gives row 1's id, a newline, then row 3's id, with no
    // trailing newline.
    data->setData(idsMimeType, ids.join(QLatin1Char('\n')).toUtf8());
    return data;
}

// Copy or move are offered; whatever a move does is left to the drop target.
Qt::DropActions ClipListModel::supportedDragActions() const { return Qt::CopyAction | Qt::MoveAction; }

QList<QUuid> ClipListModel::idsFromMimeData(const QMimeData *data)
{
    QList<QUuid> ids;
    if (!data || !data->hasFormat(idsMimeType))
        return ids;
    // An empty line, such as one after a trailing newline, or any text uuid::parse rejects gives
    // no id.
    const QList<QByteArray> lines = data->data(idsMimeType).split('\n');
    for (const QByteArray &line : lines) {
        if (const auto id = uuid::parse(QString::fromUtf8(line)))
            ids.append(*id);
    }
    return ids;
}

} // namespace ostrel
