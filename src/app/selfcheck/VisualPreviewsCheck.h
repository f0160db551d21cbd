#pragma once

#include "app/selfcheck/SelfCheckExpectations.h"
#include "core/clip/Clip.h"

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QImage;
class QWidget;

namespace ostrel {

class AppModel;
class PageSnapshotter;
class SelfCheckRun;

// The visual previews check ("--visual-smoke-only", "visual-result.json"; "visualPreviews" in the full run): the
// previews of pictures, SVG, web pages and links draw real content. It renders a sanitised SVG and an HTML page
// through a page snapshotter of its own, cancels such a snapshot, copies an AI hand-off prompt and opens the AI
// window, shows an SVG clip in the preview panel (in a web view that runs no scripts) and copies its markup back
// unchanged, runs the live phases when their arguments ask for them, and opens an image clip in the preview panel.
// What it sees goes into PNG files of the self-check folder.
namespace VisualPreviewsCheck {
inline const QString recordFile = QStringLiteral("visual-result.json");
inline const QString recordKey = QStringLiteral("visualPreviews");

// The fixtures.
inline const QString svgText = QStringLiteral(
    "<svg width=\"571\" height=\"147\" viewBox=\"0 0 571 147\"><rect x=\"4\" y=\"4\" width=\"563\" height=\"139\" "
    "rx=\"24\" fill=\"#1D1D1D\"/><circle cx=\"75\" cy=\"74\" r=\"34\" fill=\"#53AFFF\"/><text x=\"135\" y=\"95\" "
    "font-family=\"sans-serif\" font-size=\"54\" fill=\"white\">Ostrel SVG</text></svg>");
inline const QString pageFixture = QStringLiteral(
    "<html><body style='margin:0;background:#eff2f5'><header style='padding:40px;font:24px -apple-system'>Ostrel — "
    "preview fixture</header><h1 style='padding:40px;font:60px "
    "-apple-system'>ページのファーストビュー</h1></body></html>");
inline const QString cancellationPage = QStringLiteral("<h1>cancelled</h1>");
inline const QString handoffInput = QStringLiteral("選んだ文章だけです。");
inline const QString handoffInstruction = QStringLiteral("要約してください。");
inline const QString svgSource = QStringLiteral("描画テスト");
inline const QString unknownSource = QStringLiteral("取得元不明");

// What a picture must show to count as drawn: a colour each fixture paints
// over a large area (the SVG's plate, the page's background, the middle of the
// raster's gradient), within `probeTolerance` in each channel.
inline const QColor svgProbe{0x1D, 0x1D, 0x1D};
inline const QColor pageProbe{0xEF, 0xF2, 0xF5};
inline const QColor rasterStart{0x58, 0x56, 0xD6}; // indigo
inline const QColor rasterEnd{0x30, 0xB0, 0xC7}; // teal
inline const QColor rasterProbe{0x44, 0x83, 0xCE}; // halfway between them
inline constexpr int probeTolerance = 8;

// The raster fixture: 480 × 320, a 45° gradient from indigo to teal, as TIFF
// (empty when it cannot be encoded).
QByteArray rasterTIFF();

// How the check reaches the parts it drives. The defaults are the real paths;
// tests replace one at a time with a faulty variant to prove that the key
// watching it turns false.
struct Paths {
    // The check's own page snapshotter.
    std::function<std::unique_ptr<PageSnapshotter>()> makeSnapshotter;
    // Copies a clip as plain text to the model's pasteboard; true when written.
    std::function<bool(const Clip &clip)> copyPlain;
    // The raster fixture's data; empty: the check finishes at once.
    std::function<QByteArray()> raster;
};

// The real paths for this model.
Paths realPaths(AppModel &model);

// What each key of the record must hold (for a run with these arguments).
QList<Expectation> expectations(const QStringList &arguments = {});
// The snapshots (without ".png") the check must leave in the self-check folder.
const QStringList &snapshots();

// The check over these paths (tests hand in faulty ones).
QJsonObject verifyWith(SelfCheckRun &run, const Paths &paths);
QJsonObject verify(SelfCheckRun &run);

} // namespace VisualPreviewsCheck

} // namespace ostrel
