/*
 * Checks ShortcutManager against FakeHotKeyCenter. registerBinding returns nullopt when it accepts
 * a binding; otherwise it returns the text for a reserved, duplicate, unknown or desktop-refused
 * chord. An unchanged binding makes no new registration call, and a refused change keeps the
 * previous key registered and working. Pressed ids 1 to 6 map to the action names, and
 * bindingToRegister picks bindings from the capture switches in Preferences.
 */
#include "app/shell/shortcuts/ShortcutManager.h"
#include "app/model/preferences/Preferences.h"
#include "app/shell/shortcuts/ShortcutTexts.h"
#include "platform/desktop/fake/FakeHotKeyCenter.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

constexpr quint32 cmd = KeyBinding::command;
constexpr quint32 shift = KeyBinding::shift;
constexpr quint32 opt = KeyBinding::option;
constexpr quint32 ctrl = KeyBinding::control;

// Builds a binding with a filler display; the duplicate case shows that the display plays no part
// in comparing bindings.
KeyBinding key(quint32 code, quint32 modifiers, const QString &display = QStringLiteral("x"))
{
    return {code, modifiers, display};
}

// Each fixture owns its own fake center, so no registration or refusal carries over between cases.
struct Fixture {
    FakeHotKeyCenter center;
    ShortcutManager manager{&center};
};

} // namespace

TEST(ShortcutManager, RegistrationRules)
{
    // An empty optional, the value registerBinding returns when it accepts.
    const std::optional<QString> ok;
    struct Step {
        const char *name;
        std::optional<KeyBinding> binding;
        std::optional<QString> expected;
    };
    struct Case {
        const char *title;
        std::vector<Step> steps;
    };
    // The steps of one case run in order on the same manager, so a later step sees what the
    // earlier ones registered. On keys 8 and 9, ⌘ alone and ⌃ with or without ⇧ are refused, while
    // ⌘⌥, ⌘⇧ and ⌃⌥ pass.
    const Case cases[] = {
        {"⌘V is the paste chord", {{"history", key(9, cmd), ShortcutTexts::copyPasteReserved}}},
        {"⌘C is the copy chord", {{"history", key(8, cmd), ShortcutTexts::copyPasteReserved}}},
        {"⌃V and ⌃⇧V are refused as well",
         {{"history", key(9, ctrl), ShortcutTexts::copyPasteReserved},
          {"templates", key(9, ctrl | shift), ShortcutTexts::copyPasteReserved},
          {"ocr", key(8, ctrl), ShortcutTexts::copyPasteReserved}}},
        {"other modifiers with V are fine",
         {{"history", key(9, cmd | opt), ok}, {"templates", key(9, cmd | shift), ok}, {"ocr", key(9, ctrl | opt), ok}}},
        {"the same key and modifiers twice are a duplicate, whatever the display",
         {{"ocr", key(19, cmd | shift, QStringLiteral("⇧⌘2")), ok},
          {"qr", key(19, cmd | shift, QStringLiteral("other")), ShortcutTexts::duplicate}}},
        {"an unknown action", {{"paste", key(1, cmd), ShortcutTexts::unknownAction}}},
        {"the desktop refuses: its status between the brackets",
         {{"history", key(11, cmd | opt), ShortcutTexts::refused(10)}}},
        {"removing an unbound action is fine", {{"color", std::nullopt, ok}}},
    };
    // Every case gets a new fixture whose center refuses ⌥⌘ on key 11 with StatusBadAccess; the
    // refusal step expects refused(10) for that chord.
    for (const Case &c : cases) {
        Fixture f;
        f.center.refusals.insert(FakeHotKeyCenter::keyOf(11, cmd | opt), HotKeyCenter::StatusBadAccess);
        for (const Step &step : c.steps)
            EXPECT_EQ(f.manager.registerBinding(QString::fromUtf8(step.name), step.binding), step.expected)
                << c.title << " / " << step.name;
    }
}

TEST(ShortcutManager, ReregisteringTheSameBindingTouchesNothing)
{
    Fixture f;
    // The default ocr binding ends up in the center under id 3 as key 19 with mask 0x300.
    const KeyBinding ocr = KeyBinding::defaults().value(QStringLiteral("ocr"));
    ASSERT_EQ(f.manager.registerBinding(QStringLiteral("ocr"), ocr), std::nullopt);
    // The call count taken before the second, identical registration shows that it never reaches
    // the center.
    const int calls = f.center.registrationCalls;
    EXPECT_EQ(f.manager.registerBinding(QStringLiteral("ocr"), ocr), std::nullopt);
    EXPECT_EQ(f.center.registrationCalls, calls);
    EXPECT_EQ(f.center.registered.value(3), (FakeHotKeyCenter::Binding{19, 0x300}));
}

TEST(ShortcutManager, ARefusedBindingKeepsTheOldKeyWorking)
{
    Fixture f;
    // History is id 1 in the center. After the refused change to ⌥⌘, both the center and the
    // manager still hold ⇧⌘, so pressing id 1 still runs history.
    ASSERT_EQ(f.manager.registerBinding(QStringLiteral("history"), key(9, cmd | shift)), std::nullopt);
    f.center.refusals.insert(FakeHotKeyCenter::keyOf(9, cmd | opt), 10);
    EXPECT_EQ(f.manager.registerBinding(QStringLiteral("history"), key(9, cmd | opt)), ShortcutTexts::refused(10));
    EXPECT_EQ(f.center.registered.value(1), (FakeHotKeyCenter::Binding{9, cmd | shift}));
    EXPECT_EQ(f.manager.binding(QStringLiteral("history"))->modifiers, cmd | shift);

    QStringList pressed;
    f.manager.action = [&pressed](const QString &name) { pressed << name; };
    EXPECT_TRUE(f.center.press(1));
    EXPECT_EQ(pressed, QStringList{QStringLiteral("history")});

    // Unbinding releases the key.
    EXPECT_EQ(f.manager.registerBinding(QStringLiteral("history"), std::nullopt), std::nullopt);
    // Passing nullopt removes id 1 from the center and the binding from the manager, and still
    // returns nullopt.
    EXPECT_FALSE(f.center.registered.contains(1));
    EXPECT_FALSE(f.manager.isRegistered(QStringLiteral("history")));
}

TEST(ShortcutManager, PressesOutsideTheSixIdsDoNothing)
{
    Fixture f;
    QStringList pressed;
    f.manager.action = [&pressed](const QString &name) { pressed << name; };
    // Only ids 1 to 6 are used: 0, 7 and 100 never call action, while 1 to 6 in order yield
    // names() in order.
    for (quint32 id : {0u, 7u, 100u})
        f.manager.handlePressed(id);
    EXPECT_TRUE(pressed.isEmpty());
    for (quint32 id = 1; id <= 6; ++id)
        f.manager.handlePressed(id);
    EXPECT_EQ(pressed, ShortcutManager::names());
}

TEST(ShortcutManager, CaptureSwitchesDecideWhatTheSetUpRegisters)
{
    const KeyBinding defaultOcr = KeyBinding::defaults().value(QStringLiteral("ocr"));
    const KeyBinding customOcr = key(19, cmd | opt, QStringLiteral("⌥⌘2"));
    struct Case {
        bool ocrEnabled;
        bool qrEnabled;
        KeyBinding ocr;
        bool ocrRegistered;
        bool qrRegistered;
    } cases[] = {
        {true, true, customOcr, true, true},
        {false, true, defaultOcr, true, true}, // the default stays and does nothing when pressed
        {false, true, customOcr, false, true}, // a custom key is released
        {true, false, defaultOcr, true, false}, // QR off: never registered
    };
    // bindingToRegister returns nullopt for a binding that must not be registered. Each case sets
    // only the two switches and the ocr binding.
    for (const Case &c : cases) {
        Preferences preferences;
        preferences.ocrEnabled = c.ocrEnabled;
        preferences.qrEnabled = c.qrEnabled;
        preferences.shortcuts.insert(QStringLiteral("ocr"), c.ocr);
        EXPECT_EQ(ShortcutManager::bindingToRegister(preferences, QStringLiteral("ocr")).has_value(), c.ocrRegistered);
        EXPECT_EQ(ShortcutManager::bindingToRegister(preferences, QStringLiteral("qr")).has_value(), c.qrRegistered);
    }
    // Preferences left at their defaults give no binding to register for color.
    Preferences none;
    EXPECT_FALSE(ShortcutManager::bindingToRegister(none, QStringLiteral("color")).has_value());
}
