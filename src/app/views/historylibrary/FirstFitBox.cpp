/*
 * Chooses, on each resize or call to rearrange(), the first arrangement whose needed width fits
 * the current width, and falls back to the last. It then installs the layout that arrangement
 * builds. use() rebuilds only when the chosen index changes.
 */
#include "app/views/historylibrary/FirstFitBox.h"

#include <QLayout>

namespace ostrel {

FirstFitBox::FirstFitBox(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void FirstFitBox::setArrangements(std::vector<Arrangement> arrangements)
{
    m_arrangements = std::move(arrangements);
    // -1 makes the next use() rebuild even if it picks the same index as before.
    m_current = -1;
    rearrange();
}

void FirstFitBox::rearrange()
{
    if (m_arrangements.empty())
        return;
    int chosen = int(m_arrangements.size()) - 1;
    for (int i = 0; i < int(m_arrangements.size()); ++i) {
        if (m_arrangements[std::size_t(i)].neededWidth() <= width()) {
            chosen = i;
            break;
        }
    }
    use(chosen);
}

void FirstFitBox::use(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    // Deleting a layout doesn't delete the widgets it held, so build() can place the same widgets
    // again.
    delete layout();
    QLayout *made = m_arrangements[std::size_t(index)].build();
    // No size constraint, so the layout doesn't force a minimum width and a narrow width still
    // reaches rearrange().
    made->setSizeConstraint(QLayout::SetNoConstraint);
    setLayout(made);
    updateGeometry();
}

// Width zero; height from the layout in use, or zero before any is set.
QSize FirstFitBox::minimumSizeHint() const { return {0, layout() ? layout()->sizeHint().height() : 0}; }

void FirstFitBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rearrange();
}

} // namespace ostrel
