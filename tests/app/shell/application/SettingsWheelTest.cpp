// The wheel over a settings page scrolls the page: a combo box or a stepper
// passing under the pointer changes nothing unless it has the focus.
#include "app/model/appmodel/AppModel.h"
#include "app/shell/application/AppDelegate.h"
#include "app/views/settingsframe/SettingsFrame.h"

#include "TestSupport.h"
#include "fixtures/TestShell.h"
#include "fixtures/WheelTurn.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Returns the value a control displays as text, so a combo box and a spin box compare the same way
// before and after a wheel turn. Any other kind of widget gives an empty string.
std::string shown(QWidget *control)
{
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentText().toStdString();
    if (auto *spin = qobject_cast<QSpinBox *>(control))
        return spin->text().toStdString();
    return {};
}

TEST(SettingsWheel, AnUnfocusedControlLetsThePageScrollAndOnlyAFocusedOneTakesTheWheel)
{
    test::Shell shell;
    Preferences start = shell.model().preferences();
    // Expiry is switched on before the loop, and the loop asserts that each control, the days
    // stepper among them, is enabled.
    start.expire = true; // 保存期限 is in use
    start.days = 30;
    shell.model().setPreferences(start);
    struct Case {
        SettingsPage page;
        const char *control;
    } cases[] = {
        {SettingsPage::general, "general.days"},
        {SettingsPage::general, "general.groupSize"},
        {SettingsPage::appearance, "Ostrel.appearancePage.font"},
        {SettingsPage::appearance, "Ostrel.appearancePage.fontSize"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        shell.model().setRequestedPage(c.page);
        shell.delegate->showSettings();
        QWidget *window = shell.delegate->settingsWindow();
        ASSERT_NE(window, nullptr);
        // At its minimum size the window's viewport is shorter than the page, which gives the
        // scroll bar a range; the ASSERT_GT below checks this.
        window->resize(window->minimumSize()); // a page taller than the window
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }));
        QWidget *page = shell.delegate->settingsFrame()->pageWidget(c.page);
        ASSERT_NE(page, nullptr);
        // The page is taken as the scroll area's widget: its parent is the viewport, and the
        // viewport's parent is the scroll area.
        auto *scroll = qobject_cast<QScrollArea *>(page->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        QWidget *control = page->findChild<QWidget *>(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isEnabled());
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(0);
        // Scrolls only as far as needed to show the control with a margin of 60 pixels above and
        // below, so the pointer computed next lands on it.
        scroll->ensureWidgetVisible(control, 0, 60);
        QApplication::processEvents();
        ASSERT_GT(bar->maximum(), 0) << "the page does not scroll";
        // Three notches with the pointer on the control, towards the end with room.
        const int notches = bar->value() < bar->maximum() ? 3 : -3;
        const QPoint pointer = control->mapTo(scroll->viewport(), control->rect().center());
        // Focus goes to the frame so that the control starts unfocused, and the wheel should then
        // reach the page rather than the control.
        shell.delegate->settingsFrame()->setFocus(); // not the control
        ASSERT_FALSE(control->hasFocus());
        // The preferences and the displayed value are recorded, so any change made by the
        // unfocused wheel turns shows up in the checks after the loop.
        const Preferences before = shell.model().preferences();
        const std::string value = shown(control);
        for (int notch = 0; notch < 3; ++notch) {
            const int last = bar->value();
            ASSERT_TRUE(test::turnWheel(scroll->viewport(), pointer, notches / 3));
            // An unchanged value counts as a failure only if the bar has not already reached the
            // end it was moving towards. For example, at the maximum with positive notches a value
            // that stays put is accepted.
            if (bar->value() == last && last != (notches > 0 ? bar->maximum() : 0)) {
                ADD_FAILURE() << "notch " << notch << " did not scroll the page";
                break;
            }
        }
        EXPECT_EQ(shown(control), value);
        EXPECT_TRUE(shell.model().preferences() == before) << "the wheel changed a setting";
        EXPECT_FALSE(control->hasFocus()) << "the wheel gave the control the focus";

        // Focused, the control takes the wheel, and the page stays.
        scroll->ensureWidgetVisible(control, 0, 60);
        // Tab focus is keyboard focus, the kind that lets the control take the wheel.
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const int scrolled = bar->value();
        // One notch goes to the control itself, at its centre. It must change the control's value
        // and a preference while leaving the scroll position as it was.
        ASSERT_TRUE(test::turnWheel(control, control->rect().center(), 1));
        EXPECT_NE(shown(control), value);
        EXPECT_FALSE(shell.model().preferences() == before) << "the focused control changed no setting";
        EXPECT_EQ(bar->value(), scrolled);
        // The starting preferences are restored so that each case begins from the same values.
        shell.model().setPreferences(start);
    }
    shell.delegate->settingsWindow()->hide();
}

} // namespace
