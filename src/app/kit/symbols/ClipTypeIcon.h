#pragma once

#include "core/clip/Clip.h"

#include <QPixmap>
#include <QWidget>

namespace ostrel {

// The fallback picture of a clip in a list row: the symbol of its kind
// (Clip::displaySymbol), or a document with a "PDF" badge for a PDF clip. It
// takes the font size and text colour given (the quick palette uses 16 and the
// secondary colour). Accessible name: the kind word, or "PDF".
class ClipTypeIcon : public QWidget {
public:
    explicit ClipTypeIcon(const Clip &clip, int symbolSize = 16, QWidget *parent = nullptr);

    void setClip(const Clip &clip);
    void setColor(const QColor &color);
    // The symbol's name as drawn ("doc" for a PDF).
    QString symbolName() const { return m_symbol; }
    bool hasPdfBadge() const { return m_pdf; }

    // The same picture for a list delegate.
    static QPixmap render(const Clip &clip, int size, const QColor &color, const QColor &badgeBackground,
                          qreal devicePixelRatio = 1.0);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_pdf = false;
    int m_size;
    QColor m_color;
};

} // namespace ostrel
