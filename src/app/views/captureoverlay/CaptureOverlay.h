#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <optional>

class QScreen;

namespace ostrel {

class OverlayWindow;

// The full-screen overlay of the capture tool (the executable's private child
// modes). It takes a picture of every screen before it shows anything (so the
// user selects on a frozen picture), shows a dimmed frameless window per screen
// with a crosshair and holds the keyboard and the pointer. In the selection
// mode a drag (kept to the screen where it began) writes the area, in the
// screen's pixels, to "selection.png" of the folder (atomically); in the colour
// mode a loupe follows the pointer and a click prints the pixel's "#RRGGBB".
// Esc, the right button or idleTimeoutMs without input cancel. finished()
// carries the exit status; the grabs are released before it is emitted.
class CaptureOverlay : public QObject {
    Q_OBJECT
public:
    enum class Mode { selection, color };
    struct Screen {
        QRect geometry; // in Qt's screen coordinates (logical pixels)
        qreal ratio = 1; // device pixels per logical pixel
        QImage picture; // the frozen screen, in device pixels
    };
    static constexpr int idleTimeoutMs = 120'000;
    static constexpr int grabAttempts = 20; // 50 ms apart

    CaptureOverlay(Mode mode, QString folder, QObject *parent = nullptr);
    ~CaptureOverlay() override;

    // Takes the pictures of every screen; false (with `problem`) when one fails.
    bool freeze(QString *problem);
    // Uses these pictures instead (screenshots and tests).
    void setScreens(QList<Screen> screens) { m_screens = std::move(screens); }
    // Shows the windows and grabs the keyboard and the pointer (retried for a
    // second); `grab` false shows them without grabbing (screenshots).
    void show(bool grab = true);
    void setIdleTimeout(int ms) { m_idle.setInterval(ms); }

    Mode mode() const { return m_mode; }
    const QList<Screen> &screens() const { return m_screens; }
    QList<OverlayWindow *> windows() const;
    // The drag: its anchor screen and rectangle in logical coordinates (global).
    std::optional<QRect> selection() const;
    std::optional<int> dragScreen() const { return m_dragScreen; }
    QPoint pointer() const { return m_pointer; }
    // The colour of the frozen pixel at a global position, if on a screen.
    std::optional<QRgb> pixelAt(QPoint global) const;

    // Input, from the windows (global logical positions).
    void press(QPoint global, Qt::MouseButton button);
    void move(QPoint global);
    void release(QPoint global, Qt::MouseButton button);
    void key(int key);
    // Any input: restarts the idle timer.
    void touched() { m_idle.start(); }

    // "#RRGGBB" of a colour.
    static QString hexText(QRgb color);

Q_SIGNALS:
    // The overlay is done: 0 (written, picked or cancelled) or 1 (failure, with
    // its message on standard error already written).
    void finished(int status);

private:
    void end(int status);
    int screenAt(QPoint global) const;
    bool tryGrab();
    void writeSelection();
    void update();

    Mode m_mode;
    QString m_folder;
    QList<Screen> m_screens;
    QList<QPointer<OverlayWindow>> m_windows;
    std::optional<int> m_dragScreen;
    QPoint m_dragStart;
    QPoint m_dragEnd;
    QPoint m_pointer;
    QTimer m_idle;
    QTimer m_grabRetry;
    int m_grabTries = 0;
    bool m_done = false;
};

// Runs the overlay as the process's mode: "--capture-selection <folder>" or
// "--capture-color". Returns the exit status.
int runCaptureOverlay(int argc, char **argv);

} // namespace ostrel
