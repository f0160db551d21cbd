#pragma once

#include "core/clip/HistoryGrouping.h"

#include <QWidget>

#include <optional>

class QMenu;
class QToolButton;

namespace ostrel {

// The group picker above the clip list: a menu naming the shown group that
// jumps to any group, and the previous and next buttons. It knows only a
// count, a group size and a page; a choice is reported through pageChosen.
class HistoryGroupPicker : public QWidget {
    Q_OBJECT
public:
    explicit HistoryGroupPicker(QWidget *parent = nullptr);

    void setValues(qsizetype count, std::optional<int> size, qsizetype page);
    HistoryGrouping grouping() const { return HistoryGrouping(m_count, m_size, m_page); }

    QToolButton *menuButton() const { return m_menuButton; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    // Fills the menu with one entry per group (done when it opens).
    QMenu *populatedMenu();

Q_SIGNALS:
    void pageChosen(qsizetype page);

private:
    qsizetype m_count = 0;
    std::optional<int> m_size;
    qsizetype m_page = 0;
    QToolButton *m_menuButton;
    QMenu *m_menu;
    QToolButton *m_previous;
    QToolButton *m_next;
};

} // namespace ostrel
