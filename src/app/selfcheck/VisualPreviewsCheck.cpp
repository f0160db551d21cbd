#include "app/selfcheck/VisualPreviewsCheck.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/selfcheck/LiveLinkCheck.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/shell/application/AIWindows.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/panels/PreviewPanel.h"
#include "app/views/ai/AIWindowController.h"
#include "app/views/previews/WebPreviewParts.h"
#include "app/views/webpreview/WebPreviewLoader.h"
#include "core/ai/AIHandoff.h"
#include "core/clip/SVGPreview.h"
#include "core/pasteboard/Pasteboard.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace ostrel::VisualPreviewsCheck {

namespace {

using Kind = Expectation::Kind;

const QString check = QStringLiteral("visual");

struct Keys : RecordKeys {
    Key svgRendered{this, "svgRendered"};
    Key pageFixtureRendered{this, "pageFixtureRendered"};
    Key pageCancelled{this, "pageCancelled"};
    Key handoffCopied{this, "handoffCopied"};
    Key aiAppLaunched{this, "aiAppLaunched", Kind::isFalse};
    Key compactPreview{this, "compactPreview"};
    Key svgNativeViewRendered{this, "svgNativeViewRendered"};
    Key svgOriginalPreserved{this, "svgOriginalPreserved"};
    Key liveLink{this, LiveLinkCheck::recordKey, Kind::record, &LiveLinkCheck::expectations};
    Key rasterPreviewOpened{this, "rasterPreviewOpened"};
};

const Keys &keys() { return RecordKeys::of<Keys>(); }

// The Part's waits for web content: at most 100 tests, 0.1 s apart.
constexpr int pollMs = 100;
constexpr int pollAttempts = 100;

// Tests `done` at once and then every 0.1 s, at most `attempts` times in all.
bool poll(const std::function<bool()> &done, int attempts = pollAttempts)
{
    for (int attempt = 1;; ++attempt) {
        if (done())
            return true;
        if (attempt >= attempts)
            return false;
        SelfCheckRun::wait(pollMs);
    }
}

// A picture that shows the fixture: not one flat colour, and the fixture's probe colour somewhere in it.
bool shows(const QImage &image, const QColor &probe)
{
    return SelfCheckElements::informative(image, {}) && SelfCheckElements::containsColor(image, probe, probeTolerance);
}

// Writes `image` as "<name>.png"; nothing for no image. A picture that does
// not read back is counted by the run as not written.
void writeImage(SelfCheckRun &run, const QString &name, const QImage &image) { run.writePicture(name, image); }

// What a view shows now, without its window's frame (null for no view).
QImage render(QWidget *view) { return view ? view->grab().toImage() : QImage(); }

// The model's pasteboard as plain text (empty without any).
QString pasteboardText(AppModel &model)
{
    const std::optional<QByteArray> bytes = model.pasteboard().data(0, PasteboardType::string);
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

// Loads markup into the check's own snapshot: cancels what runs, then loads it with no base address.
void loadHTML(PageSnapshotter &snapshot, const QString &html)
{
    snapshot.cancel();
    snapshot.loadHTML(html);
}

// The own snapshot's wait: ends as soon as it is not loading, at the latest after 10 s.
void waitForSnapshot(PageSnapshotter &snapshot)
{
    poll([&snapshot] { return !snapshot.loading(); });
}

void setLinkPreview(AppModel &model, Preferences::LinkPreview value)
{
    Preferences preferences = model.preferences();
    preferences.linkPreview = value;
    model.setPreferences(preferences);
}

// Writes the remembered link-preview setting back however the check returns.
class LinkPreviewRestore {
public:
    explicit LinkPreviewRestore(AppModel &model) : m_model(model), m_value(model.preferences().linkPreview) {}
    ~LinkPreviewRestore() { setLinkPreview(m_model, m_value); }
    LinkPreviewRestore(const LinkPreviewRestore &) = delete;
    LinkPreviewRestore &operator=(const LinkPreviewRestore &) = delete;

private:
    AppModel &m_model;
    Preferences::LinkPreview m_value;
};

// Opens the quick panel with the newest history group and pins the preview on `clip`.
void previewPinned(AppDelegate &shell, const Clip &clip)
{
    shell.palette()->togglePanel(true, false, true);
    PreviewState &preview = shell.model()->previewState();
    preview.setPreviewPinned(true);
    preview.select(clip, false);
}

} // namespace

QByteArray rasterTIFF()
{
    QImage image(480, 320, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // 45° from the lower left corner to the upper right one, as the angle
        // counts in a space whose y axis points up.
        QLinearGradient gradient(QPointF(0, 320), QPointF(480, 0));
        gradient.setColorAt(0, rasterStart);
        gradient.setColorAt(1, rasterEnd);
        painter.fillRect(image.rect(), gradient);
    }
    QByteArray tiff;
    QBuffer buffer(&tiff);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "tiff");
    return writer.write(image) ? tiff : QByteArray();
}

Paths realPaths(AppModel &model)
{
    Paths paths;
    paths.makeSnapshotter = [] { return WebPreviewLoader::makePageSnapshotter(); };
    paths.copyPlain = [&model](const Clip &clip) { return model.copy(clip, {.plain = true}); };
    paths.raster = [] { return rasterTIFF(); };
    return paths;
}

QList<Expectation> expectations(const QStringList &arguments) { return keys().table(arguments); }

const QStringList &snapshots()
{
    static const QStringList names{
        QStringLiteral("svg-rendered"),    QStringLiteral("page-fixture"),    QStringLiteral("ai-handoff"),
        QStringLiteral("svg-native-view"), QStringLiteral("compact-preview"), QStringLiteral("image-preview"),
    };
    return names;
}

QJsonObject verify(SelfCheckRun &run) { return verifyWith(run, realPaths(run.model())); }

QJsonObject verifyWith(SelfCheckRun &run, const Paths &paths)
{
    AppDelegate &shell = run.shell();
    AppModel &model = run.model();
    const Keys &k = keys();
    CheckRecord record(run, check, k);
    const int launchesBefore = SelfCheckCounters::read(run.counters().launches);

    // Preparation: clicks elsewhere no longer close the panels the check opens.
    record.step(QStringLiteral("preparation"));
    if (model.isSelfCheck())
        shell.removeOutsideMonitor();
    const LinkPreviewRestore restore(model);
    setLinkPreview(model, Preferences::LinkPreview::manual);

    // The SVG page, through the check's own snapshot.
    const Clip svgClip = Clip::fromText(svgText, svgSource);
    std::unique_ptr<PageSnapshotter> snapshot;
    record.probe(k.svgRendered, [&] {
        snapshot = paths.makeSnapshotter();
        if (const std::optional<SVGPreview> svg = SVGPreview::parse(svgText)) {
            loadHTML(*snapshot, svg->html());
            waitForSnapshot(*snapshot);
        }
        return shows(snapshot->image(), svgProbe);
    });
    writeImage(run, QStringLiteral("svg-rendered"), snapshot->image());

    record.probe(k.pageFixtureRendered, [&] {
        loadHTML(*snapshot, pageFixture);
        waitForSnapshot(*snapshot);
        return shows(snapshot->image(), pageProbe);
    });
    writeImage(run, QStringLiteral("page-fixture"), snapshot->image());

    record.probe(k.pageCancelled, [&] {
        loadHTML(*snapshot, cancellationPage);
        snapshot->cancel();
        SelfCheckRun::wait(300);
        return !snapshot->loading() && snapshot->image().isNull();
    });

    // The AI hand-off: the prompt on the pasteboard, the AI window on the input.
    record.probe(k.handoffCopied, [&] {
        const QString prompt = AIHandoff::prompt(handoffInput, handoffInstruction);
        const bool promptCopied = paths.copyPlain(Clip::fromText(prompt, unknownSource));
        return promptCopied && pasteboardText(model) == prompt;
    });
    shell.showAI(Clip::fromText(handoffInput, unknownSource));
    SelfCheckRun::wait(400);
    if (AIWindows *windows = shell.aiWindows(); windows && !windows->windows().isEmpty()) {
        const std::shared_ptr<AIWindowController> last = windows->windows().last();
        run.snapshot(QStringLiteral("ai-handoff"), last->window());
        if (last->window())
            last->window()->close();
    }

    // The SVG clip in the preview panel.
    PreviewPanel *panel = shell.menus()->previewPanel();
    record.probe(k.compactPreview, [&] {
        model.history().addHistory(svgClip, true);
        previewPinned(shell, svgClip);
        SelfCheckRun::wait(700);
        return panel->frameGeometry().size() == QSize(360, 400);
    });

    record.probe(k.svgNativeViewRendered, [&] {
        QWidget *web = SelfCheckElements::firstWebView(panel->content());
        if (!web)
            return false;
        // The page draws once the engine has loaded it; the same limit as a snapshot's.
        QImage picture;
        poll([&] {
            picture = render(web);
            return shows(picture, svgProbe);
        });
        writeImage(run, QStringLiteral("svg-native-view"), picture);
        return shows(picture, svgProbe) && WebPreviewParts::current().scriptsDisabled(web);
    });
    writeImage(run, QStringLiteral("compact-preview"), render(panel->content()));

    record.probe(k.svgOriginalPreserved, [&] {
        const bool svgCopied = paths.copyPlain(svgClip);
        return svgCopied && pasteboardText(model) == svgText;
    });

    // The live phases, each only when its argument names a page.
    record.probe(k.liveLink, [&] {
        QJsonObject liveLink = LiveLinkCheck::notRequested();
        LiveLinkCheck::liveLinkPhase(run, liveLink);
        LiveLinkCheck::scrollPhase(run, liveLink);
        return liveLink;
    });

    // An image clip in the preview panel.
    record.probe(k.rasterPreviewOpened, [&] {
        const QByteArray tiff = paths.raster();
        if (tiff.isEmpty())
            return false;
        const Clip rasterClip
            = Clip::make(ClipKind::image, ClipText(), {Representation{PasteboardType::tiff, tiff, 0}}, unknownSource);
        model.history().addHistory(rasterClip, true);
        previewPinned(shell, rasterClip);
        SelfCheckRun::wait(550);
        // The picture is decoded in the background: drawn once it arrived.
        QImage picture;
        poll([&] {
            picture = render(panel->content());
            return shows(picture, rasterProbe);
        });
        writeImage(run, QStringLiteral("image-preview"), picture);
        const std::optional<Clip> &previewed = model.previewState().preview();
        return shows(picture, rasterProbe) && previewed && previewed->id == rasterClip.id && panel->isVisible();
    });
    record.put(k.aiAppLaunched, SelfCheckCounters::read(run.counters().launches) > launchesBefore);

    record.step(QStringLiteral("finish"));
    shell.menus()->closePanels();
    // Without the engine the pages stay plain and their verdicts fail: say why beside them.
    if (WebPreviewLoader::state() == WebPreviewLoader::State::failed)
        run.explain(QStringLiteral("web engine"),
                    QStringLiteral("not started: %1").arg(WebPreviewLoader::failureReason()));
    return record.record();
}

} // namespace ostrel::VisualPreviewsCheck
