#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>

namespace ostrel {

class SystemColorScheme;

// The colours every window and panel is drawn with.
struct ThemeColors {
    bool dark = false;
    QColor window; // window background
    QColor base; // text-field background
    QColor text; // primary text
    QColor secondaryText; // captions, disabled text
    QColor accent; // the contrast-adjusted accent
    QColor accentText; // black or white, whichever reads better on the accent
    QColor destructive; // red of destructive actions
};

// The application's look: the colour scheme from the appearance preference
// ("light", "dark", anything else follows the desktop) and the accent, applied
// to the whole application as a palette plus the shared control styles.
class Theme : public QObject {
    Q_OBJECT
public:
    // The accent for the light (false) or dark (true) scheme.
    using AccentProvider = std::function<QColor(bool dark)>;

    explicit Theme(SystemColorScheme *system, QObject *parent = nullptr);

    // "light" gives light, "dark" gives dark, anything else none (follow the desktop).
    static std::optional<bool> requestedDark(const QString &appearance);

    void setAppearance(const QString &appearance);
    QString appearance() const { return m_appearance; }
    void setAccentProvider(AccentProvider provider);

    bool isDark() const;
    ThemeColors colors() const;
    QPalette palette() const;
    static QPalette palette(const ThemeColors &colors);

    // Sets the palette and the shared control styles on the application; called
    // again on every change while `follow` is true.
    void applyToApplication(bool follow = true);

    // Recomputes the colours (after the model's accent inputs changed).
    void refresh();

    // The grey accent of the "mono" colour mode: 0.96 in the dark scheme, 0.11 in the light one.
    static QColor monoAccent(bool dark);
    // Black or white, whichever has the larger contrast ratio to `color` (black wins a tie).
    static QColor readableText(const QColor &color);

Q_SIGNALS:
    void changed();

private:
    SystemColorScheme *m_system;
    QString m_appearance = QStringLiteral("system");
    AccentProvider m_accent;
    bool m_follow = false;
    QString m_lastKey;
};

} // namespace ostrel
