#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

namespace ostrel {

// The keyboard a window of this application has grabbed, held one key at a
// time: the X server hands over each key and waits (a synchronous grab)
// until this part has asked `isOurs` whether the key is the window's. A key
// that is not goes back to the X server, which gives it, and every key typed
// after it, to the window holding the input focus in the order typed
// (ReplayKeyboard); the grab ends with it, and keysLeft() tells. A key that
// waits as the grab is let go of goes back the same way. Keys typed fast
// into a window that took the focus from the grab thus reach it whole and in
// their order. Without X11 it holds nothing and lets every key through.
class KeyHandOver : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit KeyHandOver(std::function<bool()> isOurs, QObject *parent = nullptr);
    ~KeyHandOver() override;

    // `window` has just grabbed the keyboard: from now on one key at a time.
    // False when that could not be set up (the keys then come as they are).
    bool hold(quint64 window);
    // The grab is about to be let go of: a key waiting for an answer goes
    // back to the window holding the focus.
    void release();
    bool isHolding() const { return m_holding; }

Q_SIGNALS:
    // A key was not the window's: it and the keys after it go to the window
    // holding the focus, and the grab has ended.
    void keysLeft();

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    std::function<bool()> m_isOurs;
    quint64 m_window = 0;
    bool m_holding = false;
    // A key given back as the grab was let go of reaches the window still: it
    // is dropped there.
    bool m_givenBack = false;
};

} // namespace ostrel
