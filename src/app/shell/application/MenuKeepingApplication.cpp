#include "app/shell/application/MenuKeepingApplication.h"

#include <QEvent>

namespace ostrel {

MenuKeepingApplication::MenuKeepingApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool MenuKeepingApplication::notify(QObject *receiver, QEvent *event)
{
    // Delivered past QApplication's own handling, which closes every pop-up
    // before it passes the event on.
    if (event->type() == QEvent::ApplicationDeactivate && m_menuRunning && m_menuRunning())
        return QGuiApplication::notify(receiver, event);
    return QApplication::notify(receiver, event);
}

} // namespace ostrel
