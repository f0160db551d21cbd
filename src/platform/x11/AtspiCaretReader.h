#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <optional>

typedef struct _GMainContext GMainContext;

namespace ostrel {

// Reads the caret rectangle of the focused text through AT-SPI. Lives on a
// worker thread of its own: AT-SPI calls are synchronous D-Bus calls to the
// other application and may stall; every AT-SPI call of the process is made on
// that thread. Stops looking once `budgetMs` has passed.
class AtspiCaretReader : public QObject {
    Q_OBJECT
public:
    explicit AtspiCaretReader(int budgetMs, QObject *parent = nullptr);
    ~AtspiCaretReader() override;

    // The caret of the focused text in the active window, looked for first in
    // the application of process `frontProcess` (the one in front; 0: unknown).
    std::optional<QRect> readCaret(qint64 frontProcess = 0);
    // Connects to the accessibility bus once; true when connected.
    bool connectToBus();

private:
    std::optional<QRect> readOnce(qint64 frontProcess, const QElapsedTimer &timer, bool *frontPublishes);

    int m_budgetMs;
    bool m_tried = false;
    bool m_connected = false;
    GMainContext *m_context = nullptr;
};

} // namespace ostrel
