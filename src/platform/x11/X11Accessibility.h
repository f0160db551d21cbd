#pragma once

#include "platform/desktop/Accessibility.h"

#include "platform/x11/AtspiCaretReader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class QThread;

namespace ostrel {

// Accessibility on X11. Posting keys needs a display with the XTEST extension;
// reading the screen needs a root window that can be grabbed. Neither has a
// prompt. The caret comes from AT-SPI on a worker thread, from the application
// of the active window first (asked again within the deadline while it takes
// the focus back): an answer later than `caretDeadlineMs` is dropped and the
// caller gets nothing (the pointer). Each read is recorded in the diagnostic
// log ("caret.read": its outcome and milliseconds).
class X11Accessibility : public QObject, public Accessibility {
    Q_OBJECT
public:
    explicit X11Accessibility(int caretDeadlineMs = 150, QObject *parent = nullptr);
    ~X11Accessibility() override;

    bool isTrusted() override;
    bool requestTrust() override { return isTrusted(); }
    bool canCaptureScreen() override;
    void requestScreenAccess() override {}
    void checkScreenCapture(QObject *context, std::function<void(Result<int>)> done) override;
    void caretRect(QObject *context, std::function<void(std::optional<QRect>)> done) override;

    // The caret's place from a box read in the window in front (`frontWindow`
    // in screen pixels; empty: unknown; `frontFrame` the same with the window
    // manager's frame): the box, in screen pixels, whose top left lies inside
    // that window, given `lineHeight` when it has no height of its own; a box
    // elsewhere is not the caret the user sees. A box the application told in
    // its own pixels (its window as it tells it, `reading.window`, another
    // size than the window in front) is converted to the screen's first.
    static CaretReading placed(CaretReading reading, const QRect &frontWindow, int lineHeight,
                               const QRect &frontFrame = {});

private:
    void startReader();
    void finishCaret(quint64 generation, CaretReading reading);

    int m_deadlineMs;
    QThread *m_thread = nullptr;
    AtspiCaretReader *m_reader = nullptr;
    quint64 m_generation = 0;
    // The newest request's generation and the one the reader last began,
    // shared with the reader's thread.
    std::shared_ptr<std::atomic<quint64>> m_newest = std::make_shared<std::atomic<quint64>>(0);
    std::shared_ptr<std::atomic<quint64>> m_begun = std::make_shared<std::atomic<quint64>>(0);
    QElapsedTimer m_caretTimer;
    QRect m_frontWindow;
    QRect m_frontFrame;
    QPointer<QObject> m_caretContext;
    std::function<void(std::optional<QRect>)> m_caretDone;
};

} // namespace ostrel
