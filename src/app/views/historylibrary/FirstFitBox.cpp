#include "app/views/historylibrary/FirstFitBox.h"

#include <QLayout>

namespace ostrel {

FirstFitBox::FirstFitBox(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void FirstFitBox::setArrangements(std::vector<Arrangement> arrangements)
{
    arrangements_ = std::move(arrangements);
    current_ = -1;
    rearrange();
}

void FirstFitBox::rearrange()
{
    if (arrangements_.empty())
        return;
    int chosen = int(arrangements_.size()) - 1;
    for (int i = 0; i < int(arrangements_.size()); ++i) {
        if (arrangements_[std::size_t(i)].neededWidth() <= width()) {
            chosen = i;
            break;
        }
    }
    use(chosen);
}

void FirstFitBox::use(int index)
{
    if (index == current_)
        return;
    current_ = index;
    delete layout();
    QLayout *made = arrangements_[std::size_t(index)].build();
    made->setSizeConstraint(QLayout::SetNoConstraint);
    setLayout(made);
    updateGeometry();
}

QSize FirstFitBox::minimumSizeHint() const { return {0, layout() ? layout()->sizeHint().height() : 0}; }

void FirstFitBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rearrange();
}

} // namespace ostrel
