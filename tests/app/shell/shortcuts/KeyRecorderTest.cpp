/*
 * Drives a shown KeyRecorder with synthetic key presses and checks what it hands to onRecord. That
 * covers the key code, modifier mask and display text of a recorded chord, the prompts shown while
 * it still records, and what Escape and Backspace leave behind. Every case starts from a fresh
 * recorder that already holds ⇧⌘V and is recording.
 */
#include "app/shell/shortcuts/KeyRecorder.h"
#include "app/shell/shortcuts/ShortcutTexts.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Sends one key press straight to the widget. The keysym goes in as the native virtual key, with
// the scan code and native modifiers left at 0.
void press(QWidget *widget, int qtKey, Qt::KeyboardModifiers modifiers, quint32 keysym)
{
    QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, 0, keysym, 0);
    QApplication::sendEvent(widget, &event);
}

// Every onRecord call is kept in order, so a test can count calls and read each result; a nullopt
// in the list stands for a removed binding.
struct Recorder {
    KeyRecorder button;
    std::vector<std::optional<KeyBinding>> recorded;
    Recorder()
    {
        button.setValue(QStringLiteral("⇧⌘V"));
        button.onRecord = [this](const std::optional<KeyBinding> &b) { recorded.push_back(b); };
        button.show();
        button.begin();
    }
};

} // namespace

TEST(KeyRecorder, RecordsDisplayTextAndMask)
{
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        quint32 keysym;
        quint32 key;
        quint32 mask;
        const char *display;
    } cases[] = {
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier, 0x4b, 40, 0x1B00,
         "⌃⌥⇧⌘K"},
        {Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier, 0x56, 9, 0x300, "⇧⌘V"},
        {Qt::Key_2, Qt::MetaModifier, 0x32, 19, 0x100, "⌘2"},
        {Qt::Key_At, Qt::MetaModifier | Qt::ShiftModifier, 0x40, 19, 0x300, "⇧⌘2"}, // shifted symbol: its key
        {Qt::Key_B, Qt::AltModifier, 0x62, 11, 0x800, "⌥B"},
    };
    // The symbols follow a fixed order, ⌃⌥⇧⌘, whatever order the flags are given in. The shifted
    // symbol Qt::Key_At records key 19, the same key as ⌘2, and adds the ⇧ bit to the mask (0x100
    // becomes 0x300), so it displays ⇧⌘2.
    for (const Case &c : cases) {
        Recorder r;
        press(&r.button, c.qtKey, c.modifiers, c.keysym);
        ASSERT_EQ(r.recorded.size(), 1u) << c.display;
        ASSERT_TRUE(r.recorded[0].has_value());
        EXPECT_EQ(r.recorded[0]->key, c.key) << c.display;
        EXPECT_EQ(r.recorded[0]->modifiers, c.mask) << c.display;
        EXPECT_EQ(r.recorded[0]->display, QString::fromUtf8(c.display));
        // A recorded chord ends recording at once.
        EXPECT_FALSE(r.button.isRecording());
    }
}

TEST(KeyRecorder, ShiftAloneAsksForAModifierAndKeepsRecording)
{
    Recorder r;
    press(&r.button, Qt::Key_Shift, Qt::ShiftModifier, 0xffe1); // the modifier itself: ignored
    EXPECT_EQ(r.button.text(), ShortcutTexts::recorderPrompt);
    // ⇧ with a letter is not enough: recording goes on with the needs-modifier text and nothing is
    // reported, until ⌘A is accepted.
    press(&r.button, Qt::Key_A, Qt::ShiftModifier, 0x41);
    EXPECT_TRUE(r.button.isRecording());
    EXPECT_EQ(r.button.text(), ShortcutTexts::recorderNeedsModifier);
    EXPECT_TRUE(r.recorded.empty());
    press(&r.button, Qt::Key_A, Qt::MetaModifier, 0x61);
    ASSERT_EQ(r.recorded.size(), 1u);
    EXPECT_EQ(r.recorded[0]->display, QStringLiteral("⌘A"));
}

TEST(KeyRecorder, EscapeCancelsAndBackspaceRemoves)
{
    {
        Recorder r;
        // Escape stops recording, reports nothing and keeps the old ⇧⌘V text.
        press(&r.button, Qt::Key_Escape, Qt::NoModifier, 0xff1b);
        EXPECT_FALSE(r.button.isRecording());
        EXPECT_EQ(r.button.text(), QStringLiteral("⇧⌘V"));
        EXPECT_TRUE(r.recorded.empty());
    }
    {
        Recorder r;
        // Backspace stops recording and reports a single nullopt, removing the binding.
        press(&r.button, Qt::Key_Backspace, Qt::NoModifier, 0xff08);
        EXPECT_FALSE(r.button.isRecording());
        ASSERT_EQ(r.recorded.size(), 1u);
        EXPECT_FALSE(r.recorded[0].has_value());
    }
    // A recorder that was never given a value shows the placeholder.
    KeyRecorder empty;
    EXPECT_EQ(empty.text(), ShortcutTexts::recorderPlaceholder);
}
