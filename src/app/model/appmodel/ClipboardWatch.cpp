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

constexpr int pollIntervalMs = 500;
constexpr double pruneIntervalSeconds = 60;
constexpr qint64 copyLimit = 20 * 1024 * 1024;

} // namespace

ClipboardWatch::ClipboardWatch(AppModel &model, std::shared_ptr<Scheduler> scheduler,
                               std::shared_ptr<Workspace> workspace)
    : model_(model), scheduler_(std::move(scheduler)), workspace_(std::move(workspace)),
      lastChange_(model.pasteboard().changeCount()), lastPrune_(Clock::now())
{}

ClipboardWatch::~ClipboardWatch()
{
    timer_.reset();
    pasteboardChanges_.reset();
}

void ClipboardWatch::skipToCurrent() { lastChange_ = model_.pasteboard().changeCount(); }

void ClipboardWatch::setClipboardIssue(std::optional<QString> issue)
{
    publish(this, clipboardIssue_, std::move(issue), &ClipboardWatch::clipboardIssueChanged);
}

void ClipboardWatch::startMonitoring()
{
    if (timer_)
        return;
    lastChange_ = model_.pasteboard().changeCount();
    QPointer<ClipboardWatch> self(this);
    timer_ = scheduler_->every(pollIntervalMs, [self] {
        if (self)
            self->poll();
    });
    // Each copy the board announces is read at once, before the next one can
    // replace it; the timer stays for boards that change without a word and
    // for the rest of the tick's work.
    pasteboardChanges_ = model_.pasteboard().subscribe([self] {
        if (self)
            self->poll();
    });
}

void ClipboardWatch::poll()
{
    const Preferences &preferences = model_.preferences();
    model_.permissions().refresh(false);
    model_.updatePasteAvailable();

    const Timestamp now = Clock::now();
    if (now - lastPrune_ > pruneIntervalSeconds) {
        model_.history().prune();
        lastPrune_ = Clock::now();
    }

    if (preferences.paused || model_.history().storageError()) {
        lastChange_ = model_.pasteboard().changeCount();
        return;
    }

    const qint64 count = model_.pasteboard().changeCount();
    if (count == lastChange_)
        return;
    lastChange_ = count;

    const std::optional<RunningApplication> front = workspace_ ? workspace_->frontmostApplication() : std::nullopt;
    const QString identifier = front ? front->identifier : QString();
    if (preferences.excludedApps.contains(identifier))
        return;
    const QString source = front && !front->displayName.isEmpty() ? front->displayName + AppModelTexts::estimatedSuffix
                                                                  : AppModelTexts::unknownSource;

    auto read = PasteboardReader::read(model_.pasteboard(), preferences.enabledTypes, source, copyLimit);
    if (!read) {
        setClipboardIssue(AppModelTexts::copyTooLarge);
        return;
    }
    if (!*read)
        return;
    model_.history().addHistory(**read, false);
    setClipboardIssue(std::nullopt);
}

} // namespace ostrel
