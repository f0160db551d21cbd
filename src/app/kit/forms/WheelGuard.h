#pragma once

#include <QObject>

class QWidget;

namespace ostrel {

// On a scrolling form the wheel scrolls the form: a control that changes a
// value (a combo box, a spin box, a slider) takes a wheel turn only while it
// has the keyboard focus, and otherwise passes it on to what holds it (the
// scroll area). A wheel turn never gives such a control the focus; a click
// or Tab does (Qt::StrongFocus).
class WheelGuard : public QObject {
    Q_OBJECT
public:
    // Guards every such control inside `root`, now and added later, while
    // `root` lives (the guard is its child).
    static void install(QWidget *root);

    // A combo box, spin box or slider.
    static bool changesValueOnWheel(const QObject *object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelGuard(QWidget *root);
    void watch(QWidget *widget);
};

} // namespace ostrel
