#include "platform/desktop/PasteChord.h"

#include <array>

namespace ostrel {

namespace {

// Terminal emulators by the names they give their windows.
constexpr std::array terminalClasses{
    u"gnome-terminal-server", u"gnome-terminal", u"konsole", u"kitty", u"alacritty", u"foot",
    u"tilix", u"xfce4-terminal", u"terminator", u"org.wezfurlong.wezterm", u"qterminal",
    u"lxterminal",
};

bool isTerminal(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const char16_t *terminal : terminalClasses) {
        if (name.compare(QString::fromUtf16(terminal), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

PasteChord pasteChordForWindowClass(const QString &instanceName, const QString &className)
{
    return isTerminal(instanceName) || isTerminal(className) ? PasteChord::ControlShiftV
                                                             : PasteChord::ControlV;
}

} // namespace ostrel
