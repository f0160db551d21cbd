#pragma once

#include <QObject>

namespace ostrel {

// Watches the desktop clipboard without reading it: counts its changes and
// tells whether this process owns it. A self-check run must leave it alone
// ("generalClipboardTouched").
class DesktopClipboardWatch : public QObject {
    Q_OBJECT
public:
    explicit DesktopClipboardWatch(QObject *parent = nullptr);

    // Changes of the desktop clipboard seen since the watch began.
    qint64 changes() const { return m_changes; }
    // This process owns the desktop clipboard now.
    static bool owned();
    // Touched: it changed, or this process took it over.
    bool touched() const { return m_changes > 0 || owned(); }

private:
    qint64 m_changes = 0;
};

} // namespace ostrel
