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
    HistoryGrouping grouping() const { return HistoryGrouping(count_, size_, page_); }

    QToolButton *menuButton() const { return menuButton_; }
    QToolButton *previousButton() const { return previous_; }
    QToolButton *nextButton() const { return next_; }
    // Fills the menu with one entry per group (done when it opens).
    QMenu *populatedMenu();

Q_SIGNALS:
    void pageChosen(qsizetype page);

private:
    qsizetype count_ = 0;
    std::optional<int> size_;
    qsizetype page_ = 0;
    QToolButton *menuButton_;
    QMenu *menu_;
    QToolButton *previous_;
    QToolButton *next_;
};

} // namespace ostrel
