#include "app/views/historylibrary/HistoryClipList.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/HistorySymbols.h"
#include "app/views/historylibrary/RelativeDate.h"
#include "core/common/Text.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace ostrel {

namespace {

constexpr int insetX = 12;
constexpr int insetY = 8;
constexpr int iconFrame = 26;
constexpr int iconSize = 18;
constexpr int spacing = 14;
constexpr int lineSpacing = 5;

} // namespace

// --- Rows --------------------------------------------------------------------------------------

HistoryRowModel::HistoryRowModel(QObject *parent) : QAbstractListModel(parent) {}

QString HistoryRowModel::boundedTitle(const Clip &clip)
{
    // Four units a character leave room for any cluster; the cut never reaches
    // the font, which measures only what the row can show.
    const QString title = clip.displayTitle();
    return text::truncatedToGraphemes(title.left(titleGraphemes * 4), titleGraphemes);
}

void HistoryRowModel::setClips(const QList<Clip> &clips)
{
    bool sameIds = qsizetype(m_rows.size()) == clips.size();
    for (qsizetype i = 0; sameIds && i < clips.size(); ++i)
        sameIds = m_rows[std::size_t(i)].clip.id == clips[i].id;
    if (sameIds) {
        for (qsizetype i = 0; i < clips.size(); ++i) {
            Row &row = m_rows[std::size_t(i)];
            if (row.clip == clips[i])
                continue;
            row = Row{clips[i], boundedTitle(clips[i]), clips[i].displaySymbol()};
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(std::size_t(clips.size()));
    for (const Clip &clip : clips)
        m_rows.push_back(Row{clip, boundedTitle(clip), clip.displaySymbol()});
    endResetModel();
}

int HistoryRowModel::rowOf(const QUuid &id) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].clip.id == id)
            return int(i);
    }
    return -1;
}

int HistoryRowModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant HistoryRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.title;
    case Qt::AccessibleDescriptionRole: return HistoryLibraryTexts::rowHint;
    case IdRole: return row.clip.id;
    default: return {};
    }
}

// --- Delegate ----------------------------------------------------------------------------------

HistoryRowDelegate::HistoryRowDelegate(AppModel &model, HistoryLibraryState &state, const HistoryLibrarySeams &seams,
                                       QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_state(state), m_seams(seams)
{}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics title(m_model.contentFont());
    const QFontMetrics caption(HistoryLibraryStyle::captionFont());
    const int height = std::max(iconFrame, title.height() + lineSpacing + caption.height()) + 2 * insetY;
    return {option.rect.width(), height};
}

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *rows = static_cast<const HistoryRowModel *>(index.model());
    const int row = index.row();
    const Clip &clip = rows->clipAt(row);
    const QWidget *widget = option.widget;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    if (m_state.selected() == clip.id) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(HistoryLibraryStyle::rowHighlight(widget));
        painter->drawRoundedRect(QRectF(rect), 4, 4);
    }
    const QRect content = rect.adjusted(insetX, insetY, -insetX, -insetY);
    const QColor secondary = HistoryLibraryStyle::secondary(widget);
    const QRect iconRect(content.left() + (iconFrame - iconSize) / 2, content.center().y() - iconSize / 2 + 1, iconSize,
                         iconSize);
    if (m_seams.paintKindIcon)
        m_seams.paintKindIcon(*painter, iconRect, clip, secondary);
    else
        HistorySymbols::paint(*painter, rows->symbolAt(row), QRectF(iconRect), secondary);

    const QFont titleFont = m_model.contentFont();
    const QFont captionFont = HistoryLibraryStyle::captionFont();
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics captionMetrics(captionFont);
    const int textLeft = content.left() + iconFrame + spacing;
    const int textWidth = std::max(0, content.right() - textLeft + 1);
    const int blockHeight = titleMetrics.height() + lineSpacing + captionMetrics.height();
    const int top = content.top() + (content.height() - blockHeight) / 2;

    painter->setFont(titleFont);
    painter->setPen(widget->palette().color(QPalette::WindowText));
    const QString title = titleMetrics.elidedText(rows->titleAt(row), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter->setFont(captionFont);
    painter->setPen(secondary);
    painter->drawText(QRect(textLeft, top + titleMetrics.height() + lineSpacing, textWidth, captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, RelativeDate::format(clip.createdAt, Clock::now()));
    painter->restore();
}

// --- The list ----------------------------------------------------------------------------------

HistoryClipListView::HistoryClipListView(AppModel &model, HistoryLibraryState &state, const HistoryLibrarySeams &seams,
                                         QWidget *parent)
    : QListView(parent), m_model(model), m_state(state), m_seams(seams), m_rows(new HistoryRowModel(this))
{
    setModel(m_rows);
    setItemDelegate(new HistoryRowDelegate(m_model, m_state, m_seams, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(12, 0, 12, 0);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void HistoryClipListView::refresh()
{
    m_rows->setClips(m_state.showsGroups() ? QList<Clip>{} : m_state.visibleItems());
    viewport()->update();
}

void HistoryClipListView::hover(const QPoint &position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    const QUuid id = m_rows->clipAt(index.row()).id;
    if (m_state.selected() != id)
        m_state.setSelected(id);
}

void HistoryClipListView::mouseMoveEvent(QMouseEvent *event)
{
    hover(event->position().toPoint());
    event->accept();
}

void HistoryClipListView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                  : QPersistentModelIndex();
    event->accept();
}

void HistoryClipListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of a double-click has pasted already: the second press
    // and its release are not a second click.
    m_pressed = QPersistentModelIndex();
    event->accept();
}

void HistoryClipListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool click
        = event->button() == Qt::LeftButton && index.isValid() && m_pressed.isValid() && index == m_pressed;
    m_pressed = QPersistentModelIndex();
    event->accept();
    if (!click)
        return;
    const Clip clip = m_rows->clipAt(index.row());
    m_state.setSelected(clip.id);
    setFocus(Qt::MouseFocusReason);
    m_model.copy(clip, CopyOptions{.plain = false, .imageOnly = false, .paste = true});
}

QMenu *HistoryClipListView::contextMenuFor(const Clip &clip)
{
    auto *menu = new QMenu(this);
    AppModel *model = &m_model;
    HistoryLibraryState *state = &m_state;
    const QUuid id = clip.id;
    menu->addAction(HistoryLibraryTexts::preview, menu, [state, id] { state->setSelected(id); });
    menu->addAction(HistoryLibraryTexts::copy, menu, [model, clip] { model->copy(clip); });
    if (m_model.isSelfCheck() && !clip.text.isEmpty() && m_seams.onAI) {
        auto onAI = m_seams.onAI;
        menu->addAction(HistoryLibraryTexts::ai, menu, [onAI, clip] { onAI(clip); });
    }
    menu->addAction(HistoryLibraryTexts::saveAsTemplate, menu, [model, clip] { model->saveAsTemplate(clip); });
    menu->addAction(HistoryLibraryTexts::deleteClip, menu, [model, clip] { model->editing().confirmDelete(clip); });
    if (m_model.editing().canUndoDelete())
        menu->addAction(HistoryLibraryTexts::undoDelete, menu, [model] { model->editing().undoDelete(); });
    return menu;
}

void HistoryClipListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    QMenu *menu = contextMenuFor(m_rows->clipAt(index.row()));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void HistoryClipListView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_state.moveSelection(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    case Qt::Key_Left:
        if (m_state.query().isEmpty())
            m_state.leaveGroup();
        event->accept();
        return;
    case Qt::Key_Right: event->accept(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_state.groupOpen() || !m_state.query().isEmpty()) {
            if (const std::optional<Clip> clip = m_state.selectedClip()) {
                m_model.copy(*clip, CopyOptions{.plain = false, .imageOnly = false, .paste = true});
                event->accept();
                return;
            }
        }
        event->ignore();
        return;
    case Qt::Key_Space:
        if (m_state.selected()) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    default: QListView::keyPressEvent(event);
    }
}

} // namespace ostrel
