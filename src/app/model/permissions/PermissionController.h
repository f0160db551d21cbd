#pragma once

#include "core/common/Timestamp.h"

#include <QObject>
#include <QString>
#include <limits>
#include <optional>

namespace ostrel {

class Accessibility;

// The two permissions the application needs: posting keys (the automatic
// paste) and reading the screen (the captures). Keeps their state as
// observable values, refreshes it cheaply (at most once a second unless
// forced), asks for each permission and verifies that screen capture really
// works. The screen check (on X11 a grab of the root window) is read only when
// forced or after the screens changed (a screen added or removed, a screen's
// geometry changed), never by an ordinary refresh. On X11 there is no prompt
// and no settings pane: a request only reads the state again. Main thread only.
class PermissionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pasteGranted READ pasteGranted NOTIFY pasteGrantedChanged)
    Q_PROPERTY(bool screenGranted READ screenGranted NOTIFY screenGrantedChanged)
    Q_PROPERTY(bool checkingScreen READ checkingScreen NOTIFY checkingScreenChanged)
    Q_PROPERTY(bool screenVerified READ screenVerified NOTIFY screenVerifiedChanged)
    Q_PROPERTY(QString screenMessage READ screenMessageText NOTIFY screenMessageChanged)

public:
    static constexpr const char *screenCapturePane = "Privacy_ScreenCapture";
    static constexpr const char *accessibilityPane = "Privacy_Accessibility";

    // `accessibility` must outlive the controller.
    explicit PermissionController(Accessibility &accessibility, QObject *parent = nullptr);

    bool pasteGranted() const { return m_pasteGranted; }
    bool screenGranted() const { return m_screenGranted; }
    bool checkingScreen() const { return m_checkingScreen; }
    bool screenVerified() const { return m_screenVerified; }
    const std::optional<QString> &screenMessage() const { return m_screenMessage; }
    QString screenMessageText() const { return m_screenMessage.value_or(QString()); }
    // Permissions granted to an ad-hoc signed build are lost on update. Builds
    // for this desktop are never code-signed that way: always false.
    bool adHocSignature() const { return false; }
    Timestamp lastRefresh() const { return m_lastRefresh; }

    // Reads the permission to post keys again, and the screen permission when
    // `force` is set or the screens changed since it was read; without `force`
    // at most once per second.
    void refresh(bool force);
    // The screens changed: the next refresh reads the screen permission again.
    // Called on the desktop's screen signals (connected by the constructor when
    // there is a GUI application).
    void screensChanged() { m_screenStale = true; }
    // Refreshes, asks for screen access when it is missing, else verifies it.
    void requestScreen();
    // Refreshes and asks for the permission to post keys when it is missing.
    void requestPaste();
    // Checks that screen capture works (asynchronous; one check at a time).
    void verifyScreen();
    // Would open the desktop's privacy settings on `pane`. This desktop has no
    // such pane (nothing to grant), so nothing opens.
    void openSettings(const QString &pane);

Q_SIGNALS:
    void pasteGrantedChanged(bool granted);
    void screenGrantedChanged(bool granted);
    void checkingScreenChanged(bool checking);
    void screenVerifiedChanged(bool verified);
    void screenMessageChanged();

private:
    void watchScreens();
    bool readScreen();
    void setPasteGranted(bool granted);
    void setScreenVerified(bool verified);
    void setScreenMessage(std::optional<QString> message);
    void setCheckingScreen(bool checking);

    Accessibility &m_accessibility;
    bool m_pasteGranted = false;
    bool m_screenGranted = false;
    bool m_checkingScreen = false;
    bool m_screenVerified = false;
    bool m_screenStale = false;
    std::optional<QString> m_screenMessage;
    Timestamp m_lastRefresh{std::numeric_limits<double>::lowest()};
};

} // namespace ostrel
