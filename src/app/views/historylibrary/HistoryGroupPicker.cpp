/*
 * Lets the user pick a group in a paged history and reports the choice without applying it. The
 * picker keeps only a count, an optional group size and a page, and derives every label and
 * enabled state from the HistoryGrouping built from those three values. setValues stores them and
 * updates the buttons. The menu is rebuilt each time it opens, and the menu and both arrow buttons
 * emit pageChosen. The shown page changes only when the owner calls setValues again.
 */
#include "app/views/historylibrary/HistoryGroupPicker.h"

#include "app/kit/symbols/Symbols.h"
#include "app/views/historylibrary/HistoryLibraryStyle.h"
#include "app/views/historylibrary/HistoryLibraryTexts.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace ostrel {

HistoryGroupPicker::HistoryGroupPicker(QWidget *parent)
    : QWidget(parent), m_menuButton(new QToolButton(this)), m_menu(new QMenu(this)), m_previous(new QToolButton(this)),
      m_next(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QColor secondary = HistoryLibraryStyle::secondary(this);

    m_menuButton->setObjectName(QStringLiteral("Ostrel.historyGroup"));
    m_menuButton->setAccessibleName(HistoryLibraryTexts::groupMenu);
    m_menuButton->setAutoRaise(true);
    // One click opens the menu directly; the button does nothing else.
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_menuButton->setFont(HistoryLibraryStyle::captionFont());
    m_menuButton->setMenu(m_menu);
    m_menuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Rebuilt on every open, so the entries match the latest count and size.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { populatedMenu(); });
    row->addWidget(m_menuButton);
    row->addStretch(1);
    row->addSpacing(4);

    m_previous->setIcon(Symbols::icon(QStringLiteral("chevron.left"), secondary, 12));
    m_previous->setToolTip(HistoryLibraryTexts::previousGroup);
    m_previous->setAccessibleName(HistoryLibraryTexts::previousGroup);
    m_previous->setAutoRaise(true);
    // Emits page-1 but leaves m_page alone; setValues disables this button on the first page.
    connect(m_previous, &QToolButton::clicked, this, [this] { Q_EMIT pageChosen(grouping().page() - 1); });
    row->addWidget(m_previous);

    m_next->setIcon(Symbols::icon(QStringLiteral("chevron.right"), secondary, 12));
    m_next->setToolTip(HistoryLibraryTexts::nextGroup);
    m_next->setAccessibleName(HistoryLibraryTexts::nextGroup);
    m_next->setAutoRaise(true);
    connect(m_next, &QToolButton::clicked, this, [this] { Q_EMIT pageChosen(grouping().page() + 1); });
    row->addWidget(m_next);
    // Starts empty: a count of 0 disables the menu button.
    setValues(0, std::nullopt, 0);
}

void HistoryGroupPicker::setValues(qsizetype count, std::optional<int> size, qsizetype page)
{
    m_count = count;
    m_size = size;
    m_page = page;
    // The arrow buttons are enabled from the grouping's page and page count, so they stay inside 0
    // to pageCount-1.
    const HistoryGrouping shown = grouping();
    m_menuButton->setText(shown.label());
    m_menuButton->setEnabled(m_count > 0);
    m_previous->setEnabled(shown.page() > 0);
    m_next->setEnabled(shown.page() + 1 < shown.pageCount());
}

QMenu *HistoryGroupPicker::populatedMenu()
{
    // Cleared first so repeated opens do not pile up entries; each entry captures its own index i.
    m_menu->clear();
    const qsizetype pages = grouping().pageCount();
    for (qsizetype i = 0; i < pages; ++i) {
        QAction *entry = m_menu->addAction(HistoryGrouping(m_count, m_size, i).label());
        connect(entry, &QAction::triggered, this, [this, i] { Q_EMIT pageChosen(i); });
    }
    return m_menu;
}

} // namespace ostrel
