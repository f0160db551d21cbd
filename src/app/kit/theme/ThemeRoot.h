#pragma once

#include <QPointer>
#include <QWidget>

namespace ostrel {

class Theme;

// The root of every hosted window and panel: gives its content the theme's
// palette and shared control styles, and follows every change of the theme.
class ThemeRoot : public QWidget {
    Q_OBJECT
public:
    ThemeRoot(Theme *theme, QWidget *content, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }

private:
    void apply();

    QPointer<Theme> m_theme;
    QWidget *m_content;
};

} // namespace ostrel
