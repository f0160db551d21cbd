#include "PagesFixture.h"

#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/Theme.h"
#include "app/shell/shortcuts/KeyRecorder.h"
#include "app/views/settingsframe/SettingsFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// The settings window's frame with every page of this library, as the shell makes it.
class SettingsLayoutTest : public PagesFixture {
public:
    void install(SettingsFrame &frame)
    {
        AppModel &m = *model;
        SettingsPageServices s = services;
        s.loginEnabled = [] { return false; };
        s.setLogin = [](bool) { return std::nullopt; };
        s.chooseApplication = [](QWidget *, const ApplicationRequest &) { return std::nullopt; };
        s.urlOpener = std::make_shared<RecordingUrlOpener>();
        s.chooseFile = [](QWidget *, const FileRequest &) { return std::nullopt; };
        s.capturesAvailable = true;
        s.makeRecorder = [](QWidget *parent, std::function<void(const std::optional<KeyBinding> &)> onRecord) {
            auto *recorder = new KeyRecorder(parent);
            recorder->onRecord = std::move(onRecord);
            return ShortcutRecorder{recorder, [recorder](const QString &display) { recorder->setValue(display); }};
        };
        frame.setPageFactory(SettingsPage::setup, [&m, s] { return new SetupPage(m.history(), s); });
        frame.setPageFactory(SettingsPage::general,
                             [&m, s] { return new GeneralPage(m.preferenceState(), m.history(), m.palette(), s); });
        frame.setPageFactory(SettingsPage::shortcuts, [&m, s] { return new ShortcutsPage(m.preferenceState(), s); });
        frame.setPageFactory(SettingsPage::recognition,
                             [&m, s] { return new RecognitionPage(m.preferenceState(), m.capture(), s); });
        frame.setPageFactory(SettingsPage::privacy,
                             [&m, s] { return new PrivacyPage(m.preferenceState(), m.history(), m.editing(), s); });
        frame.setPageFactory(SettingsPage::permissions, [&m, s] { return new PermissionsPage(m.capture(), s); });
        frame.setPageFactory(SettingsPage::menuBar, [&m] { return new MenuBarPage(m.preferenceState()); });
        frame.setPageFactory(SettingsPage::advanced,
                             [&m] { return new AdvancedPage(m.preferenceState(), m.agents()); });
    }

    static QList<SettingsPage> ownPages()
    {
        return {SettingsPage::setup,   SettingsPage::general,     SettingsPage::shortcuts, SettingsPage::recognition,
                SettingsPage::privacy, SettingsPage::permissions, SettingsPage::menuBar,   SettingsPage::advanced};
    }
};

// At the window's default and minimum sizes no text of a page is cut: every
// label and button that does not wrap is as wide as it asks to be, and
// nothing runs past the page's right edge.
TEST_F(SettingsLayoutTest, NoTextIsCutAtTheDefaultOrTheMinimumSize)
{
    for (QSize size : {QSize(960, 700), QSize(780, 580)}) {
        SettingsFrame frame(false);
        install(frame);
        frame.resize(size);
        frame.show();
        for (SettingsPage page : ownPages()) {
            SCOPED_TRACE(title(page).toStdString() + " at " + std::to_string(size.width()));
            frame.showPage(page);
            QCoreApplication::processEvents();
            QWidget *content = frame.pageWidget(page);
            ASSERT_NE(content, nullptr);
            auto *scroll = qobject_cast<QScrollArea *>(content->parentWidget()->parentWidget());
            ASSERT_NE(scroll, nullptr);
            const int visibleWidth = scroll->viewport()->width();
            EXPECT_LE(content->width(), visibleWidth) << "no horizontal overflow";
            for (QWidget *widget : content->findChildren<QWidget *>()) {
                if (!widget->isVisibleTo(content))
                    continue;
                const QRect box(widget->mapTo(content, QPoint(0, 0)), widget->size());
                EXPECT_LE(box.right(), content->width()) << widget->objectName().toStdString();
                auto *label = qobject_cast<QLabel *>(widget);
                if ((label && !label->wordWrap()) || qobject_cast<QAbstractButton *>(widget)) {
                    EXPECT_GE(widget->width(), widget->minimumSizeHint().width())
                        << (label ? label->text() : static_cast<QAbstractButton *>(widget)->text()).toStdString();
                }
            }
        }
    }
}

// The first frame and a page switch are quick (the window's budget is 300 ms
// and 50 ms; these bounds are loose for slow CI machines).
TEST_F(SettingsLayoutTest, TheFirstFrameAndAPageSwitchAreQuick)
{
    addHistory(200);
    QElapsedTimer timer;
    timer.start();
    SettingsFrame frame(false);
    install(frame);
    frame.resize(960, 700);
    frame.showPage(SettingsPage::general);
    frame.show();
    (void)frame.grab();
    const qint64 first = timer.elapsed();
    qint64 slowestSwitch = 0;
    for (SettingsPage page : ownPages()) {
        timer.restart();
        frame.showPage(page);
        (void)frame.grab();
        slowestSwitch = qMax(slowestSwitch, timer.elapsed());
    }
    std::cout << "settings first frame " << first << " ms, slowest first page switch " << slowestSwitch << " ms\n";
    EXPECT_LT(first, 3000);
    EXPECT_LT(slowestSwitch, 1000);
}

// The 2 s refresh of the shown page is cheap (budget 1 ms; a loose bound here).
TEST_F(SettingsLayoutTest, TheTwoSecondTickIsCheap)
{
    SettingsFrame frame(false);
    install(frame);
    frame.resize(960, 700);
    frame.show();
    for (SettingsPage page : {SettingsPage::general, SettingsPage::permissions}) {
        frame.showPage(page);
        QCoreApplication::processEvents();
        constexpr int ticks = 200;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < ticks; ++i)
            scheduler->advance(2000);
        const double perTick = double(timer.nsecsElapsed()) / ticks / 1e6;
        std::cout << title(page).toStdString() << " tick " << perTick << " ms\n";
        EXPECT_LT(perTick, 10.0);
    }
}

// With OSTREL_SETTINGS_SCREENSHOTS set to a folder: every page at the
// window's default size, light and dark (tools/screenshots/settings-pages).
TEST_F(SettingsLayoutTest, Screenshots)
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
    }
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QPalette());
}

} // namespace
