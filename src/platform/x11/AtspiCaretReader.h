#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QString>
#include <optional>

typedef struct _GMainContext GMainContext;
typedef struct _AtspiAccessible AtspiAccessible;

namespace ostrel {

// What one caret read found, and why not when it found nothing.
struct CaretReading {
    enum class Outcome {
        found, // a character box at the caret
        noBus, // no accessibility bus
        noApplication, // the application in front publishes nothing over AT-SPI
        noActiveWindow, // it shows no active window
        noFocusedText, // nothing focused there, or the focused object has no text
        noBox, // the text tells no box for its caret
        outsideWindow, // the box lies outside the window in front
        late, // no answer within the deadline
        busy, // an earlier read still held the reader past this one's deadline
        noDisplay, // no X display
    };
    Outcome outcome = Outcome::late;
    // The box of the character at the caret in screen pixels; its width or
    // height may be 0 (a line's end, an empty line, some toolkits).
    std::optional<QRect> box;
    // The window holding the focused text as the application tells it, in the
    // same pixels as the box: beside the window as the X server has it, it
    // tells the scale of the application's pixels.
    std::optional<QRect> window;
    // Milliseconds spent in each step, for the diagnostic log.
    QString steps;

    static QString name(Outcome outcome);
};

// Reads the caret rectangle of the focused text through AT-SPI. Lives on a
// worker thread of its own: AT-SPI calls are synchronous D-Bus calls to the
// other application and may stall; every AT-SPI call of the process is made on
// that thread. Stops looking once `budgetMs` has passed.
class AtspiCaretReader : public QObject {
    Q_OBJECT
public:
    explicit AtspiCaretReader(int budgetMs, QObject *parent = nullptr);
    ~AtspiCaretReader() override;

    // The caret's box in the focused text of the active window of the
    // application of process `frontProcess` (the one in front; 0: unknown,
    // then every application is looked at).
    CaretReading readCaret(qint64 frontProcess = 0);
    // Connects to the accessibility bus once; true when connected.
    bool connectToBus();
    // Handles the AT-SPI notifications that came in meanwhile.
    void handlePending();

private:
    CaretReading readOnce(qint64 frontProcess, const QElapsedTimer &timer);
    qint64 processOf(AtspiAccessible *application);

    int m_budgetMs;
    bool m_tried = false;
    bool m_connected = false;
    GMainContext *m_context = nullptr;
    // The process of each application's bus name: asked of the bus once.
    QHash<QByteArray, qint64> m_processes;
    // The application last found in front, and its process (a reference held).
    qint64 m_frontProcess = 0;
    AtspiAccessible *m_frontApplication = nullptr;
};

} // namespace ostrel
