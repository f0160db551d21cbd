/*
 * Paints one screen of the capture overlay and forwards that screen's mouse and key input to the
 * shared CaptureOverlay, which holds all the state; the window keeps only its screen index.
 * paintEvent draws the frozen picture, then either the dim shade with a hole for the selection or
 * the magnifying loupe, reading the selection, drag screen and pointer from the overlay on every
 * paint. Each input handler calls touched() before acting, so every event restarts the idle timer.
 */
#include "app/views/captureoverlay/OverlayWindow.h"

#include "app/views/captureoverlay/CaptureOverlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ostrel {

namespace {

// Black at alpha 110 of 255, laid over everything outside the selection.
const QColor dim(0, 0, 0, 110);

// A caption box: white text on a dark rounded box with its top left at `at`, kept inside `bounds`.
void paintCaption(QPainter &painter, const QString &text, QPoint at, const QRect &bounds)
{
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // Pads the text by 12 px across and 6 px down at the 13 px font.
    QRect box(at, QSize(metrics.horizontalAdvance(text) + 12, metrics.height() + 6));
    // The right and bottom pushes come first, so the left and top checks win when the box is
    // larger than bounds.
    if (box.right() > bounds.right())
        box.moveRight(bounds.right());
    if (box.bottom() > bounds.bottom())
        box.moveBottom(bounds.bottom());
    box.moveLeft(std::max(box.left(), bounds.left()));
    box.moveTop(std::max(box.top(), bounds.top()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20, 220));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

OverlayWindow::OverlayWindow(CaptureOverlay &overlay, int screen)
    : QWidget(nullptr), m_overlay(overlay), m_screen(screen)
{
    setObjectName(QStringLiteral("Ostrel.captureOverlay"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Every paint covers the whole window with the picture, so Qt needn't clear the window first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    // Delivers moves without a pressed button, which the loupe needs to follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(overlay.screens().at(screen).geometry);
}

void OverlayWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const CaptureOverlay::Screen &screen = m_overlay.screens().at(m_screen);
    // The picture is in device pixels and the rect in logical ones, so it is shown back at its own
    // size.
    painter.drawImage(rect(), screen.picture);
    if (m_overlay.mode() == CaptureOverlay::Mode::color) {
        paintLoupe(painter);
        return;
    }
    paintSelection(painter);
}

void OverlayWindow::paintSelection(QPainter &painter)
{
    const QRect geometry = m_overlay.screens().at(m_screen).geometry;
    const std::optional<QRect> selection = m_overlay.selection();
    QRect local;
    // Only the anchor screen's window cuts a hole; every other window stays fully dimmed.
    if (selection && m_overlay.dragScreen() == m_screen)
        local = selection->translated(-geometry.topLeft());
    QPainterPath shade;
    shade.addRect(rect());
    if (!local.isEmpty()) {
        QPainterPath hole;
        hole.addRect(local);
        shade = shade.subtracted(hole);
    }
    painter.fillPath(shade, dim);
    if (local.isEmpty())
        return;
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one so the 1 px outline lies inside the area rather than on its exclusive edge.
    painter.drawRect(local.adjusted(0, 0, -1, -1));
    const qreal ratio = m_overlay.screens().at(m_screen).ratio;
    // Device pixels, matching the saved image: 100 by 50 logical at ratio 2 reads "200 × 100".
    const QString size
        = QStringLiteral("%1 × %2").arg(qRound(local.width() * ratio)).arg(qRound(local.height() * ratio));
    // Placed 6 px past the bottom-right corner and kept at least 4 px inside the window.
    paintCaption(painter, size, local.bottomRight() + QPoint(6, 6), rect().adjusted(4, 4, -4, -4));
}

void OverlayWindow::paintLoupe(QPainter &painter)
{
    const CaptureOverlay::Screen &screen = m_overlay.screens().at(m_screen);
    const QPoint global = m_overlay.pointer();
    if (!screen.geometry.contains(global))
        return;
    const QPoint local = global - screen.geometry.topLeft();
    const int side = loupePixels * loupeCell;
    // Sits 24 px below-right of the pointer and flips left or above near the edges; the extra 30
    // px above leaves room for the hex caption drawn under the box.
    QRect box(local + QPoint(24, 24), QSize(side, side));
    if (box.right() > width() - 4)
        box.moveRight(local.x() - 24);
    if (box.bottom() > height() - 40)
        box.moveBottom(local.y() - 24 - 30);

    const QPoint device(local * screen.ratio);
    // With 11 pixels, half is 5: samples run from -5 to +5 around the pointer's device pixel, each
    // drawn as a 10 px cell in a 110 px box.
    const int half = loupePixels / 2;
    painter.save();
    QPainterPath round;
    round.addRoundedRect(box, 8, 8);
    painter.setClipPath(round);
    painter.fillRect(box, Qt::black);
    for (int dy = -half; dy <= half; ++dy) {
        for (int dx = -half; dx <= half; ++dx) {
            const QPoint source(device.x() + dx, device.y() + dy);
            // Samples that fall off the picture are skipped and show the black fill.
            if (!screen.picture.rect().contains(source))
                continue;
            const QRect cell(box.left() + (dx + half) * loupeCell, box.top() + (dy + half) * loupeCell, loupeCell,
                             loupeCell);
            painter.fillRect(cell, QColor::fromRgb(screen.picture.pixel(source)));
        }
    }
    painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
    // Only the lines between cells: 10 each way for 11 cells.
    for (int i = 1; i < loupePixels; ++i) {
        painter.drawLine(box.left() + i * loupeCell, box.top(), box.left() + i * loupeCell, box.bottom());
        painter.drawLine(box.left(), box.top() + i * loupeCell, box.right(), box.top() + i * loupeCell);
    }
    // Restoring drops the rounded clip, so the ring drawn 1.5 px outside the box isn't cut off.
    painter.restore();
    const QRect centre(box.left() + half * loupeCell, box.top() + half * loupeCell, loupeCell, loupeCell);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    // A black frame one pixel out with a white one inside marks the sampled pixel on light and
    // dark pictures.
    painter.drawRect(centre.adjusted(-1, -1, 0, 0));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(centre.adjusted(0, 0, -1, -1));
    // A light ring inside a dark one: visible on any picture.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 2));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(QPen(QColor(0, 0, 0, 170), 1));
    painter.drawRoundedRect(QRectF(box).adjusted(-1.5, -1.5, 1.5, 1.5), 9, 9);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Uses the same lookup that press() uses, so the caption shows exactly what a click would
    // print.
    if (const std::optional<QRgb> color = m_overlay.pixelAt(global))
        paintCaption(painter, CaptureOverlay::hexText(*color), QPoint(box.left(), box.bottom() + 6), rect());
}

void OverlayWindow::mousePressEvent(QMouseEvent *event)
{
    m_overlay.touched();
    m_overlay.press(event->globalPosition().toPoint(), event->button());
}

void OverlayWindow::mouseMoveEvent(QMouseEvent *event)
{
    m_overlay.touched();
    m_overlay.move(event->globalPosition().toPoint());
}

void OverlayWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_overlay.touched();
    m_overlay.release(event->globalPosition().toPoint(), event->button());
}

void OverlayWindow::keyPressEvent(QKeyEvent *event)
{
    m_overlay.touched();
    m_overlay.key(event->key());
}

} // namespace ostrel
