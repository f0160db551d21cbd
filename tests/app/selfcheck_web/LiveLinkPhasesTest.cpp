#include "FixturePages.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/selfcheck/LiveLinkCheck.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/views/previews/WebPreviewParts.h"
#include "app/views/webengine/WebPreviewInstall.h"
#include "app/views/webpreview/WebPreviewLoader.h"
#include "fixtures/SelfCheckShell.h"
#include "platform/linkmeta/NetworkLinkMetadataFetcher.h"
#include "platform/scheduler/QtScheduler.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using test::FixturePages;

// The native menu's part of the scroll phase without a menu (the menu itself
// has its own check): the clip kept in the panel with the pointer in it,
// and a wheel turn's worth of scrolling once its page is there. Its record
// is a marker the phase must copy.
QJsonObject wheelOverPreview(SelfCheckRun &run, const Clip &clip)
{
    PreviewState &preview = run.model().previewState();
    preview.setPreviewPinned(true);
    preview.select(clip, false);
    test::waitUntil([&] { return preview.preview() && preview.preview()->id == clip.id; }, 30'000);
    preview.setPreviewPointerActive(true);
    QWidget *content = run.shell().menus()->previewPanel()->content();
    const bool ready = test::waitUntil([&] { return WebPreviewParts::current().webPageReady(content); }, 30'000);
    if (ready)
        WebPreviewParts::current().scrollWebPage(content, 0, 360);
    return {{"nativeRowFound", true}, {"wheelWhileNativeMenuOpen", ready}};
}

class LiveLinkPhasesTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        ViewServices services;
        services.scheduler = std::make_shared<QtScheduler>();
        WebPreviewLoader::installEngine({.services = services}, makeWebPreviewEngine({.services = services}));
    }

    // A shell whose model fetches link metadata over the network (the pages are local).
    static std::unique_ptr<test::SelfCheckShell> shellWith(const QStringList &arguments)
    {
        return std::make_unique<test::SelfCheckShell>(arguments, QString(), [](AppDelegate::Backends &backends) {
            backends.services.linkFetcher = std::make_shared<NetworkLinkMetadataFetcher>();
        });
    }

    QStringList arguments(bool live, const QUrl &scroll) const
    {
        QStringList list{"--visual-smoke-only"};
        if (live)
            list << "--preview-url" << pages.url(FixturePages::ogpPath).toString();
        if (!scroll.isEmpty())
            list << "--scroll-fixture" << scroll.toString();
        return list;
    }

    // Runs both phases as the visual check does, with `adjust` changing the real paths.
    QJsonObject run(test::SelfCheckShell &shell, const std::function<void(LiveLinkCheck::Paths &)> &adjust = {})
    {
        LiveLinkCheck::Paths paths = LiveLinkCheck::realPaths(shell.model());
        paths.nativeMenu = wheelOverPreview;
        if (adjust)
            adjust(paths);
        QJsonObject liveLink{{"requested", false}};
        QElapsedTimer clock;
        clock.start();
        LiveLinkCheck::liveLinkPhase(*shell.run, liveLink, paths);
        const qint64 live = clock.restart();
        LiveLinkCheck::scrollPhase(*shell.run, liveLink, paths);
        std::printf("live link phase %.2f s, scroll phase %.2f s\n", live / 1000.0, clock.elapsed() / 1000.0);
        return liveLink;
    }

    static QImage png(const test::SelfCheckShell &shell, const QString &name) { return QImage(shell.run->path(name)); }

    FixturePages pages;
};

const QStringList verdicts{
    "ogpReceived", "firstViewReceived",  "inlineOGPReceived",     "inlineCancelled",    "nativeWheelScrollsWithHandoff",
    "scrolls",     "clipboardPreserved", "opensInteractivePanel", "inlineWebPageLoaded"};

TEST_F(LiveLinkPhasesTest, BothPhasesHoldEveryKeyAgainstTheLocalPages)
{
    ASSERT_TRUE(pages.listening());
    const QUrl scroll = pages.url(FixturePages::scrollPath);
    const auto shell = shellWith(arguments(true, scroll));
    const QJsonObject liveLink = run(*shell);

    EXPECT_EQ(test::falseKeys(liveLink, verdicts), QStringList()) << QJsonDocument(liveLink).toJson().data();
    EXPECT_EQ(liveLink.value("requested"), QJsonValue(true));
    EXPECT_EQ(liveLink.value("host"), QJsonValue("127.0.0.1"));
    EXPECT_EQ(liveLink.value("error"), QJsonValue(""));
    // The native menu's record is copied whole.
    EXPECT_EQ(liveLink.value("nativeRowFound"), QJsonValue(true));
    EXPECT_EQ(liveLink.value("wheelWhileNativeMenuOpen"), QJsonValue(true));

    // The scroll clip stays in the history, the link clip is never stored; the
    // phases end on "manual" with the panels closed.
    ASSERT_EQ(shell->model().clips().size(), 1);
    EXPECT_EQ(shell->model().clips().first().text.toString(), scroll.toString());
    EXPECT_EQ(shell->model().preferences().linkPreview, Preferences::LinkPreview::manual);
    EXPECT_FALSE(shell->delegate->menus()->previewPanel()->isVisible());

    // The pictures: the blue first view of the link page, the inline window at
    // its size, the scroll page's gradient without its heading.
    const QImage page = png(*shell, LiveLinkCheck::pageSnapshotFile);
    EXPECT_TRUE(SelfCheckElements::informative(page, {}));
    EXPECT_TRUE(SelfCheckElements::containsColor(page, QColor("#2F6FDE"), 8));
    const QImage inlineUrl = png(*shell, LiveLinkCheck::inlineUrlFile);
    EXPECT_EQ(inlineUrl.size(), QSize(620, 600));
    EXPECT_TRUE(SelfCheckElements::informative(inlineUrl, {}));
    const QImage scrolled = png(*shell, LiveLinkCheck::scrolledFile);
    EXPECT_TRUE(SelfCheckElements::informative(scrolled, {}));
    EXPECT_FALSE(SelfCheckElements::containsColor(scrolled, QColor("#1D1D1D"), 4)) << "the heading is scrolled away";

    // Only the fixture's pages were fetched, each of the two pages at least once.
    EXPECT_TRUE(pages.onlyFixturePathsRequested()) << pages.requests().keys().join(' ').data();
    EXPECT_GE(pages.requests().value(FixturePages::ogpPath), 1);
    EXPECT_GE(pages.requests().value(FixturePages::scrollPath), 1);
}

struct Mutant {
    const char *name;
    bool live;
    bool shortPage;
    std::function<void(LiveLinkCheck::Paths &)> fault;
    QStringList falseKeys;
};

// Each fault turns exactly the keys watching it false (and writes them).
TEST_F(LiveLinkPhasesTest, EachFaultTurnsItsKeyFalse)
{
    test::LocalHttpServer shortPages;
    shortPages.route(FixturePages::scrollPath, {.body = "<html><body style='margin:0'><h1>short</h1></body></html>"});
    const QList<Mutant> mutants{
        // A cancel that never reaches the session: its metadata stays.
        {"cancel",
         true,
         false,
         [](LiveLinkCheck::Paths &paths) { paths.cancelSession = [](InlineLinkSession &) {}; },
         {"inlineCancelled"}},
        // The preference left where it was: the history preview never loads its page.
        {"preference",
         false,
         false,
         [](LiveLinkCheck::Paths &paths) { paths.setLinkPreview = [](Preferences::LinkPreview) {}; },
         {"inlineWebPageLoaded"}},
        // A page too short to scroll: neither the wheel nor the script moves it.
        {"short page", false, true, {}, {"nativeWheelScrollsWithHandoff", "scrolls"}},
    };
    for (const Mutant &mutant : mutants) {
        SCOPED_TRACE(mutant.name);
        const QUrl scroll = mutant.live ? QUrl()
            : mutant.shortPage          ? shortPages.url(FixturePages::scrollPath)
                                        : pages.url(FixturePages::scrollPath);
        const auto shell = shellWith(arguments(mutant.live, scroll));
        const QJsonObject liveLink = run(*shell, mutant.fault);
        QStringList expected;
        for (const QString &key : verdicts) {
            if (liveLink.contains(key) || mutant.falseKeys.contains(key))
                expected << key;
        }
        EXPECT_EQ(test::falseKeys(liveLink, expected), mutant.falseKeys) << QJsonDocument(liveLink).toJson().data();
        EXPECT_EQ(liveLink.value("requested"), QJsonValue(mutant.live));
    }
    EXPECT_TRUE(pages.onlyFixturePathsRequested()) << pages.requests().keys().join(' ').data();
}

// A page that never answers fails its phase once the phase's bound passed,
// with a line saying so beside the failures, instead of holding the run.
TEST_F(LiveLinkPhasesTest, APageThatNeverAnswersFailsItsPhaseAtItsBound)
{
    test::LocalHttpServer silent;
    silent.route(FixturePages::ogpPath, {.never = true});
    const auto shell
        = shellWith({"--visual-smoke-only", "--preview-url", silent.url(FixturePages::ogpPath).toString()});
    LiveLinkCheck::Paths paths = LiveLinkCheck::realPaths(shell->model());
    paths.liveLinkLimit = std::chrono::seconds(3);
    QJsonObject liveLink{{"requested", false}};
    LiveLinkCheck::liveLinkPhase(*shell->run, liveLink, paths);

    EXPECT_EQ(test::falseKeys(liveLink, {"ogpReceived", "firstViewReceived", "inlineOGPReceived"}),
              QStringList({"ogpReceived", "firstViewReceived", "inlineOGPReceived"}));
    shell->run->finish(true);
    EXPECT_EQ(shell->lines("SELF-CHECK INFO liveLink live link: " + silent.url(FixturePages::ogpPath).toEncoded()
                           + " did not answer within 3 s"),
              1)
        << shell->printed.toStdString();
}

// A scroll page that never answers fails the scroll phase's verdicts for one
// cause, said once beside them.
TEST_F(LiveLinkPhasesTest, AScrollPageThatNeverAnswersIsExplainedOnce)
{
    test::LocalHttpServer silent;
    silent.route(FixturePages::scrollPath, {.never = true});
    const QUrl scroll = silent.url(FixturePages::scrollPath);
    const auto shell = shellWith({"--visual-smoke-only", "--scroll-fixture", scroll.toString()});
    LiveLinkCheck::Paths paths = LiveLinkCheck::realPaths(shell->model());
    // The native menu's part without a menu: the clip shown in the panel, nothing else.
    paths.nativeMenu = [](SelfCheckRun &run, const Clip &clip) {
        run.model().previewState().setPreviewPinned(true);
        run.model().previewState().select(clip, false);
        return QJsonObject{{"nativePreviewLoadedOnHover", false}};
    };
    QJsonObject liveLink{{"requested", false}};
    LiveLinkCheck::scrollPhase(*shell->run, liveLink, paths);

    EXPECT_EQ(test::falseKeys(liveLink, {"nativeWheelScrollsWithHandoff", "scrolls", "inlineWebPageLoaded"}),
              QStringList({"nativeWheelScrollsWithHandoff", "scrolls", "inlineWebPageLoaded"}));
    shell->run->finish(true);
    EXPECT_EQ(shell->lines("SELF-CHECK INFO liveLink scroll: " + scroll.toEncoded() + " never finished loading"), 1)
        << shell->printed.toStdString();
    EXPECT_EQ(shell->lines("SELF-CHECK INFO"), 1) << shell->printed.toStdString();
}

// A page that takes most of each step's wait, but no more, holds every live
// link verdict: the phase's bound is never shorter than its steps' waits.
TEST_F(LiveLinkPhasesTest, APageWithinEveryStepsWaitHoldsTheLiveLinkPhase)
{
    test::LocalHttpServer slow;
    slow.route(FixturePages::ogpPath,
               {.body = "<html><head><meta property='og:title' content='遅いページ'></head>"
                        "<body style='margin:0;background:#2F6FDE'><h1 style='color:white'>slow</h1></body></html>",
                .delayMs = 10'000});
    const auto shell = shellWith({"--visual-smoke-only", "--preview-url", slow.url(FixturePages::ogpPath).toString()});
    QJsonObject liveLink{{"requested", false}};
    QElapsedTimer clock;
    clock.start();
    LiveLinkCheck::liveLinkPhase(*shell->run, liveLink, LiveLinkCheck::realPaths(shell->model()));
    std::printf("live link phase %.2f s\n", clock.elapsed() / 1000.0);

    EXPECT_EQ(test::falseKeys(liveLink, {"ogpReceived", "firstViewReceived", "inlineOGPReceived", "inlineCancelled"}),
              QStringList())
        << QJsonDocument(liveLink).toJson().data();
    shell->run->finish(true);
    EXPECT_EQ(shell->lines("SELF-CHECK INFO"), 0) << shell->printed.toStdString();
}

} // namespace
} // namespace ostrel
