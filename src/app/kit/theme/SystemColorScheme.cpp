/*
 * Decides whether the desktop prefers a dark scheme from the portal's color-scheme setting and the
 * lightness of the desktop palette. The constructor seeds the palette answer. watchPortal
 * subscribes to SettingChanged and starts one asynchronous Read, and both routes feed
 * setPortalValue. Each setter compares isDark before and after, and emits changed only when the
 * answer flips.
 */
#include "app/kit/theme/SystemColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

namespace ostrel {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString schemeKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
std::optional<uint> unwrap(QVariant value)
{
    // Strips up to three nested QDBusVariant layers before the number is read.
    for (int depth = 0;
         depth < 3 && value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint result = value.toUInt(&ok);
    // Anything other than 0, 1 or 2 becomes no answer, so the palette decides.
    if (!ok || result > 2)
        return std::nullopt;
    return result;
}
} // namespace

SystemColorScheme::SystemColorScheme(QObject *parent)
    : QObject(parent), m_paletteDark(isDarkPalette(QGuiApplication::palette()))
{}

bool SystemColorScheme::isDarkPalette(const QPalette &palette)
{
    // A window lightness under 128 counts as dark; the dark theme's 0x2B2B2D window has lightness
    // 44.
    return palette.color(QPalette::Window).lightness() < 128;
}

bool SystemColorScheme::isDark() const
{
    // An answer of 0, no answer, or a rejected value leaves the decision to the palette.
    if (m_portal && *m_portal == 1)
        return true;
    if (m_portal && *m_portal == 2)
        return false;
    return m_paletteDark;
}

void SystemColorScheme::setPortalValue(std::optional<uint> value)
{
    const bool before = isDark();
    m_portal = value;
    // Only a flip emits: an answer of 1 while the palette is already dark changes nothing visible.
    if (isDark() != before)
        Q_EMIT changed();
}

void SystemColorScheme::setDesktopPalette(const QPalette &palette)
{
    const bool before = isDark();
    m_paletteDark = isDarkPalette(palette);
    if (isDark() != before)
        Q_EMIT changed();
}

void SystemColorScheme::watchPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, only the palette is used.
    if (!bus.isConnected())
        return;
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << schemeKey;
    // Never waits: the answer (or the error of a desktop without the portal)
    // arrives later on the main thread.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    // The watcher is parented here and freed once the reply arrives. An error reply, including the
    // 2000 ms timeout, leaves the current answer untouched.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        QDBusPendingReply<QVariant> reply = *call;
        if (reply.isError())
            return;
        setPortalValue(unwrap(reply.value()));
    });
}

void SystemColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group == appearanceGroup && key == schemeKey)
        setPortalValue(unwrap(value.variant()));
}

} // namespace ostrel
