#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QLayout;

namespace ostrel {

// Lays out its widgets in the first of several arrangements that fits the
// width it is given (the last one when none fits): each arrangement says the
// width it needs and builds a layout of the same widgets.
class FirstFitBox : public QWidget {
    Q_OBJECT
public:
    struct Arrangement {
        std::function<int()> neededWidth;
        std::function<QLayout *()> build;
    };

    explicit FirstFitBox(QWidget *parent = nullptr);

    void setArrangements(std::vector<Arrangement> arrangements);
    // The index of the arrangement in use.
    int arrangement() const { return m_current; }
    // Chooses again for the present width (after a widget's size changed).
    void rearrange();
    // Any width down to nothing: the arrangement follows the width, not the reverse.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void use(int index);

    std::vector<Arrangement> m_arrangements;
    int m_current = -1;
};

} // namespace ostrel
