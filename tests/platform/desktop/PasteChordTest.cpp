#include "platform/desktop/PasteChord.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(PasteChord, TerminalsPasteWithShiftAndEverythingElseWithControlV)
{
    struct Case {
        const char *instance;
        const char *className;
        PasteChord chord;
    };
    const Case cases[] = {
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
        {"", "kitty", PasteChord::ControlShiftV},
        {"Navigator", "firefox", PasteChord::ControlV},
        {"gedit", "Gedit", PasteChord::ControlV},
        {"xterm-like-kitty", "editor", PasteChord::ControlV},
        {"", "", PasteChord::ControlV},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pasteChordForWindowClass(QString::fromLatin1(c.instance), QString::fromLatin1(c.className)), c.chord)
            << c.instance << " / " << c.className;
    }
}

} // namespace
} // namespace ostrel
