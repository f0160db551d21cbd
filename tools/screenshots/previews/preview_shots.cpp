// Renders the preview card and the quick palette with fixture clips to PNG files.
#include "app/kit/theme/Theme.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/palette/QuickPaletteView.h"
#include "app/views/previews/ClipPreviewContent.h"
#include "app/views/previews/CompactPreview.h"
#include "app/views/previews/MagnifiablePreviewImage.h"
#include "app/views/previews/PreviewView.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

#include <cstdio>

using namespace ostrel;

namespace {

// Runs the event loop for a fixed time, whether or not anything is pending, in slices of at most
// 20 ms. Layouts, repaints and queued signals then land before a grab. The default is 150 ms.
void settle(int ms = 150)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Polls done between event-loop slices until it returns true or ms milliseconds pass. The result
// is one more call to done(), so a condition met during the last slice still counts as success.
bool waitFor(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Encodes the image as PNG bytes in memory. These bytes become the payload of image clip
// representations and of the picture file written to the scratch folder.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A landscape-like picture with a little text, so the lens has detail to show.
QImage photo()
{
    // Draws a sky gradient and two hills. The hill centres lie below the 800 px bottom edge, so
    // only their tops show: 900 − 380 = 520 and 950 − 420 = 530.
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(0x8ec5fc));
    sky.setColorAt(1, QColor(0xe0c3fc));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x2e7d32));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(300, 900), 600, 380);
    painter.setBrush(QColor(0x1b5e20));
    painter.drawEllipse(QPoint(950, 950), 600, 420);
    painter.setBrush(QColor(0xfdd835));
    painter.drawEllipse(QPoint(950, 180), 90, 90);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(56);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(60, 60, 800, 100), Qt::AlignLeft, QStringLiteral("夏の高原 2026"));
    return image;
}

// A QR-like pattern (finder squares and random modules).
QImage qrPicture()
{
    // 29 modules of 8 px each give a 232 × 232 image.
    const int modules = 29;
    const int scale = 8;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // With a fixed seed, every run draws the same modules, so pictures from different runs can be
    // compared.
    QRandomGenerator random(20261214);
    // Draws a finder as three nested squares: 7 modules black, 5 white, then 3 black, each inset
    // by one module.
    const auto finder = [&](int x, int y) {
        painter.fillRect(x * scale, y * scale, 7 * scale, 7 * scale, Qt::black);
        painter.fillRect((x + 1) * scale, (y + 1) * scale, 5 * scale, 5 * scale, Qt::white);
        painter.fillRect((x + 2) * scale, (y + 2) * scale, 3 * scale, 3 * scale, Qt::black);
    };
    // The random modules are drawn first, so the separators and finders drawn afterwards cover
    // them.
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (random.bounded(2))
                painter.fillRect(x * scale, y * scale, scale, scale, Qt::black);
    // Places finders at the top-left, top-right (x = 22) and bottom-left (y = 22) corners.
    for (auto [x, y] : {std::pair{0, 0}, {modules - 7, 0}, {0, modules - 7}}) {
        // Clears an 8 × 8 white border around each finder. A non-zero coordinate starts one module
        // earlier so the border falls on the inner side. For example, x = 22 clears modules 21 to
        // 28, while x = 0 clears 0 to 7.
        painter.fillRect((x ? x - 1 : 0) * scale, (y ? y - 1 : 0) * scale, 8 * scale, 8 * scale, Qt::white);
        finder(x, y);
    }
    return image;
}

// Carries the output folder, the scratch folder and the model that every card shares. The model
// must be set before card() is called.
struct Shots {
    QString out;
    QString scratch;
    std::unique_ptr<AppModel> model;

    // Waits for pending events, then grabs the widget and writes it to the output folder. It
    // prints the path on success and a message on failure, and the run continues either way.
    void save(QWidget &widget, const char *name)
    {
        settle();
        const QString path = QDir(out).filePath(QString::fromLatin1(name));
        if (!widget.grab().save(path))
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    }

    // Each card gets a fresh PreviewView on the shared model. The clip is shown, and the call
    // waits up to 5 s for its content to render. adjust then runs on the laid-out view before the
    // grab. Finally the preview is cleared, so the next card, and the empty view at the end, start
    // with no clip.
    void card(const Clip &clip, const char *name, const std::function<void(PreviewView &)> &adjust = {})
    {
        PreviewView view(previewModel(*model));
        view.setAutoFillBackground(true);
        view.resize(360, 400);
        view.show();
        model->previewState().setPreview(clip);
        // A view can have no card or no content. The render wait happens only when both exist;
        // otherwise the card just settles.
        if (view.card() && view.card()->content())
            waitFor([&] { return view.card()->content()->rendered(); });
        settle();
        if (adjust)
            adjust(view);
        save(view, name);
        model->previewState().setPreview(std::nullopt);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The application's own look, light unless a shot asks for dark.
    Theme theme(nullptr);
    theme.setAppearance(QStringLiteral("light"));
    theme.applyToApplication(true);
    if (argc < 3) {
        std::fprintf(stderr, "usage: preview_shots <output folder> <scratch folder>\n");
        return 2;
    }
    Shots shots{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), nullptr};
    AppModel::Services services;
    services.pasteboard = std::make_shared<MemoryPasteboard>();
    services.workspace = std::make_shared<FakeWorkspace>();
    services.keys = std::make_shared<FakeKeySynthesizer>();
    auto accessibility = std::make_shared<FakeAccessibility>();
    accessibility->trusted = true;
    services.accessibility = accessibility;
    services.scheduler = std::make_shared<QtScheduler>();
    services.keyStore = std::make_shared<MemoryKeyStore>();
    // Puts the model's application directory under the scratch folder, so anything the model
    // writes stays there.
    services.applicationDirectory = QDir(shots.scratch).filePath(QStringLiteral("Ostrel"));
    shots.model = std::make_unique<AppModel>(services);
    AppModel &model = *shots.model;

    // The preview card, kind by kind.
    shots.card(Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, png(photo()), 0}},
                          QStringLiteral("写真")),
               "preview-image.png", [](PreviewView &view) {
                   // Hands trackMenuPointer the global position a third of the way across and a
                   // quarter of the way down the picture. For a 300 × 240 picture, that is local
                   // (100, 60).
                   if (auto *image = view.findChild<MagnifiablePreviewImage *>())
                       image->trackMenuPointer(QPointF(image->picture()->mapToGlobal(
                           QPoint(image->picture()->width() / 3, image->picture()->height() / 4))));
               });
    {
        // The picture focused from the keyboard, its context menu open on the
        // centred lens's action.
        PreviewView view(previewModel(model));
        view.setAutoFillBackground(true);
        // The window gets a known position because the shot below is taken from the screen, not
        // from the widget.
        view.setGeometry(100, 100, 360, 400);
        view.show();
        model.previewState().setPreview(Clip::make(ClipKind::image, QString(),
                                                   {Representation{PasteboardType::png, png(photo()), 0}},
                                                   QStringLiteral("写真")));
        if (view.card() && view.card()->content())
            waitFor([&] { return view.card()->content()->rendered(); });
        settle();
        if (auto *image = view.findChild<MagnifiablePreviewImage *>()) {
            // The window is activated and the picture is focused with a tab reason, so it shows
            // keyboard focus, as it would after tabbing.
            view.activateWindow();
            image->picture()->setFocus(Qt::TabFocusReason);
            settle(300);
            const QString path = QDir(shots.out).filePath(QStringLiteral("preview-image-lens-menu.png"));
            // The timer is armed before the event is sent, so it fires while the menu is up. A
            // screen grab is used because the menu is its own popup window. Closing the active
            // popup afterwards ends the menu.
            QTimer::singleShot(500, [&view, path] {
                // The area is the window frame widened by 200 px to the right, so a menu that
                // extends past the window still fits in the picture.
                const QRect area = view.frameGeometry().adjusted(0, 0, 200, 0);
                const QImage screen
                    = view.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
                std::printf("%s\n", screen.save(path) ? qPrintable(path) : "could not write the lens menu");
                if (QWidget *menu = QApplication::activePopupWidget())
                    menu->close();
            });
            // The keyboard-reason event is aimed at the picture's centre, where the centred lens
            // sits.
            const QPoint at(image->picture()->width() / 2, image->picture()->height() / 2);
            QContextMenuEvent event(QContextMenuEvent::Keyboard, at, image->picture()->mapToGlobal(at));
            QApplication::sendEvent(image->picture(), &event);
        }
        model.previewState().setPreview(std::nullopt);
    }
    // This QR clip carries both the decoded text and the code's PNG, so the card has a picture and
    // a payload to show.
    Clip qr = Clip::make(ClipKind::qr, QStringLiteral("WIFI:S:Ostrel-Guest;T:WPA;P:example;;"),
                         {Representation{PasteboardType::string, "WIFI:S:Ostrel-Guest;T:WPA;P:example;;", 0},
                          Representation{PasteboardType::png, png(qrPicture()), 0}},
                         QStringLiteral("QR読取"));
    shots.card(qr, "preview-qr.png");
    Clip color = Clip::fromText(QStringLiteral("#1D6FE0"), QStringLiteral("カラーピッカー"));
    shots.card(color, "preview-color.png");
    const QString svg
        = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 120 80\" onload=\"alert(1)\">\n"
                         "  <rect width=\"120\" height=\"80\" rx=\"10\" fill=\"#1D6FE0\"/>\n"
                         "  <circle cx=\"40\" cy=\"40\" r=\"22\" fill=\"#fff\"/>\n"
                         "  <text x=\"70\" y=\"46\" fill=\"#fff\" font-size=\"16\">Ostrel</text>\n"
                         "</svg>");
    // The picture / code switch, light and dark: the chosen side must read as chosen in both.
    for (const bool dark : {false, true}) {
        // Each pass switches the theme first, so both SVG cards in that pass render in the same
        // appearance.
        theme.setAppearance(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        shots.card(Clip::fromText(svg, QStringLiteral("エディタ")), dark ? "preview-svg-dark.png" : "preview-svg.png");
        shots.card(Clip::fromText(svg, QStringLiteral("エディタ")),
                   dark ? "preview-svg-code-dark.png" : "preview-svg-code.png", [](PreviewView &view) {
                       // The code view is turned on only after the content has rendered, so the
                       // shot shows the switched side.
                       if (view.card() && view.card()->content())
                           view.card()->content()->setShowCode(true);
                   });
    }
    // The later shots go back to the light appearance.
    theme.setAppearance(QStringLiteral("light"));
    QString longText;
    // Builds 40 numbered lines of text, far more than a 400 px card can hold.
    for (int i = 1; i <= 40; ++i)
        longText += QStringLiteral("%1. 東京の明日の天気は晴れのち曇り、最高気温は十八度の予想です。"
                                   "折りたたみ傘があると安心です。\n")
                        .arg(i);
    // Pinning is on only for the long-text card and is turned off right after, so no other shot
    // shows a pinned preview.
    model.previewState().setPreviewPinned(true);
    shots.card(Clip::fromText(longText, QStringLiteral("メモ")), "preview-long-text.png");
    model.previewState().setPreviewPinned(false);
    // Writes a real 600 × 400 PNG into the scratch folder, so the file clip points at a file that
    // exists.
    const QString file = QDir(shots.scratch).filePath(QStringLiteral("設計図.png"));
    QFile picture(file);
    picture.open(QIODevice::WriteOnly);
    picture.write(png(photo().scaled(600, 400)));
    picture.close();
    shots.card(Clip::make(ClipKind::file, file,
                          {Representation{PasteboardType::fileURL, QUrl::fromLocalFile(file).toEncoded(), 0}},
                          QStringLiteral("ファイルマネージャー")),
               "preview-file.png");
    {
        // No preview is set here, because each card() call cleared its own, so this view shows the
        // empty state.
        PreviewView empty(previewModel(model));
        empty.setAutoFillBackground(true);
        empty.resize(360, 400);
        empty.show();
        shots.save(empty, "preview-empty.png");
    }

    // The palette.
    QList<Clip> clips = model.clips();
    const QStringList texts = {QStringLiteral("お世話になっております。明日の打ち合わせは10時からでお願いします。"),
                               QStringLiteral("https://example.com/docs/getting-started"),
                               QStringLiteral("#1D6FE0"),
                               QStringLiteral("SELECT id, name FROM clips WHERE used_at > now();"),
                               QStringLiteral("東京都千代田区丸の内1-1-1"),
                               QStringLiteral("Thanks! I'll send the draft over tonight.")};
    // 45 clips cycle through the six texts. From the seventh clip on, a suffix keeps each text
    // distinct: i = 8 gives texts[2] + " (8)".
    for (int i = 0; i < 45; ++i) {
        Clip clip
            = Clip::fromText(texts[i % texts.size()] + (i >= texts.size() ? QStringLiteral(" (%1)").arg(i) : QString()),
                             QStringLiteral("テスト"));
        // Each clip is moved back 3700 s times its index, so the last one is 44 × 3700 = 162800 s,
        // about 45 hours, older than the first.
        clip.createdAt = clip.createdAt - double(i) * 3700;
        clip.usedAt = clip.createdAt;
        clips.append(clip);
    }
    model.commit(clips);
    // Saves four templates, three in 仕事 and one in 個人. The 空の下書き template is given an empty body.
    for (const auto &[name, folder] : {std::pair{QStringLiteral("挨拶"), QStringLiteral("仕事")},
                                       {QStringLiteral("署名"), QStringLiteral("仕事")},
                                       {QStringLiteral("住所"), QStringLiteral("個人")},
                                       {QStringLiteral("空の下書き"), QStringLiteral("仕事")}}) {
        Clip clip = Clip::fromText(name == QStringLiteral("空の下書き") ? QString() : name + QStringLiteral("の本文"),
                                   QString())
                        .asTemplate(name, folder, {});
        model.editing().saveTemplate(clip);
    }
    QuickPaletteView palette(paletteModel(model));
    palette.resize(360, 560);
    palette.show();
    settle(300);
    shots.save(palette, "palette-groups.png");
    // Sets a query that matches no clip, to capture the no-match state.
    model.palette().setQuery(QStringLiteral("存在しない言葉"));
    settle(300);
    shots.save(palette, "palette-no-match.png");
    // Clears the query first, so the folder view below is not filtered.
    model.palette().setQuery(QString());
    model.palette().switchQuickScope(true);
    model.palette().enterQuickFolder(QStringLiteral("仕事"));
    settle(300);
    shots.save(palette, "palette-folder.png");
    // Leaves the quick scope and opens the first history group. The longer wait gives the group
    // time to open before the grab.
    model.palette().switchQuickScope(false);
    model.palette().enterHistoryGroup(0);
    settle(600);
    shots.save(palette, "palette-open-group.png");
    return 0;
}
