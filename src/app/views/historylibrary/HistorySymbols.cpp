/*
 * Draws the history library's named symbols as stroked line art and turns them into icons. Each
 * shape is laid out on a 24 by 24 design grid that Grid maps into the target rectangle, so one set
 * of coordinates serves any size. The small helpers draw parts that several symbols share. paint
 * saves and restores the painter around its own pen, brush, hints and transforms, so callers keep
 * their state. icon calls paint twice, once in the given colour and once dimmed for the disabled
 * mode.
 */
#include "app/views/historylibrary/HistorySymbols.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ostrel::HistorySymbols {

namespace {

// Points of a 24 by 24 design grid, mapped into `rect`.
struct Grid {
    // The target area; grid 0 maps to its left or top edge and grid 24 to its right or bottom
    // edge.
    QRectF rect;
    QPointF p(double x, double y) const
    {
        // Each axis scales on its own, so a non-square rect stretches the design; e.g. rect (10,
        // 0, 48, 48) maps grid (12, 6) to (10 + 48·12/24, 48·6/24) = (34, 12).
        return {rect.left() + rect.width() * x / 24.0, rect.top() + rect.height() * y / 24.0};
    }
    // A rectangle given in grid units, built from its two mapped corners.
    QRectF r(double x, double y, double w, double h) const { return {p(x, y), p(x + w, y + h)}; }
    // One grid unit in device terms, taken from the width only; it sizes radii and dot sizes.
    double unit() const { return rect.width() / 24.0; }
};

// An open angle from (a, 5) through the tip (b, 12) to (a, 19); pointing left puts the tip at x 8
// with the arms at 15, pointing right puts the tip at 16 with the arms at 9.
void chevron(QPainter &painter, const Grid &g, bool left)
{
    const double a = left ? 15 : 9;
    const double b = left ? 8 : 16;
    painter.drawPolyline(QList<QPointF>{g.p(a, 5), g.p(b, 12), g.p(a, 19)});
}

// A page outline with a folded top-right corner: the closed path cuts the corner from (14, 3) to
// (19, 8), and the polyline draws the fold's two inner edges.
void page(QPainter &painter, const Grid &g)
{
    QPainterPath path;
    path.moveTo(g.p(6, 3));
    path.lineTo(g.p(14, 3));
    path.lineTo(g.p(19, 8));
    path.lineTo(g.p(19, 21));
    path.lineTo(g.p(6, 21));
    path.closeSubpath();
    painter.drawPath(path);
    painter.drawPolyline(QList<QPointF>{g.p(14, 3), g.p(14, 8), g.p(19, 8)});
}

// A magnifier: a circle of `radius` grid units at (x, y) and a 5-unit handle along the diagonal.
// The handle starts 0.72 radius along each axis, that is 0.72 × √2 ≈ 1.02 radii from the centre,
// just outside the rim.
void lens(QPainter &painter, const Grid &g, double x, double y, double radius)
{
    painter.drawEllipse(g.p(x, y), radius * g.unit(), radius * g.unit());
    const double d = radius * 0.72;
    painter.drawLine(g.p(x + d, y + d), g.p(x + d + 5, y + d + 5));
}

// Four L-shaped brackets with 5-unit arms at the grid corners; dx and dy turn each arm inward,
// e.g. the top-right corner (21, 3) runs to (21, 8) and to (16, 3).
void corners(QPainter &painter, const Grid &g)
{
    for (const auto &[x, y, dx, dy] : {std::array<double, 4>{3, 3, 1, 1}, std::array<double, 4>{21, 3, -1, 1},
                                       std::array<double, 4>{3, 21, 1, -1}, std::array<double, 4>{21, 21, -1, -1}})
        painter.drawPolyline(QList<QPointF>{g.p(x, y + 5 * dy), g.p(x, y), g.p(x + 5 * dx, y)});
}

// Three square outlines of side `cell` at top-left, top-right and bottom-left, 1.4 cells apart,
// plus one square 0.4 cells wide set 0.3 cells into the empty slot; e.g. origin 4 and cell 6.5 put
// the squares at 4 and 13.1 and the small one at 15.05 with side 2.6.
void qrSquares(QPainter &painter, const Grid &g, double origin, double cell)
{
    for (const auto &[x, y] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0}})
        painter.drawRect(g.r(origin + x * cell * 1.4, origin + y * cell * 1.4, cell, cell));
    painter.drawRect(g.r(origin + cell * 1.4 + cell * 0.3, origin + cell * 1.4 + cell * 0.3, cell * 0.4, cell * 0.4));
}

} // namespace

// Chooses the shape by comparing `symbol` with each known name in turn; any other name reaches the
// final circle.
void paint(QPainter &painter, const QString &symbol, const QRectF &rect, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const Grid g{rect};
    // The stroke grows with the size, a fourteenth of the width but never under 1.2; e.g. 16 gives
    // 1.2 and 28 gives 2. Round caps and joins soften the line ends.
    QPen pen(color, std::max(1.2, rect.width() / 14.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // Outlines only by default; the ellipsis and palette branches switch the brush to `color` to
    // fill their dots.
    painter.setBrush(Qt::NoBrush);
    const QString &s = symbol;
    if (s == QLatin1String("chevron.left")) {
        chevron(painter, g, true);
    } else if (s == QLatin1String("chevron.right")) {
        chevron(painter, g, false);
    } else if (s == QLatin1String("folder")) {
        QPainterPath path;
        path.moveTo(g.p(3, 6));
        path.lineTo(g.p(9, 6));
        path.lineTo(g.p(11, 8));
        path.lineTo(g.p(21, 8));
        path.lineTo(g.p(21, 19));
        path.lineTo(g.p(3, 19));
        path.closeSubpath();
        painter.drawPath(path);
    } else if (s == QLatin1String("magnifyingglass")) {
        lens(painter, g, 10, 10, 6);
    } else if (s == QLatin1String("doc.on.clipboard")) {
        painter.drawRoundedRect(g.r(5, 4, 14, 17), g.unit() * 2, g.unit() * 2);
        painter.drawRoundedRect(g.r(9, 2, 6, 4), g.unit(), g.unit());
        painter.drawLine(g.p(9, 11), g.p(15, 11));
        painter.drawLine(g.p(9, 15), g.p(15, 15));
    } else if (s == QLatin1String("doc.text.magnifyingglass")) {
        page(painter, g);
        lens(painter, g, 12, 14, 3.5);
    } else if (s == QLatin1String("ellipsis")) {
        painter.setBrush(color);
        for (double x : {6.0, 12.0, 18.0})
            painter.drawEllipse(g.p(x, 12), g.unit() * 1.4, g.unit() * 1.4);
    } else if (s == QLatin1String("viewfinder")) {
        corners(painter, g);
        painter.drawLine(g.p(8, 10), g.p(16, 10));
        painter.drawLine(g.p(8, 14), g.p(14, 14));
    } else if (s == QLatin1String("qrcode.viewfinder")) {
        corners(painter, g);
        qrSquares(painter, g, 7.5, 3.6);
    } else if (s == QLatin1String("qrcode")) {
        qrSquares(painter, g, 4, 6.5);
    } else if (s == QLatin1String("trash")) {
        painter.drawLine(g.p(4, 6), g.p(20, 6));
        painter.drawPolyline(QList<QPointF>{g.p(9, 6), g.p(9, 3), g.p(15, 3), g.p(15, 6)});
        painter.drawPolyline(QList<QPointF>{g.p(6, 6), g.p(7, 21), g.p(17, 21), g.p(18, 6)});
    } else if (s == QLatin1String("plus")) {
        painter.drawLine(g.p(12, 5), g.p(12, 19));
        painter.drawLine(g.p(5, 12), g.p(19, 12));
    } else if (s == QLatin1String("text.alignleft")) {
        for (const auto &[y, w] :
             {std::pair{6.0, 16.0}, std::pair{10.0, 11.0}, std::pair{14.0, 16.0}, std::pair{18.0, 9.0}})
            painter.drawLine(g.p(4, y), g.p(4 + w, y));
    } else if (s == QLatin1String("photo")) {
        painter.drawRoundedRect(g.r(3, 5, 18, 14), g.unit() * 2, g.unit() * 2);
        painter.drawPolyline(QList<QPointF>{g.p(4, 17), g.p(10, 11), g.p(14, 15), g.p(16, 13), g.p(20, 17)});
        painter.drawEllipse(g.p(16, 9), g.unit() * 1.5, g.unit() * 1.5);
    } else if (s == QLatin1String("link")) {
        painter.save();
        // Rotates by -45 degrees about the grid centre, so the two overlapping capsules, laid out
        // horizontally, come out on a diagonal.
        painter.translate(g.p(12, 12));
        painter.rotate(-45);
        painter.translate(-g.p(12, 12));
        painter.drawRoundedRect(g.r(3, 9, 10, 6), g.unit() * 3, g.unit() * 3);
        painter.drawRoundedRect(g.r(11, 9, 10, 6), g.unit() * 3, g.unit() * 3);
        painter.restore();
    } else if (s == QLatin1String("paintpalette")) {
        painter.drawEllipse(g.r(3, 3, 18, 18));
        painter.setBrush(color);
        for (const auto &[x, y] : {std::pair{8.0, 9.0}, std::pair{12.0, 7.0}, std::pair{16.0, 9.0}})
            painter.drawEllipse(g.p(x, y), g.unit() * 1.2, g.unit() * 1.2);
    } else if (s == QLatin1String("doc") || s == QLatin1String("doc.richtext")) {
        page(painter, g);
        // The rich-text variant adds two text lines to the same page.
        if (s == QLatin1String("doc.richtext")) {
            painter.drawLine(g.p(9, 13), g.p(16, 13));
            painter.drawLine(g.p(9, 17), g.p(14, 17));
        }
    } else if (s == QLatin1String("chevron.left.forwardslash.chevron.right")) {
        painter.drawPolyline(QList<QPointF>{g.p(8, 7), g.p(3, 12), g.p(8, 17)});
        painter.drawPolyline(QList<QPointF>{g.p(16, 7), g.p(21, 12), g.p(16, 17)});
        painter.drawLine(g.p(14, 5), g.p(10, 19));
    } else {
        // A circle of radius 4 units at the centre.
        painter.drawEllipse(g.p(12, 12), g.unit() * 4, g.unit() * 4);
    }
    // Restores the pen, brush, hints and transform the caller had before paint.
    painter.restore();
}

// Renders at the screen's device pixel ratio, so a 16-unit icon at ratio 2 is a 32 by 32 pixmap
// shown at logical size 16.
QIcon icon(const QString &symbol, const QColor &color, int size)
{
    // Without a QGuiApplication instance the ratio is 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // Starts transparent, because a new QPixmap's contents are undefined and the symbol only draws
    // strokes and dots.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, symbol, QRectF(0, 0, size, size), color);
    // Ends painting before the pixmap is handed to the icon.
    painter.end();
    QIcon result;
    result.addPixmap(pixmap);
    // The disabled art is the same drawing at 35% of the colour's alpha; e.g. an opaque colour
    // becomes alpha 0.35.
    QColor disabled = color;
    disabled.setAlphaF(color.alphaF() * 0.35);
    QPixmap dimmed(QSize(size, size) * ratio);
    dimmed.setDevicePixelRatio(ratio);
    dimmed.fill(Qt::transparent);
    QPainter dim(&dimmed);
    paint(dim, symbol, QRectF(0, 0, size, size), disabled);
    dim.end();
    // Registered for the Disabled mode, so disabled controls show this dimmed art.
    result.addPixmap(dimmed, QIcon::Disabled);
    return result;
}

} // namespace ostrel::HistorySymbols
