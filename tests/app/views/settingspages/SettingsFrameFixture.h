/*
 * Registers every settings page of this library in a SettingsFrame, the way the shell does. Each
 * factory builds its page from the fixture's model and a copy of its services. install fills in
 * the services the pages need but the base fixture leaves empty, using stubs that refuse or return
 * nothing. ownPages lists the same pages in the same order, for tests to iterate over.
 */
#pragma once

#include "PagesFixture.h"

#include "app/shell/shortcuts/KeyRecorder.h"
#include "app/views/settingsframe/SettingsFrame.h"

namespace ostrel::test {
namespace {

// The settings window's frame with every page of this library, as the shell makes it.
class SettingsLayoutTest : public PagesFixture {
public:
    void install(SettingsFrame &frame)
    {
        AppModel &m = *model;
        // s is a copy captured by value in each factory, so nothing set here reaches the fixture's
        // services. m is captured by reference and must outlive the frame.
        SettingsPageServices s = services;
        // A loginEnabled already set by a test is kept; only an empty one gets the always-false
        // stub.
        if (!s.loginEnabled)
            s.loginEnabled = [] { return false; };
        s.setLogin = [](bool) { return std::nullopt; };
        s.chooseApplication = [](QWidget *, const ApplicationRequest &) { return std::nullopt; };
        s.urlOpener = std::make_shared<RecordingUrlOpener>();
        s.chooseFile = [](QWidget *, const FileRequest &) { return std::nullopt; };
        s.capturesAvailable = true;
        // Each recorder is a KeyRecorder under the given parent, and the returned setter shows a
        // binding's display text in it.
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
        // The menu bar and advanced pages take only model state, not the services.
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

} // namespace
} // namespace ostrel::test
