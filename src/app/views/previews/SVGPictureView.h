#pragma once

#include "core/clip/SVGPreview.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QSvgRenderer;

namespace ostrel {

// A sanitised SVG drawn by Qt SVG on the preview page's checkerboard, centred
// with 12 pixels around it and its proportions kept: the SVG page where the web
// engine cannot start. Where Qt SVG cannot read the markup it says the SVG
// could not be drawn (the code view still shows it).
class SVGPictureView : public QWidget {
    Q_OBJECT
public:
    explicit SVGPictureView(const SVGPreview &svg, QWidget *parent = nullptr);
    ~SVGPictureView() override;

    // Whether Qt SVG could read the markup.
    bool drawable() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<QSvgRenderer> m_renderer;
    QImage m_drawn; // the picture at the last size painted
};

} // namespace ostrel
