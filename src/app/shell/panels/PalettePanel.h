#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace ostrel {

// The quick palette's floating panel: a frameless tool window that bypasses
// the window manager like the preview panel (the frames of the palette layout
// apply exactly) and stays on top, but takes the input focus when it opens
// (its search field and keys). Opaque, with a 1 px border, rounded by a mask.
// While it is visible every key pressed in it goes to the key handler first,
// before the focused control sees it.
class PalettePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 380;
    static constexpr int defaultHeight = 580;

    // Takes over `content` (the palette view).
    explicit PalettePanel(QWidget *content, QWidget *parent = nullptr);
    ~PalettePanel() override;

    QWidget *content() const { return m_content; }
    // Answers true when it consumed the key (the control under focus never
    // sees it); false passes the key on.
    std::function<bool(QKeyEvent *event)> keyHandler;

    // Moves the panel to `frame` (Qt screen coordinates), shows it above every
    // other window and gives it the input focus.
    void showAt(const QRect &frame);

Q_SIGNALS:
    // The panel was hidden (by whatever closed it).
    void hidden();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_content = nullptr;
    bool m_filtering = false;
};

} // namespace ostrel
