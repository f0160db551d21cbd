/*
 * Shows the history library's plain clip list. HistoryRows narrows the history model to the ids
 * the state lists, HistoryRowDelegate paints each row with an icon, a title and a relative date,
 * and HistoryClipListView links both to HistoryLibraryState. The selection is held in the state:
 * hovering, arrow keys and clicks set it there, and selectedChanged pushes it back to the rows as
 * their current row. The rows model is built lazily on first need; refresh() re-reads the ids, the
 * font and the selection. A single left click pastes the clip, and the context menu offers
 * per-clip actions.
 */
#include "app/views/historylibrary/HistoryClipList.h"

#include "app/kit/symbols/Symbols.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/CopyAndPaste.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/model/itemmodels/AppModelClipLists.h"
#include "app/model/itemmodels/ClipLists.h"
#include "app/model/itemmodels/ClipSubsetModel.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/RelativeDate.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace ostrel {

namespace {

// Row geometry in pixels: content inset, icon column width, icon size inside it, gap to the text
// and gap between title and date.
constexpr int insetX = 12;
constexpr int insetY = 8;
constexpr int iconFrame = 26;
constexpr int iconSize = 18;
constexpr int spacing = 14;
constexpr int lineSpacing = 5;

} // namespace

// --- Rows --------------------------------------------------------------------------------------

// The shown rows, each with the hint of what a click does.
class HistoryRows final : public ClipSubsetModel {
public:
    using ClipSubsetModel::ClipSubsetModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Every valid row carries the same hint; an invalid index gets none.
        if (role == Qt::AccessibleDescriptionRole)
            return index.isValid() ? QVariant(HistoryLibraryTexts::rowHint) : QVariant();
        return ClipSubsetModel::data(index, role);
    }
};

// --- Delegate ----------------------------------------------------------------------------------

HistoryRowDelegate::HistoryRowDelegate(const HistoryLibrarySeams &seams, QFont titleFont, QObject *parent)
    : QStyledItemDelegate(parent), m_seams(seams), m_titleFont(std::move(titleFont))
{}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics title(m_titleFont);
    const QFontMetrics caption(HistoryLibraryStyle::captionFont());
    // The taller of the icon column and the two text lines, plus both insets: a 20 px title and a
    // 16 px caption give 41, then 57.
    const int height = std::max(iconFrame, title.height() + lineSpacing + caption.height()) + 2 * insetY;
    return {option.rect.width(), height};
}

void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Clip clip = index.data(ClipListModel::ClipRole).value<Clip>();
    const QWidget *widget = option.widget;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    // The view's own selection is off, so the state's selected row is marked through CurrentRole
    // with this rounded highlight.
    if (index.data(ClipListModel::CurrentRole).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(HistoryLibraryStyle::rowHighlight(widget));
        painter->drawRoundedRect(QRectF(rect), 4, 4);
    }
    const QRect content = rect.adjusted(insetX, insetY, -insetX, -insetY);
    const QColor secondary = HistoryLibraryStyle::secondary(widget);
    // Centred in its 26 px column (4 px in) and one pixel below the content's vertical centre.
    const QRect iconRect(content.left() + (iconFrame - iconSize) / 2, content.center().y() - iconSize / 2 + 1, iconSize,
                         iconSize);
    // A paintKindIcon seam, when set, replaces the symbol drawing.
    if (m_seams.paintKindIcon)
        m_seams.paintKindIcon(*painter, iconRect, clip, secondary);
    else
        Symbols::paint(*painter, clip.displaySymbol(), QRectF(iconRect), secondary);

    const QFont &titleFont = m_titleFont;
    const QFont captionFont = HistoryLibraryStyle::captionFont();
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics captionMetrics(captionFont);
    const int textLeft = content.left() + iconFrame + spacing;
    // Never negative, so a very narrow row elides the title to nothing instead of failing.
    const int textWidth = std::max(0, content.right() - textLeft + 1);
    const int blockHeight = titleMetrics.height() + lineSpacing + captionMetrics.height();
    // Centres the title and caption block vertically within the content.
    const int top = content.top() + (content.height() - blockHeight) / 2;

    painter->setFont(titleFont);
    painter->setPen(widget->palette().color(QPalette::WindowText));
    const QString title
        = titleMetrics.elidedText(index.data(ClipListModel::ShortTitleRole).toString(), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter->setFont(captionFont);
    painter->setPen(secondary);
    painter->drawText(QRect(textLeft, top + titleMetrics.height() + lineSpacing, textWidth, captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, RelativeDate::format(clip.createdAt, Clock::now()));
    painter->restore();
}

// --- The list ----------------------------------------------------------------------------------

HistoryClipListView::HistoryClipListView(const HistoryLibraryModel &model, HistoryLibraryState &state,
                                         const HistoryLibrarySeams &seams, QWidget *parent)
    : QListView(parent), m_model(model), m_state(state), m_seams(seams),
      m_delegate(new HistoryRowDelegate(m_seams, m_model.preferences.contentFont(), this))
{
    setItemDelegate(m_delegate);
    // The selected clip is shown through CurrentRole instead of the view's own selection.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // sizeHint ignores the index, so every row really is the same size and the view can skip
    // measuring each one.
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
    // Does nothing until the rows exist; makeRows() sets the current row itself.
    connect(&m_state, &HistoryLibraryState::selectedChanged, this, [this] {
        if (m_rows)
            m_rows->setCurrent(m_state.selected());
    });
}

void HistoryClipListView::makeRows()
{
    m_history = &m_model.lists.history();
    m_rows = new HistoryRows(*m_history, this);
    m_rows->setCurrent(m_state.selected());
    setModel(m_rows);
}

HistoryListModel *HistoryClipListView::history() const
{
    // The const accessors build the rows on first use.
    if (!m_history)
        const_cast<HistoryClipListView *>(this)->makeRows();
    return m_history;
}

ClipSubsetModel *HistoryClipListView::rows() const
{
    if (!m_rows)
        const_cast<HistoryClipListView *>(this)->makeRows();
    return m_rows;
}

void HistoryClipListView::refresh()
{
    const bool groups = m_state.showsGroups();
    // In group view nothing is built before the rows exist; once they do, group view empties them.
    if (groups && !m_rows)
        return;
    m_delegate->setTitleFont(m_model.preferences.contentFont());
    rows()->setIds(groups ? QList<QUuid>{} : m_state.visibleIds());
    m_rows->setCurrent(m_state.selected());
    viewport()->update();
}

void HistoryClipListView::reveal(const QUuid &id)
{
    // Unknown ids and a list not built yet are ignored.
    const int row = m_rows ? m_rows->rowOf(id) : -1;
    if (row >= 0)
        scrollTo(m_rows->index(row, 0), QAbstractItemView::EnsureVisible);
}

void HistoryClipListView::hover(const QPoint &position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    // setSelected is called only when the hovered clip differs, so moving within one row sends
    // nothing.
    const QUuid id = m_rows->clipAt(index.row()).id;
    if (m_state.selected() != id)
        m_state.setSelected(id);
}

void HistoryClipListView::mouseMoveEvent(QMouseEvent *event)
{
    hover(event->position().toPoint());
    // Not passed to QListView, so the base class does no drag or selection tracking of its own.
    event->accept();
}

void HistoryClipListView::mousePressEvent(QMouseEvent *event)
{
    // Persistent so the pressed row still matches after the model changes before release.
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
    // A click is a left press and release on the same valid row; releasing on another row cancels
    // it.
    const bool click
        = event->button() == Qt::LeftButton && index.isValid() && m_pressed.isValid() && index == m_pressed;
    m_pressed = QPersistentModelIndex();
    event->accept();
    if (!click)
        return;
    const Clip clip = m_rows->clipAt(index.row());
    m_state.setSelected(clip.id);
    setFocus(Qt::MouseFocusReason);
    // Pastes the clip with its formatting kept.
    m_model.copying.copy(clip, CopyOptions{.plain = false, .imageOnly = false, .paste = true});
}

QMenu *HistoryClipListView::contextMenuFor(const Clip &clip)
{
    // The clip is captured by value, so each action works on the clip as it was when the menu
    // opened.
    auto *menu = new QMenu(this);
    CopyAndPaste *copying = &m_model.copying;
    ClipEditing *editing = &m_model.editing;
    const ShellRequests *requests = &m_model.requests;
    HistoryLibraryState *state = &m_state;
    const QUuid id = clip.id;
    menu->addAction(HistoryLibraryTexts::preview, menu, [state, id] { state->setSelected(id); });
    menu->addAction(HistoryLibraryTexts::copy, menu, [copying, clip] { copying->copy(clip); });
    // The AI entry appears only when the model offers it for this clip and an onAI seam is set.
    if (m_model.offersAI && m_model.offersAI(clip) && m_seams.onAI) {
        auto onAI = m_seams.onAI;
        menu->addAction(HistoryLibraryTexts::ai, menu, [onAI, clip] { onAI(clip); });
    }
    menu->addAction(HistoryLibraryTexts::saveAsTemplate, menu, [requests, clip] { requests->saveAsTemplate(clip); });
    menu->addAction(HistoryLibraryTexts::deleteClip, menu, [editing, clip] { editing->confirmDelete(clip); });
    if (m_model.editing.canUndoDelete())
        menu->addAction(HistoryLibraryTexts::undoDelete, menu, [editing] { editing->undoDelete(); });
    return menu;
}

void HistoryClipListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    QMenu *menu = contextMenuFor(m_rows->clipAt(index.row()));
    // Deleted on close, so each right-click's menu frees itself.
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
        // Left leaves the open group only while the search text is empty.
        if (m_state.query().isEmpty())
            m_state.leaveGroup();
        event->accept();
        return;
    // Accepted without action, so QListView doesn't move its own current index.
    case Qt::Key_Right: event->accept(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter pastes only inside an open group or search results; otherwise it is ignored and
        // passes to the parent.
        if (m_state.groupOpen() || !m_state.query().isEmpty()) {
            if (const std::optional<Clip> clip = m_state.selectedClip()) {
                m_model.copying.copy(*clip, CopyOptions{.plain = false, .imageOnly = false, .paste = true});
                event->accept();
                return;
            }
        }
        event->ignore();
        return;
    case Qt::Key_Space:
        // Consumed while a clip is selected; with none it passes to the parent.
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
