/*
 * Starts the tray application. It first checks that an X11 display answers, before Qt could abort
 * on it, then sets up the QApplication and keeps one running copy per user through SingleInstance.
 * It picks the desktop services: X11 ones, or fakes on another platform, and in-memory stores in
 * the self-check mode. These go to the AppDelegate, which is then launched. A session-end or kill
 * signal and a second start's activation request are connected to the delegate before the launch,
 * and the self-check hooks, when given, take over after it. The event loop's end gives the exit
 * status.
 */
#include "app/shell/application/Application.h"

#include "app/kit/artwork/Artwork.h"
#include "app/kit/feedback/FeedbackController.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/LaunchArguments.h"
#include "app/shell/application/MenuKeepingApplication.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/MessageBoxAlertPresenter.h"
#include "app/shell/application/QtTranslations.h"
#include "app/shell/application/ShellTexts.h"
#include "app/shell/application/StatusItem.h"
#include "app/shell/application/TerminationSignals.h"
#include "app/shell/instance/SingleInstance.h"
#include "app/views/webpreview/WebPreviewLoader.h"
#include "app/views/webpreview/WebRequestPolicy.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/ai/NetworkAIClient.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeHotKeyCenter.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakePointerMonitor.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/SecretServiceKeyStore.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/launcher/gio/GioAppLauncher.h"
#include "platform/linkmeta/NetworkArtworkFetcher.h"
#include "platform/linkmeta/NetworkLinkMetadataFetcher.h"
#include "platform/pasteboard/X11Pasteboard.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"
#include "platform/urlopener/DesktopUrlOpener.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11HotKeyCenter.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11PointerMonitor.h"
#include "platform/x11/X11Workspace.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <xcb/xcb.h>

namespace ostrel {
namespace {

Q_LOGGING_CATEGORY(lcShell, "com.lumenfold.Ostrel.shell")

AppDelegate::Backends makeBackends(bool selfCheck)
{
    // Built fresh on every launch and returned by value, so runApplication's prepare hook can
    // still swap any service before the delegate takes them.
    AppDelegate::Backends backends;
    backends.services.scheduler = std::make_shared<QtScheduler>();
    backends.services.linkFetcher = std::make_shared<NetworkLinkMetadataFetcher>();
    backends.services.urlOpener = std::make_shared<DesktopUrlOpener>();
    // Qt names its X11 platform "xcb". Every X11-only service is chosen by this one test, so any
    // other session gets the fake hot key centre, workspace, key synthesizer, accessibility and
    // pointer monitor, and no capture tool.
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (x11) {
        backends.hotKeys = std::make_shared<X11HotKeyCenter>();
        backends.services.workspace = std::make_shared<X11Workspace>();
        backends.services.keys = std::make_shared<X11KeySynthesizer>();
        backends.services.accessibility = std::make_shared<X11Accessibility>();
        // The capture tool is given this executable's own path; on the non-X11 branch captureTool
        // stays absent, which the delegate reads as no screen capture.
        backends.captureTool = CaptureTool::ownOverlay(QCoreApplication::applicationFilePath());
        backends.pointerMonitor = std::make_shared<X11PointerMonitor>();
    } else {
        qCWarning(lcShell) << "not an X11 session (" << QGuiApplication::platformName()
                           << "): global hot keys and the automatic paste are unavailable";
        backends.hotKeys = std::make_shared<FakeHotKeyCenter>();
        backends.services.workspace = std::make_shared<FakeWorkspace>();
        backends.services.keys = std::make_shared<FakeKeySynthesizer>();
        backends.services.accessibility = std::make_shared<FakeAccessibility>();
        backends.pointerMonitor = std::make_shared<FakePointerMonitor>();
    }
    if (selfCheck) {
        // The self-check mode never touches the user's clipboard, keyring or settings.
        backends.services.pasteboard = std::make_shared<MemoryPasteboard>();
        backends.services.keyStore = std::make_shared<MemoryKeyStore>();
        backends.services.settings = SettingsStore::openNone();
    } else {
        // Without X11 even the real run keeps its clipboard in an in-memory pasteboard rather than
        // the desktop's.
        if (x11)
            backends.services.pasteboard = std::make_shared<X11Pasteboard>();
        else
            backends.services.pasteboard = std::make_shared<MemoryPasteboard>();
        backends.services.keyStore = std::make_shared<SecretServiceKeyStore>();
        backends.services.settings = SettingsStore::openUserStore();
        // Message-box alerts, the network AI client and the launcher exist only in the real run.
        backends.services.alerts = std::make_shared<MessageBoxAlertPresenter>();
        backends.aiClient = std::make_shared<NetworkAIClient>();
        backends.appLauncher = std::make_shared<GioAppLauncher>();
    }
    // The link card's artwork: local hosts only for a page on a local host.
    auto artwork = std::make_shared<NetworkArtworkFetcher>();
    // Installed globally here, before the delegate exists, with the same URL opener, alerts and
    // scheduler the model gets.
    WebPreviewLoader::install(
        {.services = ViewServices::withDialogs(backends.services.urlOpener, backends.services.alerts,
                                               backends.services.scheduler),
         .artwork = [artwork](const QUrl &image, const QUrl &page, std::function<void(QImage)> done) {
             // Decided once per request from the page. The filter then lets any image through for
             // a local page, and only non-local hosts for any other page. Example: a public page
             // whose image points at a local host is refused, while a page on a local host may
             // load it.
             const bool localPage = WebRequestPolicy::isLocalHost(page.host());
             return artwork->fetch(
                 image,
                 [localPage](const QUrl &url) { return localPage || !WebRequestPolicy::isLocalHost(url.host()); },
                 std::move(done));
         }});
    return backends;
}

// Says in the log and in a notice why the guard or its socket is missing.
void reportInstanceProblems(const SingleInstance &instance, AppDelegate &delegate)
{
    // Only one problem is reported: a lock problem takes precedence over a socket problem.
    QString stage;
    QString folder;
    QString reason;
    if (!instance.problem().isEmpty()) {
        stage = QStringLiteral("instance.lock.unavailable");
        folder = instance.lockFolder();
        reason = instance.problem();
    } else if (!instance.socketProblem().isEmpty()) {
        stage = QStringLiteral("instance.socket.unavailable");
        folder = instance.socketFolder();
        reason = instance.socketProblem();
    } else {
        // Neither the lock nor the socket had a problem: nothing is logged or shown.
        return;
    }
    // The log entry carries the folder of the failing part and the reason text.
    DiagnosticLog::record(stage, {{QStringLiteral("folder"), folder}, {QStringLiteral("reason"), reason}});
    // A store that did not open and settings kept in memory have their own
    // notices at launch, which matter more.
    if (!delegate.launchNoticeShown())
        delegate.feedback().show(instance.problem().isEmpty() ? ShellTexts::instanceSocketUnavailable
                                                              : ShellTexts::instanceLockUnavailable,
                                 false);
}

} // namespace
} // namespace ostrel

namespace {

// Qt's X11 platform ends the process with an abort when it finds no display:
// the reason in one line instead. Nothing when another platform or display
// was asked for on the command line, or the display answers.
std::optional<std::string> missingDisplay(int argc, char **argv)
{
    // A platform other than X11 chosen through the environment leaves the check to that platform.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "xcb")
        return std::nullopt;
    // Starts at 1 to skip the program name; any -platform or -display option hands the decision to
    // Qt.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "-display") == 0)
            return std::nullopt;
    }
    const QByteArray display = qgetenv("DISPLAY");
    // An unset and an empty DISPLAY both end up here.
    if (display.isEmpty())
        return std::string("Ostrel needs an X11 display, and none is set (DISPLAY is empty)");
    // A null display name makes xcb use DISPLAY. The connection exists only for this test and is
    // closed whether or not it failed.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    // The message names the display that did not answer.
    if (failed)
        return "Ostrel cannot open the X11 display " + display.toStdString();
    return std::nullopt;
}

} // namespace

int runApplication(int argc, char **argv, const ostrel::SelfCheckHooks &selfCheck)
{
    using namespace ostrel;
    // Runs before any QApplication exists, so the reason is printed in one line and the process
    // ends with status 1 instead of Qt's abort.
    if (const auto problem = missingDisplay(argc, argv)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QApplication::setApplicationVersion(QStringLiteral(OSTREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("ostrel"));
    MenuKeepingApplication app(argc, argv);
    // The tray application keeps running with no window open; closing the settings window must not
    // end the process.
    QApplication::setQuitOnLastWindowClosed(false);
    QtTranslations::install(app);
    // Fusion when this Qt build offers it; otherwise the default style stays.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setWindowIcon(Artwork::applicationIcon());

    // QCoreApplication::arguments needs the application object, so the parse follows its
    // construction.
    const LaunchArguments arguments = LaunchArguments::parse(QCoreApplication::arguments());

    // One copy per user: a second start brings the running one forward and ends
    // here, before it logs anything or opens the store.
    std::unique_ptr<SingleInstance> instance;
    // Self-check runs never take the guard, so they neither stop at nor bring forward a copy
    // already running.
    if (!arguments.isSelfCheck()) {
        instance = std::make_unique<SingleInstance>();
        switch (instance->acquire()) {
        // A second start ends with status 0. The socket problem, if any, is printed because the
        // running copy was not reached.
        case SingleInstance::Role::secondary:
            if (!instance->socketProblem().isEmpty())
                std::fprintf(stderr, "Ostrel is already running; it could not be brought forward: %s\n",
                             qUtf8Printable(instance->socketProblem()));
            return 0;
        // Continues unguarded; the same problem is shown again as a notice after the launch by
        // reportInstanceProblems.
        case SingleInstance::Role::unguarded:
            qCWarning(lcShell) << "running without the single-instance guard:" << instance->problem();
            break;
        case SingleInstance::Role::primary:
            if (!instance->socketProblem().isEmpty())
                qCWarning(lcShell) << "a second start cannot bring this copy forward:" << instance->socketProblem();
            break;
        }
    }

    // The end of the session or a kill closes the store as quitting does (handled
    // once the event loop runs).
    TerminationSignals termination;
    // The self-check runs only when the argument asks for it and a start hook was handed in.
    const bool selfCheckRuns = arguments.isSelfCheck() && selfCheck.start;
    AppDelegate::Backends backends = makeBackends(arguments.isSelfCheck());
    // The last point where the backends can be changed, before they move into the delegate.
    if (selfCheckRuns && selfCheck.prepare)
        selfCheck.prepare(arguments, backends);
    AppDelegate delegate(std::move(backends));
    // The application is told a menu is running only once the menus exist and a native menu is
    // open; before the launch menus() is null, so this answers false.
    app.setMenuRunning([&delegate] {
        const MenuPresenter *menus = delegate.menus();
        return menus && menus->nativeMenu() != nullptr;
    });
    // No questions: the session or the sender does not wait for an answer.
    QObject::connect(&termination, &TerminationSignals::received, &delegate, [&delegate](int signalNumber) {
        qCInfo(lcShell, "signal %d: quitting", signalNumber);
        // The signal number is only logged; every signal ends the same way, without confirmations.
        delegate.terminateWithoutQuestions();
    });
    // Only a guarded primary copy listens; a request arriving before the launch finds no menus and
    // does nothing.
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::activateRequested, &delegate, [&delegate] {
            if (MenuPresenter *menus = delegate.menus())
                menus->showNativeStatusMenu();
        });
    // Every connection above is in place before the launch, so a signal or request arriving during
    // it already reaches the delegate.
    delegate.launch(arguments);
    // After the launch, so launchNoticeShown knows whether the launch's own notices came first.
    if (instance)
        reportInstanceProblems(*instance, delegate);

    // The self-check was asked for but no start hook exists: the launched delegate is abandoned
    // and the status is 1.
    if (arguments.isSelfCheck() && !selfCheckRuns) {
        std::fprintf(stderr, "Ostrel: the self-check run (--smoke-test) is not part of this build\n");
        return 1;
    }
    if (selfCheckRuns) {
        selfCheck.start(delegate, arguments);
        const int status = QApplication::exec();
        // The suite's exit status replaces the event loop's when the hook is given.
        return selfCheck.exitStatus ? selfCheck.exitStatus() : status;
    }
    // Checked only in the real run; a missing tray is a warning, and the application still runs.
    if (!StatusItem::isTrayAvailable())
        qCWarning(lcShell,
                  "no system tray on this desktop: Ostrel runs without its status icon; "
                  "the history hot key opens its menu, and so does starting ostrel again");
    return QApplication::exec();
}
