/*
 * Tests FeedbackController, which shows short messages in a ToastPanel. placement() computes the
 * panel's position from the screens, the primary usable area and the pointer, without creating a
 * widget. show() creates a panel, replacing any earlier one, and schedules its hiding on the
 * injected scheduler; a ManualScheduler advanced by hand makes each delay exact to the
 * millisecond. Once the panel is hidden, panel() returns null. delayMs() chooses how long a text
 * stays up from its length and whether it reports success.
 */
#include "app/kit/feedback/FeedbackController.h"
#include "app/kit/feedback/ToastPanel.h"
#include "doubles/ManualScheduler.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;

namespace {

// QPointer turns null when the panel is deleted, so a deleted panel counts as not visible.
bool visible(QWidget *panel) { return panel && panel->isVisible(); }

} // namespace

TEST(FeedbackPlacement, CentredInUsableAreaOfScreenUnderPointer)
{
    // Each entry pairs a screen's full geometry with its usable area; the second screen lies to
    // the right of the first and reaches 200 above it.
    const QList<FeedbackController::ScreenArea> screens{
        {QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 800)}, // menu bar on top, dock at the bottom
        {QRect(1440, -200, 1920, 1080), QRect(1440, -200, 1920, 1040)},
    };
    const QRect primary = screens[0].available;
    // x is the usable area's centre minus 155, half the 310 width; y is its bottom minus the 80
    // height minus an 80 margin. First screen: 720 - 155 = 565 and 825 - 160 = 665; second: 2400 -
    // 155 = 2245 and 840 - 160 = 680.
    struct Case {
        QPoint pointer;
        QPoint expected;
    } cases[] = {
        {{10, 10}, {720 - 155, 825 - 80 - 80}},
        {{2000, 0}, {1440 + 960 - 155, 840 - 80 - 80}},
        {{-500, -500}, {720 - 155, 825 - 80 - 80}}, // under no screen: the primary one
    };
    for (const Case &c : cases)
        EXPECT_EQ(FeedbackController::placement(screens, primary, c.pointer), c.expected) << c.pointer.x();
    // No screen at all: placed from an empty rectangle.
    EXPECT_EQ(FeedbackController::placement({}, std::nullopt, {}), QPoint(-155, -160));
}

TEST(FeedbackController, SuccessHidesAfterItsDelayAndFailureLaterStill)
{
    for (bool success : {true, false}) {
        auto clock = std::make_shared<ManualScheduler>();
        FeedbackController controller(clock);
        controller.show(QStringLiteral("コピーしました"), success);
        QPointer<QWidget> panel = controller.panel();
        ASSERT_TRUE(visible(panel));
        const int delay = success ? FeedbackController::successDelayMs : FeedbackController::failureDelayMs;
        // One millisecond before the delay the panel still shows; at the delay it is hidden.
        clock->advance(delay - 1);
        EXPECT_TRUE(visible(panel)) << success;
        clock->advance(1);
        EXPECT_FALSE(visible(panel)) << success;
        // The controller drops its panel once it has hidden it.
        EXPECT_EQ(controller.panel(), nullptr);
    }
}

// A long text stays up longer, by its length, up to a limit: a notice of a
// few lines is not gone before it can be read.
TEST(FeedbackController, ALongTextStaysUpLongEnoughToBeRead)
{
    const QString line = QStringLiteral("保存されている設定を読み込めませんでした。"); // 21 characters
    // The cases expect the longer of the base delay and characters times readingMsPerCharacter,
    // capped at longestDelayMs: 21 characters outlast the success delay but not the failure delay,
    // 126 outlast the failure delay, and 420 reach the cap.
    const struct {
        QString text;
        bool success;
        int delay;
    } cases[] = {
        {line, true, 21 * FeedbackController::readingMsPerCharacter},
        {line, false, FeedbackController::failureDelayMs},
        {line.repeated(6), false, 126 * FeedbackController::readingMsPerCharacter},
        {line.repeated(20), false, FeedbackController::longestDelayMs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(FeedbackController::delayMs(c.text, c.success), c.delay);
        auto clock = std::make_shared<ManualScheduler>();
        FeedbackController controller(clock);
        controller.show(c.text, c.success);
        QPointer<QWidget> panel = controller.panel();
        clock->advance(c.delay - 1);
        EXPECT_TRUE(visible(panel));
        clock->advance(1);
        EXPECT_FALSE(visible(panel));
    }
}

TEST(FeedbackController, ASecondToastReplacesTheFirstAndKeepsItsFullDelay)
{
    auto clock = std::make_shared<ManualScheduler>();
    FeedbackController controller(clock);
    controller.show(QStringLiteral("一つ目"), true);
    QPointer<QWidget> first = controller.panel();
    // The second toast is shown at 500; after successDelayMs - 500 more, the first toast's full
    // time has passed but the second stays, and 500 more completes the second's own full delay.
    clock->advance(500);
    controller.show(QStringLiteral("二つ目"), true);
    QPointer<QWidget> second = controller.panel();
    EXPECT_FALSE(visible(first));
    ASSERT_TRUE(visible(second));
    clock->advance(FeedbackController::successDelayMs - 500); // the first toast's time is up
    EXPECT_TRUE(visible(second));
    clock->advance(500);
    EXPECT_FALSE(visible(second));
}

// 310 wide whatever the text; 80 high, or as high as the wrapped text needs so
// that none of its lines is cut (a refused change says three lines and more).
TEST(FeedbackController, PanelKeepsItsWidthAndShowsEveryLine)
{
    auto clock = std::make_shared<ManualScheduler>();
    FeedbackController controller(clock);
    const QString refused
        = QStringLiteral("この変更は保存できませんでした。"
                         "保存済みのデータを読み出せませんでした。元の項目が削除されたか、変更されています。");
    for (const QString &text : {QStringLiteral("コピーしました"), refused,
                                QString(QStringLiteral("とても長いメッセージです。")).repeated(8)}) {
        SCOPED_TRACE(text.toStdString());
        controller.show(text, false);
        auto *panel = qobject_cast<ToastPanel *>(controller.panel());
        ASSERT_NE(panel, nullptr);
        // Events are processed so the layout settles before sizes are read.
        QApplication::processEvents();
        EXPECT_EQ(panel->width(), 310);
        EXPECT_GE(panel->height(), 80);
        QLabel *label = panel->label();
        // heightForWidth is the height the wrapped text needs at the label's width; a label
        // shorter than that cuts a line.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "a line is cut";
        EXPECT_GE(label->geometry().top(), 0);
        EXPECT_LE(label->geometry().bottom(), panel->height() - 1);
        // Only the first text is under 10 characters; a text that short must fit the 310 by 80
        // panel exactly.
        if (text.size() < 10) {
            EXPECT_EQ(panel->size(), QSize(310, 80));
        }
        // Its bottom edge stays 80 above the bottom of the usable area.
        const QRect area = panel->screen()->availableGeometry();
        // bottom() is inclusive, so adding 1 to both sides compares the lower edges themselves.
        EXPECT_EQ(panel->geometry().bottom() + 1, area.bottom() + 1 - 80);
    }
}

TEST(FeedbackController, PanelIsClickThroughAndNeverFocused)
{
    auto clock = std::make_shared<ManualScheduler>();
    FeedbackController controller(clock);
    const QString longText = QString(QStringLiteral("とても長いメッセージです。")).repeated(8);
    controller.show(longText, false);
    auto *panel = qobject_cast<ToastPanel *>(controller.panel());
    ASSERT_NE(panel, nullptr);
    QApplication::processEvents();
    // The long text must wrap rather than be shortened, and the accessible name carries the whole
    // message.
    EXPECT_TRUE(panel->label()->wordWrap());
    EXPECT_EQ(panel->label()->text(), longText);
    const Qt::WindowFlags flags = panel->windowFlags();
    // These flags keep the panel from taking clicks or the focus and keep it above other windows.
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(panel->accessibleName(), longText);
}
