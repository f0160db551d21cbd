#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace ostrel {

class Theme;

// The accent as the windows draw it in the current scheme: a swatch, its
// "#RRGGBB" value and the contrast ratio of the text drawn on it.
class ContrastPreview : public QWidget {
    Q_OBJECT
public:
    explicit ContrastPreview(Theme &theme, QWidget *parent = nullptr);

    // Reads the accent again (the theme changed).
    void refresh();

    QColor accent() const { return m_accent; }
    QString valueText() const;
    QString ratioText() const;
    // The ratio between the accent and black or white, whichever reads better.
    static double textRatio(const QColor &accent);

private:
    Theme &m_theme;
    QColor m_accent;
    QWidget *m_swatch;
    QLabel *m_value;
    QLabel *m_ratio;
};

} // namespace ostrel
