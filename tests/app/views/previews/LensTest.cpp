#include "PreviewTestSupport.h"
#include "fixtures/AppModelFixture.h"

#include <QCoreApplication>

#include "app/views/previews/MagnifiablePreviewImage.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Four quadrants of distinct colours, so a grabbed pixel tells where it came from.
QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           x < width / 2 ? (y < height / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                         : (y < height / 2 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    // A black frame, 2 % of the picture wide, along the top and left edges.
    const int frame = std::max(1, width / 50);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < frame || y < std::max(1, height / 50))
                image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

void hover(QWidget *picture, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, picture->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(picture, &move);
}

struct Shown {
    std::unique_ptr<MagnifiablePreviewImage> view;
    QWidget *picture;
};

Shown shown(const QImage &image, int maxHeight, PreviewState *menu = nullptr, int width = 300)
{
    Shown s{std::make_unique<MagnifiablePreviewImage>(image, false, maxHeight, menu), nullptr};
    s.view->resize(width, maxHeight + 60);
    s.view->show();
    QCoreApplication::processEvents();
    s.picture = s.view->picture();
    return s;
}

class Lens : public AppModelFixture {};

} // namespace

TEST_F(Lens, DiameterIsTheSmallerOfPictureAnd112)
{
    struct Case {
        QSize image;
        int maxHeight;
        qreal diameter;
    };
    const Case cases[] = {{QSize(300, 80), 190, 80}, {QSize(600, 600), 190, 112}, {QSize(40, 300), 190, 25}};
    for (const Case &c : cases) {
        Shown s = shown(quadrants(c.image.width(), c.image.height()), c.maxHeight);
        s.view->toggleCenteredZoom();
        ASSERT_TRUE(s.view->lens()) << c.image.width();
        EXPECT_DOUBLE_EQ(s.view->lens()->diameter, c.diameter) << c.image.width() << "x" << c.image.height();
    }
}

TEST_F(Lens, AtTheTopLeftCornerTheCircleTouchesTheEdgesAndMagnifiesTheCorner)
{
    Shown s = shown(quadrants(400, 400), 190);
    const QSize picture = s.picture->size();
    ASSERT_EQ(picture.height(), 190);
    hover(s.picture, QPointF(0, 0));
    const auto lens = s.view->lens();
    ASSERT_TRUE(lens);
    EXPECT_DOUBLE_EQ(lens->diameter, 112);
    EXPECT_EQ(lens->centre, QPointF(56, 56));
    EXPECT_EQ(lens->focus, QPointF(28, 28));

    const QImage grabbed = s.picture->grab().toImage();
    // The picture's edge lands on the lens's edge: the black frame (3.8 picture
    // pixels, 7.6 magnified) shows just inside the circle's left and top, so the
    // lens magnifies the corner region and not empty space beyond the edge.
    EXPECT_EQ(QColor(grabbed.pixel(5, 56)), QColor(Qt::black));
    EXPECT_EQ(QColor(grabbed.pixel(56, 5)), QColor(Qt::black));
    // Further in, magnified twice: 20 lens pixels are 10 picture pixels, past the frame.
    EXPECT_EQ(QColor(grabbed.pixel(20, 56)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(grabbed.pixel(56, 56)), QColor(255, 0, 0));
    // The white border runs just inside the circle.
    const QColor border(grabbed.pixel(56, 1));
    EXPECT_GT(border.lightness(), 200);
    EXPECT_NE(QColor(grabbed.pixel(56, 1)), QColor(Qt::black));
}

TEST_F(Lens, MagnifiesAroundTheFocus)
{
    Shown s = shown(quadrants(380, 190), 190, nullptr, 400);
    ASSERT_EQ(s.picture->height(), 190);
    // Over the centre line between red and blue: the lens shows the boundary at its
    // centre, red just left and blue just right, at twice the picture's scale.
    hover(s.picture, QPointF(190, 95));
    const QImage grabbed = s.picture->grab().toImage();
    EXPECT_EQ(QColor(grabbed.pixel(190 - 6, 95 - 10)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(grabbed.pixel(190 + 6, 95 - 10)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(grabbed.pixel(190 - 6, 95 + 10)), QColor(0, 255, 0));
    // 30 picture pixels right of the focus: magnified, that is blue (15 pixels right of it unmagnified).
    EXPECT_EQ(QColor(grabbed.pixel(190 + 30, 95 - 10)), QColor(0, 0, 255));
}

TEST_F(Lens, ZoomControlLimitsAndCentredLens)
{
    Shown s = shown(quadrants(200, 100), 190);
    auto *minus = s.view->findChild<QToolButton *>(QStringLiteral("zoomOut"));
    auto *plus = s.view->findChild<QToolButton *>(QStringLiteral("zoomIn"));
    auto *text = s.view->findChild<QLabel *>(QStringLiteral("zoomText"));
    ASSERT_TRUE(minus && plus && text);
    EXPECT_EQ(s.view->zoom(), 2);
    EXPECT_EQ(text->text(), QStringLiteral("2×"));
    EXPECT_FALSE(s.view->lens()); // no pointer, not centred
    minus->click();
    EXPECT_EQ(s.view->zoom(), 1);
    EXPECT_FALSE(minus->isEnabled());
    EXPECT_FALSE(s.view->centeredZoom());
    hover(s.picture, QPointF(50, 50));
    EXPECT_FALSE(s.view->lens()); // zoom 1 draws no lens whatever the pointer does
    for (int i = 0; i < 10; ++i)
        plus->click();
    EXPECT_EQ(s.view->zoom(), 8);
    EXPECT_FALSE(plus->isEnabled());
    EXPECT_EQ(text->text(), QStringLiteral("8×"));
    EXPECT_EQ(text->accessibleName(), QStringLiteral("8倍"));
    EXPECT_TRUE(s.view->centeredZoom());
}

TEST_F(Lens, LeavingReturnsToTheCentreOrHides)
{
    Shown s = shown(quadrants(200, 100), 190);
    hover(s.picture, QPointF(10, 10));
    EXPECT_TRUE(s.view->lens());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(s.picture, &leave);
    EXPECT_FALSE(s.view->lens());
    s.view->zoomIn();
    hover(s.picture, QPointF(10, 10));
    QCoreApplication::sendEvent(s.picture, &leave);
    ASSERT_TRUE(s.view->lens());
    EXPECT_EQ(s.view->lens()->focus, QPointF(s.picture->width() / 2.0, s.picture->height() / 2.0));
}

TEST_F(Lens, AccessibilityActionRaisesZoomThenTogglesTheCentre)
{
    Shown s = shown(quadrants(200, 100), 190);
    s.view->zoomOut();
    ASSERT_EQ(s.view->zoom(), 1);
    s.view->toggleCenteredZoom();
    EXPECT_EQ(s.view->zoom(), 2);
    EXPECT_TRUE(s.view->lens());
    ASSERT_FALSE(s.picture->actions().isEmpty());
    EXPECT_EQ(s.picture->actions().first()->text(), QStringLiteral("中心の拡大を解除"));
    s.view->toggleCenteredZoom();
    EXPECT_EQ(s.view->zoom(), 2);
    EXPECT_FALSE(s.view->lens());
    EXPECT_EQ(s.picture->actions().first()->text(), QStringLiteral("中心を拡大"));
}

// The centred lens is reached as a person reaches it: the picture takes the
// keyboard focus, its context menu (the menu key or the pointer's) offers the
// action under its current name, and assistive technology sees the same
// named action.
TEST_F(Lens, TheCentredLensIsReachedFromTheContextMenuAndAssistiveTechnology)
{
    Shown s = shown(quadrants(200, 100), 190);
    EXPECT_TRUE(s.picture->focusPolicy() & Qt::TabFocus);
    const auto openMenu = [&] {
        QStringList offered;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                offered.append(action->text());
            if (!menu->actions().isEmpty())
                menu->actions().first()->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), s.picture->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(s.picture, &event);
        return offered;
    };
    EXPECT_EQ(openMenu(), QStringList{QStringLiteral("中心を拡大")});
    EXPECT_TRUE(s.view->centeredZoom());
    EXPECT_EQ(openMenu(), QStringList{QStringLiteral("中心の拡大を解除")});
    EXPECT_FALSE(s.view->centeredZoom());

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(s.picture);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("画像プレビュー"));
    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("中心を拡大")));
    actions->doAction(QStringLiteral("中心を拡大"));
    EXPECT_TRUE(s.view->centeredZoom());
    EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("中心の拡大を解除")));
    EXPECT_FALSE(actions->actionNames().contains(QStringLiteral("中心を拡大")));
}

TEST_F(Lens, MenuPointerDrivesTheLensInsideThePictureOnly)
{
    start();
    Shown s = shown(quadrants(200, 100), 190, &model->previewState());
    const QPoint inside = s.picture->mapToGlobal(QPoint(30, 20));
    model->previewState().sendMenuPreviewPointer(QPointF(inside));
    ASSERT_TRUE(s.view->pointer());
    EXPECT_EQ(*s.view->pointer(), QPointF(30, 20));
    model->previewState().sendMenuPreviewPointer(QPointF(s.picture->mapToGlobal(QPoint(-40, 20))));
    EXPECT_FALSE(s.view->pointer());
    model->previewState().sendMenuPreviewPointer(QPointF(inside));
    model->previewState().sendMenuPreviewPointer(std::nullopt);
    EXPECT_FALSE(s.view->pointer());
}

namespace {

// The mean lightness (0-255) of the icon's pixels, weighted by their alpha; -1 when none is visible.
int iconLightness(const QToolButton *button)
{
    const QImage image = button->icon().pixmap(QSize(12, 12)).toImage().convertToFormat(QImage::Format_ARGB32);
    qint64 sum = 0;
    qint64 weight = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum += qint64(QColor(pixel).lightness()) * qAlpha(pixel);
            weight += qAlpha(pixel);
        }
    return weight ? int(sum / weight) : -1;
}

} // namespace

// A switch between light and dark redraws the zoom symbols in the new text colour.
TEST_F(Lens, ZoomSymbolsFollowTheThemesTextColour)
{
    const QPalette before = QApplication::palette();
    QPalette light = before;
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);
    Shown s = shown(quadrants(200, 100), 190);
    auto *minus = s.view->findChild<QToolButton *>(QStringLiteral("zoomOut"));
    auto *plus = s.view->findChild<QToolButton *>(QStringLiteral("zoomIn"));
    ASSERT_TRUE(minus && plus);
    for (const QToolButton *button : {minus, plus}) {
        EXPECT_GE(iconLightness(button), 0) << "a symbol is drawn";
        EXPECT_LT(iconLightness(button), 60);
    }

    QPalette dark = before;
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Window, Qt::black);
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    for (const QToolButton *button : {minus, plus})
        EXPECT_GT(iconLightness(button), 200);
    QApplication::setPalette(before);
}
