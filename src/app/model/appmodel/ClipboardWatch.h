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

// The clipboard watch: a poll at once whenever the pasteboard announces
// another application's copy, which reads and records it
// (AppModel::history()); and the same poll once a minute for the housekeeping
// (the permissions, the paste availability and the retention rule, which runs
// when more than 60 s have passed since it last did). Both boards (the X11 clipboard through its owner-change notice,
// the memory board) announce every change, so a copy never waits for the timer. Owned by the model (AppModel::watch()).
class ClipboardWatch : public QObject {
    Q_OBJECT
public:
    ClipboardWatch(AppModel &model, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Workspace> workspace);
    ~ClipboardWatch() override;

    // Starts watching (nothing happens while it already runs).
    void startMonitoring();
    bool isMonitoring() const { return bool(m_timer); }
    // One tick of the watch (the action on the pasteboard's change notice, and
    // the housekeeping timer's).
    void poll();
    // Takes the pasteboard's change count as already seen: a copy made until now is not recorded.
    void skipToCurrent();
    // The count after the model's own write, which is never recorded.
    void acknowledge(qint64 changeCount) { m_lastChange = changeCount; }

    // Why the latest copy was not recorded (too large), or nothing.
    const std::optional<QString> &clipboardIssue() const { return m_clipboardIssue; }

Q_SIGNALS:
    void clipboardIssueChanged();

private:
    void setClipboardIssue(std::optional<QString> issue);

    AppModel &m_model;
    std::shared_ptr<Scheduler> m_scheduler;
    std::shared_ptr<Workspace> m_workspace;
    TaskHandle m_timer;
    PasteboardSubscription m_pasteboardChanges;
    qint64 m_lastChange = 0;
    Timestamp m_lastPrune;
    std::optional<QString> m_clipboardIssue;
};

} // namespace ostrel
