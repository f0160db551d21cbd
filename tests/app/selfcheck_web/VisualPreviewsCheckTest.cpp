/*
 * Runs the visual-previews self-check end to end against a real web preview engine and grades what
 * it records. Each test builds a SelfCheckShell and takes the model's real paths with the
 * snapshotter factory pointed at the fixture's engine. It runs verifyWith and passes the record
 * through SelfCheckExpectations to get the failing keys. FaultySnapshotter wraps the engine's
 * snapshotter to inject one fault, and each fault case expects exactly the keys that watch that
 * fault to fail. SetUp installs the engine's parts in the global WebPreviewParts::current() and
 * TearDown puts standIns() back, so any test or case that changes those parts relies on that
 * pairing.
 */
#include "app/selfcheck/VisualPreviewsCheck.h"
#include "TestSupport.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/SelfCheckExpectations.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/views/previews/WebPreviewParts.h"
#include "app/views/webengine/SVGPageView.h"
#include "app/views/webengine/WebPreviewInstall.h"
#include "core/clip/SVGPreview.h"
#include "core/pasteboard/Pasteboard.h"
#include "fixtures/SelfCheckShell.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <set>

using namespace ostrel;

namespace {

using Check = std::function<void(test::SelfCheckShell &shell, VisualPreviewsCheck::Paths &paths)>;

// Prefix every failure line from SelfCheckExpectations::evaluate must carry. failedKeys cuts it
// off and keeps the text up to the first ':', so "SELF-CHECK FAIL <recordFile> svgRendered: …"
// yields the key "svgRendered".
const QByteArray failLine = "SELF-CHECK FAIL " + VisualPreviewsCheck::recordFile.toUtf8() + ' ';

// Hands everything to the engine's snapshotter, with one fault set by the test.
class FaultySnapshotter : public PageSnapshotter {
public:
    // The two faults a test can pick; the wrapper otherwise passes every call straight to the real
    // snapshotter.
    enum class Fault {
        flatPicture, // what a host that was never shown gives: one colour all over
        lateAfterCancel, // a picture of the cancelled run still arrives
    };
    // The wrapper owns the real snapshotter and re-emits its changed signal as its own, so anyone
    // watching the wrapper still hears about real page changes.
    FaultySnapshotter(std::unique_ptr<PageSnapshotter> real, Fault fault) : m_real(std::move(real)), m_fault(fault)
    {
        connect(m_real.get(), &PageSnapshotter::changed, this, &PageSnapshotter::changed);
    }
    void load(const QUrl &url) override { m_real->load(url); }
    void loadHTML(const QString &html) override
    {
        // Clears a late picture left over from an earlier cancelled run, so it cannot shadow the
        // new page's image from image().
        m_late = QImage();
        m_real->loadHTML(html);
    }
    void cancel() override
    {
        // Whether a run is in progress is read before the real cancel, which would end it. Only
        // cancelling a run that was actually going schedules the late picture; cancelling an idle
        // snapshotter does nothing extra.
        const bool running = m_real->loading();
        m_real->cancel();
        if (m_fault == Fault::lateAfterCancel && running) {
            // The picture arrives 100 ms after cancel has returned, with changed emitted, as a
            // stale result would. It is filled with one colour plus a single black pixel so it is
            // not flat. The timer's context is this, so it is dropped if the wrapper is destroyed
            // first.
            QTimer::singleShot(100, this, [this] {
                m_late = QImage(960, 600, QImage::Format_ARGB32);
                m_late.fill(QColor(0xEF, 0xF2, 0xF5));
                m_late.setPixelColor(10, 10, Qt::black);
                Q_EMIT changed();
            });
        }
    }
    // A late picture, once set, wins over the real one until the next loadHTML. With flatPicture,
    // a non-null real picture is overwritten with its top-left pixel's colour, making it one
    // colour all over. A null picture stays null, so "nothing yet" still reads as nothing.
    QImage image() const override
    {
        if (!m_late.isNull())
            return m_late;
        QImage picture = m_real->image();
        if (m_fault == Fault::flatPicture && !picture.isNull())
            picture.fill(picture.pixelColor(0, 0));
        return picture;
    }
    bool loading() const override { return m_real->loading(); }
    std::optional<QString> error() const override { return m_real->error(); }

private:
    std::unique_ptr<PageSnapshotter> m_real;
    Fault m_fault;
    QImage m_late;
};

// Gives each test its own web preview engine and hooks it into both the global preview parts and
// the check's snapshotter.
class VisualPreviewsCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine is made fresh in every SetUp, with a QtScheduler as its only service.
        ViewServices services;
        services.scheduler = std::make_shared<QtScheduler>();
        m_engine = makeWebPreviewEngine({.services = services});
        // Global state shared with the code under test; TearDown must reset it or later tests
        // would see this engine's parts.
        WebPreviewParts::current() = m_engine.parts;
    }
    void TearDown() override { WebPreviewParts::current() = WebPreviewParts::standIns(); }

    VisualPreviewsCheck::Paths pathsFor(test::SelfCheckShell &shell)
    {
        // The check's real paths for this model, except that makeSnapshotter builds snapshotters
        // from m_engine. The lambda captures this, so the returned paths must not outlive the
        // fixture.
        VisualPreviewsCheck::Paths paths = VisualPreviewsCheck::realPaths(shell.model());
        paths.makeSnapshotter = [this] { return m_engine.makePageSnapshotter(); };
        return paths;
    }

    // Runs the check with `fault` applied and returns the keys its table failed.
    std::set<std::string> failedKeys(test::SelfCheckShell &shell, const QJsonObject &record)
    {
        // Grades the record against the check's own expectations and the run's arguments; each
        // entry in verdicts.failures is one failed key's line.
        const Verdicts verdicts = SelfCheckExpectations::evaluate(
            VisualPreviewsCheck::recordFile, record, VisualPreviewsCheck::expectations(), shell.run->arguments());
        std::set<std::string> keys;
        for (const QString &line : verdicts.failures) {
            const QByteArray bytes = line.toUtf8();
            // A line without the prefix is reported but still parsed, so one bad line does not
            // hide the other keys.
            EXPECT_TRUE(bytes.startsWith(failLine)) << bytes.toStdString();
            const QByteArray rest = bytes.mid(failLine.size());
            keys.insert(rest.left(rest.indexOf(':')).toStdString());
        }
        return keys;
    }

    WebPreviewEngine m_engine;
};

// Copies the whole preferences, changes one field and sets them back, so the model sees a single
// change.
void setLinkPreview(AppModel &model, Preferences::LinkPreview value)
{
    Preferences preferences = model.preferences();
    preferences.linkPreview = value;
    model.setPreferences(preferences);
}

// A picture passes only if SelfCheckElements finds it informative and it contains the probe colour
// within a tolerance of 8.
bool pngShows(const QString &path, const QColor &probe)
{
    const QImage image = QImageReader(path).read();
    return SelfCheckElements::informative(image, {}) && SelfCheckElements::containsColor(image, probe, 8);
}

// Every key holds, the six pictures show their fixtures, the live link record
// stays as it was started, and the link-preview setting from before is back.
TEST_F(VisualPreviewsCheckTest, aHealthyApplicationPassesEveryKeyAndLeavesItsPictures)
{
    // The healthy path: nothing is faulted, so every key must hold and each written picture must
    // show its fixture.
    test::SelfCheckShell shell;
    ASSERT_TRUE(shell.run->createDirectory());
    // Starting from off, not the value the check switches to, makes both the switch and the
    // restore visible.
    setLinkPreview(shell.model(), Preferences::LinkPreview::off);
    // Records linkPreview at each preferencesChanged. It is connected after the set to off, so
    // seen starts with the check's own change.
    QList<Preferences::LinkPreview> seen;
    QObject::connect(&shell.model(), &AppModel::preferencesChanged,
                     [&] { seen.append(shell.model().preferences().linkPreview); });

    const QJsonObject record = VisualPreviewsCheck::verifyWith(*shell.run, pathsFor(shell));

    EXPECT_EQ(failedKeys(shell, record), std::set<std::string>()) << QJsonDocument(record).toJson().toStdString();
    // Ten entries in the record; an extra or missing key would change this count even if no
    // expectation failed.
    EXPECT_EQ(record.size(), 10);
    // The live link entry holds only requested: false, so the check did not start a live fetch.
    EXPECT_EQ(record.value(QStringLiteral("liveLink")).toObject(), QJsonObject({{QStringLiteral("requested"), false}}));
    // It ran with "manual" and gave back "off".
    EXPECT_EQ(seen.value(0), Preferences::LinkPreview::manual);
    EXPECT_EQ(shell.model().preferences().linkPreview, Preferences::LinkPreview::off);
    // The SVG text itself is on the pasteboard, the panels are closed.
    EXPECT_EQ(shell.model().pasteboard().data(0, PasteboardType::string),
              std::optional<QByteArray>(VisualPreviewsCheck::svgText.toUtf8()));
    EXPECT_FALSE(shell.delegate->menus()->previewPanel()->isVisible());
    EXPECT_FALSE(shell.delegate->palette()->isVisible());
    EXPECT_FALSE(shell.model().previewState().previewPinned());
    // Each named snapshot must exist as a non-empty PNG in the run directory.
    for (const QString &name : VisualPreviewsCheck::snapshots())
        EXPECT_GT(QFileInfo(shell.run->path(name + QStringLiteral(".png"))).size(), 0) << name.toStdString();
    // Four of the pictures are also probed for the colour their fixture draws.
    EXPECT_TRUE(pngShows(shell.run->path(QStringLiteral("svg-rendered.png")), VisualPreviewsCheck::svgProbe));
    EXPECT_TRUE(pngShows(shell.run->path(QStringLiteral("page-fixture.png")), VisualPreviewsCheck::pageProbe));
    EXPECT_TRUE(pngShows(shell.run->path(QStringLiteral("svg-native-view.png")), VisualPreviewsCheck::svgProbe));
    EXPECT_TRUE(pngShows(shell.run->path(QStringLiteral("image-preview.png")), VisualPreviewsCheck::rasterProbe));
}

// Each fault turns exactly the keys that watch it false (and keeps the setting restored).
TEST_F(VisualPreviewsCheckTest, eachFaultTurnsItsKeysFalse)
{
    // One fault: a label for the trace, a change made to the shell or paths before the run, and
    // the exact set of keys it must fail.
    struct Case {
        const char *name;
        Check fault;
        std::set<std::string> keys;
    };
    // Each case is meant to flip only its own keys; a key missing from a set, or an extra one,
    // fails the comparison.
    const Case cases[] = {
        {"a preview panel one point too short",
         [](test::SelfCheckShell &shell, VisualPreviewsCheck::Paths &) {
             // A 10 ms timer shrinks the visible panel to 360×399 whatever size the check gives
             // it. The size test skips the resize once it already holds, so there is no resize
             // loop. The timer is parented to the panel and dies with it.
             PreviewPanel *panel = shell.delegate->menus()->previewPanel();
             auto *shorten = new QTimer(panel);
             QObject::connect(shorten, &QTimer::timeout, panel, [panel] {
                 if (panel->isVisible() && panel->size() != QSize(360, 399))
                     panel->resize(360, 399);
             });
             shorten->start(10);
         },
         {"compactPreview"}},
        {"the SVG page runs scripts",
         [](test::SelfCheckShell &, VisualPreviewsCheck::Paths &) {
             // Replaces the global SVG page factory with one that turns JavaScript on; the next
             // SetUp or TearDown puts the parts back.
             WebPreviewParts::current().svgPage = [](const SVGPreview &svg, QWidget *parent) -> QWidget * {
                 auto *page = new SVGPageView(parent);
                 page->setDocument(svg);
                 page->webView()->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
                 return page;
             };
         },
         {"svgNativeViewRendered"}},
        {"the sanitised markup is copied",
         [](test::SelfCheckShell &shell, VisualPreviewsCheck::Paths &paths) {
             // The plain copy puts the sanitised markup on the pasteboard whenever the clip parses
             // as SVG, and falls back to the clip itself when it does not.
             paths.copyPlain = [&model = shell.model()](const Clip &clip) {
                 const std::optional<QString> source = SVGPreview::source(clip);
                 const std::optional<SVGPreview> svg = source ? SVGPreview::parse(*source) : std::nullopt;
                 return model.copy(svg ? Clip::fromText(svg->markup, clip.source) : clip, {.plain = true});
             };
         },
         {"svgOriginalPreserved"}},
        {"the prompt's copy leaves another text on the pasteboard",
         [](test::SelfCheckShell &shell, VisualPreviewsCheck::Paths &paths) {
             paths.copyPlain = [&model = shell.model()](const Clip &clip) {
                 // Only the prompt's copy, recognised by the handoff instruction in its text, is
                 // swapped for the handoff input; every other copy goes through unchanged.
                 const bool prompt = clip.text.toString().contains(VisualPreviewsCheck::handoffInstruction);
                 return model.copy(prompt ? Clip::fromText(VisualPreviewsCheck::handoffInput, clip.source) : clip,
                                   {.plain = true});
             };
         },
         {"handoffCopied"}},
        {"the snapshot's host was never shown (a flat picture)",
         [this](test::SelfCheckShell &, VisualPreviewsCheck::Paths &paths) {
             // Each snapshotter the check asks for is a new wrapper around a fresh engine
             // snapshotter, so every page the check loads is flattened.
             paths.makeSnapshotter = [this] {
                 return std::make_unique<FaultySnapshotter>(m_engine.makePageSnapshotter(),
                                                            FaultySnapshotter::Fault::flatPicture);
             };
         },
         {"svgRendered", "pageFixtureRendered"}},
        {"a picture arrives after the cancel",
         [this](test::SelfCheckShell &, VisualPreviewsCheck::Paths &paths) {
             // Same wrapping, but the fault only fires when the check cancels a run in progress.
             paths.makeSnapshotter = [this] {
                 return std::make_unique<FaultySnapshotter>(m_engine.makePageSnapshotter(),
                                                            FaultySnapshotter::Fault::lateAfterCancel);
             };
         },
         {"pageCancelled"}},
        {"the preview panel never shows its content",
         [](test::SelfCheckShell &shell, VisualPreviewsCheck::Paths &) {
             // A 5 ms timer keeps hiding the panel, so any step that needs it visible fails.
             PreviewPanel *panel = shell.delegate->menus()->previewPanel();
             auto *hide = new QTimer(panel);
             QObject::connect(hide, &QTimer::timeout, panel, [panel] { panel->hide(); });
             hide->start(5);
         },
         {"svgNativeViewRendered", "rasterPreviewOpened"}},
    };
    // Each case gets its own engine and parts through an explicit SetUp, repeating the fixture's
    // own for the first case. The TearDown at the end restores the parts before the next case
    // changes them again.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        test::SelfCheckShell shell;
        ASSERT_TRUE(shell.run->createDirectory());
        VisualPreviewsCheck::Paths paths = pathsFor(shell);
        c.fault(shell, paths);
        const QJsonObject record = VisualPreviewsCheck::verifyWith(*shell.run, paths);
        EXPECT_EQ(failedKeys(shell, record), c.keys) << QJsonDocument(record).toJson().toStdString();
        // No setLinkPreview call here, so the restored value is whatever the shell held before the
        // run; faults must not stop that restore.
        EXPECT_EQ(shell.model().preferences().linkPreview, Preferences::LinkPreview::manual);
        TearDown();
    }
}

// Without the raster's data the check finishes at once: the panels closed and
// the setting from before back in place.
TEST_F(VisualPreviewsCheckTest, theEarlyFinishStillClosesThePanelsAndRestoresTheSetting)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(shell.run->createDirectory());
    // Automatic differs from the manual value the check runs with, so a missing restore would
    // show.
    setLinkPreview(shell.model(), Preferences::LinkPreview::automatic);
    VisualPreviewsCheck::Paths paths = pathsFor(shell);
    // An empty raster makes the check finish early.
    paths.raster = [] { return QByteArray(); };

    const QJsonObject record = VisualPreviewsCheck::verifyWith(*shell.run, paths);

    // Only the raster key fails; everything checked before the early finish still holds.
    EXPECT_EQ(failedKeys(shell, record), std::set<std::string>({"rasterPreviewOpened"}));
    EXPECT_EQ(shell.model().preferences().linkPreview, Preferences::LinkPreview::automatic);
    EXPECT_FALSE(shell.delegate->menus()->previewPanel()->isVisible());
    EXPECT_FALSE(shell.delegate->palette()->isVisible());
    // No raster preview picture is written when the check finishes early.
    EXPECT_FALSE(QFileInfo::exists(shell.run->path(QStringLiteral("image-preview.png"))));
}

} // namespace
