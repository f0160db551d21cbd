/*
 * Draws an SVG with QSvgRenderer into a cached image on a rounded checkerboard and paints that
 * image, or shows a centred failure label when the renderer cannot read the markup. The
 * constructor chooses between the two once, from drawable(). paintEvent redraws the cached picture
 * only when the widget's size in device pixels or its pixel ratio changes, so repaints of an
 * unchanged widget just copy the image.
 */
#include "app/views/previews/SVGPictureView.h"

#include "app/views/previews/PreviewTexts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// The preview page's background: 8-pixel squares of #E5E5E5 on #F4F4F4.
void paintCheckerboard(QPainter &painter, const QRect &area)
{
    constexpr int square = 8;
    painter.fillRect(area, QColor(0xF4, 0xF4, 0xF4));
    for (int y = area.top(); y <= area.bottom(); y += square) {
        for (int x = area.left(); x <= area.right(); x += square) {
            // A square is darker when its column and row counted from the area's corner add up to
            // an odd number: the square 8 pixels right of the corner (column 1, row 0) is darker,
            // the corner square is not. Squares at the right or bottom edge are cut to the area.
            if (((x - area.left()) / square + (y - area.top()) / square) % 2 == 1)
                painter.fillRect(QRect(x, y, square, square) & area, QColor(0xE5, 0xE5, 0xE5));
        }
    }
}

} // namespace

SVGPictureView::SVGPictureView(const SVGPreview &svg, QWidget *parent)
    : QWidget(parent), m_renderer(std::make_unique<QSvgRenderer>(svg.markup.toUtf8()))
{
    setObjectName(QStringLiteral("svgPageStandIn"));
    setAccessibleName(PreviewTexts::svgPicture);
    setMinimumHeight(60);
    // Without a readable SVG the label fills the widget and paintEvent draws nothing beneath it.
    if (!drawable()) {
        auto *layout = new QVBoxLayout(this);
        auto *failed = new QLabel(PreviewTexts::svgFailed, this);
        failed->setObjectName(QStringLiteral("svgPictureFailed"));
        failed->setTextFormat(Qt::PlainText);
        failed->setWordWrap(true);
        failed->setAlignment(Qt::AlignCenter);
        layout->addWidget(failed);
    }
}

SVGPictureView::~SVGPictureView() = default;

bool SVGPictureView::drawable() const { return m_renderer->isValid(); }

void SVGPictureView::paintEvent(QPaintEvent *)
{
    if (!drawable())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The image is sized in device pixels: a 200 by 100 widget at ratio 2 gets a 400 by 200 image,
    // drawn back at logical size.
    if (m_drawn.size() != pixels || m_drawn.devicePixelRatio() != ratio) {
        m_drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_drawn.setDevicePixelRatio(ratio);
        m_drawn.fill(Qt::transparent);
        QPainter painter(&m_drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(corners);
        paintCheckerboard(painter, rect());
        // Kept in proportion, centred in the area 12 pixels in from each side.
        const QRectF room = QRectF(rect()).adjusted(12, 12, -12, -12);
        QSizeF shape = m_renderer->viewBoxF().size();
        // An SVG without a view box is stretched over the whole room.
        if (shape.isEmpty())
            shape = room.size();
        const QSizeF fitted = shape.scaled(room.size(), Qt::KeepAspectRatio);
        // fitted is empty when the widget is 24 pixels or less in either direction, leaving only
        // the checkerboard.
        if (!fitted.isEmpty()) {
            const QRectF target(room.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
            m_renderer->render(&painter, target);
        }
    }
    QPainter(this).drawImage(QPoint(0, 0), m_drawn);
}

} // namespace ostrel
