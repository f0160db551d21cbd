/*
 * Wraps a content widget in a margin-free layout and keeps its palette and style sheet in step
 * with the theme, applying them again on each changed signal.
 */
#include "app/kit/theme/ThemeRoot.h"

#include "app/kit/theme/ControlStyles.h"
#include "app/kit/theme/Theme.h"

#include <QVBoxLayout>

namespace ostrel {

ThemeRoot::ThemeRoot(Theme *theme, QWidget *content, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_content(content)
{
    setObjectName(QStringLiteral("ostrelThemeRoot"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    // Filling the background paints the theme's window colour behind the content.
    setAutoFillBackground(true);
    if (m_theme)
        connect(m_theme, &Theme::changed, this, &ThemeRoot::apply);
    apply();
}

void ThemeRoot::apply()
{
    // The theme is held by a QPointer, so a destroyed theme leaves the last look in place.
    if (!m_theme)
        return;
    const ThemeColors colors = m_theme->colors();
    // The style sheet first: setting it re-polishes the widget with the palette it had.
    setStyleSheet(ControlStyles::styleSheet(colors));
    setPalette(Theme::palette(colors));
}

} // namespace ostrel
