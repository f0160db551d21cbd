#pragma once

#include <QWidget>

namespace ostrel {

class CaptureOverlay;

// One screen of the capture overlay: its frozen picture, dimmed, with the
// selection (or, in the colour mode, the loupe) drawn over it. Passes its input
// to the overlay.
class OverlayWindow : public QWidget {
    Q_OBJECT
public:
    OverlayWindow(CaptureOverlay &overlay, int screen);

    int screenIndex() const { return m_screen; }

    // The loupe's size: pixels around the pointer and the size of each.
    static constexpr int loupePixels = 11;
    static constexpr int loupeCell = 10;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void paintSelection(QPainter &painter);
    void paintLoupe(QPainter &painter);

    CaptureOverlay &m_overlay;
    int m_screen;
};

} // namespace ostrel
