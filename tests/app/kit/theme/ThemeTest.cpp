/*
 * Tests Theme: how the appearance setting and SystemColorScheme decide between light and dark, and
 * how ThemeRoot and ControlStyles paint buttons in the resulting colours. SystemColorScheme is
 * given a portal value and a desktop palette by hand, so each case is set exactly. Page lays out
 * one styled button of each kind under a ThemeRoot and reads colours from a grabbed image, so the
 * tests check pixels that were really drawn.
 */
#include "app/kit/theme/Theme.h"
#include "app/kit/theme/ControlStyles.h"
#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/ThemeRoot.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// A themed page with one control of each kind, grabbed as an image.
struct Page {
    QWidget *content = new QWidget;
    QPushButton *accent = new QPushButton(QStringLiteral("保存"));
    QPushButton *disabledAccent = new QPushButton(QStringLiteral("保存"));
    QPushButton *action = new QPushButton(QStringLiteral("開く"));
    QPushButton *destructive = new QPushButton(QStringLiteral("削除"));
    std::unique_ptr<ThemeRoot> root;

    explicit Page(Theme *theme)
    {
        auto *layout = new QVBoxLayout(content);
        for (QPushButton *button : {accent, disabledAccent, action, destructive}) {
            button->setFixedSize(120, 36);
            layout->addWidget(button);
        }
        // Styles are set before the ThemeRoot wraps the content, and the disabled accent button
        // differs from the other accent only by being disabled.
        ControlStyles::accentButton(accent);
        ControlStyles::accentButton(disabledAccent);
        disabledAccent->setEnabled(false);
        ControlStyles::actionButton(action);
        ControlStyles::actionButton(destructive, true);
        root = std::make_unique<ThemeRoot>(theme, content);
        root->resize(200, 220);
        // Showing and processing events lets grab() capture a laid-out, painted page.
        root->show();
        QApplication::processEvents();
    }

    // The colour in the middle of the left padding of a button (no text there).
    QColor fillOf(QPushButton *button)
    {
        const QImage image = root->grab().toImage();
        const QPoint at = button->mapTo(root.get(), QPoint(5, button->height() / 2));
        // The grabbed image is in device pixels, so the point is scaled by the device pixel ratio;
        // at ratio 2, (5, 18) becomes (10, 36).
        return image.pixelColor(at * image.devicePixelRatio());
    }
    QColor windowColour()
    {
        const QImage image = root->grab().toImage();
        // Pixel (2, 2) lies in the layout margin, where only the window colour is painted.
        return image.pixelColor(2, 2);
    }
};

// Compares red, green and blue, each within the tolerance; alpha is not compared.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(Theme, AppearanceDecidesTheSchemeAndSystemFollowsTheDesktop)
{
    SystemColorScheme system;
    system.setDesktopPalette(QPalette(QColor(Qt::white)));
    Theme theme(&system);
    // "light" and "dark" hold whatever the portal says; "system" takes 1 as dark and 2 as light,
    // and with 0 or no value follows the palette, white here and so light; an unknown appearance
    // behaves like "system".
    struct Case {
        QString appearance;
        std::optional<uint> portal;
        bool dark;
    } cases[] = {
        {QStringLiteral("light"), 1u, false},  {QStringLiteral("dark"), 2u, true},
        {QStringLiteral("system"), 1u, true},  {QStringLiteral("system"), 2u, false},
        {QStringLiteral("system"), 0u, false}, // no preference: the palette's lightness
        {QStringLiteral("bogus"), 1u, true},   {QStringLiteral("system"), std::nullopt, false},
    };
    for (const Case &c : cases) {
        system.setPortalValue(c.portal);
        theme.setAppearance(c.appearance);
        EXPECT_EQ(theme.isDark(), c.dark) << c.appearance.toStdString();
    }
    // With no portal value and a dark palette, "system" follows the palette and turns dark.
    system.setPortalValue(std::nullopt);
    system.setDesktopPalette(QPalette(QColor(0x20, 0x20, 0x20)));
    EXPECT_TRUE(theme.isDark());
}

TEST(Theme, DesktopSwitchRedrawsWithTheOtherAccentVariant)
{
    SystemColorScheme system;
    // Portal value 2 starts light, so the provider's light variant is painted first.
    system.setPortalValue(2u);
    Theme theme(&system);
    theme.setAccentProvider([](bool dark) { return dark ? QColor(0xFF, 0xB0, 0x40) : QColor(0x00, 0x55, 0xCC); });
    Page page(&theme);
    EXPECT_TRUE(near(page.fillOf(page.accent), QColor(0x00, 0x55, 0xCC)));
    int changes = 0;
    QObject::connect(&theme, &Theme::changed, [&changes] { ++changes; });
    system.setPortalValue(1u);
    // changed is emitted at once, exactly once; the repaint needs the event loop.
    EXPECT_EQ(changes, 1);
    QApplication::processEvents();
    EXPECT_TRUE(near(page.fillOf(page.accent), QColor(0xFF, 0xB0, 0x40)));
    EXPECT_LT(page.windowColour().lightness(), 80);
    // The same decision again changes nothing.
    system.setPortalValue(1u);
    EXPECT_EQ(changes, 1);
}

TEST(Theme, ControlColoursOnAGrabbedPage)
{
    SystemColorScheme system;
    for (bool dark : {false, true}) {
        Theme theme(&system);
        theme.setAppearance(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const ThemeColors colors = theme.colors();
        Page page(&theme);
        const QColor window = page.windowColour();
        EXPECT_TRUE(near(window, colors.window)) << dark;
        // Without a provider the accent is the mono grey of the scheme.
        EXPECT_TRUE(near(page.fillOf(page.accent), Theme::monoAccent(dark))) << dark;
        // Disabled: the same colour at 40 % over the window.
        const QColor disabled = page.fillOf(page.disabledAccent);
        // The disabled fill is 40 % accent over 60 % window; an accent red of 0 on a window red of
        // 255 gives 153.
        const auto blend = [](int a, int b) { return qRound(a * 0.4 + b * 0.6); };
        EXPECT_TRUE(near(disabled,
                         QColor(blend(colors.accent.red(), window.red()), blend(colors.accent.green(), window.green()),
                                blend(colors.accent.blue(), window.blue()))))
            << dark;
        // Action buttons are a faint tint of their base colour; the destructive one is red.
        const QColor action = page.fillOf(page.action);
        // The action fill must stay within 12 lightness of the window colour.
        EXPECT_LE(std::abs(action.lightness() - window.lightness()), 12) << dark;
        const QColor destructive = page.fillOf(page.destructive);
        EXPECT_GT(destructive.red(), destructive.green()) << dark;
    }
}

TEST(Theme, ReadableTextOnTheAccent)
{
    // The cases expect black on light backgrounds and white on dark ones: white and the light
    // yellow take black, and black and the dark blue take white.
    EXPECT_EQ(Theme::readableText(Qt::white), QColor(Qt::black));
    EXPECT_EQ(Theme::readableText(Qt::black), QColor(Qt::white));
    EXPECT_EQ(Theme::readableText(QColor(0x00, 0x55, 0xCC)), QColor(Qt::white));
    EXPECT_EQ(Theme::readableText(QColor(0xFF, 0xD0, 0x40)), QColor(Qt::black));
}
