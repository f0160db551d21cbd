#pragma once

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

    std::optional<QRect> readCaret();
    // Connects to the accessibility bus once; true when connected.
    bool connectToBus();

private:
    int m_budgetMs;
    bool m_tried = false;
    bool m_connected = false;
    GMainContext *m_context = nullptr;
};

} // namespace ostrel
