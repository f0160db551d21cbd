#include "app/kit/forms/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace ostrel {

namespace {

void takeFocusOnlyByClickOrTab(QWidget *control)
{
    if (control->focusPolicy() != Qt::NoFocus)
        control->setFocusPolicy(Qt::StrongFocus);
}

} // namespace

void WheelGuard::install(QWidget *root)
{
    if (!root || root->findChild<WheelGuard *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new WheelGuard(root);
}

WheelGuard::WheelGuard(QWidget *root) : QObject(root)
{
    watch(root);
    for (QWidget *widget : root->findChildren<QWidget *>())
        watch(widget);
}

bool WheelGuard::changesValueOnWheel(const QObject *object)
{
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
        || qobject_cast<const QAbstractSlider *>(object);
}

void WheelGuard::watch(QWidget *widget)
{
    // Every widget is watched, so that controls added later are found (a
    // control is whole only once it is polished: its policy is set then).
    widget->installEventFilter(this);
    if (changesValueOnWheel(widget))
        takeFocusOnlyByClickOrTab(widget);
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(child);
            widget->installEventFilter(this);
            for (QWidget *inner : widget->findChildren<QWidget *>())
                watch(inner);
        }
        break;
    }
    case QEvent::Polish:
        if (changesValueOnWheel(watched))
            takeFocusOnlyByClickOrTab(static_cast<QWidget *>(watched));
        break;
    case QEvent::Wheel:
        if (changesValueOnWheel(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
            // Not taken here: the wheel goes on to the parents, the scroll area among them.
            event->ignore();
            return true;
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ostrel
