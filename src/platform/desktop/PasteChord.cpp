#include "platform/desktop/PasteChord.h"

#include <array>
#include <optional>

namespace ostrel {

namespace {

struct TerminalEntry {
    const char16_t *name;
    PasteChord chord;
};

constexpr PasteChord clipboardChord = PasteChord::ControlShiftV;
constexpr PasteChord primaryChord = PasteChord::ShiftInsertFromPrimary;

// Terminal emulators by the names they give their windows, with the default
// key that pastes there (each taken from the program's own documentation or
// key table; see PasteChordTest for the WM_CLASS each one sets).
//  - Ctrl+Shift+V pastes the CLIPBOARD in the VTE, Qt and other modern
//    terminals, and in st ("st-256color", its default $TERM) as well.
//  - Shift+Insert pastes the PRIMARY selection in xterm (also started as
//    uxterm or koi8rxterm, which change only the class), rxvt-unicode
//    (instance "urxvt", or "rxvt" when started by that name), Eterm (whose
//    instance is the command it runs) and mlterm (whose instance is "xterm").
//    None of them has Ctrl+Shift+V; xterm has no default key at all that
//    reads the CLIPBOARD, and rxvt-unicode's Ctrl+Meta+V would collide with
//    Ctrl+Alt hot keys (Ostrel's own or another program's).
constexpr std::array terminals{
    TerminalEntry{u"gnome-terminal-server", clipboardChord},
    TerminalEntry{u"gnome-terminal", clipboardChord},
    TerminalEntry{u"konsole", clipboardChord},
    TerminalEntry{u"kitty", clipboardChord},
    TerminalEntry{u"alacritty", clipboardChord},
    TerminalEntry{u"foot", clipboardChord},
    TerminalEntry{u"tilix", clipboardChord},
    TerminalEntry{u"xfce4-terminal", clipboardChord},
    TerminalEntry{u"terminator", clipboardChord},
    TerminalEntry{u"org.wezfurlong.wezterm", clipboardChord},
    TerminalEntry{u"qterminal", clipboardChord},
    TerminalEntry{u"lxterminal", clipboardChord},
    TerminalEntry{u"mate-terminal", clipboardChord},
    TerminalEntry{u"sakura", clipboardChord},
    TerminalEntry{u"terminology", clipboardChord},
    TerminalEntry{u"tilda", clipboardChord},
    TerminalEntry{u"guake", clipboardChord},
    TerminalEntry{u"cool-retro-term", clipboardChord},
    TerminalEntry{u"st-256color", clipboardChord},
    TerminalEntry{u"xterm", primaryChord},
    TerminalEntry{u"uxterm", primaryChord},
    TerminalEntry{u"koi8rxterm", primaryChord},
    TerminalEntry{u"urxvt", primaryChord},
    TerminalEntry{u"rxvt", primaryChord},
    TerminalEntry{u"eterm", primaryChord},
    TerminalEntry{u"mlterm", primaryChord},
};

std::optional<PasteChord> terminalChord(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const TerminalEntry &terminal : terminals) {
        if (name.compare(QString::fromUtf16(terminal.name), Qt::CaseInsensitive) == 0)
            return terminal.chord;
    }
    return std::nullopt;
}

} // namespace

PasteChord pasteChordForWindowClass(const QString &instanceName, const QString &className)
{
    if (const std::optional<PasteChord> chord = terminalChord(className))
        return *chord;
    return terminalChord(instanceName).value_or(PasteChord::ControlV);
}

} // namespace ostrel
