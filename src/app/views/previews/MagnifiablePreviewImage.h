#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QToolButton;

namespace ostrel {

class PreviewState;

// A clip's raster fitted into at most `maxHeight` pixels, with a round lens that
// follows the pointer (or, while a native menu holds the mouse, the menu
// pointer the shell publishes through PreviewState), a centred lens the zoom
// buttons and the accessibility action switch on, and the zoom control below
// (1× to 8×, starting at 2×).
class MagnifiablePreviewImage : public QWidget {
    Q_OBJECT
public:
    // `menuPointer` absent: the lens follows ordinary hovering only.
    MagnifiablePreviewImage(const QImage &image, bool pixelated, int maxHeight, PreviewState *menuPointer,
                            QWidget *parent = nullptr);

    int zoom() const { return m_zoom; }
    bool centeredZoom() const { return m_centeredZoom; }
    // The lens focus in picture coordinates (origin top-left), if any.
    std::optional<QPointF> pointer() const { return m_pointer; }
    // The picture (the lens is drawn on it).
    QWidget *picture() const { return m_picture; }
    // The lens's centre and diameter in picture coordinates, or nothing when no lens shows.
    struct Lens {
        QPointF centre; // where the circle sits
        QPointF focus; // the picture point magnified at its centre
        qreal diameter = 0;
    };
    std::optional<Lens> lens() const;

    void zoomIn();
    void zoomOut();
    // The accessibility action: zoom at least 2×, then the centred lens on or off.
    void toggleCenteredZoom();
    // A screen point of the menu pointer (Qt global coordinates), or none.
    void trackMenuPointer(std::optional<QPointF> globalPoint);

private:
    friend class LensPicture;
    void setPointer(std::optional<QPointF> point);
    void refresh();

    QImage m_image;
    bool m_pixelated;
    int m_maxHeight;
    std::optional<QPointF> m_pointer;
    bool m_centeredZoom = false;
    int m_zoom = 2;
    QWidget *m_picture;
    QToolButton *m_minus;
    QToolButton *m_plus;
    QLabel *m_zoomText;
    QAction *m_centerAction;
};

} // namespace ostrel
