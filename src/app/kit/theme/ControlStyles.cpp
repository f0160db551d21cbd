/*
 * Builds the one style sheet behind the shared control looks, and tags widgets so its rules reach
 * them. Each helper writes a style name into the ostrelStyle property, repolishes the widget and
 * sometimes fixes its size. styleSheet produces rules keyed on those property values, so a
 * widget's look changes only once the sheet for the current colours is set on it or on an
 * ancestor. The helpers and the sheet must use the same names: accent, action, destructive,
 * segment, field, menu and glyph.
 */
#include "app/kit/theme/ControlStyles.h"

#include "app/kit/theme/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStyle>

namespace ostrel::ControlStyles {

namespace {

QString rgba(const QColor &color, double opacity)
{
    // The alpha multiplies the requested opacity by the colour's own alpha, on a 0 to 255 scale;
    // an opaque colour at 0.15 gives 38.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qRound(opacity * color.alphaF() * 255));
}

// `color` at `opacity` over `background`, as an opaque colour (style sheets
// have no opacity for a whole control).
QString over(const QColor &color, double opacity, const QColor &background)
{
    // Blends each channel and ignores the colour's alpha; a channel of 255 over 0 at opacity 0.4
    // gives 102.
    const auto mix = [opacity](int a, int b) { return qRound(a * opacity + b * (1 - opacity)); };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                  mix(color.blue(), background.blue()))
        .name();
}

void setStyle(QWidget *widget, const char *value)
{
    // Qt checks property selectors again only on a repolish, so the unpolish and polish pair makes
    // a changed style name take effect at once.
    widget->setProperty(property, QString::fromLatin1(value));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

void accentButton(QAbstractButton *button, int minimumHeight)
{
    setStyle(button, "accent");
    if (minimumHeight > 0)
        button->setMinimumHeight(minimumHeight);
    button->setCursor(Qt::PointingHandCursor);
}

void actionButton(QAbstractButton *button, bool destructive)
{
    setStyle(button, destructive ? "destructive" : "action");
    button->setMinimumSize(36, 36);
}

void segmentButton(QAbstractButton *button)
{
    setStyle(button, "segment");
    button->setCheckable(true);
}

void fieldSurface(QWidget *field)
{
    setStyle(field, "field");
    field->setFixedHeight(36);
}

void menuSurface(QWidget *control)
{
    setStyle(control, "menu");
    control->setFixedHeight(36);
}

QLabel *glyph(const QString &symbol, QWidget *parent)
{
    auto *label = new QLabel(symbol, parent);
    setStyle(label, "glyph");
    label->setFixedSize(26, 26);
    label->setAlignment(Qt::AlignCenter);
    // The tile is decorative: its accessible name and description are emptied, and it never takes
    // focus.
    label->setAccessibleName(QString());
    label->setAccessibleDescription(QString());
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

// Translucent tints use rgba so the surface behind shows through, while disabled colours and the
// unchecked segment fill are blended over the window colour with over to make them opaque. The
// focused field's border grows to 2 pixels while its padding shrinks from 10 to 9, so the text
// does not shift when focus arrives. The QMenu rules are not keyed on the property and apply to
// every menu under the sheet.
QString styleSheet(const ThemeColors &c)
{
    const QString accent = c.accent.name();
    const QString accentText = c.accentText.name();
    // The pressed accent is darkened a little less in the dark scheme than in the light one.
    const QString accentPressed = c.dark ? c.accent.darker(115).name() : c.accent.darker(120).name();
    QString sheet;
    // Accent button.
    sheet += QStringLiteral("*[ostrelStyle=\"accent\"] { background-color: %1; color: %2; border: none;"
                            " border-radius: 8px; padding: 7px 12px; }\n"
                            "*[ostrelStyle=\"accent\"]:pressed { background-color: %3; }\n"
                            "*[ostrelStyle=\"accent\"]:disabled { background-color: %4; color: %5; }\n")
                 .arg(accent, accentText, accentPressed, over(c.accent, 0.4, c.window),
                      over(c.accentText, 0.4, c.window));
    // Neutral and destructive action buttons.
    for (const auto &[name, base] :
         {std::pair{QStringLiteral("action"), c.text}, std::pair{QStringLiteral("destructive"), c.destructive}}) {
        // A destructive button gets the stronger outline, 0.45 opacity against 0.15; its disabled
        // outline keeps 40 % of that, which is 0.18 or 0.06.
        const double border = name == QLatin1String("destructive") ? 0.45 : 0.15;
        sheet += QStringLiteral("*[ostrelStyle=\"%1\"] { color: %2; background-color: %3; border: 1px solid %4;"
                                " border-radius: 8px; padding: 0px 12px; min-height: 34px; }\n"
                                "*[ostrelStyle=\"%1\"]:pressed { background-color: %5; }\n"
                                "*[ostrelStyle=\"%1\"]:disabled { color: %6; border-color: %7; }\n")
                     .arg(name, base.name(), rgba(base, 0.06), rgba(base, border), rgba(base, 0.16),
                          over(base, 0.4, c.window), rgba(base, border * 0.4));
    }
    // Segments of a segmented switch.
    sheet += QStringLiteral("*[ostrelStyle=\"segment\"] { color: %1; background-color: %2; border: 1px solid %3;"
                            " border-radius: 6px; padding: 4px 12px; }\n"
                            "*[ostrelStyle=\"segment\"]:checked { color: %4; background-color: %5;"
                            " border-color: %5; }\n")
                 .arg(c.text.name(), over(c.text, 0.06, c.window), rgba(c.text, 0.15), accentText, accent);
    // Field surface.
    sheet += QStringLiteral("*[ostrelStyle=\"field\"] { background-color: %1; color: %2; border: 1px solid %3;"
                            " border-radius: 8px; padding: 0px 10px; }\n"
                            "*[ostrelStyle=\"field\"]:focus { border: 2px solid %4; padding: 0px 9px; }\n")
                 .arg(c.base.name(), c.text.name(), rgba(c.text, 0.16), rgba(c.accent, 0.75));
    // Menu surface.
    sheet += QStringLiteral("*[ostrelStyle=\"menu\"] { background-color: %1; color: %2; border: 1px solid %3;"
                            " border-radius: 8px; padding: 0px 12px; }\n")
                 .arg(rgba(c.text, 0.06), c.text.name(), rgba(c.text, 0.15));
    // Glyph tile.
    sheet += QStringLiteral("QLabel[ostrelStyle=\"glyph\"] { background-color: %1; color: %2; border-radius: 7px;"
                            " font-size: 13px; font-weight: 500; }\n")
                 .arg(rgba(c.text, 0.11), c.text.name());
    // Pop-up menus: the status, history and templates menus.
    sheet += QStringLiteral("QMenu { background-color: %1; color: %2; border: 1px solid %3; padding: 5px 0px; }\n"
                            "QMenu::item { padding: 4px 28px 4px 22px; background-color: transparent; }\n"
                            "QMenu::item:selected { background-color: %4; color: %5; }\n"
                            "QMenu::item:disabled { color: %6; }\n"
                            "QMenu::separator { height: 1px; background-color: %7; margin: 5px 12px; }\n")
                 .arg(c.base.name(), c.text.name(), rgba(c.text, 0.18), accent, accentText, over(c.text, 0.38, c.base),
                      rgba(c.text, 0.12));
    return sheet;
}

} // namespace ostrel::ControlStyles
