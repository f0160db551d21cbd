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
    bool sameIds = qsizetype(rows_.size()) == clips.size();
    for (qsizetype i = 0; sameIds && i < clips.size(); ++i)
        sameIds = rows_[std::size_t(i)].clip.id == clips[i].id;
    if (sameIds) {
        for (qsizetype i = 0; i < clips.size(); ++i) {
            Row &row = rows_[std::size_t(i)];
            if (row.clip == clips[i])
                continue;
            row = Row{clips[i], boundedTitle(clips[i]), clips[i].displaySymbol()};
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
        return;
    }
    beginResetModel();
    rows_.clear();
    rows_.reserve(std::size_t(clips.size()));
    for (const Clip &clip : clips)
        rows_.push_back(Row{clip, boundedTitle(clip), clip.displaySymbol()});
    endResetModel();
}

int HistoryRowModel::rowOf(const QUuid &id) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].clip.id == id)
            return int(i);
    }
    return -1;
}

int HistoryRowModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant HistoryRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const Row &row = rows_[std::size_t(index.row())];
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
    : QStyledItemDelegate(parent), model_(model), state_(state), seams_(seams)
{}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const QFontMetrics title(model_.contentFont());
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
    if (state_.selected() == clip.id) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(HistoryLibraryStyle::rowHighlight(widget));
        painter->drawRoundedRect(QRectF(rect), 4, 4);
    }
    const QRect content = rect.adjusted(insetX, insetY, -insetX, -insetY);
    const QColor secondary = HistoryLibraryStyle::secondary(widget);
    const QRect iconRect(content.left() + (iconFrame - iconSize) / 2, content.center().y() - iconSize / 2 + 1, iconSize,
                         iconSize);
    if (seams_.paintKindIcon)
        seams_.paintKindIcon(*painter, iconRect, clip, secondary);
    else
        HistorySymbols::paint(*painter, rows->symbolAt(row), QRectF(iconRect), secondary);

    const QFont titleFont = model_.contentFont();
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
    : QListView(parent), model_(model), state_(state), seams_(seams), rows_(new HistoryRowModel(this))
{
    setModel(rows_);
    setItemDelegate(new HistoryRowDelegate(model_, state_, seams_, this));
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
    rows_->setClips(state_.showsGroups() ? QList<Clip>{} : state_.visibleItems());
    viewport()->update();
}

void HistoryClipListView::hover(const QPoint &position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    const QUuid id = rows_->clipAt(index.row()).id;
    if (state_.selected() != id)
        state_.setSelected(id);
}

void HistoryClipListView::mouseMoveEvent(QMouseEvent *event)
{
    hover(event->position().toPoint());
    event->accept();
}

void HistoryClipListView::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->position().toPoint()))
                                                 : QPersistentModelIndex();
    event->accept();
}

void HistoryClipListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of a double-click has pasted already: the second press
    // and its release are not a second click.
    pressed_ = QPersistentModelIndex();
    event->accept();
}

void HistoryClipListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool click = event->button() == Qt::LeftButton && index.isValid() && pressed_.isValid() && index == pressed_;
    pressed_ = QPersistentModelIndex();
    event->accept();
    if (!click)
        return;
    const Clip clip = rows_->clipAt(index.row());
    state_.setSelected(clip.id);
    setFocus(Qt::MouseFocusReason);
    model_.copy(clip, CopyOptions{.plain = false, .imageOnly = false, .paste = true});
}

QMenu *HistoryClipListView::contextMenuFor(const Clip &clip)
{
    auto *menu = new QMenu(this);
    AppModel *model = &model_;
    HistoryLibraryState *state = &state_;
    const QUuid id = clip.id;
    menu->addAction(HistoryLibraryTexts::preview, menu, [state, id] { state->setSelected(id); });
    menu->addAction(HistoryLibraryTexts::copy, menu, [model, clip] { model->copy(clip); });
    if (model_.isSelfCheck() && !clip.text.isEmpty() && seams_.onAI) {
        auto onAI = seams_.onAI;
        menu->addAction(HistoryLibraryTexts::ai, menu, [onAI, clip] { onAI(clip); });
    }
    menu->addAction(HistoryLibraryTexts::saveAsTemplate, menu,
                    [model, clip] { Q_EMIT model->saveTemplateRequested(clip); });
    menu->addAction(HistoryLibraryTexts::deleteClip, menu, [model, clip] { model->editing().confirmDelete(clip); });
    if (model_.editing().canUndoDelete())
        menu->addAction(HistoryLibraryTexts::undoDelete, menu, [model] { model->editing().undoDelete(); });
    return menu;
}

void HistoryClipListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    QMenu *menu = contextMenuFor(rows_->clipAt(index.row()));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void HistoryClipListView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        state_.moveSelection(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    case Qt::Key_Left:
        if (state_.query().isEmpty())
            state_.leaveGroup();
        event->accept();
        return;
    case Qt::Key_Right: event->accept(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (state_.groupOpen() || !state_.query().isEmpty()) {
            if (const std::optional<Clip> clip = state_.selectedClip()) {
                model_.copy(*clip, CopyOptions{.plain = false, .imageOnly = false, .paste = true});
                event->accept();
                return;
            }
        }
        event->ignore();
        return;
    case Qt::Key_Space:
        if (state_.selected()) {
            event->accept();
            return;
        }
        event->ignore();
        return;
    default: QListView::keyPressEvent(event);
    }
}

} // namespace ostrel
