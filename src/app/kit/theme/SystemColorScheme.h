#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QPalette>

#include <optional>

namespace ostrel {

// The desktop's light or dark preference: the freedesktop appearance setting
// "org.freedesktop.appearance color-scheme" read over the settings portal
// without waiting, and followed while it changes; when the portal gives no
// answer (or "no preference"), the lightness of the desktop's own palette.
class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemColorScheme(QObject *parent = nullptr);

    // Starts the asynchronous portal read and the change subscription.
    void watchPortal();

    bool isDark() const;

    // The portal's answer: 1 prefers dark, 2 prefers light, 0 no preference.
    void setPortalValue(std::optional<uint> value);
    std::optional<uint> portalValue() const { return m_portal; }
    // The palette whose lightness decides without a portal answer.
    void setDesktopPalette(const QPalette &palette);

    static bool isDarkPalette(const QPalette &palette);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    std::optional<uint> m_portal;
    bool m_paletteDark = false;
};

} // namespace ostrel
