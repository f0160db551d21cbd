/*
 * AppDelegate members that set up the settings window. followReducedMotion asks the desktop
 * portal, without waiting, whether animations are on and passes the answer to the frame.
 * installSettingsPages builds one SettingsPageServices from the shared view services plus shell
 * callbacks (shortcut changes, key recorder, login item, application candidates), then registers
 * one factory per SettingsPage. Every factory captures that services object by value but the
 * model, its preference state and often this by reference, so those must outlive any later call of
 * a factory.
 */
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/CaptureCoordinator.h"

#include "app/kit/symbols/ClipTypeIcon.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/shell/application/BuildInfo.h"
#include "app/shell/application/ShellTexts.h"
#include "app/shell/application/ViewParts.h"
#include "app/shell/shortcuts/KeyRecorder.h"
#include "app/views/about/AboutPage.h"
#include "app/views/ai/AISettingsView.h"
#include "app/views/appearance/AppearancePage.h"
#include "app/views/historylibrary/HistoryLibraryView.h"
#include "app/views/permissions/PermissionRecoveryView.h"
#include "app/views/previews/ClipPreviewContent.h"
#include "app/views/settingspages/SettingsPages.h"
#include "app/views/settingspages/SettingsTexts.h"
#include "app/views/templates/TemplatesView.h"
#include "platform/autostart/XdgAutostartLoginItem.h"
#include "platform/desktop/Workspace.h"
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

namespace ostrel {

// Leaves the frame as it is when there is no session bus, no frame, or no usable answer.
void AppDelegate::followReducedMotion(SettingsFrame *frame)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !frame)
        return;
    // A Read call on the Settings portal for the interface key enable-animations; the call itself
    // is made asynchronously below with a 2000 ms timeout.
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // Never waits: a desktop without the portal or the key leaves the animation on.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), frame);
    // The frame is both the watcher's parent and the connection's context, so a frame destroyed
    // before the reply takes the watcher and the callback with it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, frame, [frame](QDBusPendingCallWatcher *call) {
        // Frees the watcher once this callback returns; each call runs it only once.
        call->deleteLater();
        QDBusPendingReply<QVariant> reply = *call;
        // No portal, an unknown key or the 2000 ms timeout all end here with nothing changed.
        if (reply.isError())
            return;
        QVariant value = reply.value();
        // The portal's reply wraps the value in D-Bus variants, possibly nested; up to three
        // layers are peeled, e.g. variant(variant(false)) takes two rounds to reach false.
        for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
            value = value.value<QDBusVariant>().variant();
        // enable-animations false turns reduced motion on; any value that is still not a bool
        // after unwrapping is ignored.
        if (value.metaType() == QMetaType::fromType<bool>())
            frame->setReducedMotion(!value.toBool());
    });
}

// One line a page: the page's view library makes its content from the model.
void AppDelegate::installSettingsPages()
{
    // The one set of the views' desktop services: every page below gets it.
    const ViewServices &views = m_viewServices;
    // Copies only the ViewServices part into services; the page-specific callbacks below start
    // empty.
    SettingsPageServices services;
    static_cast<ViewServices &>(services) = views;
    // The guard makes a shortcut change after the delegate is gone do nothing instead of calling a
    // dead object.
    QPointer<AppDelegate> self(this);
    services.changeShortcut = [self](const QString &name, const std::optional<KeyBinding> &binding) {
        if (self)
            self->changeShortcut(name, binding);
    };
    // The recorder is a child of the given parent widget; the returned setter writes the displayed
    // binding back into that same recorder.
    services.makeRecorder = [](QWidget *parent, std::function<void(const std::optional<KeyBinding> &)> onRecord) {
        auto *recorder = new KeyRecorder(parent);
        recorder->onRecord = std::move(onRecord);
        return ShortcutRecorder{recorder, [recorder](const QString &display) { recorder->setValue(display); }};
    };
    // In self-check mode loginEnabled and setLogin stay empty, so no autostart entry is read or
    // written.
    if (!m_model->isSelfCheck()) {
        // Shared so both callbacks work on one login item.
        auto login = std::make_shared<XdgAutostartLoginItem>(XdgAutostartLoginItem::forThisApplication());
        services.loginEnabled = [login] { return login->isEnabled(); };
        services.setLogin = [login](bool enabled) { return login->setEnabled(enabled); };
    }
    // The candidates of an excluded application: the windows open now and the
    // applications activated this session.
    auto activated = std::make_shared<QStringList>();
    // Without a workspace backend nothing is recorded and only the empty list remains.
    if (auto workspace = m_backends.services.workspace) {
        connect(workspace.get(), &Workspace::applicationActivated, this,
                [activated](const RunningApplication &application) {
                    // Skips empty identifiers and duplicates; the list only grows during the
                    // session.
                    if (!application.identifier.isEmpty() && !activated->contains(application.identifier))
                        activated->append(application.identifier);
                });
    }
    // Windows open now first, then activated identifiers; the two parts are not merged, e.g.
    // windows ["a","b"] and activated ["b","c"] give ["a","b","b","c"].
    services.applicationClasses = [workspace = m_backends.services.workspace, activated] {
        QStringList classes = workspace ? workspace->windowClasses() : QStringList();
        classes += *activated;
        return classes;
    };

    // Captured by reference in the factories below.
    AppModel &model = *m_model;
    // The model's requests and the shell's state the pages read.
    services.requests = model.requests();
    // Page requests go to the model.
    services.showPage = [&model](SettingsPage page) { model.setRequestedPage(page); };
    services.shortcutsStatus = [&model] { return model.shortcutsStatus(); };

    PreferenceState &preferences = model.preferenceState();
    setSettingsPage(SettingsPage::setup, [&model, services] { return new SetupPage(model.history(), services); });
    setSettingsPage(SettingsPage::general, [&model, &preferences, services] {
        return new GeneralPage(preferences, model.history(), model.palette(), services);
    });
    setSettingsPage(SettingsPage::shortcuts, [&model, &preferences, services] {
        auto *page = new ShortcutsPage(preferences, services);
        // The connection ends with the page, since the page is its context.
        connect(&model, &AppModel::shortcutsStatusChanged, page, &ShortcutsPage::refresh);
        return page;
    });
    // capturesAvailable is decided each time this page is made, not once here; false when there is
    // no capture coordinator.
    setSettingsPage(SettingsPage::recognition, [this, &model, &preferences, services] {
        SettingsPageServices withCaptures = services;
        withCaptures.capturesAvailable = m_captures && m_captures->available();
        return new RecognitionPage(preferences, model.capture(), withCaptures);
    });
    setSettingsPage(SettingsPage::privacy, [&model, &preferences, services] {
        return new PrivacyPage(preferences, model.history(), model.editing(), services);
    });
    // The permissions page receives a factory for the recovery view rather than a finished view.
    setSettingsPage(SettingsPage::permissions, [&model, services] {
        return new PermissionsPage(model.capture(), services,
                                   [&model] { return new PermissionRecoveryView(permissionRecoveryModel(model)); });
    });
    setSettingsPage(SettingsPage::menuBar, [&preferences] { return new MenuBarPage(preferences); });
    setSettingsPage(SettingsPage::advanced,
                    [&model, &preferences] { return new AdvancedPage(preferences, model.agents()); });
    // The history page gets the plain view services, not the settings services, plus its own
    // seams.
    setSettingsPage(SettingsPage::history, [this, &model, views] {
        HistoryLibrarySeams seams;
        seams.makePreview = [&model](const Clip &clip, QWidget *parent) -> QWidget * {
            return new ClipPreviewContent(previewModel(model), clip, true, parent);
        };
        seams.paintKindIcon = [](QPainter &painter, const QRect &rect, const Clip &clip, const QColor &color) {
            // The icon side is the smaller of the rect's width and height, e.g. 20×16 gives 16;
            // the ratio falls back to 1.0 when the painter has no device.
            const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            painter.drawPixmap(rect.topLeft(),
                               ClipTypeIcon::render(clip, std::min(rect.width(), rect.height()), color,
                                                    QGuiApplication::palette().color(QPalette::Base), ratio));
        };
        // this is captured raw, so the page must not outlive the delegate.
        seams.onAI = [this](const Clip &clip) { showAI(clip); };
        return new HistoryLibraryView(historyLibraryModel(model), views, std::move(seams));
    });
    setSettingsPage(SettingsPage::templates,
                    [&model, views] { return new TemplatesView(templatesModel(model), views); });
    setSettingsPage(SettingsPage::appearance,
                    [this, &preferences, views] { return new AppearancePage(preferences, *m_theme, views); });
    setSettingsPage(SettingsPage::ai, [&model, views] { return new AISettingsView(model.ai(), views); });
    // The About page gets build details and the update service pointer, which may be null.
    setSettingsPage(SettingsPage::about, [this, &model, views] {
        const AboutInfo info{ShellTexts::displayName, BuildInfo::version(), BuildInfo::buildNumber(),
                             BuildInfo::downloadPage()};
        return new AboutPage(aboutModel(model), *m_theme, info, m_updates.get(), views);
    });
}

} // namespace ostrel
