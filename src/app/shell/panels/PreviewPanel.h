#pragma once

#include "platform/desktop/KeySynthesizer.h"

#include <QWidget>

#include <functional>

namespace ostrel {

class AppModel;

// The floating preview panel: a frameless tool window that bypasses the
// window manager (so the frames of the placement apply exactly and, raised
// after a pop-up menu has mapped, it draws above the menu), stays on top and is
// shown without taking the focus. An opaque card with a 1 px border, rounded
// by a mask. Its content is made once by a factory from the model (the clip
// preview); it follows the model's preview on its own.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget *(AppModel &)>;

    static constexpr int defaultWidth = 360;
    static constexpr int defaultHeight = 400;

    PreviewPanel(AppModel &model, const ContentFactory &factory, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    // Moves the panel to `frame` (Qt screen coordinates) and shows it above
    // every other window without activating it.
    void showAt(const QRect &frame);

    // While true the panel takes the keyboard with a grab (it never takes the
    // input focus, which stays with the window a paste goes to).
    void setTakesKeys(bool value);
    bool takesKeys() const { return m_takesKeys; }

    // A stand-in content until the clip preview is wired: the previewed clip's
    // kind and title.
    static QWidget *standInContent(AppModel &model);

Q_SIGNALS:
    void pointerEntered();
    void pointerLeft();
    // A key pressed while the panel takes the keyboard, or that reached it
    // before it let the keyboard go; `typed`: the key as the window system
    // told it (a key code of 0 when it did not).
    void keyPressed(int key, Qt::KeyboardModifiers modifiers, ostrel::TypedKey typed);
    // The panel has just grabbed the keyboard, or is about to let it go.
    void keysTaken();
    void keysReleasing();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *m_content = nullptr;
    bool m_takesKeys = false;
};

} // namespace ostrel
