// Clipboard watch and history recording.

#include "app/model/appmodel/AppModel.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/permissions/PermissionController.h"
#include "core/pasteboard/Pasteboard.h"
#include "core/pasteboard/PasteboardReader.h"
#include "platform/desktop/Workspace.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace ostrel {

namespace {

constexpr int pollIntervalMs = 500;
constexpr double pruneIntervalSeconds = 60;
constexpr qint64 copyLimit = 20 * 1024 * 1024;
constexpr int noticeMs = 5000;

} // namespace

void AppModel::startMonitoring()
{
    if (timer_)
        return;
    lastChange_ = currentChangeCount();
    QPointer<AppModel> self(this);
    timer_ = scheduler_->every(pollIntervalMs, [self] {
        if (self)
            self->poll();
    });
    // Each copy the board announces is read at once, before the next one can
    // replace it; the timer stays for boards that change without a word and
    // for the rest of the tick's work.
    pasteboardChanges_ = pasteboard_->subscribe([self] {
        if (self)
            self->poll();
    });
}

void AppModel::poll()
{
    permissions_->refresh(false);
    setPasteAvailable(accessibilityTrusted());

    const Timestamp now = Clock::now();
    if (now - lastPrune_ > pruneIntervalSeconds) {
        prune();
        lastPrune_ = Clock::now();
    }

    if (preferences_.paused || storageError_) {
        lastChange_ = currentChangeCount();
        return;
    }

    const qint64 count = currentChangeCount();
    if (count == lastChange_)
        return;
    lastChange_ = count;

    const std::optional<RunningApplication> front
        = services_.workspace ? services_.workspace->frontmostApplication() : std::nullopt;
    const QString identifier = front ? front->identifier : QString();
    if (preferences_.excludedApps.contains(identifier))
        return;
    const QString source = front && !front->displayName.isEmpty() ? front->displayName + AppModelTexts::estimatedSuffix
                                                                   : AppModelTexts::unknownSource;

    auto read = PasteboardReader::read(*pasteboard_, preferences_.enabledTypes, source, copyLimit);
    if (!read) {
        setClipboardIssue(AppModelTexts::copyTooLarge);
        return;
    }
    if (!*read)
        return;
    addHistory(**read, false);
    setClipboardIssue(std::nullopt);
}

RetentionPolicy AppModel::policy() const
{
    // Stored numbers can be anything: clamp them to what the rule holds.
    const auto toInt = [](qint64 value) {
        return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    std::optional<int> days;
    if (preferences_.expire)
        days = toInt(preferences_.days);
    // maxMiB × 1 MiB, saturated so any stored number keeps the rule working.
    constexpr qint64 mebibyte = 1 << 20;
    const qint64 mib = preferences_.maxMiB;
    qint64 bytes;
    if (mib > std::numeric_limits<qint64>::max() / mebibyte)
        bytes = std::numeric_limits<qint64>::max();
    else if (mib < std::numeric_limits<qint64>::min() / mebibyte)
        bytes = std::numeric_limits<qint64>::min();
    else
        bytes = mib * mebibyte;
    return RetentionPolicy{toInt(preferences_.maxCount), days, bytes};
}

bool AppModel::addHistory(Clip clip, bool manual)
{
    if (!manual && preferences_.paused)
        return false;

    // One pass over the history: the fingerprints and byte counts of stored clips
    // come from caches, and the difference to the store is known without
    // comparing clips.
    const Timestamp now = Clock::now();
    const QString fingerprint = clip.fingerprint();
    qsizetype reusedIndex = -1;
    if (preferences_.deduplicate) {
        for (qsizetype i = 0; i < clips_.size(); ++i) {
            const Clip &existing = clips_[i];
            if (!existing.isTemplate && fingerprintOf(existing) == fingerprint) {
                reusedIndex = i;
                break;
            }
        }
    }
    const bool reused = reusedIndex >= 0;

    // The one clip that differs from the stored ones: the new clip, or the
    // reused one with a new use time (none when it stays as it is).
    std::optional<Clip> changed;
    if (!reused) {
        changed = clip;
    } else if (preferences_.moveToFront) {
        changed = clips_[reusedIndex];
        changed->usedAt = now;
    }
    std::vector<const Clip *> candidates;
    candidates.reserve(std::size_t(clips_.size()) + 1);
    for (qsizetype i = 0; i < clips_.size(); ++i)
        candidates.push_back(i == reusedIndex && changed ? &*changed : &clips_[i]);
    if (!reused)
        candidates.push_back(&*changed);

    QList<QUuid> dropped;
    const QList<Clip> result = retained(candidates, now, reused ? nullptr : &*changed, &dropped);

    // The result must hold a history clip with the new clip's fingerprint: the
    // reused or added one or, without de-duplication, an equal older copy.
    const QUuid target = reused ? clips_[reusedIndex].id : clip.id;
    const auto isTarget = [&](const Clip &c) { return !c.isTemplate && c.id == target; };
    const bool targetKept = std::any_of(result.cbegin(), result.cend(), isTarget);
    const bool kept = targetKept || std::any_of(result.cbegin(), result.cend(), [&](const Clip &c) {
                          return !c.isTemplate && fingerprintOf(c) == fingerprint;
                      });
    if (!kept) {
        flash(AppModelTexts::overBudget);
        return false;
    }
    QList<Clip> upsert;
    if (changed && targetKept)
        upsert.append(*changed);
    if (!reused)
        dropped.removeAll(clip.id); // never stored
    if (!commitKnown(result, upsert, dropped))
        return false;
    if (!reused && targetKept)
        fingerprints_.insert(clip.id, fingerprint);
    return true;
}

void AppModel::flash(const QString &text)
{
    noticeTask_.reset();
    setNotice(text);
    QPointer<AppModel> self(this);
    noticeTask_ = scheduler_->after(noticeMs, [self] {
        if (self)
            self->setNotice(std::nullopt);
    });
}

} // namespace ostrel
