/*
 * Tests WheelGuard on a tall form page inside a scroll area. For a combo box, a spin box and a
 * slider, each made before or added after install(), the wheel is turned over the control twice:
 * first while another field holds the focus, when the page must scroll and the control keep its
 * value, then with the control focused, when the control must change and the page stay put. The
 * later case checks that the guard also covers children added after it was installed.
 */
#include "app/kit/forms/WheelGuard.h"

#include "TestSupport.h"
#include "fixtures/WheelTurn.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;

namespace {

// A tall form in a scroll area, guarded, with each kind of control: one made
// before the guard was installed and one added afterwards.
TEST(WheelGuard, AnUnfocusedControlPassesTheWheelToThePageAndAFocusedOneTakesIt)
{
    // Each kind builds its control at a value away from the ends of its range and reads that value
    // back, so one wheel step shows as a change either way.
    struct Kind {
        const char *title;
        std::function<QWidget *()> make;
        std::function<int(QWidget *)> value;
    } kinds[] = {
        {"combo box",
         [] {
             auto *combo = new QComboBox;
             for (int i = 0; i < 10; ++i)
                 combo->addItem(QString::number(i));
             combo->setCurrentIndex(5);
             return combo;
         },
         [](QWidget *w) { return static_cast<QComboBox *>(w)->currentIndex(); }},
        {"spin box",
         [] {
             auto *spin = new QSpinBox;
             spin->setRange(0, 100);
             spin->setValue(30);
             return spin;
         },
         [](QWidget *w) { return static_cast<QSpinBox *>(w)->value(); }},
        {"slider",
         [] {
             auto *slider = new QSlider(Qt::Horizontal);
             slider->setRange(0, 100);
             slider->setValue(30);
             return slider;
         },
         [](QWidget *w) { return static_cast<QSlider *>(w)->value(); }},
    };
    for (const Kind &kind : kinds) {
        for (const bool later : {false, true}) {
            SCOPED_TRACE(std::string(kind.title) + (later ? ", added after the guard" : ", made before the guard"));
            QScrollArea scroll;
            scroll.setWidgetResizable(true);
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            auto *field = new QSpinBox; // somewhere else to hold the focus
            column->addWidget(field);
            // The 200 spacing places the control below the field; the 2000 spacing makes the page
            // much taller than the 400-high viewport, so the page has room to scroll.
            column->addSpacing(200);
            QWidget *control = later ? nullptr : kind.make();
            if (control)
                column->addWidget(control);
            column->addSpacing(2000);
            scroll.setWidget(page);
            WheelGuard::install(page);
            if (later) {
                control = kind.make();
                // Index 2 is after the field and the first spacing, where the control made before
                // the guard sits.
                column->insertWidget(2, control);
            }
            scroll.resize(300, 400);
            scroll.show();
            scroll.activateWindow();
            // Focus changes only take effect in the active window, so the test waits for it.
            ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &scroll; }));
            field->setFocus();
            QApplication::processEvents();
            ASSERT_FALSE(control->hasFocus());
            // StrongFocus takes the focus by tab and click but not by wheel, so turning the wheel
            // cannot focus the control.
            EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);

            const int before = kind.value(control);
            const QPoint centre = control->rect().center();
            ASSERT_TRUE(test::turnWheel(control, centre, 1));
            EXPECT_EQ(kind.value(control), before) << "the wheel changed an unfocused control";
            EXPECT_GT(scroll.verticalScrollBar()->value(), 0) << "the page did not scroll";
            EXPECT_FALSE(control->hasFocus()) << "the wheel gave it the focus";

            control->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(control->hasFocus());
            // The scroll position is recorded so the test sees that a focused control's wheel does
            // not also scroll the page.
            const int scrolled = scroll.verticalScrollBar()->value();
            ASSERT_TRUE(test::turnWheel(control, control->rect().center(), 1));
            EXPECT_NE(kind.value(control), before) << "the focused control did not take the wheel";
            EXPECT_EQ(scroll.verticalScrollBar()->value(), scrolled);
        }
    }
}

} // namespace
