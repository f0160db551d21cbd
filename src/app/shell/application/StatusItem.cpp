/*
 * A QObject wrapper around one QSystemTrayIcon child: tray activations become a single clicked
 * signal, and the last icon variant applied is remembered so refreshIcon rebuilds the picture only
 * when the dark or light decision changes.
 */
#include "app/shell/application/StatusItem.h"

#include "app/kit/artwork/Artwork.h"

#include <QSystemTrayIcon>

namespace ostrel {

StatusItem::StatusItem(QObject *parent) : QObject(parent), m_tray(new QSystemTrayIcon(this))
{
    // Left click, right click and middle click all emit clicked; double clicks and unknown reasons
    // do nothing.
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::Context:
        case QSystemTrayIcon::MiddleClick: Q_EMIT clicked(); break;
        default: break;
        }
    });
}

StatusItem::~StatusItem() = default;

bool StatusItem::isTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void StatusItem::setVisible(bool visible) { m_tray->setVisible(visible); }

bool StatusItem::isVisible() const { return m_tray->isVisible(); }

void StatusItem::setToolTip(const QString &text) { m_tray->setToolTip(text); }

QString StatusItem::toolTip() const { return m_tray->toolTip(); }

bool StatusItem::refreshIcon(bool dark)
{
    // The first call always sets the icon, since nothing was applied yet; e.g. refreshIcon(true)
    // twice returns true and then false.
    if (m_appliedDark && *m_appliedDark == dark)
        return false;
    m_tray->setIcon(Artwork::menuIcon(dark));
    m_appliedDark = dark;
    return true;
}

} // namespace ostrel
