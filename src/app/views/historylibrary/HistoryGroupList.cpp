#include "app/views/historylibrary/HistoryGroupList.h"

#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/HistorySymbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

constexpr int batchSize = 10;
constexpr int rowHeight = 34;

} // namespace

// --- Row ---------------------------------------------------------------------------------------

HistoryGroupRow::HistoryGroupRow(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void HistoryGroupRow::setGroup(qsizetype group, const QString &label, bool highlighted)
{
    group_ = group;
    setObjectName(QStringLiteral("Ostrel.libraryGroup.%1").arg(group));
    setText(label);
    setAccessibleName(label);
    if (highlighted_ != highlighted) {
        highlighted_ = highlighted;
        update();
    }
    update();
}

QSize HistoryGroupRow::sizeHint() const { return {200, rowHeight}; }

void HistoryGroupRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlighted_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(HistoryLibraryStyle::rowHighlight(this));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QColor secondary = HistoryLibraryStyle::secondary(this);
    const QRect content = rect().adjusted(12, 0, -12, 0);
    const int icon = 16;
    HistorySymbols::paint(painter, QStringLiteral("folder"),
                          QRectF(content.left(), content.center().y() - icon / 2.0, icon, icon), secondary);
    HistorySymbols::paint(painter, QStringLiteral("chevron.right"),
                          QRectF(content.right() - 12, content.center().y() - 6, 12, 12), secondary);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(QRect(content.left() + icon + 12, 0, content.width() - icon - 36, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

void HistoryGroupRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    Q_EMIT hovered(group_);
}

// --- List --------------------------------------------------------------------------------------

HistoryGroupList::HistoryGroupList(HistoryLibraryState &state, QWidget *parent)
    : QWidget(parent), state_(state), footer_(new QWidget(this)), footerText_(new QLabel(footer_)),
      previousBatch_(new QToolButton(footer_)), nextBatch_(new QToolButton(footer_))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);
    for (int i = 0; i < batchSize; ++i) {
        auto *row = new HistoryGroupRow(this);
        connect(row, &HistoryGroupRow::hovered, this, [this](qsizetype group) { state_.highlightGroup(group); });
        connect(row, &HistoryGroupRow::clicked, this, [this, row] { open(row->group()); });
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 60);"));
        column->addWidget(row);
        column->addWidget(divider);
        rows_.append(row);
        dividers_.append(divider);
    }

    auto *footerRow = new QHBoxLayout(footer_);
    footerRow->setContentsMargins(0, 8, 0, 8);
    footerText_->setFont(HistoryLibraryStyle::captionFont());
    footerText_->setTextFormat(Qt::PlainText);
    QPalette secondaryPalette = footerText_->palette();
    secondaryPalette.setColor(QPalette::WindowText, HistoryLibraryStyle::secondary(this));
    footerText_->setPalette(secondaryPalette);
    footerRow->addWidget(footerText_);
    footerRow->addStretch(1);
    const QColor secondary = HistoryLibraryStyle::secondary(this);
    for (auto [button, symbol, tip] : {std::tuple{previousBatch_, "chevron.left", &HistoryLibraryTexts::previousBatch},
                                       std::tuple{nextBatch_, "chevron.right", &HistoryLibraryTexts::nextBatch}}) {
        button->setIcon(HistorySymbols::icon(QString::fromLatin1(symbol), secondary, 12));
        button->setToolTip(*tip);
        button->setAccessibleName(*tip);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        footerRow->addWidget(button);
    }
    connect(previousBatch_, &QToolButton::clicked, this, [this] { state_.showBatch(state_.folderBatch().page() - 1); });
    connect(nextBatch_, &QToolButton::clicked, this, [this] { state_.showBatch(state_.folderBatch().page() + 1); });
    column->addWidget(footer_);
    column->addStretch(1);
    refresh();
}

void HistoryGroupList::refresh()
{
    const CollectionPage batch = state_.folderBatch();
    const qsizetype groups = state_.groupCount();
    const qsizetype first = batch.page() * batchSize;
    const qsizetype count = state_.items().size();
    const std::optional<int> size = state_.groupSize();
    for (int i = 0; i < batchSize; ++i) {
        const qsizetype group = first + i;
        const bool shown = group < groups;
        rows_[i]->setVisible(shown);
        dividers_[i]->setVisible(shown);
        if (!shown)
            continue;
        QString label = HistoryGrouping(count, size, group).label();
        label.remove(HistoryLibraryTexts::countSuffix);
        rows_[i]->setGroup(group, label, group == state_.selectedGroup());
    }
    const qsizetype batches = batch.pageCount();
    footer_->setVisible(batches >= 2);
    footerText_->setText(QStringLiteral("%1 / %2").arg(batch.page() + 1).arg(batches));
    previousBatch_->setEnabled(batch.page() > 0);
    nextBatch_->setEnabled(batch.page() + 1 < batches);
}

void HistoryGroupList::open(qsizetype group)
{
    state_.openGroup(group);
    Q_EMIT groupOpened();
}

void HistoryGroupList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        open(state_.selectedGroup());
        event->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        state_.moveGroupHighlight(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    case Qt::Key_Left: event->accept(); return;
    default: QWidget::keyPressEvent(event);
    }
}

} // namespace ostrel
