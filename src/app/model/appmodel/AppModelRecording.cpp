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

bool AppModel::addHistory(const Clip &clip, bool manual)
{
    if (!manual && preferences_.paused)
        return false;

    const QString fingerprint = clip.fingerprint();
    QList<Clip> copy = clips_;
    QSet<QUuid> changed;
    bool reused = false;
    if (preferences_.deduplicate) {
        for (Clip &existing : copy) {
            if (existing.isTemplate || fingerprintOf(existing) != fingerprint)
                continue;
            if (preferences_.moveToFront) {
                existing.usedAt = Clock::now();
                changed.insert(existing.id);
            }
            reused = true;
            break;
        }
    }
    if (!reused) {
        copy.append(clip);
        changed.insert(clip.id);
    }

    const QList<Clip> result = policy().retaining(copy, Clock::now());
    const bool kept = std::any_of(result.cbegin(), result.cend(), [&](const Clip &candidate) {
        if (candidate.isTemplate)
            return false;
        // The reused clip and the added one carry the fingerprint by construction.
        if (changed.contains(candidate.id) || candidate.id == clip.id)
            return true;
        return fingerprintOf(candidate) == fingerprint;
    });
    if (!kept) {
        flash(AppModelTexts::overBudget);
        return false;
    }
    if (!commitList(result, &changed))
        return false;
    if (!reused)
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

QList<Clip> AppModel::filtered() const
{
    QList<Clip> list;
    if (templateScope_) {
        for (const Clip &clip : templates()) {
            if (!clip.matches(query_))
                continue;
            if (query_.isEmpty() && quickFolder_ && clip.folder != *quickFolder_)
                continue;
            list.append(clip);
        }
        return list;
    }
    for (const Clip &clip : clips_) {
        if (!clip.isTemplate && clip.matches(query_))
            list.append(clip);
    }
    std::stable_sort(list.begin(), list.end(), [](const Clip &a, const Clip &b) { return a.usedAt > b.usedAt; });
    return list;
}

} // namespace ostrel
