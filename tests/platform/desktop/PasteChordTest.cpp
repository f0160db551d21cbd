#include "platform/desktop/PasteChord.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

struct Case {
    const char *instance;
    const char *className;
    PasteChord chord;
};

void expectChords(const std::initializer_list<Case> &cases)
{
    for (const Case &c : cases) {
        EXPECT_EQ(pasteChordForWindowClass(QString::fromLatin1(c.instance), QString::fromLatin1(c.className)), c.chord)
            << c.instance << " / " << c.className;
    }
}

TEST(PasteChord, TerminalsPasteWithShiftAndEverythingElseWithControlV)
{
    expectChords({
        {"gnome-terminal-server", "Gnome-terminal", PasteChord::ControlShiftV},
        {"konsole", "konsole", PasteChord::ControlShiftV},
        {"kitty", "kitty", PasteChord::ControlShiftV},
        {"Alacritty", "Alacritty", PasteChord::ControlShiftV},
        {"foot", "foot", PasteChord::ControlShiftV},
        {"tilix", "Tilix", PasteChord::ControlShiftV},
        {"xfce4-terminal", "Xfce4-terminal", PasteChord::ControlShiftV},
        {"terminator", "Terminator", PasteChord::ControlShiftV},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", PasteChord::ControlShiftV},
        {"qterminal", "qterminal", PasteChord::ControlShiftV},
        {"lxterminal", "Lxterminal", PasteChord::ControlShiftV},
        {"mate-terminal", "Mate-terminal", PasteChord::ControlShiftV},
        {"sakura", "Sakura", PasteChord::ControlShiftV},
        {"terminology", "terminology", PasteChord::ControlShiftV},
        {"tilda", "Tilda", PasteChord::ControlShiftV},
        {"guake", "Guake", PasteChord::ControlShiftV},
        {"cool-retro-term", "cool-retro-term", PasteChord::ControlShiftV},
        // st 0.9 names both parts after its $TERM; Ctrl+Shift+V pastes the CLIPBOARD.
        {"st-256color", "st-256color", PasteChord::ControlShiftV},
        {"", "kitty", PasteChord::ControlShiftV},
        {"Navigator", "firefox", PasteChord::ControlV},
        {"gedit", "Gedit", PasteChord::ControlV},
        {"xterm-like-kitty", "editor", PasteChord::ControlV},
        {"", "", PasteChord::ControlV},
    });
}

// The WM_CLASS these terminals set (as Debian 12 runs them); their paste key,
// Shift+Insert, reads PRIMARY, and none of them has Ctrl+Shift+V.
TEST(PasteChord, XtermAndItsKindPasteThePrimarySelectionWithShiftInsert)
{
    expectChords({
        {"xterm", "XTerm", PasteChord::ShiftInsertFromPrimary},
        {"xterm", "UXTerm", PasteChord::ShiftInsertFromPrimary}, // uxterm
        {"xterm", "KOI8RXTerm", PasteChord::ShiftInsertFromPrimary}, // koi8rxterm
        {"urxvt", "URxvt", PasteChord::ShiftInsertFromPrimary},
        {"rxvt", "URxvt", PasteChord::ShiftInsertFromPrimary}, // rxvt-unicode started as rxvt
        {"sh", "Eterm", PasteChord::ShiftInsertFromPrimary}, // Eterm -e sh
        {"xterm", "mlterm", PasteChord::ShiftInsertFromPrimary},
        {"my-shell", "XTerm", PasteChord::ShiftInsertFromPrimary}, // xterm -name my-shell
        {"xterm", "", PasteChord::ShiftInsertFromPrimary},
    });
}

// The class name names the program; the instance, often the command's name,
// decides only when the class is unknown.
TEST(PasteChord, TheClassNameDecidesBeforeTheInstanceName)
{
    expectChords({
        {"kitty", "Eterm", PasteChord::ShiftInsertFromPrimary}, // Eterm -e kitty
        {"xterm", "kitty", PasteChord::ControlShiftV},
        {"urxvt", "my-class", PasteChord::ShiftInsertFromPrimary},
        {"konsole", "my-class", PasteChord::ControlShiftV},
    });
}

} // namespace
} // namespace ostrel
