#include "app/model/appmodel/ClipboardWatch.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/Publish.h"
#include "app/model/permissions/PermissionController.h"
#include "core/pasteboard/PasteboardReader.h"
#include "platform/desktop/Workspace.h"

#include <QPointer>

namespace ostrel {

namespace {

// The tick's housekeeping (permissions, paste availability, the retention
// rule by age) runs this often; copies are read when the board announces them.
constexpr int housekeepingIntervalMs = 60'000;
constexpr double pruneIntervalSeconds = 60;
constexpr qint64 copyLimit = 20 * 1024 * 1024;

} // namespace

ClipboardWatch::ClipboardWatch(AppModel &model, std::shared_ptr<Scheduler> scheduler,
                               std::shared_ptr<Workspace> workspace)
    : m_model(model), m_scheduler(std::move(scheduler)), m_workspace(std::move(workspace)),
      m_lastChange(model.pasteboard().changeCount()), m_lastPrune(Clock::now())
{}

ClipboardWatch::~ClipboardWatch()
{
    m_timer.reset();
    m_pasteboardChanges.reset();
}

void ClipboardWatch::skipToCurrent() { m_lastChange = m_model.pasteboard().changeCount(); }

void ClipboardWatch::setClipboardIssue(std::optional<QString> issue)
{
    publish(this, m_clipboardIssue, std::move(issue), &ClipboardWatch::clipboardIssueChanged);
}

void ClipboardWatch::startMonitoring()
{
    if (m_timer)
        return;
    m_lastChange = m_model.pasteboard().changeCount();
    QPointer<ClipboardWatch> self(this);
    m_timer = m_scheduler->every(housekeepingIntervalMs, [self] {
        if (self)
            self->poll();
    });
    // Each copy the board announces is read at once, before the next one can
    // replace it. Nothing runs more often while nothing is copied: the idle
    // application does not wake for the watch, whatever the history's size.
    m_pasteboardChanges = m_model.pasteboard().subscribe([self] {
        if (self)
            self->poll();
    });
}

void ClipboardWatch::poll()
{
    const Preferences &preferences = m_model.preferences();
    m_model.permissions().refresh(false);
    m_model.updatePasteAvailable();

    const Timestamp now = Clock::now();
    if (now - m_lastPrune > pruneIntervalSeconds) {
        m_model.history().prune();
        m_lastPrune = Clock::now();
    }

    if (preferences.paused || m_model.history().storageError()) {
        m_lastChange = m_model.pasteboard().changeCount();
        return;
    }

    const qint64 count = m_model.pasteboard().changeCount();
    if (count == m_lastChange)
        return;
    m_lastChange = count;

    const std::optional<RunningApplication> front = m_workspace ? m_workspace->frontmostApplication() : std::nullopt;
    const QString identifier = front ? front->identifier : QString();
    if (preferences.excludedApps.contains(identifier))
        return;
    const QString source = front && !front->displayName.isEmpty() ? front->displayName + AppModelTexts::estimatedSuffix
                                                                  : AppModelTexts::unknownSource;

    auto read = PasteboardReader::read(m_model.pasteboard(), preferences.enabledTypes, source, copyLimit);
    if (!read) {
        setClipboardIssue(AppModelTexts::copyTooLarge);
        return;
    }
    if (!*read)
        return;
    m_model.history().addHistory(**read, false);
    setClipboardIssue(std::nullopt);
}

} // namespace ostrel
