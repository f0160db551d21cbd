#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QSystemTrayIcon;

namespace ostrel {

// The status item: the tray icon (a StatusNotifierItem where the desktop has
// one). A click, left or right, asks for the status menu. Without any tray
// the application still runs and answers its hot keys.
class StatusItem : public QObject {
    Q_OBJECT
public:
    explicit StatusItem(QObject *parent = nullptr);
    ~StatusItem() override;

    static bool isTrayAvailable();

    void setVisible(bool visible);
    bool isVisible() const;
    void setToolTip(const QString &text);
    QString toolTip() const;

    // Sets the picture for a dark or light panel; nothing when the same decision
    // was applied already. Returns whether the picture was rebuilt.
    bool refreshIcon(bool dark);
    std::optional<bool> appliedDark() const { return m_appliedDark; }

Q_SIGNALS:
    void clicked();

private:
    QSystemTrayIcon *m_tray;
    std::optional<bool> m_appliedDark;
};

} // namespace ostrel
