#include "platform/x11/X11HotKeyCenter.h"
#include "platform/desktop/KeyCodes.h"

#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include <QList>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

constexpr quint32 keyK = 0x28;
constexpr quint32 keyJ = 0x26;
constexpr quint32 keyL = 0x25;

struct PressRecorder {
    explicit PressRecorder(HotKeyCenter &center)
    {
        QObject::connect(&center, &HotKeyCenter::pressed, [this](quint32 id) { ids.append(id); });
        QObject::connect(&center, &HotKeyCenter::released, [this](quint32 id) { releasedIds.append(id); });
    }
    QList<quint32> ids;
    QList<quint32> releasedIds;
};

TEST(X11HotKeyCenter, DeliversPressesOfARegisteredKeyWhateverTheLockKeys)
{
    OSTREL_REQUIRE_X11();
    X11HotKeyCenter center;
    ASSERT_TRUE(center.isConnected());
    PressRecorder presses(center);
    ASSERT_EQ(center.registerHotKey(1, keyK, KeyCodes::CommandKey | KeyCodes::ShiftKey), HotKeyCenter::StatusOk);

    ASSERT_TRUE(test::xdotool({"key", "--clearmodifiers", "super+shift+k"}));
    ASSERT_TRUE(test::waitUntil([&] { return presses.ids.size() == 1; }));
    EXPECT_EQ(presses.ids.first(), 1u);

    // With CapsLock or NumLock on, the same key still arrives.
    for (const char *lock : {"Caps_Lock", "Num_Lock"}) {
        ASSERT_TRUE(test::xdotool({"key", lock}));
        const bool sent = test::xdotool({"key", "super+shift+k"});
        test::xdotool({"key", lock}); // back off
        ASSERT_TRUE(sent);
        const qsizetype expected = presses.ids.size() + 1;
        EXPECT_TRUE(test::waitUntil([&] { return presses.ids.size() == expected; })) << lock;
    }

    // Other modifiers are another key; after unregistering nothing arrives.
    const qsizetype count = presses.ids.size();
    ASSERT_TRUE(test::xdotool({"key", "super+k"}));
    center.unregisterHotKey(1);
    ASSERT_TRUE(test::xdotool({"key", "super+shift+k"}));
    // A later registration's press proves the earlier events were all read.
    ASSERT_EQ(center.registerHotKey(2, keyJ, KeyCodes::CommandKey | KeyCodes::ShiftKey), HotKeyCenter::StatusOk);
    ASSERT_TRUE(test::xdotool({"key", "super+shift+j"}));
    ASSERT_TRUE(test::waitUntil([&] { return presses.ids.size() == count + 1; }));
    EXPECT_EQ(presses.ids.last(), 2u);
}

// The key of a pressed hot key coming up is told once, with the hot key's id;
// while it is held down (past the keyboard's auto-repeat delay) it is not.
TEST(X11HotKeyCenter, TellsWhenThePressedKeyComesUp)
{
    OSTREL_REQUIRE_X11();
    X11HotKeyCenter center;
    ASSERT_TRUE(center.isConnected());
    PressRecorder presses(center);
    ASSERT_EQ(center.registerHotKey(3, keyK, KeyCodes::CommandKey | KeyCodes::ShiftKey), HotKeyCenter::StatusOk);
    {
        test::HeldKey held(QStringLiteral("super+shift+k"));
        ASSERT_TRUE(held.isHeld());
        ASSERT_TRUE(test::waitUntil([&] { return presses.ids.size() == 1; }));
        test::waitUntil([&] { return !presses.releasedIds.isEmpty(); }, 1000);
        EXPECT_TRUE(presses.releasedIds.isEmpty()) << "told while the key was down";
        EXPECT_EQ(presses.ids.size(), 1);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !presses.releasedIds.isEmpty(); }));
    EXPECT_EQ(presses.releasedIds, QList<quint32>{3});
    // A tap tells both, in order; another key's release tells nothing.
    ASSERT_TRUE(test::xdotool({"key", "super+shift+j"}));
    ASSERT_TRUE(test::xdotool({"key", "super+shift+k"}));
    ASSERT_TRUE(test::waitUntil([&] { return presses.releasedIds.size() == 2; }));
    test::waitUntil([&] { return presses.releasedIds.size() > 2; }, 200);
    EXPECT_EQ(presses.ids, (QList<quint32>{3, 3}));
    EXPECT_EQ(presses.releasedIds, (QList<quint32>{3, 3}));
}

TEST(X11HotKeyCenter, AKeyHeldByAnotherClientIsRefusedAndTheOlderKeyStays)
{
    OSTREL_REQUIRE_X11();
    X11HotKeyCenter first; // another X client
    X11HotKeyCenter second;
    ASSERT_TRUE(first.isConnected() && second.isConnected());
    PressRecorder presses(second);
    const quint32 modifiers = KeyCodes::ControlKey | KeyCodes::OptionKey;

    ASSERT_EQ(first.registerHotKey(5, keyJ, modifiers), HotKeyCenter::StatusOk);
    ASSERT_EQ(second.registerHotKey(5, keyL, modifiers), HotKeyCenter::StatusOk);
    EXPECT_EQ(second.registerHotKey(5, keyJ, modifiers), HotKeyCenter::StatusBadAccess);

    // The refused change left ⌃⌥L registered.
    ASSERT_TRUE(test::xdotool({"key", "--clearmodifiers", "ctrl+alt+l"}));
    ASSERT_TRUE(test::waitUntil([&] { return presses.ids.size() == 1; }));
    EXPECT_EQ(presses.ids.first(), 5u);

    // Once the other client lets go, the key can be taken.
    first.unregisterHotKey(5);
    EXPECT_EQ(second.registerHotKey(5, keyJ, modifiers), HotKeyCenter::StatusOk);
    ASSERT_TRUE(test::xdotool({"key", "ctrl+alt+j"}));
    ASSERT_TRUE(test::waitUntil([&] { return presses.ids.size() == 2; }));
}

TEST(X11HotKeyCenter, RegistrationRules)
{
    OSTREL_REQUIRE_X11();
    X11HotKeyCenter center;
    ASSERT_TRUE(center.isConnected());
    const quint32 commandShift = KeyCodes::CommandKey | KeyCodes::ShiftKey;

    // Registering an id again with its own key changes nothing.
    ASSERT_EQ(center.registerHotKey(1, keyL, commandShift), HotKeyCenter::StatusOk);
    EXPECT_EQ(center.registerHotKey(1, keyL, commandShift), HotKeyCenter::StatusOk);
    // One key serves one id.
    EXPECT_EQ(center.registerHotKey(2, keyL, commandShift), HotKeyCenter::StatusBadAccess);
    // The desktop's copy and paste chords are never taken.
    EXPECT_EQ(center.registerHotKey(3, KeyCodes::KeyV, KeyCodes::ControlKey), HotKeyCenter::StatusReservedChord);
    EXPECT_EQ(center.registerHotKey(3, KeyCodes::KeyV, KeyCodes::ControlKey | KeyCodes::ShiftKey),
              HotKeyCenter::StatusReservedChord);
    // A code without a key.
    EXPECT_EQ(center.registerHotKey(4, 0x7F, commandShift), HotKeyCenter::StatusUnknownKey);

    PressRecorder presses(center);
    ASSERT_TRUE(test::xdotool({"key", "--clearmodifiers", "super+shift+l"}));
    ASSERT_TRUE(test::waitUntil([&] { return presses.ids.size() == 1; }));
    EXPECT_EQ(presses.ids.first(), 1u);
}

} // namespace
} // namespace ostrel
