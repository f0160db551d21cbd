// Pictures of every settings page at the settings window's default size,
// light and dark, written to OSTREL_SETTINGS_SCREENSHOTS
// (tools/screenshots/settings-pages).
#include "SettingsFrameFixture.h"

#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/Theme.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/capture/CaptureTexts.h"

#include <QApplication>
#include <QDir>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// With OSTREL_SETTINGS_SCREENSHOTS set to a folder: every page at the
// window's default size, light and dark (tools/screenshots/settings-pages).
class SettingsScreenshots : public SettingsLayoutTest {};

TEST_F(SettingsScreenshots, Pages)
{
    const QString folder = qEnvironmentVariable("OSTREL_SETTINGS_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "OSTREL_SETTINGS_SCREENSHOTS is not set";
    ASSERT_TRUE(QDir().mkpath(folder));
    SystemColorScheme system;
    Theme theme(&system);
    for (const char *scheme : {"light", "dark"}) {
        theme.setAppearance(QString::fromLatin1(scheme));
        theme.applyToApplication(true);
        SettingsFrame frame(false);
        install(frame);
        frame.resize(960, 700);
        frame.show();
        for (SettingsPage page : SettingsPages::visible(false)) {
            frame.showPage(page);
            QCoreApplication::processEvents();
            const QString name = QStringLiteral("%1/settings-%2-%3.png")
                                     .arg(folder)
                                     .arg(int(page), 2, 10, QLatin1Char('0'))
                                     .arg(QString::fromLatin1(scheme));
            EXPECT_TRUE(frame.grab().save(name)) << name.toStdString();
        }
        // The permissions page after a capture tool was killed, and after a
        // text capture that found no text.
        const std::pair<const char *, QString> issues[] = {
            {"capture-failed", QStringLiteral("Ostrel.NativeCapture / 137: ") + CaptureControllerTexts::nativeFailure},
            {"no-text",
             AppModelTexts::noTextIssuePrefix + QStringLiteral("200 × 200") + AppModelTexts::noTextIssueSuffix},
        };
        for (const auto &[name, text] : issues) {
            model->capture().setCaptureIssueText(text);
            frame.showPage(SettingsPage::permissions);
            QCoreApplication::processEvents();
            const QString issue = QStringLiteral("%1/settings-permissions-%2-%3.png")
                                      .arg(folder, QString::fromLatin1(name), QString::fromLatin1(scheme));
            EXPECT_TRUE(frame.grab().save(issue)) << issue.toStdString();
        }
        model->capture().setCaptureIssueText(std::nullopt);
        // The general page while the limits stand in for settings that could not be read.
        const Preferences shown = model->preferences();
        model->preferenceState().load(shown, SettingsStore::Unread::recordUnreadable, std::nullopt);
        model->adjustPreferences(shown); // the page shows the state as it changed
        frame.showPage(SettingsPage::general);
        QCoreApplication::processEvents();
        const QString standIn
            = QStringLiteral("%1/settings-general-limits-stand-in-%2.png").arg(folder, QString::fromLatin1(scheme));
        EXPECT_TRUE(frame.grab().save(standIn)) << standIn.toStdString();
        model->preferenceState().load(shown, std::nullopt, std::nullopt);
        model->adjustPreferences(shown);
    }
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QPalette());
}

} // namespace
