// The native menu preview check as the scroll phase runs it: a real pop-up
// menu on the X server, the live page of a web address clip served on the
// loopback interface, the wheel handed from the open menu to the page.
#include "FixturePages.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/Preferences.h"
#include "app/selfcheck/NativeMenuPreviewCheck.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/panels/PreviewPanel.h"
#include "app/views/webengine/WebPreviewInstall.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/scheduler/QtScheduler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Returns the first QWebEngineView found anywhere beneath root, or null when root is null or holds
// no web view; the test stops on null below.
QWebEngineView *webViewIn(QWidget *root) { return root ? root->findChild<QWebEngineView *>() : nullptr; }

// The seconds of each "selfcheck.nativemenu.pageready" record in the run's log.
QStringList pageReadyTimes(const QString &directory)
{
    // A missing or unreadable log gives an empty list, which then fails the count of ten at the
    // end.
    QFile log(directory + QStringLiteral("/diagnostics/") + DiagnosticLog::fileName);
    QStringList times;
    if (!log.open(QIODevice::ReadOnly))
        return times;
    for (const QByteArray &line : log.readAll().split('\n')) {
        // Each line is parsed on its own; a blank or unparsable line gives an empty object whose
        // stage never matches.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // The seconds are kept as text, so a non-numeric value such as the "never" checked at the
        // end is kept too.
        if (object.value(QStringLiteral("stage")).toString() == QStringLiteral("selfcheck.nativemenu.pageready"))
            times << object.value(QStringLiteral("details")).toObject().value(QStringLiteral("seconds")).toString();
    }
    return times;
}

} // namespace

TEST(NativeMenuLive, TheCheckHoldsEveryKeyInTenConsecutiveRuns)
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs the X server of the test session";
    test::FixturePages pages;
    ASSERT_TRUE(pages.listening());
    test::SelfCheckShell shell;
    const WebPreviewEngine engine
        = makeWebPreviewEngine({.services = ViewServices::withDialogs({}, {}, std::make_shared<QtScheduler>())});
    // Makes this engine's parts the current ones before the first run.
    WebPreviewParts::current() = engine.parts;

    const QUrl address = pages.url(test::FixturePages::scrollPath);
    const Clip clip = Clip::fromText(address.toString(), QStringLiteral("スクロール検証"));
    // The clip goes into the history once; all ten runs reuse it.
    shell.model().history().addHistory(clip, true);
    Preferences preferences = shell.model().preferences();
    preferences.linkPreview = Preferences::LinkPreview::manual;
    shell.model().setPreferences(preferences);
    MenuPresenter &menus = *shell.delegate->menus();

    for (int run = 1; run <= 10; ++run) {
        SCOPED_TRACE(run);
        // The scroll page's request count before this run; a larger count after verify shows a
        // fresh fetch, e.g. 3 before and 4 after.
        const int loadsBefore = pages.requests().value(test::FixturePages::scrollPath);
        QElapsedTimer clock;
        clock.start();
        const QJsonObject record = NativeMenuPreviewCheck::verify(*shell.run, clip);
        const qint64 elapsed = clock.elapsed();
        // falseKeys lists the keys of keys() that are not true in the record; an empty joined
        // string means every key held, otherwise the failing names print.
        EXPECT_EQ(test::falseKeys(record, NativeMenuPreviewCheck::keys()).join(QStringLiteral(" ")).toStdString(), "");
        EXPECT_EQ(record.size(), 12);
        // A fresh page each run (so the scroll position is this run's), scrolled by the wheel.
        EXPECT_GT(pages.requests().value(test::FixturePages::scrollPath), loadsBefore);
        // Expecting 1 in every run, not the run number, needs the count to start over each run.
        EXPECT_EQ(menus.testWheelCount(), 1);
        QWebEngineView *view = webViewIn(menus.previewPanel()->content());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->url(), address);
        std::cout << "run " << run << ": " << elapsed << " ms" << std::endl;
        // Each run closes its panels so the next verify starts with none open.
        menus.closePanels();
    }
    // After the loop the log should hold one pageready record per run: ten of them, none "never".
    const QStringList times = pageReadyTimes(shell.directory);
    std::cout << "page ready after (s): " << times.join(QStringLiteral(" ")).toStdString() << std::endl;
    EXPECT_EQ(times.size(), 10);
    EXPECT_FALSE(times.contains(QStringLiteral("never")));
    // Across all ten runs, only the fixture's own paths may have been requested.
    EXPECT_TRUE(pages.onlyFixturePathsRequested());
}
