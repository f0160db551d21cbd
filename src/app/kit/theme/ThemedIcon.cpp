/*
 * Keeps a button's icon or a label's picture in step with the theme. It attaches a helper object
 * to the widget that runs the picture maker again whenever the widget's palette, style or theme
 * changes.
 */
#include "app/kit/theme/ThemedIcon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QObject>

namespace ostrel::ThemedIcon {

namespace {

// Calls `apply` again on each palette or style change of the watched widget.
class Follower : public QObject {
public:
    // Parented to the widget, so the helper and its maker are destroyed with it. The maker runs
    // once right away.
    Follower(QWidget *widget, std::function<void()> apply) : QObject(widget), m_apply(std::move(apply))
    {
        m_apply();
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::ThemeChange: m_apply(); break;
        default: break;
        }
        // The event is never consumed, so the widget still handles the change itself.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_apply;
};

} // namespace

void follow(QAbstractButton *button, std::function<QIcon()> make)
{
    new Follower(button, [button, make = std::move(make)] { button->setIcon(make()); });
}

void follow(QLabel *label, std::function<QPixmap()> make)
{
    new Follower(label, [label, make = std::move(make)] { label->setPixmap(make()); });
}

} // namespace ostrel::ThemedIcon
