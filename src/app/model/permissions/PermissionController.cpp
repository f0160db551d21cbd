#include "app/model/permissions/PermissionController.h"

#include "app/model/permissions/PermissionTexts.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/Accessibility.h"

#include <QGuiApplication>
#include <QScreen>

namespace ostrel {

namespace {
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

PermissionController::PermissionController(Accessibility &accessibility, QObject *parent)
    : QObject(parent), m_accessibility(accessibility)
{
    m_pasteGranted = m_accessibility.isTrusted();
    m_screenGranted = readScreen();
    watchScreens();
}

void PermissionController::watchScreens()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    const auto watch = [this](QScreen *screen) {
        connect(screen, &QScreen::geometryChanged, this, &PermissionController::screensChanged);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(application, &QGuiApplication::screenAdded, this, [this, watch](QScreen *screen) {
        watch(screen);
        screensChanged();
    });
    connect(application, &QGuiApplication::screenRemoved, this, &PermissionController::screensChanged);
    connect(application, &QGuiApplication::primaryScreenChanged, this, &PermissionController::screensChanged);
}

bool PermissionController::readScreen()
{
    m_screenStale = false;
    return m_accessibility.canCaptureScreen();
}

void PermissionController::refresh(bool force)
{
    const Timestamp now = Clock::now();
    const double elapsed = now - m_lastRefresh;
    // A clock set back (elapsed below zero) must not freeze the state until it
    // catches up again, so only a recent refresh in the past counts.
    if (!force && elapsed >= 0 && elapsed <= 1.0)
        return;
    m_lastRefresh = now;

    const bool trusted = m_accessibility.isTrusted();
    // The screen check is the expensive one (a grab of the root window on X11)
    // and changes only with the screens: the poll never repeats it.
    const bool screen = force || m_screenStale ? readScreen() : m_screenGranted;
    if (trusted != m_pasteGranted) {
        setPasteGranted(trusted);
        DiagnosticLog::record(QStringLiteral("permissions.paste.changed"),
                              {{QStringLiteral("granted"), flag(trusted)}});
    }
    if (screen != m_screenGranted) {
        m_screenGranted = screen;
        Q_EMIT screenGrantedChanged(screen);
        // An earlier verification no longer applies.
        setScreenVerified(false);
        setScreenMessage(std::nullopt);
        DiagnosticLog::record(QStringLiteral("permissions.screen.changed"),
                              {{QStringLiteral("granted"), flag(screen)}});
    }
}

void PermissionController::requestScreen()
{
    refresh(true);
    if (!m_screenGranted) {
        m_accessibility.requestScreenAccess();
        refresh(true);
        if (!m_screenGranted) {
            openSettings(QString::fromLatin1(screenCapturePane));
            return;
        }
    }
    verifyScreen();
}

void PermissionController::requestPaste()
{
    refresh(true);
    if (m_pasteGranted)
        return;
    // The answer is stored as it is: no log line, no new refresh time.
    setPasteGranted(m_accessibility.requestTrust());
    if (!m_pasteGranted)
        openSettings(QString::fromLatin1(accessibilityPane));
}

void PermissionController::verifyScreen()
{
    if (m_checkingScreen)
        return;
    refresh(true);
    if (!m_screenGranted) {
        setScreenMessage(PermissionTexts::screenNotGranted);
        return;
    }
    setCheckingScreen(true);
    setScreenMessage(std::nullopt);
    m_accessibility.checkScreenCapture(this, [this](Result<int> displays) {
        if (displays) {
            const bool verified = *displays > 0;
            setScreenVerified(verified);
            setScreenMessage(verified ? PermissionTexts::screenVerified : PermissionTexts::screenNoDisplay);
            DiagnosticLog::record(QStringLiteral("permissions.screen.checked"),
                                  {{QStringLiteral("available"), flag(verified)}});
        } else {
            setScreenVerified(false);
            setScreenMessage(PermissionTexts::screenFailure);
            DiagnosticLog::failure(QStringLiteral("permissions.screen.failure"), displays.error());
        }
        setCheckingScreen(false);
    });
}

void PermissionController::openSettings(const QString &)
{
    // The X11 desktop has no privacy settings for these permissions: posting
    // keys and reading the screen need only the display, so there is nothing
    // for the user to switch on and no pane to open.
}

void PermissionController::setPasteGranted(bool granted)
{
    if (granted == m_pasteGranted)
        return;
    m_pasteGranted = granted;
    Q_EMIT pasteGrantedChanged(granted);
}

void PermissionController::setScreenVerified(bool verified)
{
    if (verified == m_screenVerified)
        return;
    m_screenVerified = verified;
    Q_EMIT screenVerifiedChanged(verified);
}

void PermissionController::setScreenMessage(std::optional<QString> message)
{
    if (message == m_screenMessage)
        return;
    m_screenMessage = std::move(message);
    Q_EMIT screenMessageChanged();
}

void PermissionController::setCheckingScreen(bool checking)
{
    if (checking == m_checkingScreen)
        return;
    m_checkingScreen = checking;
    Q_EMIT checkingScreenChanged(checking);
}

} // namespace ostrel
