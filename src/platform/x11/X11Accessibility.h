#pragma once

#include "platform/desktop/Accessibility.h"

#include <QObject>
#include <QPointer>

class QThread;

namespace ostrel {

class AtspiCaretReader;

// Accessibility on X11. Posting keys needs a display with the XTEST extension;
// reading the screen needs a root window that can be grabbed. Neither has a
// prompt. The caret comes from AT-SPI on a worker thread, from the application
// of the active window first (asked again within the deadline while it takes
// the focus back): an answer later than `caretDeadlineMs` is dropped and the
// caller gets nothing (the pointer).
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

private:
    void startReader();
    void finishCaret(quint64 generation, std::optional<QRect> rect);

    int m_deadlineMs;
    QThread *m_thread = nullptr;
    AtspiCaretReader *m_reader = nullptr;
    bool m_readerBusy = false;
    quint64 m_generation = 0;
    QPointer<QObject> m_caretContext;
    std::function<void(std::optional<QRect>)> m_caretDone;
};

} // namespace ostrel
