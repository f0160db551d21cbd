/*
 * Draws and shapes the shared card look: cardPath makes one rounded rectangle that paint strokes
 * as the border and shape turns into the window mask, so the edge and the clipped corners follow
 * one curve.
 */
#include "app/shell/panels/PanelCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace ostrel::PanelCard {

namespace {
QPainterPath cardPath(QSizeF size)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius, cornerRadius);
    return path;
}
} // namespace

void paint(QWidget &panel)
{
    QPainter painter(&panel);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(panel.rect(), panel.palette().color(QPalette::Window));
    QColor edge = panel.palette().color(QPalette::WindowText);
    edge.setAlphaF(0.22);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    // The path is shrunk by 1 px and moved half a pixel so the 1 px pen stays inside the widget; a
    // 380×580 panel strokes a 379×579 rectangle.
    painter.drawPath(cardPath(QSizeF(panel.size()) - QSizeF(1, 1)).translated(0.5, 0.5));
}

void shape(QWidget &panel) { panel.setMask(QRegion(cardPath(panel.size()).toFillPolygon().toPolygon())); }

} // namespace ostrel::PanelCard
