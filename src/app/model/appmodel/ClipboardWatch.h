#pragma once

#include "core/common/Timestamp.h"
#include "core/pasteboard/Pasteboard.h"
#include "platform/scheduler/Scheduler.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace ostrel {

class AppModel;
class Workspace;

// The clipboard watch: a 0.5 s poll, and a poll at once whenever the pasteboard
// announces another application's copy; each new copy is read and recorded
// (AppModel::history()), and the retention rule is applied once a minute.
// Owned by the model (AppModel::watch()).
class ClipboardWatch : public QObject {
    Q_OBJECT
public:
    ClipboardWatch(AppModel &model, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Workspace> workspace);
    ~ClipboardWatch() override;

    // Starts watching (nothing happens while it already runs).
    void startMonitoring();
    bool isMonitoring() const { return bool(timer_); }
    // One tick of the watch (the timer's action, and the action on the
    // pasteboard's change notice).
    void poll();
    // Takes the pasteboard's change count as already seen: a copy made until now is not recorded.
    void skipToCurrent();
    // The count after the model's own write, which is never recorded.
    void acknowledge(qint64 changeCount) { lastChange_ = changeCount; }

    // Why the latest copy was not recorded (too large), or nothing.
    const std::optional<QString> &clipboardIssue() const { return clipboardIssue_; }

Q_SIGNALS:
    void clipboardIssueChanged();

private:
    void setClipboardIssue(std::optional<QString> issue);

    AppModel &model_;
    std::shared_ptr<Scheduler> scheduler_;
    std::shared_ptr<Workspace> workspace_;
    TaskHandle timer_;
    PasteboardSubscription pasteboardChanges_;
    qint64 lastChange_ = 0;
    Timestamp lastPrune_;
    std::optional<QString> clipboardIssue_;
};

} // namespace ostrel
