#include "app/views/historylibrary/HistoryGroupPicker.h"

#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"
#include "app/views/historylibrary/HistorySymbols.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace ostrel {

HistoryGroupPicker::HistoryGroupPicker(QWidget *parent)
    : QWidget(parent), menuButton_(new QToolButton(this)), menu_(new QMenu(this)), previous_(new QToolButton(this)),
      next_(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QColor secondary = HistoryLibraryStyle::secondary(this);

    menuButton_->setObjectName(QStringLiteral("Ostrel.historyGroup"));
    menuButton_->setAccessibleName(HistoryLibraryTexts::groupMenu);
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    menuButton_->setFont(HistoryLibraryStyle::captionFont());
    menuButton_->setMenu(menu_);
    menuButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(menu_, &QMenu::aboutToShow, this, [this] { populatedMenu(); });
    row->addWidget(menuButton_);
    row->addStretch(1);
    row->addSpacing(4);

    previous_->setIcon(HistorySymbols::icon(QStringLiteral("chevron.left"), secondary, 12));
    previous_->setToolTip(HistoryLibraryTexts::previousGroup);
    previous_->setAccessibleName(HistoryLibraryTexts::previousGroup);
    previous_->setAutoRaise(true);
    connect(previous_, &QToolButton::clicked, this, [this] { Q_EMIT pageChosen(grouping().page() - 1); });
    row->addWidget(previous_);

    next_->setIcon(HistorySymbols::icon(QStringLiteral("chevron.right"), secondary, 12));
    next_->setToolTip(HistoryLibraryTexts::nextGroup);
    next_->setAccessibleName(HistoryLibraryTexts::nextGroup);
    next_->setAutoRaise(true);
    connect(next_, &QToolButton::clicked, this, [this] { Q_EMIT pageChosen(grouping().page() + 1); });
    row->addWidget(next_);
    setValues(0, std::nullopt, 0);
}

void HistoryGroupPicker::setValues(qsizetype count, std::optional<int> size, qsizetype page)
{
    count_ = count;
    size_ = size;
    page_ = page;
    const HistoryGrouping shown = grouping();
    menuButton_->setText(shown.label());
    menuButton_->setEnabled(count_ > 0);
    previous_->setEnabled(shown.page() > 0);
    next_->setEnabled(shown.page() + 1 < shown.pageCount());
}

QMenu *HistoryGroupPicker::populatedMenu()
{
    menu_->clear();
    const qsizetype pages = grouping().pageCount();
    for (qsizetype i = 0; i < pages; ++i) {
        QAction *entry = menu_->addAction(HistoryGrouping(count_, size_, i).label());
        connect(entry, &QAction::triggered, this, [this, i] { Q_EMIT pageChosen(i); });
    }
    return menu_;
}

} // namespace ostrel
