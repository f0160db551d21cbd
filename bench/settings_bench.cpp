// Settings window benchmarks: the first frame of the window (frame, the page
// shown first, painted once), a switch to each page not made yet, and one 2 s
// refresh of the general and of the permissions page, with the standard
// history in the model; the appearance page built and painted with 2,000 font
// families, and a scheme switch repainted. Run with OSTREL_STANDARD_HISTORY
// set, pinned to one core.
#include "BenchHistory.h"
#include "BenchMain.h"

#include "app/kit/theme/Theme.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/SettingsPageRequest.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/views/appearance/AppearancePage.h"
#include "app/views/settingsframe/SettingsFrame.h"
#include "app/views/settingspages/SettingsPages.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "doubles/ManualScheduler.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

namespace {

using namespace ostrel;

// Holds one AppModel over fake desktop services with the standard history committed, plus the page
// services makeFrame gives every page. Members are built in declaration order, so root and
// scheduler exist before the constructor body runs, and the model is destroyed before root removes
// its directory.
struct Setup {
    Setup()
    {
        // Diagnostics go under the temporary root; the destructor clears the directory again.
        DiagnosticLog::setDirectory(root.filePath(QStringLiteral("diagnostics")));
        AppModel::Services s;
        s.pasteboard = std::make_shared<MemoryPasteboard>();
        s.workspace = std::make_shared<FakeWorkspace>();
        s.keys = std::make_shared<FakeKeySynthesizer>();
        s.accessibility = std::make_shared<FakeAccessibility>();
        s.scheduler = scheduler;
        // Settings come from a file in the fresh temporary root, and the shared_ptr takes
        // ownership of what openFile returns.
        s.settings = std::shared_ptr<SettingsStore>(SettingsStore::openFile(root.filePath(QStringLiteral("s.conf"))));
        s.keyStore = std::make_shared<MemoryKeyStore>();
        s.applicationDirectory = root.filePath(QStringLiteral("Ostrel"));
        // Every family at every size is reported as available, whatever fonts the machine has.
        s.fontAvailable = [](const QString &, double) { return true; };
        model = std::make_unique<AppModel>(std::move(s));
        // The limits (2,000 items, 2,000 MiB, no expiry) are set before the standard history is
        // committed, so the commit already runs under them.
        Preferences p = model->preferences();
        p.maxCount = 2000;
        p.expire = false;
        p.maxMiB = 2000;
        model->setPreferences(p);
        model->commit(bench::standardHistory());
        // The pages get the same ManualScheduler as the model, so one advance() in BM_SettingsTick
        // moves the timers of both.
        services.scheduler = scheduler;
        // Login state is stubbed: always off, and setLogin returns an empty optional for any
        // value.
        services.loginEnabled = [] { return false; };
        services.setLogin = [](bool) { return std::nullopt; };
    }
    ~Setup() { DiagnosticLog::setDirectory(QString()); }

    // Returns a new frame with one factory per page, bound to the model's page request; a factory
    // runs when the frame needs its page. No factory is registered for SettingsPage::history.
    std::unique_ptr<SettingsFrame> makeFrame()
    {
        auto frame = std::make_unique<SettingsFrame>(false);
        // The factories hold the model by reference and a copy of the services, so a frame must be
        // destroyed before its Setup.
        AppModel &m = *model;
        SettingsPageServices sv = services;
        frame->setPageFactory(SettingsPage::setup, [&m, sv] { return new SetupPage(m.history(), sv); });
        frame->setPageFactory(SettingsPage::general,
                              [&m, sv] { return new GeneralPage(m.preferenceState(), m.history(), m.palette(), sv); });
        frame->setPageFactory(SettingsPage::shortcuts, [&m, sv] { return new ShortcutsPage(m.preferenceState(), sv); });
        frame->setPageFactory(SettingsPage::recognition,
                              [&m, sv] { return new RecognitionPage(m.preferenceState(), m.capture(), sv); });
        frame->setPageFactory(SettingsPage::privacy,
                              [&m, sv] { return new PrivacyPage(m.preferenceState(), m.history(), m.editing(), sv); });
        frame->setPageFactory(SettingsPage::permissions, [&m, sv] { return new PermissionsPage(m.capture(), sv); });
        frame->setPageFactory(SettingsPage::menuBar, [&m] { return new MenuBarPage(m.preferenceState()); });
        frame->setPageFactory(SettingsPage::advanced,
                              [&m] { return new AdvancedPage(m.preferenceState(), m.agents()); });
        // After binding, the frame follows setRequestedPage; BM_SettingsFirstFrame requests
        // general before makeFrame, so that page is shown first.
        frame->bindTo(m.pageRequest());
        frame->resize(960, 700);
        return frame;
    }

    QTemporaryDir root;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<AppModel> model;
    SettingsPageServices services;
};

// Timed: building the frame, showing it and grabbing it, which lays out and paints it; the frame's
// destruction and the move to history are paused out.
void BM_SettingsFirstFrame(benchmark::State &state)
{
    if (bench::standardHistory().isEmpty()) {
        state.SkipWithError("standard history missing (set OSTREL_STANDARD_HISTORY)");
        return;
    }
    Setup setup;
    for (auto _ : state) {
        setup.model->setRequestedPage(SettingsPage::general);
        auto frame = setup.makeFrame();
        frame->show();
        benchmark::DoNotOptimize(frame->grab());
        state.PauseTiming();
        frame.reset();
        // Requesting history between iterations makes the next request for general a change from
        // the previous value.
        setup.model->setRequestedPage(SettingsPage::history);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsFirstFrame)->Unit(benchmark::kMillisecond);

// A switch to `page`, never shown before: made, laid out and painted.
void BM_SettingsPageSwitch(benchmark::State &state, SettingsPage page)
{
    if (bench::standardHistory().isEmpty()) {
        state.SkipWithError("standard history missing (set OSTREL_STANDARD_HISTORY)");
        return;
    }
    Setup setup;
    for (auto _ : state) {
        // Untimed: a fresh frame shown and painted on the page the model requests at that moment,
        // history from the second iteration on.
        state.PauseTiming();
        auto frame = setup.makeFrame();
        frame->show();
        (void)frame->grab();
        state.ResumeTiming();
        // Timed from here: the bound frame switches to page, building it through its factory for
        // the first time in this frame.
        setup.model->setRequestedPage(page);
        benchmark::DoNotOptimize(frame->grab());
        state.PauseTiming();
        frame.reset();
        setup.model->setRequestedPage(SettingsPage::history);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_SettingsPageSwitch, setup, SettingsPage::setup)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SettingsPageSwitch, general, SettingsPage::general)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SettingsPageSwitch, shortcuts, SettingsPage::shortcuts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SettingsPageSwitch, recognition, SettingsPage::recognition)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SettingsPageSwitch, privacy, SettingsPage::privacy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SettingsPageSwitch, permissions, SettingsPage::permissions)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SettingsPageSwitch, menuBar, SettingsPage::menuBar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SettingsPageSwitch, advanced, SettingsPage::advanced)->Unit(benchmark::kMillisecond);

// One 2 s refresh of `page`, shown.
void BM_SettingsTick(benchmark::State &state, SettingsPage page)
{
    if (bench::standardHistory().isEmpty()) {
        state.SkipWithError("standard history missing (set OSTREL_STANDARD_HISTORY)");
        return;
    }
    // Frame, page request and first paint happen once, before the loop, so only the scheduled work
    // is timed.
    Setup setup;
    auto frame = setup.makeFrame();
    frame->show();
    setup.model->setRequestedPage(page);
    (void)frame->grab();
    // Each iteration moves the manual clock 2,000 ms, running every timer that falls due in that
    // span.
    for (auto _ : state)
        setup.scheduler->advance(2000);
}
BENCHMARK_CAPTURE(BM_SettingsTick, general, SettingsPage::general)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SettingsTick, permissions, SettingsPage::permissions)->Unit(benchmark::kMicrosecond);

// Arg 0 times building and painting the page; Arg 1 builds and paints it untimed, then times one
// scheme switch and repaint. Its model gets no scheduler, settings, workspace, keys or
// accessibility.
void BM_AppearancePageTwoThousandFamilies(benchmark::State &state)
{
    QTemporaryDir root;
    AppModel::Services s;
    s.pasteboard = std::make_shared<MemoryPasteboard>();
    s.keyStore = std::make_shared<MemoryKeyStore>();
    s.applicationDirectory = root.filePath(QStringLiteral("Ostrel"));
    s.fontAvailable = [](const QString &, double) { return true; };
    AppModel model(std::move(s), root.filePath(QStringLiteral("check")));
    Theme theme{nullptr};
    QStringList families;
    for (int i = 0; i < 2000; ++i)
        families << QStringLiteral("Family %1").arg((i * 7919) % 2000, 4, 10, QLatin1Char('0'));
    // dark flips before each switch, so iterations alternate dark and light and each one changes
    // the scheme.
    bool dark = false;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            AppearancePage page(model.preferenceState(), theme, ViewServices{}, families);
            page.resize(760, 900);
            benchmark::DoNotOptimize(page.grab());
        } else {
            state.PauseTiming();
            AppearancePage page(model.preferenceState(), theme, ViewServices{}, families);
            page.resize(760, 900);
            (void)page.grab();
            state.ResumeTiming();
            // The scheme switched: the theme's palette and styles, then one full repaint.
            dark = !dark;
            theme.setAppearance(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            theme.applyToApplication(true);
            benchmark::DoNotOptimize(page.grab());
        }
    }
}
BENCHMARK(BM_AppearancePageTwoThousandFamilies)->Arg(0)->Arg(1)->ArgNames({"switch"})->Unit(benchmark::kMillisecond);

} // namespace

// Widgets need a QApplication, so the runner is given that type.
int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QApplication>(argc, argv); }
