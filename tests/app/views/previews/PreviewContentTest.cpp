/*
 * Widget tests for the clip preview. Each test builds a ClipPreviewContent, CompactPreview or
 * PreviewView on the fixture's model and shows it. It then checks the children it finds by object
 * name, along with their text, visibility and pixels. Content previews load in the background, so
 * most tests wait on rendered() before looking. Preference changes go through
 * model->setPreferences(), and the shown clip goes through model->previewState(). Each test calls
 * start() before it touches model.
 */
#include "PreviewTestSupport.h"
#include "fixtures/AppModelFixture.h"

#include "TestSupport.h"
#include <QCoreApplication>

#include "app/kit/theme/Theme.h"
#include "app/kit/thumbnails/PreviewLoading.h"
#include "app/views/previews/ClipPreviewContent.h"
#include "app/views/previews/CompactPreview.h"
#include "app/views/previews/MagnifiablePreviewImage.h"
#include "app/views/previews/PreviewView.h"
#include "fixtures/PreviewModelOf.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class Previews : public AppModelFixture {
protected:
    // A preview whose background load has delivered.
    std::unique_ptr<ClipPreviewContent> loaded(const Clip &clip, bool inlineForm = false)
    {
        auto view = std::make_unique<ClipPreviewContent>(previewModelOf(*model), clip, inlineForm);
        // A fixed 340×400 size keeps the pixel samples taken later, such as the swatch centre and
        // the plate margin, on the same coordinates each run.
        view->resize(340, 400);
        view->show();
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot return from a function that has
        // a value; a view that never renders still comes back, and the later lookups fail instead.
        EXPECT_TRUE(waitUntil([&] { return view->rendered(); }));
        // Laid out (the body made for the result lays itself out in posted events).
        QCoreApplication::processEvents();
        // The second pass delivers events that were posted while the first batch was being
        // handled.
        QCoreApplication::processEvents();
        return view;
    }

    template <typename T>
    static T *find(const QWidget &root, const char *name)
    {
        // findChild searches every descendant, not only direct children, and yields null when no
        // widget of type T has that object name; the "absent" checks rely on that null.
        return root.findChild<T *>(QString::fromUtf8(name));
    }
};

} // namespace

TEST_F(Previews, EachKindShowsItsParts)
{
    start();
    // For each case, every name in present must be found under the view and every name in absent
    // must not be.
    struct Case {
        const char *name;
        Clip clip;
        std::vector<const char *> present;
        std::vector<const char *> absent;
    };
    // An image that also carries text, so both the picture and the text are expected.
    Clip screenshot = imageClip(solid(200, 100, Qt::darkCyan), ClipKind::image, QStringLiteral("読み取った文字"));
    Case cases[] = {
        {"image", imageClip(solid(300, 150, Qt::blue)), {"previewImage", "imagePlate"}, {"previewText", "fileNote"}},
        {"qr",
         imageClip(solid(50, 50, Qt::black), ClipKind::qr, QStringLiteral("QRの中身")),
         {"previewImage", "qrPlate", "previewText"},
         {"webAddress"}},
        {"colour",
         Clip::fromText(QStringLiteral("  #12AB3c\n"), QString()),
         {"colorSwatch", "previewText"},
         {"previewImage"}},
        {"short colour", Clip::fromText(QStringLiteral("#abc"), QString()), {"previewText"}, {"colorSwatch"}},
        {"text", Clip::fromText(QStringLiteral("東京の天気は晴れ"), QString()), {"previewText"}, {"previewImage"}},
        {"screenshot", screenshot, {"previewImage", "previewText"}, {}},
        {"web", Clip::fromText(QStringLiteral("https://example.com/a"), QString()), {"webAddress"}, {"previewText"}},
        {"file", fileClip(QStringLiteral("/nonexistent/a.txt")), {"fileNote", "previewText"}, {"previewImage"}},
    };
    // Both colour cases are forced to ClipKind::color after construction, so the view's own
    // parsing decides the outcome. The padded six-digit value gets a swatch, while the three-digit
    // "#abc" shows only as text.
    cases[2].clip.kind = ClipKind::color;
    cases[3].clip.kind = ClipKind::color;
    for (const Case &c : cases) {
        // The view is destroyed at the end of each pass, so every case starts from a fresh widget
        // tree.
        const auto view = loaded(c.clip);
        for (const char *name : c.present)
            EXPECT_TRUE(find<QWidget>(*view, name)) << c.name << ": " << name;
        for (const char *name : c.absent)
            EXPECT_FALSE(find<QWidget>(*view, name)) << c.name << ": " << name;
    }
}

TEST_F(Previews, SwatchIsTheTrimmedColourAndQrSitsOnAWhitePlate)
{
    start();
    // The leading spaces and trailing newline must be trimmed before parsing, or no swatch colour
    // 0x12,0xAB,0x3C could come out.
    Clip colour = Clip::fromText(QStringLiteral("  #12AB3C\n"), QString());
    auto view = loaded(colour);
    QWidget *swatch = find<QWidget>(*view, "colorSwatch");
    ASSERT_TRUE(swatch);
    // The swatch is 100 high, so sampling at y=50 and half the width reads its middle.
    EXPECT_EQ(swatch->height(), 100);
    const QImage grabbed = swatch->grab().toImage();
    EXPECT_EQ(QColor(grabbed.pixel(grabbed.width() / 2, 50)), QColor(0x12, 0xAB, 0x3C));

    // Assigning to view destroys the colour preview before the QR one is shown.
    view = loaded(imageClip(solid(60, 60, Qt::black), ClipKind::qr, QStringLiteral("x")));
    QWidget *plate = find<QWidget>(*view, "qrPlate");
    ASSERT_TRUE(plate);
    // The picture takes its place once the plate's layout has run.
    QImage platePixels;
    // Grabs repeat until the sample at (20,20) turns black, the colour of the 60×60 picture.
    EXPECT_TRUE(waitUntil([&] {
        platePixels = plate->grab().toImage();
        return QColor(platePixels.pixel(20, 20)) == QColor(Qt::black);
    })) << "the picture never reached the plate";
    // y=6 lies halfway into the margin above the picture, where only the plate's white can show.
    EXPECT_EQ(QColor(platePixels.pixel(platePixels.width() / 2, 6)), QColor(Qt::white)); // the 12-pixel margin
}

TEST_F(Previews, PreviewImagesOffLeavesOnlyTheText)
{
    start();
    // Preferences are copied out, changed and written back whole; this test and the next use the
    // same pattern.
    Preferences preferences = model->preferences();
    preferences.previewImages = false;
    model->setPreferences(preferences);
    const auto view
        = loaded(imageClip(solid(200, 100, Qt::darkCyan), ClipKind::image, QStringLiteral("読み取った文字")));
    // With pictures off, the image clip keeps its text part and loses its picture.
    EXPECT_FALSE(find<QWidget>(*view, "previewImage"));
    EXPECT_TRUE(find<QWidget>(*view, "previewText"));
}

// A preference change reaches the preview only where it shows that
// preference: an unrelated one leaves the zoom, the lens and the SVG page as
// they were; the content font reaches the text in place; the picture switch
// takes the picture away.
TEST_F(Previews, OnlyThePreferencesItShowsChangeThePreview)
{
    start();
    const auto view
        = loaded(imageClip(solid(200, 100, Qt::darkCyan), ClipKind::image, QStringLiteral("読み取った文字")));
    // QPointer reads null once the widget is deleted, so kept() can tell an intact part from a
    // rebuilt one.
    QPointer<MagnifiablePreviewImage> image = find<MagnifiablePreviewImage>(*view, "previewImage");
    ASSERT_TRUE(image);
    image->zoomIn();
    image->zoomIn();
    // Two zoom steps reach 4. A rebuilt image widget would lose this state, so it serves as the
    // marker.
    ASSERT_EQ(image->zoom(), 4);
    const auto svg = loaded(Clip::fromText(svgText, QString()));
    QPointer<QWidget> page = find<QWidget>(*svg, "svgPageStandIn");
    ASSERT_TRUE(page);
    // Still shown by the preview (a rebuilt preview takes the old parts out).
    const auto kept = [](const QWidget &root, const QWidget *part) { return part && root.isAncestorOf(part); };

    Preferences preferences = model->preferences();
    // Three preferences the preview does not show are changed in a single write. Neither the
    // zoomed image nor the SVG page may be replaced.
    preferences.showNumbers = !preferences.showNumbers;
    preferences.linkPreview = Preferences::LinkPreview::automatic;
    preferences.pauseBadge = !preferences.pauseBadge;
    model->setPreferences(preferences);
    ASSERT_TRUE(kept(*view, image));
    EXPECT_EQ(image->zoom(), 4);
    EXPECT_TRUE(image->centeredZoom());
    EXPECT_TRUE(kept(*svg, page));

    // The font size must reach the existing text editor as pixelSize 23, while the image widget
    // stays the same object with its zoom.
    preferences.fontSize = 23;
    model->setPreferences(preferences);
    ASSERT_TRUE(kept(*view, image));
    EXPECT_EQ(image->zoom(), 4);
    EXPECT_EQ(find<QPlainTextEdit>(*view, "previewText")->font().pixelSize(), 23);
    EXPECT_TRUE(kept(*svg, page));

    // Only the image preview is rebuilt without its picture. The SVG page stays under its own
    // preview.
    preferences.previewImages = false;
    model->setPreferences(preferences);
    EXPECT_FALSE(kept(*view, image));
    EXPECT_TRUE(kept(*svg, page));
}

TEST_F(Previews, SvgLoadsThenShowsPictureCaptionAndCode)
{
    start();
    Clip clip = Clip::fromText(svgText, QString());
    // Built directly instead of through loaded(), so the loading state can be checked before the
    // background render finishes.
    ClipPreviewContent view(previewModelOf(*model), clip);
    view.show();
    EXPECT_TRUE(find<QLabel>(view, "svgLoading"));
    ASSERT_TRUE(waitUntil([&] { return view.rendered(); }));
    EXPECT_TRUE(find<QWidget>(view, "svgPageStandIn"));
    ASSERT_TRUE(find<QLabel>(view, "svgDimensions"));
    // The 24 × 24 comes from the viewBox in svgText.
    EXPECT_EQ(find<QLabel>(view, "svgDimensions")->text(), QStringLiteral("24 × 24 · SVG"));
    EXPECT_FALSE(find<QLabel>(view, "svgSimplified"));
    // Clicking the code side creates svgCode, whose text must equal the clip text exactly.
    find<QPushButton>(view, "svgShowCode")->click();
    ASSERT_TRUE(find<QPlainTextEdit>(view, "svgCode"));
    EXPECT_EQ(find<QPlainTextEdit>(view, "svgCode")->toPlainText(), svgText);
}

// The chosen side of the 画像/コード switch reads as chosen in both schemes:
// filled with the accent, the other side not (in the dark scheme a pressed
// look drew the chosen side darker than the other, as if it were off).
TEST_F(Previews, TheChosenSideOfTheSvgSwitchIsFilledWithTheAccentInBothSchemes)
{
    start();
    Theme theme(nullptr);
    // Resets the application style sheet and palette when the test ends, so the theme applied here
    // does not carry into later tests.
    const auto restore = qScopeGuard([] {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
    });
    // The fill in the middle of a segment's left margin (away from its text).
    const auto fill = [](QPushButton *button) {
        const QImage picture = button->grab().toImage();
        // Sampling at one twelfth of the width and half the height lands in the segment's left
        // margin, clear of its label.
        return picture.pixelColor(picture.width() / 12, picture.height() / 2);
    };
    const auto near = [](const QColor &a, const QColor &b) {
        // Sums the absolute red, green and blue differences. For example, (10,20,30) against
        // (14,16,33) gives 4+4+3=11, which is within 12 and counts as near.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
    };
    for (const QString &scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(scheme.toStdString());
        theme.setAppearance(scheme);
        theme.applyToApplication(true);
        // The accent is read after the scheme is applied, so each pass compares against that
        // scheme's own colour.
        const QColor accent = theme.colors().accent;
        const auto view = loaded(Clip::fromText(svgText, QString()));
        for (bool code : {false, true}) {
            SCOPED_TRACE(code ? "code" : "picture");
            view->setShowCode(code);
            // Lets the switch restyle before its buttons are grabbed.
            QCoreApplication::processEvents();
            QPushButton *chosen = find<QPushButton>(*view, code ? "svgShowCode" : "svgShowPicture");
            QPushButton *other = find<QPushButton>(*view, code ? "svgShowPicture" : "svgShowCode");
            ASSERT_TRUE(chosen && other);
            EXPECT_TRUE(chosen->isChecked());
            EXPECT_TRUE(near(fill(chosen), accent)) << fill(chosen).name().toStdString();
            // The unchosen side must stay clearly away from the accent in the same scheme.
            EXPECT_FALSE(near(fill(other), accent)) << fill(other).name().toStdString();
        }
    }
}

TEST_F(Previews, RefusedSvgSaysSoAndItsCodeIsTheClipText)
{
    start();
    const QString hostile = QStringLiteral("<svg><!DOCTYPE x><script>alert(1)</script></svg>");
    // A DOCTYPE and a script element make this SVG refused. The failure label must carry the exact
    // text shown, and the code view still has the clip text unchanged.
    const auto view = loaded(Clip::fromText(hostile, QString()));
    ASSERT_TRUE(find<QLabel>(*view, "svgFailed"));
    EXPECT_EQ(find<QLabel>(*view, "svgFailed")->text(),
              QStringLiteral("このSVGを描画できませんでした。コード表示で確認できます。"));
    // No event processing is needed: the code view exists as soon as setShowCode(true) returns.
    view->setShowCode(true);
    EXPECT_EQ(find<QPlainTextEdit>(*view, "svgCode")->toPlainText(), hostile);
}

TEST_F(Previews, SimplifiedSvgSaysSo)
{
    start();
    // An event attribute leads to svgSimplified rather than svgFailed. The caption then carries
    // the generic label instead of dimensions.
    const auto view = loaded(Clip::fromText(QStringLiteral("<svg><rect onclick=\"x()\"/></svg>"), QString()));
    ASSERT_TRUE(find<QLabel>(*view, "svgSimplified"));
    EXPECT_EQ(find<QLabel>(*view, "svgDimensions")->text(), QStringLiteral("ベクター画像"));
}

TEST_F(Previews, SvgFileShowsTheFileTextInTheCodeView)
{
    start();
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("icon.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(svgText.toUtf8());
    // The file is closed before the clip is built, so its bytes are on disk when the preview reads
    // them.
    file.close();
    // A file clip that points at a .svg file gets the SVG caption, and its code view shows the
    // file's contents.
    const auto view = loaded(fileClip(path));
    EXPECT_TRUE(find<QLabel>(*view, "svgDimensions"));
    view->setShowCode(true);
    EXPECT_EQ(find<QPlainTextEdit>(*view, "svgCode")->toPlainText(), svgText);
}

TEST_F(Previews, TextFromOutsideIsNeverRichText)
{
    start();
    // The markup must come out as literal characters, both in the text editor and in the card
    // title forced to Qt::PlainText.
    const QString rich = QStringLiteral("<img src=\"file:///etc/passwd\"><b>bold</b>");
    const auto view = loaded(Clip::fromText(rich, QString()));
    EXPECT_EQ(find<QPlainTextEdit>(*view, "previewText")->toPlainText(), rich);
    CompactPreview card(previewModelOf(*model), Clip::fromText(rich, QString()));
    EXPECT_EQ(find<QLabel>(card, "previewTitle")->textFormat(), Qt::PlainText);
    EXPECT_EQ(find<QLabel>(card, "previewTitle")->text(), rich);
}

TEST_F(Previews, PanelShowsEmptyStateThenACardPerClip)
{
    start();
    PreviewView view(previewModelOf(*model));
    view.resize(360, 400);
    view.show();
    // With nothing set in previewState, there is no card and only the empty state shows.
    EXPECT_FALSE(view.card());
    ASSERT_TRUE(find<QLabel>(view, "previewEmptyTitle"));
    EXPECT_EQ(find<QLabel>(view, "previewEmptyTitle")->text(), QStringLiteral("項目を選択"));

    Clip svg = Clip::fromText(svgText, QString());
    // setPreview builds the card at once; it is checked on the very next line without any event
    // processing.
    model->previewState().setPreview(svg);
    ASSERT_TRUE(view.card());
    EXPECT_EQ(find<QLabel>(view, "previewTitle")->text(), QStringLiteral("SVG画像"));
    EXPECT_EQ(find<QLabel>(view, "previewKind")->text(), QStringLiteral("SVG"));
    QPointer<CompactPreview> first = view.card();

    // A named template shows its name as the title instead of the kind title "SVG画像".
    Clip named = svg.asTemplate(QStringLiteral("ロゴ"), QString(), {});
    model->previewState().setPreview(named);
    // The replaced card is deleted through a posted deferred delete, so the QPointer reads null
    // only after those events are delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first); // the old card is gone
    EXPECT_EQ(find<QLabel>(view, "previewTitle")->text(), QStringLiteral("ロゴ"));

    // Clearing the preview drops the card and brings back the empty state.
    model->previewState().setPreview(std::nullopt);
    EXPECT_FALSE(view.card());
    EXPECT_TRUE(find<QLabel>(view, "previewEmptyTitle"));
}

TEST_F(Previews, CopyAndPasteShowOnlyWhilePinnedOrPointerInside)
{
    start();
    PreviewView view(previewModelOf(*model));
    view.show();
    model->previewState().setPreview(Clip::fromText(QStringLiteral("hello"), QString()));
    auto *copy = find<QPushButton>(view, "previewCopy");
    auto *paste = find<QPushButton>(view, "previewPaste");
    ASSERT_TRUE(copy && paste);
    // Neither pinned nor hovered: copy and paste are hidden, save-as-template is shown, and there
    // is no Ask AI button outside self-check mode.
    EXPECT_FALSE(copy->isVisible());
    EXPECT_FALSE(paste->isVisible());
    EXPECT_TRUE(find<QPushButton>(view, "previewSaveTemplate")->isVisible());
    EXPECT_FALSE(find<QPushButton>(view, "previewAskAI"));
    model->previewState().setPreviewPointerActive(true);
    EXPECT_TRUE(copy->isVisible());
    EXPECT_TRUE(paste->isVisible());
    model->previewState().setPreviewPointerActive(false);
    // The pointer has left, but pinning alone keeps copy visible.
    model->previewState().setPreviewPinned(true);
    EXPECT_TRUE(copy->isVisible());

    copy->click();
    // Copy puts the clip text as a string on the fixture's pasteboard.
    EXPECT_EQ(board->data(0, PasteboardType::string), QByteArray("hello"));

    // Close and save-as-template only emit model signals; each spy must see exactly one.
    QSignalSpy closes(model.get(), &AppModel::closePanelRequested);
    QSignalSpy saves(model.get(), &AppModel::saveTemplateRequested);
    find<QToolButton>(view, "previewClose")->click();
    find<QPushButton>(view, "previewSaveTemplate")->click();
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(saves.count(), 1);
}

// The close button's click ends the preview (the shell closes the panels),
// which replaces the card that holds the button: nothing is used after it went.
TEST_F(Previews, ClosingFromTheCardItselfReplacesItSafely)
{
    start();
    PreviewView view(previewModelOf(*model));
    view.show();
    // A same-thread connection runs this handler inside click(), so the card is removed while its
    // own button's click is still on the stack.
    QObject::connect(model.get(), &AppModel::closePanelRequested, &view,
                     [&] { model->previewState().setPreview(std::nullopt); });
    model->previewState().setPreview(Clip::fromText(QStringLiteral("閉じる"), QString()));
    QPointer<CompactPreview> card = view.card();
    ASSERT_TRUE(card);
    card->findChild<QToolButton *>(QStringLiteral("previewClose"))->click();
    // The view drops the card at once, but the card object itself lives until deferred deletions
    // are delivered.
    EXPECT_FALSE(view.card());
    EXPECT_TRUE(find<QLabel>(view, "previewEmptyTitle"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(card);

    // The SVG picker's buttons rebuild the body that holds them.
    ClipPreviewContent content(previewModelOf(*model), Clip::fromText(svgText, QString()));
    content.show();
    ASSERT_TRUE(waitUntil([&] { return content.rendered(); }));
    // Each click rebuilds the body that holds the switch. After going back to the picture,
    // showsCode() is false and the caption is back.
    find<QPushButton>(content, "svgShowCode")->click();
    find<QPushButton>(content, "svgShowPicture")->click();
    EXPECT_FALSE(content.showsCode());
    EXPECT_TRUE(find<QLabel>(content, "svgDimensions"));
}

TEST_F(Previews, AskAIOnlyInSelfCheckAndNotForBlankText)
{
    QTemporaryDir selfCheck;
    // Passing a directory to start() gives the self-check mode that adds the Ask AI button.
    start(selfCheck.path());
    PreviewView view(previewModelOf(*model));
    model->previewState().setPreview(Clip::fromText(QStringLiteral("  \n "), QString()));
    // For whitespace-only text the button exists but is disabled.
    ASSERT_TRUE(find<QPushButton>(view, "previewAskAI"));
    EXPECT_FALSE(find<QPushButton>(view, "previewAskAI")->isEnabled());
    model->previewState().setPreview(Clip::fromText(QStringLiteral("相談"), QString()));
    // The spy is attached after the text clip is set, so it counts only this click.
    QSignalSpy asked(&view, &PreviewView::aiRequested);
    find<QPushButton>(view, "previewAskAI")->click();
    EXPECT_EQ(asked.count(), 1);
}

// The preview panel is 360 wide with a 1 px border: the card's four buttons
// of the self-check mode fit in what is left, each showing its whole text.
TEST_F(Previews, TheFourButtonCardFitsThePanel)
{
    QTemporaryDir selfCheck;
    start(selfCheck.path());
    model->previewState().setPreviewPinned(true);
    CompactPreview card(previewModelOf(*model), Clip::fromText(QStringLiteral("相談"), QString()));
    ASSERT_TRUE(find<QPushButton>(card, "previewAskAI"));
    // 358 is the 360-wide panel less its 1 px border on each side.
    EXPECT_LE(card.minimumSizeHint().width(), 358);
    card.resize(358, 398);
    card.show();
    // Delivers the pending layout requests so the buttons have their geometry before it is
    // measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const char *name : {"previewCopy", "previewPaste", "previewSaveTemplate", "previewAskAI"}) {
        const QPushButton *button = find<QPushButton>(card, name);
        ASSERT_TRUE(button) << name;
        // Each button must be at least its text width plus 8, so the label is not cut. Its right
        // edge must stay at or before 344, leaving 14 px to the card's edge.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8) << name;
        EXPECT_LE(button->geometry().right(), 358 - 14) << name;
    }
}

TEST_F(Previews, WebAddressCardIsTheLivePageAlone)
{
    start();
    CompactPreview card(previewModelOf(*model), Clip::fromText(QStringLiteral("https://example.com/"), QString()));
    EXPECT_FALSE(find<QLabel>(card, "previewTitle"));
    EXPECT_FALSE(find<QWidget>(card, "previewClose"));
    // A web address card has no title, no close button and no content body.
    EXPECT_FALSE(card.content());
}

TEST_F(Previews, HoverIsReportedOnEnterAndLeave)
{
    start();
    PreviewView view(previewModelOf(*model));
    QSignalSpy hover(&view, &PreviewView::hoverChanged);
    // Local, scene and global positions are all (5,5). Enter and leave are sent straight to the
    // view, which must report true and then false.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&view, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    ASSERT_EQ(hover.count(), 2);
    EXPECT_TRUE(hover.at(0).at(0).toBool());
    EXPECT_FALSE(hover.at(1).at(0).toBool());
}
