#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ostrel {

class ScheduledTask;
class Scheduler;

// The toast: a short confirmation or failure message near the bottom of the
// screen under the pointer, above ordinary windows, never taking focus or clicks.
// One instance lives for the process; every show replaces the toast on screen.
class FeedbackController : public QObject {
    Q_OBJECT
public:
    static constexpr int panelWidth = 310;
    static constexpr int panelHeight = 80; // at least; taller when the text needs more lines
    static constexpr int maximumPanelHeight = 320;
    static constexpr int bottomMargin = 80; // above the bottom of the usable area
    static constexpr int successDelayMs = 1400;
    static constexpr int failureDelayMs = 2800;
    // A longer text stays up long enough to be read: this long per character,
    // up to the longest delay (never less than the delays above).
    static constexpr int readingMsPerCharacter = 70;
    static constexpr int longestDelayMs = 12000;
    // How long a toast of `text` stays up.
    static int delayMs(const QString &text, bool success);

    // Where the pointer is; the default asks QCursor.
    using PointerSource = std::function<QPoint()>;

    struct ScreenArea {
        QRect frame;
        QRect available;
    };

    // `scheduler` times the dismissal (the application's scheduler; absent: a QtScheduler).
    explicit FeedbackController(std::shared_ptr<Scheduler> scheduler = nullptr, QObject *parent = nullptr);
    ~FeedbackController() override;

    // Shows `text` as a toast and returns at once.
    void show(const QString &text, bool success);

    // Self-check operation: removes the toast on screen now (and its pending dismissal).
    void dismiss();

    // The toast on screen now, or null.
    QWidget *panel() const { return m_panel; }

    void setPointerSource(PointerSource source) { m_pointer = std::move(source); }

    // Top-left corner of a toast `height` high in screen coordinates: centred in
    // the usable area of the first screen whose frame holds the pointer (else
    // the primary screen's, else an empty rectangle), its bottom edge 80 above
    // the bottom.
    static QPoint placement(const QList<ScreenArea> &screens, std::optional<QRect> primaryAvailable, QPoint pointer,
                            int height = panelHeight);

private:
    void hideCurrent();

    QPointer<QWidget> m_panel;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ScheduledTask> m_dismissal; // replaced (so cancelled) by the next toast
    PointerSource m_pointer;
};

} // namespace ostrel
