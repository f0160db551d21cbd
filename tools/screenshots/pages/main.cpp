// Saves PNGs of the appearance page (light, dark and automatic, with a custom
// accent) and of the about page inside the settings frame, and of the
// permissions page's recovery blocks over a vault with two records that do not
// open, and toasts of one, two and three lines (a refused change, the settings
// kept in memory, changes lost at the last quit) light and dark, drawn off screen.
// Usage: ostrel-page-shots <output folder>
#include "app/kit/feedback/ToastPanel.h"
#include "app/kit/theme/Theme.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/updates/AppUpdates.h"
#include "app/shell/application/AccentColor.h"
#include "app/shell/application/ShellTexts.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/about/AboutPage.h"
#include "app/views/appearance/AppearancePage.h"
#include "app/views/permissions/PermissionRecoveryView.h"
#include "app/views/settingsframe/SettingsFrame.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/Vault.h"
#include "core/vault/VaultKeyStore.h"
#include "core/vault/VaultTexts.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace ostrel;

namespace {

// Never answers: the shots show the update section before any check.
class SilentFetcher final : public UpdateFeedFetcher {
public:
    // Renders settings pages, a permissions page and toast cards with Qt's offscreen platform and
    // saves each as a PNG in the given folder. main builds one AppModel over an in-memory
    // pasteboard and key store in a temporary folder, a Theme whose accent follows the model's
    // preferences, and an AppUpdates whose fetcher returns no fetch. Each settings shot writes new
    // preferences, reapplies the theme and grabs a fresh SettingsFrame. damagedVaultShot then sets
    // up its own throw-away vault and model, and toastShots draws each toast over a grey backdrop
    // in both schemes. All shots are attempted, and any failed save makes the exit status 1.
    std::unique_ptr<UpdateFeedFetch> fetch(const QUrl &, qsizetype, Completion) override { return nullptr; }
};

// The toast cards as they show (on a grey desktop): toast-<name>-<scheme>.png.
bool toastShots(const QString &out, Theme &theme)
{
    struct Toast {
        const char *name;
        QString text;
        bool success;
    };
    // Each entry is drawn light and dark, so ten entries give twenty files.
    const Toast toasts[] = {
        {"copied", QStringLiteral("コピーしました"), true},
        {"settings-in-memory", ShellTexts::settingsInMemory, false},
        {"settings-unread",
         ShellTexts::settingsUnread.arg(ShellTexts::settingsLinkLeadsNowhere) + ShellTexts::settingsChangesNotSaved,
         false},
        {"settings-missing", ShellTexts::settingsUnread.arg(ShellTexts::settingsMissing), false},
        {"settings-malformed",
         ShellTexts::settingsUnread.arg(ShellTexts::settingsFileMalformed) + ShellTexts::settingsChangesNotSaved,
         false},
        {"settings-not-saved", AppModelTexts::settingsNotSaved, false},
        {"settings-changed-malformed", AppModelTexts::settingsFileMalformed, false},
        {"limits-stand-in", ShellTexts::limitsStillStandIn, false},
        {"refused", AppModelTexts::changeNotSaved + VaultTexts::bodyMissing, false},
        {"lost-at-quit", AppModelTexts::lostAtQuit(3, VaultTexts::storeHeldElsewhere), false},
    };
    bool ok = true;
    for (const char *scheme : {"light", "dark"}) {
        theme.setAppearance(QString::fromLatin1(scheme));
        theme.applyToApplication(true);
        for (const Toast &toast : toasts) {
            ToastPanel panel(toast.text, toast.success);
            // The panel lives on the stack, so it must not delete itself if closed.
            panel.setAttribute(Qt::WA_DeleteOnClose, false);
            panel.ensurePolished();
            QApplication::processEvents();
            // A 24 px margin on every side: e.g. a 300×80 panel gives a 348×128 image with the
            // panel drawn at (24, 24).
            QImage shot(panel.size() + QSize(48, 48), QImage::Format_ARGB32);
            shot.fill(QColor(0x5B, 0x6B, 0x7E));
            QPainter painter(&shot);
            painter.drawPixmap(24, 24, panel.grab());
            painter.end();
            // The save comes before && ok, so every shot is still written after an earlier
            // failure.
            ok = shot.save(QStringLiteral("%1/toast-%2-%3.png")
                               .arg(out, QString::fromLatin1(toast.name), QString::fromLatin1(scheme)))
                && ok;
        }
    }
    return ok;
}

// The permissions page's blocks over a history of which two records do not open.
bool damagedVaultShot(const QString &out, Theme &theme)
{
    // Everything written here, vault and logs, is removed when the function returns.
    QTemporaryDir dir;
    // The log lines of this throw-away vault stay with it.
    DiagnosticLog::setDirectory(dir.filePath(QStringLiteral("diagnostics")));
    const QString folder = dir.filePath(QStringLiteral("Ostrel"));
    const auto key = SymmetricKey::random();
    const auto foreignKey = SymmetricKey::random();
    if (!key || !foreignKey)
        return false;
    auto keyStore = std::make_shared<MemoryKeyStore>();
    // Only the first key is stored, so the model opens the folder with it, and the two records
    // written with foreignKey below are the ones that do not open.
    keyStore->setItem(VaultKeyStore::currentService, VaultKeyStore::account, key->bytes());
    {
        // Scoped so both Vault handles are gone before the AppModel opens the same folder.
        QList<Clip> clips;
        for (const QString &text :
             {QStringLiteral("お世話になっております。"), QStringLiteral("https://example.com/docs"),
              QStringLiteral("東京都千代田区丸の内1-1-1")})
            clips.append(Clip::fromText(text, QStringLiteral("テキストエディタ")));
        clips.append(Clip::fromText(QStringLiteral("定型文"), QString())
                         .asTemplate(QStringLiteral("挨拶"), QStringLiteral("仕事"), {}));
        auto vault = Vault::open(folder, *key, false, nullptr);
        auto foreign = Vault::open(folder, *foreignKey, false, nullptr);
        // Any failure to open or write either vault gives up on this shot.
        if (!vault || !(*vault)->apply(clips, {}) || !foreign
            || !(*foreign)->apply(
                {Clip::fromText(QStringLiteral("a"), QString()), Clip::fromText(QStringLiteral("b"), QString())}, {}))
            return false;
    }
    AppModel::Services services;
    services.pasteboard = std::make_shared<MemoryPasteboard>();
    services.keyStore = keyStore;
    services.applicationDirectory = folder;
    AppModel model(std::move(services));
    theme.setAppearance(Preferences::rawValue(Preferences::Appearance::light));
    theme.applyToApplication(true);
    PermissionRecoveryView view(permissionRecoveryModel(model));
    view.resize(760, 640);
    view.show();
    QApplication::processEvents();
    const bool saved = view.grab().save(out + QStringLiteral("/permissions-unopened.png"));
    // Moves logging off the folder that is deleted with dir on return.
    DiagnosticLog::setDirectory(QString());
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, which is when the platform is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ostrel-page-shots <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // A folder that cannot be made shows up as failed saves and exit status 1.
    QDir().mkpath(out);
    QTemporaryDir dir;
    AppModel::Services services;
    services.pasteboard = std::make_shared<MemoryPasteboard>();
    services.keyStore = std::make_shared<MemoryKeyStore>();
    services.applicationDirectory = dir.filePath(QStringLiteral("Ostrel"));
    AppModel model(std::move(services));
    Theme theme(nullptr);
    const auto updates = AppUpdates::create(
        QStringLiteral("https://updates.ostrel.example/feed.json"), QString::fromLatin1(QByteArray(32, 'k').toBase64()),
        QStringLiteral(OSTREL_VERSION),
        {std::make_shared<SilentFetcher>(), std::make_shared<QtScheduler>(), nullptr, nullptr}, false);
    // Reads the model's preferences on each call, so the custom hex set per shot below changes the
    // accent the theme uses.
    theme.setAccentProvider(
        [&model](bool dark) { return accessibleAccent(model.preferences(), dark, QColor(0x35, 0x84, 0xE4)); });

    struct Shot {
        const char *file;
        SettingsPage page;
        Preferences::Appearance appearance;
        Preferences::ColorMode mode;
    };
    const Shot shots[] = {
        {"appearance-light.png", SettingsPage::appearance, Preferences::Appearance::light,
         Preferences::ColorMode::custom},
        {"appearance-dark.png", SettingsPage::appearance, Preferences::Appearance::dark,
         Preferences::ColorMode::custom},
        {"appearance-automatic.png", SettingsPage::appearance, Preferences::Appearance::system,
         Preferences::ColorMode::custom},
        {"about-light.png", SettingsPage::about, Preferences::Appearance::light, Preferences::ColorMode::mono},
        {"about-dark.png", SettingsPage::about, Preferences::Appearance::dark, Preferences::ColorMode::mono},
    };
    bool ok = true;
    for (const Shot &shot : shots) {
        // Each shot starts from the current preferences and changes only appearance, colour mode
        // and hex.
        Preferences next = model.preferences();
        next.appearance = shot.appearance;
        next.colorMode = shot.mode;
        next.hex = QStringLiteral("#1D6FE0");
        model.setPreferences(next);
        theme.setAppearance(Preferences::rawValue(shot.appearance));
        theme.applyToApplication(true);
        // A fresh frame per shot; the page factories build the chosen page when it is shown, with
        // the state just set.
        SettingsFrame frame(false);
        frame.setPageFactory(SettingsPage::appearance,
                             [&] { return new AppearancePage(model.preferenceState(), theme, ViewServices{}); });
        frame.setPageFactory(SettingsPage::about, [&] {
            AboutInfo info;
            info.version = QStringLiteral(OSTREL_VERSION);
            info.build = QStringLiteral("27");
            info.downloadPage = QStringLiteral("https://ostrel.example/download");
            return new AboutPage(aboutModel(model), theme, info, updates.get(), ViewServices{});
        });
        frame.showPage(shot.page);
        // The appearance page is drawn 1180 px tall and the about page 700 px.
        frame.resize(960, shot.page == SettingsPage::appearance ? 1180 : 700);
        frame.show();
        QApplication::processEvents();
        ok = frame.grab().save(out + QLatin1Char('/') + QString::fromLatin1(shot.file)) && ok;
    }
    // Runs after the settings shots; it leaves the theme light, and toastShots then sets each
    // scheme itself.
    ok = damagedVaultShot(out, theme) && ok;
    ok = toastShots(out, theme) && ok;
    return ok ? 0 : 1;
}
