/*
 * Turns the appearance preference, the desktop scheme and the accent provider into one ThemeColors
 * value, and from it a palette and the shared style sheet. isDark and colors are computed again on
 * every call. refresh compares a key built from the result with the last one; when it differs, it
 * applies the palette and the sheet to the application if following, and emits changed. Each input
 * change, including a system scheme change, goes through refresh.
 */
#include "app/kit/theme/Theme.h"

#include "app/kit/theme/ControlStyles.h"
#include "app/kit/theme/SystemColorScheme.h"

#include "core/color/ContrastColor.h"

#include <QApplication>

namespace ostrel {

Theme::Theme(SystemColorScheme *system, QObject *parent) : QObject(parent), m_system(system)
{
    // With a null system source, following the desktop always gives the light scheme.
    if (m_system)
        connect(m_system, &SystemColorScheme::changed, this, &Theme::refresh);
}

std::optional<bool> Theme::requestedDark(const QString &appearance)
{
    if (appearance == QLatin1String("light"))
        return false;
    if (appearance == QLatin1String("dark"))
        return true;
    return std::nullopt;
}

void Theme::setAppearance(const QString &appearance)
{
    m_appearance = appearance;
    refresh();
}

void Theme::setAccentProvider(AccentProvider provider)
{
    m_accent = std::move(provider);
    refresh();
}

bool Theme::isDark() const
{
    if (const auto requested = requestedDark(m_appearance))
        return *requested;
    return m_system && m_system->isDark();
}

QColor Theme::monoAccent(bool dark)
{
    // The same grey on all three channels: near white in the dark scheme and near black in the
    // light one, so it stands out against either window.
    return QColor::fromRgbF(dark ? 0.96f : 0.11f, dark ? 0.96f : 0.11f, dark ? 0.96f : 0.11f);
}

QColor Theme::readableText(const QColor &color)
{
    const QColor rgb = color.toRgb();
    const ContrastColor text = ContrastColor(rgb.redF(), rgb.greenF(), rgb.blueF()).readableText();
    return text == ContrastColor::black() ? QColor(Qt::black) : QColor(Qt::white);
}

ThemeColors Theme::colors() const
{
    ThemeColors c;
    c.dark = isDark();
    if (c.dark) {
        c.window = QColor(0x2B, 0x2B, 0x2D);
        c.base = QColor(0x1F, 0x1F, 0x21);
        c.text = QColor(0xF2, 0xF2, 0xF2);
        c.secondaryText = QColor(0xA0, 0xA0, 0xA5);
        c.destructive = QColor(0xFF, 0x6B, 0x60);
    } else {
        c.window = QColor(0xF0, 0xF0, 0xEF);
        c.base = QColor(0xFF, 0xFF, 0xFF);
        c.text = QColor(0x1D, 0x1D, 0x1D);
        c.secondaryText = QColor(0x6E, 0x6E, 0x73);
        c.destructive = QColor(0xD7, 0x26, 0x1E);
    }
    // A missing provider, or an invalid colour from it, falls back to the mono grey. The accent is
    // forced opaque so the readable-text choice and the style sheet work with a solid colour.
    QColor accent = m_accent ? m_accent(c.dark) : QColor();
    if (!accent.isValid())
        accent = monoAccent(c.dark);
    accent.setAlphaF(1.0);
    c.accent = accent.toRgb();
    c.accentText = readableText(c.accent);
    return c;
}

QPalette Theme::palette(const ThemeColors &c)
{
    QPalette p;
    QColor disabledText = c.text;
    disabledText.setAlphaF(0.4f);
    // Active and inactive windows share one colour per role; only the disabled group can differ.
    const auto set = [&p](QPalette::ColorRole role, const QColor &active, const QColor &disabled) {
        p.setColor(QPalette::Active, role, active);
        p.setColor(QPalette::Inactive, role, active);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    set(QPalette::Window, c.window, c.window);
    set(QPalette::WindowText, c.text, disabledText);
    set(QPalette::Base, c.base, c.window);
    set(QPalette::AlternateBase, c.dark ? c.window.lighter(112) : c.window.darker(103),
        c.dark ? c.window.lighter(112) : c.window.darker(103));
    set(QPalette::Text, c.text, disabledText);
    set(QPalette::PlaceholderText, c.secondaryText, c.secondaryText);
    set(QPalette::Button, c.window, c.window);
    set(QPalette::ButtonText, c.text, disabledText);
    set(QPalette::BrightText, c.destructive, c.destructive);
    set(QPalette::ToolTipBase, c.base, c.base);
    set(QPalette::ToolTipText, c.text, c.text);
    set(QPalette::Highlight, c.accent, c.secondaryText);
    set(QPalette::HighlightedText, c.accentText, c.window);
    set(QPalette::Link, c.accent, c.secondaryText);
    const QColor light = c.dark ? c.window.lighter(140) : QColor(Qt::white);
    const QColor dark = c.dark ? QColor(0x10, 0x10, 0x10) : c.window.darker(140);
    set(QPalette::Light, light, light);
    set(QPalette::Midlight, c.window.lighter(115), c.window.lighter(115));
    set(QPalette::Mid, c.window.darker(125), c.window.darker(125));
    set(QPalette::Dark, dark, dark);
    set(QPalette::Shadow, QColor(0, 0, 0), QColor(0, 0, 0));
    return p;
}

QPalette Theme::palette() const { return palette(colors()); }

void Theme::applyToApplication(bool follow)
{
    m_follow = follow;
    // Clearing the key makes the next refresh apply even when nothing changed.
    m_lastKey.clear();
    refresh();
}

void Theme::refresh()
{
    const ThemeColors c = colors();
    // The key joins the dark flag, the accent's hex name and the appearance. Switching from system
    // to dark while already dark still emits changed, but repeating the same setAppearance does
    // nothing.
    const QString key = QStringLiteral("%1%2%3").arg(c.dark).arg(c.accent.name()).arg(m_appearance);
    if (key == m_lastKey)
        return;
    m_lastKey = key;
    // Style sheets need a widget application, so under a plain QGuiApplication or QCoreApplication
    // only the signal fires.
    if (m_follow && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QApplication::setPalette(palette(c));
        qApp->setStyleSheet(ControlStyles::styleSheet(c));
    }
    Q_EMIT changed();
}

} // namespace ostrel
