#include "app/model/appmodel/HistoryStore.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/appmodel/Publish.h"
#include "app/model/preferences/SettingsStore.h"
#include "core/clip/ClipContent.h"
#include "core/common/Cores.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/vault/KeyStore.h"
#include "core/vault/VaultError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ostrel {

namespace {

// Clip equality that first compares shared data by address, so the copies of
// an unchanged list (which share every buffer) compare without reading them.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return (a.size() == b.size() && a.constData() == b.constData()) || a == b;
}

bool sameClip(const Clip &a, const Clip &b)
{
    if (a.id != b.id || a.createdAt != b.createdAt || a.usedAt != b.usedAt || a.kind != b.kind
        || a.isTemplate != b.isTemplate || a.origin != b.origin || a.text != b.text || a.source != b.source
        || a.name != b.name || a.folder != b.folder || a.tags != b.tags || a.recognizedBlocks != b.recognizedBlocks)
        return false;
    if (a.originImage.has_value() != b.originImage.has_value()
        || (a.originImage && !sameBytes(*a.originImage, *b.originImage)))
        return false;
    if (a.representations.size() != b.representations.size())
        return false;
    for (qsizetype i = 0; i < a.representations.size(); ++i) {
        const Representation &x = a.representations[i];
        const Representation &y = b.representations[i];
        if (x.item != y.item || x.type != y.type || x.data != y.data)
            return false;
    }
    return true;
}

// A few numbers in which clips with equal fingerprints never differ. The
// fingerprint hashes each representation (item, type and bytes, each after its
// length), then the kind's name and the text as UTF-8; the names are letters
// and none begins another, so equal hashed bytes mean the same kind, the same
// representations and the same UTF-8 text, which is the same number of bytes. Clips whose keys differ are not
// fingerprinted to tell them apart.
struct ContentKey {
    ClipKind kind = ClipKind::text;
    qsizetype textLength = 0;
    qsizetype representations = 0;
    qint64 representationBytes = 0;

    explicit ContentKey(const Clip &clip)
        : kind(clip.kind), textLength(clip.text.utf8Size()), representations(clip.representations.size())
    {
        for (const Representation &representation : clip.representations)
            representationBytes += representation.data.size();
    }
    friend bool operator==(const ContentKey &, const ContentKey &) = default;
};

// The first retry of a kept change, and the longest wait between retries.
constexpr int firstRetryMs = 250;
constexpr int longestRetryMs = 8000;
// The sealed bytes one retry writes at most (beyond a single larger row): about
// what one large copy writes.
constexpr qint64 sliceBytes = qint64(24) << 20;

// Hands the memory that large freed buffers leave in the allocator back to the
// system (glibc keeps it for reuse otherwise).
void releaseFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace

HistoryStore::HistoryStore(AppModel &model, ClipStoreOpener openStore, std::shared_ptr<KeyStore> keyStore,
                           std::shared_ptr<Scheduler> scheduler)
    : m_model(model), m_openStore(std::move(openStore)), m_keyStore(std::move(keyStore)),
      m_scheduler(std::move(scheduler))
{}

HistoryStore::~HistoryStore()
{
    m_reconnect.cancel();
    // A last try for the kept changes (without waiting, like every write).
    if (m_backlog.isEmpty() || !m_vault)
        return;
    const ClipStore::Written written = m_vault->write(m_backlog.firstRows(std::numeric_limits<qint64>::max()),
                                                      m_backlog.removals(), ClipStore::Partial::removalsMayWait);
    if (written.done())
        return;
    const qsizetype lost = written.upserts ? m_backlog.removals().size() : m_backlog.size();
    const Error error = written.result().error();
    DiagnosticLog::failure(QStringLiteral("vault.write.lost"), error,
                           {{QStringLiteral("changes"), QString::number(lost)}});
    rememberLostAtQuit(lost, error);
}

void HistoryStore::rememberLostAtQuit(qsizetype changes, const Error &error)
{
    SettingsStore *settings = m_model.settingsStore();
    if (!settings)
        return;
    QJsonObject marker{{QStringLiteral("changes"), double(changes)},
                       {QStringLiteral("reason"), error.message},
                       {QStringLiteral("domain"), error.domain},
                       {QStringLiteral("code"), error.code}};
    settings->setString(SettingsStore::lostAtQuitKey,
                        QString::fromUtf8(QJsonDocument(marker).toJson(QJsonDocument::Compact)));
}

void HistoryStore::adoptLostAtQuit()
{
    SettingsStore *settings = m_model.settingsStore();
    if (!settings)
        return;
    const std::optional<QString> stored = settings->string(SettingsStore::lostAtQuitKey);
    if (!stored)
        return;
    settings->remove(SettingsStore::lostAtQuitKey);
    const QJsonObject marker = QJsonDocument::fromJson(stored->toUtf8()).object();
    const qint64 changes = qint64(marker.value(QStringLiteral("changes")).toDouble());
    const QString reason = marker.value(QStringLiteral("reason")).toString();
    if (changes <= 0)
        return;
    DiagnosticLog::record(QStringLiteral("vault.lost.previous"),
                          {{QStringLiteral("changes"), QString::number(changes)},
                           {QStringLiteral("domain"), marker.value(QStringLiteral("domain")).toString()},
                           {QStringLiteral("code"), QString::number(marker.value(QStringLiteral("code")).toInt())}});
    // At the next turn of the event loop: at start the shell listens only once
    // the model exists.
    const QString notice = AppModelTexts::lostAtQuit(changes, reason);
    QPointer<HistoryStore> self(this);
    m_lostToast = m_scheduler->after(0, [self, notice] {
        if (self)
            Q_EMIT self->m_model.feedbackRequested(notice, false);
    });
}

void HistoryStore::openAtStart()
{
    ClipStoreRequest request;
    request.directory = m_model.directory();
    request.allowAuthentication = false;
    if (m_model.isSelfCheck()) {
        // A fresh key that is never stored: a self-check run touches no keyring.
        auto key = SymmetricKey::random();
        if (!key) {
            setStorageError(key.error().message);
            return;
        }
        request.key = *key;
    }
    auto opened = m_openStore(request);
    Result<QList<Clip>> loaded = opened ? (*opened)->load() : fail(opened.error());
    if (!loaded) {
        setStorageError(loaded.error().message);
        if (!m_model.isSelfCheck())
            DiagnosticLog::failure(QStringLiteral("vault.open.failure"), loaded.error(), keyStoreFailure());
        return;
    }
    m_vault = std::move(*opened);
    m_fingerprints.clear();
    m_byteCounts.clear();
    setClips(*loaded, {}, {}, Change::loaded);
    m_model.historyRead(m_clips.isEmpty());
    measureLoadedClips();
    prune();
    if (!m_model.isSelfCheck())
        DiagnosticLog::record(QStringLiteral("vault.open.success"),
                              {{QStringLiteral("records"), QString::number(m_clips.size())}});
    adoptUnopenedRecords("vault.open.unopened");
    adoptLostAtQuit();
}

void HistoryStore::adoptUnopenedRecords(const char *stage)
{
    const qsizetype count = m_vault ? m_vault->unopenedRecords() : 0;
    publish(this, m_unopenedRecords, count, &HistoryStore::unopenedRecordsChanged);
    m_unopenedToast.reset();
    if (count == 0)
        return;
    if (!m_model.isSelfCheck())
        DiagnosticLog::record(QString::fromLatin1(stage), {{QStringLiteral("records"), QString::number(count)}});
    // At the next turn of the event loop: at start the shell listens only once
    // the model exists.
    QPointer<HistoryStore> self(this);
    m_unopenedToast = m_scheduler->after(0, [self] {
        if (!self)
            return;
        if (const auto notice = self->unopenedNotice())
            Q_EMIT self->m_model.feedbackRequested(*notice, false);
    });
}

std::optional<QString> HistoryStore::unopenedNotice() const
{
    if (m_unopenedRecords == 0)
        return std::nullopt;
    return AppModelTexts::unopenedRecords(m_unopenedRecords);
}

QMap<QString, QString> HistoryStore::keyStoreFailure() const
{
    const QString reason = m_keyStore ? m_keyStore->lastFailureReason() : QString();
    if (reason.isEmpty())
        return {};
    return {{QStringLiteral("reason"), reason}};
}

bool HistoryStore::commitNow(const QList<Clip> &list) { return commitList(list, nullptr, Keep::never); }

bool HistoryStore::commitList(const QList<Clip> &list, const QSet<QUuid> *changed, Keep keep)
{
    if (!m_vault || m_storageError) {
        m_model.flash(AppModelTexts::storageUnavailable);
        return false;
    }
    QHash<QUuid, qsizetype> current;
    current.reserve(m_clips.size());
    for (qsizetype i = 0; i < m_clips.size(); ++i)
        current.insert(m_clips[i].id, i); // a repeated id: the last one counts
    QList<Clip> upsert;
    QSet<QUuid> kept;
    kept.reserve(list.size());
    for (const Clip &clip : list) {
        kept.insert(clip.id);
        const auto found = current.constFind(clip.id);
        if (found == current.constEnd()) {
            upsert.append(clip);
            continue;
        }
        if (changed && !changed->contains(clip.id))
            continue;
        if (!sameClip(m_clips[*found], clip))
            upsert.append(clip);
    }
    QList<QUuid> removed;
    QSet<QUuid> seen;
    for (const Clip &clip : std::as_const(m_clips)) {
        if (!kept.contains(clip.id) && !seen.contains(clip.id)) {
            removed.append(clip.id);
            seen.insert(clip.id);
        }
    }
    return store(list, upsert, removed, keep);
}

bool HistoryStore::store(const QList<Clip> &list, const QList<Clip> &upsert, const QList<QUuid> &remove, Keep keep)
{
    QSet<QUuid> large;
    const Written written = write(upsert, remove, keep, large);
    if (written == Written::failed)
        return false;
    QList<Clip> result = list;
    leaveBodiesInStore(result, large);
    setClips(std::move(result), upsert, remove);
    return true;
}

QSet<QUuid> HistoryStore::largeIds(const QList<Clip> &upsert)
{
    QSet<QUuid> large;
    for (const Clip &clip : upsert) {
        if (std::any_of(clip.representations.cbegin(), clip.representations.cend(),
                        [](const Representation &r) { return r.data.size() >= Clip::storedBodyMinimum; }))
            large.insert(clip.id);
    }
    return large;
}

HistoryStore::Written HistoryStore::write(const QList<Clip> &upsert, const QList<QUuid> &remove, Keep keep,
                                          QSet<QUuid> &large)
{
    // Sealed once: a change that waits is written later as it is. A body that
    // can no longer be read, or a record the load left out, fails the change alone.
    Result<ClipStore::Sealed> sealed = m_vault->seal(upsert);
    if (!sealed) {
        if (VaultError::writeFailure(sealed.error()) == VaultError::WriteFailure::store)
            failStore(sealed.error());
        else
            reportWriteFailure("vault.write.failure", sealed.error(),
                               AppModelTexts::changeNotSaved + sealed.error().message);
        return Written::failed;
    }
    // Written on its own, whatever waits: a change of ids that kept changes also
    // hold replaces what they hold for them.
    const ClipStore::Written written = m_vault->write(
        *sealed, remove, keep == Keep::never ? ClipStore::Partial::never : ClipStore::Partial::removalsMayWait);
    QSet<QUuid> ids(remove.cbegin(), remove.cend());
    for (const Clip &clip : upsert)
        ids.insert(clip.id);
    if (written.done()) {
        m_backlog.taken(ids);
        large = largeIds(upsert);
        if (m_backlog.isEmpty() && m_retry)
            backlogWritten();
        return Written::stored;
    }
    const Error error = written.result().error();
    const VaultError::WriteFailure kind = VaultError::writeFailure(error);
    if (kind == VaultError::WriteFailure::store) {
        failStore(error);
        return Written::failed;
    }
    if (keep == Keep::never) {
        // Not applied, and the caller says so: nothing is kept.
        DiagnosticLog::failure(QStringLiteral("vault.write.refused"), error);
        return Written::failed;
    }
    if (written.upserts) {
        // Only the removals did not fit: the upserts are stored, the removals wait.
        QSet<QUuid> upserted;
        for (const Clip &clip : upsert)
            upserted.insert(clip.id);
        m_backlog.taken(upserted);
        large = largeIds(upsert);
        keepForRetry(ClipStore::Sealed{}, {}, remove, error);
        return Written::stored;
    }
    keepForRetry(*sealed, largeIds(upsert), remove, error);
    return Written::kept;
}

void HistoryStore::keepForRetry(const ClipStore::Sealed &rows, const QSet<QUuid> &large, const QList<QUuid> &remove,
                                const Error &error)
{
    const bool first = m_backlog.isEmpty();
    m_backlog.add(rows, large, remove);
    if (first) {
        reportWriteFailure("vault.write.retrying", error, error.message + AppModelTexts::storageRetrying);
        m_retryDelayMs = firstRetryMs;
    }
    if (!m_retry)
        scheduleRetry(m_retryDelayMs);
}

void HistoryStore::scheduleRetry(int delayMs, bool removals)
{
    QPointer<HistoryStore> self(this);
    m_retry = m_scheduler->after(delayMs, [self, removals] {
        if (self)
            self->retryWrites(removals);
    });
}

void HistoryStore::retryWrites(bool removals)
{
    m_retry.reset();
    if (m_backlog.isEmpty() || !m_vault || m_storageError)
        return;
    // A slice of about one large copy, so that no turn of the main thread
    // writes more than a copy does, however much waits.
    const ClipStore::Sealed rows = m_backlog.firstRows(sliceBytes);
    const QList<QUuid> removing = removals ? m_backlog.removals() : QList<QUuid>{};
    const ClipStore::Written written = m_vault->write(rows, removing, ClipStore::Partial::removalsMayWait);
    if (written.upserts)
        publishWrittenLater(m_backlog.rowsWritten(rows.size()));
    if (written.removals && removals)
        m_backlog.removalsDone();
    if (!written.done() && VaultError::writeFailure(written.result().error()) != VaultError::WriteFailure::passing) {
        // The kept changes can never be written: the store is opened again
        // by a reconnection, whose list then matches the store.
        failStore(written.result().error());
        return;
    }
    if (m_backlog.isEmpty()) {
        backlogWritten();
        return;
    }
    if (written.upserts && m_backlog.hasRows()) {
        // The next slice at once; removals that did not fit wait for the next round.
        scheduleRetry(0, removals && written.removals);
        return;
    }
    m_retryDelayMs = std::min(m_retryDelayMs * 2, longestRetryMs);
    scheduleRetry(m_retryDelayMs);
}

void HistoryStore::backlogWritten()
{
    m_retry.reset();
    m_backlog.clear();
    DiagnosticLog::record(QStringLiteral("vault.write.recovered"));
    releaseFreedMemory();
}

void HistoryStore::dropBacklog()
{
    m_backlog.clear();
    m_retry.reset();
    releaseFreedMemory();
}

void HistoryStore::failStore(const Error &error)
{
    dropBacklog();
    setStorageError(error.message);
    reportWriteFailure("vault.write.failure", error, error.message);
}

void HistoryStore::reportWriteFailure(const char *stage, const Error &error, const QString &shown)
{
    DiagnosticLog::failure(QString::fromLatin1(stage), error);
    m_model.showFeedback(shown, false);
}

void HistoryStore::setClips(QList<Clip> list, const QList<Clip> &upserted, const QList<QUuid> &removed, Change change)
{
    if (change != Change::writtenLater) {
        for (const Clip &clip : upserted) {
            m_fingerprints.remove(clip.id);
            m_byteCounts.remove(clip.id);
        }
        for (const QUuid &id : removed) {
            m_fingerprints.remove(id);
            m_byteCounts.remove(id);
        }
        m_settled.reset();
    }
    m_clips = std::move(list);
    if (change == Change::loaded)
        Q_EMIT clipsLoaded();
    else
        Q_EMIT clipsCommitted(upserted, removed);
    Q_EMIT clipsChanged();
}

void HistoryStore::publishWrittenLater(const QSet<QUuid> &stored)
{
    if (stored.isEmpty() || !m_vault || !m_vault->storedBodies())
        return;
    QList<Clip> list = m_clips;
    leaveBodiesInStore(list, stored);
    QList<Clip> written;
    for (const Clip &clip : std::as_const(list)) {
        if (stored.contains(clip.id))
            written.append(clip);
    }
    if (!written.isEmpty())
        setClips(std::move(list), written, {}, Change::writtenLater);
}

void HistoryStore::leaveBodiesInStore(QList<Clip> &list, const QSet<QUuid> &stored) const
{
    const std::shared_ptr<const StoredBodies> store = m_vault ? m_vault->storedBodies() : nullptr;
    if (!store || stored.isEmpty())
        return;
    for (Clip &clip : list) {
        if (stored.contains(clip.id))
            clip.leaveBodiesInStore(store);
    }
}

const QString &HistoryStore::fingerprintOf(const Clip &clip) const
{
    auto found = m_fingerprints.find(clip.id);
    if (found == m_fingerprints.end()) {
        ++m_fingerprintsComputed;
        found = m_fingerprints.insert(clip.id, clip.fingerprint());
    }
    return *found;
}

void HistoryStore::prune()
{
    const PreferenceState &preferences = m_model.preferenceState();
    if (const auto &reason = preferences.limitsStandInReason(); reason && !m_pruneDeferralLogged) {
        m_pruneDeferralLogged = true;
        DiagnosticLog::record(QStringLiteral("history.prune.deferred"),
                              {{QStringLiteral("reason"), SettingsStore::name(*reason)}});
    }
    const RetentionPolicy rule = policy();
    const Timestamp now = Clock::now();
    if (m_settled && m_settled->rule == rule) {
        // The rule's result of a list it settled changes only when a clip passes
        // the age limit (the count and byte tests see the same clips as before).
        const std::optional<Timestamp> cutoff = rule.cutoff(now);
        if (!cutoff || !m_settled->oldest || !(*m_settled->oldest < *cutoff))
            return;
    }
    ++m_retentionWalks;
    QList<QUuid> dropped;
    std::vector<const Clip *> all;
    all.reserve(std::size_t(m_clips.size()));
    for (const Clip &clip : std::as_const(m_clips))
        all.push_back(&clip);
    const QList<Clip> result = retained(all, now, nullptr, &dropped);
    // A change of order alone is not committed.
    if (dropped.isEmpty() || commitKnown(result, {}, dropped))
        settle(rule);
}

void HistoryStore::settle(const RetentionPolicy &rule)
{
    std::optional<Timestamp> oldest;
    for (const Clip &clip : std::as_const(m_clips)) {
        if (!clip.isTemplate && (!oldest || clip.createdAt < *oldest))
            oldest = clip.createdAt;
    }
    m_settled = Settled{rule, oldest};
}

void HistoryStore::setStorageError(std::optional<QString> error)
{
    publish(this, m_storageError, std::move(error), &HistoryStore::storageErrorChanged);
}

void HistoryStore::reconnectStorage()
{
    if (m_storageConnecting || !m_storageError || m_model.isSelfCheck())
        return;
    publish(this, m_storageConnecting, true, &HistoryStore::storageConnectingChanged);
    const StaleGuard::Ticket ticket = m_reconnect.renew();

    struct Outcome {
        Result<std::unique_ptr<ClipStore>> store = fail(Error{});
        Result<QList<Clip>> clips = fail(Error{});
    };
    auto outcome = std::make_shared<Outcome>();
    ClipStoreRequest request;
    request.directory = m_model.directory();
    request.allowAuthentication = true;
    // The keyring may prompt and wait for the user: open and load off the main thread.
    QPointer<HistoryStore> self(this);
    m_model.runInBackground(
        [opener = m_openStore, request, outcome] {
            outcome->store = opener(request);
            outcome->clips = outcome->store ? (*outcome->store)->load() : fail(outcome->store.error());
        },
        [self, outcome, ticket] {
            if (!self || !self->m_reconnect.isCurrent(ticket))
                return; // replaced or the model is going away
            self->finishReconnect(std::move(outcome->store), std::move(outcome->clips));
        });
}

void HistoryStore::finishReconnect(Result<std::unique_ptr<ClipStore>> store, Result<QList<Clip>> clips)
{
    publish(this, m_storageConnecting, false, &HistoryStore::storageConnectingChanged);
    if (!clips) {
        setStorageError(clips.error().message);
        DiagnosticLog::failure(QStringLiteral("vault.reconnect.failure"), clips.error(), keyStoreFailure());
        return;
    }
    const qsizetype loaded = clips->size();
    m_vault = std::move(*store);
    dropBacklog();
    m_fingerprints.clear();
    m_byteCounts.clear();
    setClips(std::move(*clips), {}, {}, Change::loaded);
    setStorageError(std::nullopt);
    publish(this, m_storageReconnected, true, &HistoryStore::storageReconnectedChanged);
    m_model.historyRead(m_clips.isEmpty());
    measureLoadedClips();
    prune();
    m_model.resumeWatchAfterReconnect();
    DiagnosticLog::record(QStringLiteral("vault.reconnect.success"),
                          {{QStringLiteral("records"), QString::number(loaded)}});
    adoptUnopenedRecords("vault.reconnect.unopened");
}

void HistoryStore::measureLoadedClips() const
{
    const qsizetype count = m_clips.size();
    const unsigned threads = std::min(usableCores(), 8u);
    // Small histories, or one core: the prune measures them as it goes.
    if (count < 1024 || threads < 2)
        return;
    std::vector<qint64> sizes(std::size_t(count), 0);
    std::atomic<qsizetype> next{0};
    // Clips are only read here (their data is not detached), so the workers
    // share them with the main thread, which takes a share of the work too.
    const auto measure = [this, &sizes, &next, count] {
        constexpr qsizetype batch = 64;
        for (qsizetype start = next.fetch_add(batch); start < count; start = next.fetch_add(batch)) {
            for (qsizetype i = start; i < std::min(start + batch, count); ++i)
                sizes[std::size_t(i)] = m_clips.at(i).byteCount();
        }
    };
    {
        std::vector<std::jthread> workers;
        workers.reserve(threads - 1);
        for (unsigned n = 1; n < threads; ++n)
            workers.emplace_back(measure);
        measure();
    }
    m_byteCounts.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        m_byteCounts.insert(m_clips.at(i).id, sizes[std::size_t(i)]);
}

qint64 HistoryStore::byteCountOf(const Clip &clip) const
{
    auto found = m_byteCounts.constFind(clip.id);
    if (found != m_byteCounts.constEnd())
        return *found;
    const qint64 bytes = clip.byteCount();
    m_byteCounts.insert(clip.id, bytes);
    return bytes;
}

QList<Clip> HistoryStore::retained(std::span<const Clip *const> list, Timestamp now, const Clip *fresh,
                                   QList<QUuid> *dropped) const
{
    const std::vector<const Clip *> kept = policy().retaining(list, now, [this, fresh](const Clip &clip) {
        // A clip that is not stored yet has no cached count (its id may even be taken).
        return &clip == fresh ? clip.byteCount() : byteCountOf(clip);
    });
    QList<Clip> result;
    result.reserve(qsizetype(kept.size()));
    for (const Clip *clip : kept)
        result.append(*clip);
    if (dropped) {
        // By id, so that a repeated id is never deleted while one of its clips stays.
        QSet<QUuid> survivors;
        survivors.reserve(qsizetype(kept.size()));
        for (const Clip *clip : kept)
            survivors.insert(clip->id);
        for (const Clip *clip : list) {
            if (!survivors.contains(clip->id)) {
                survivors.insert(clip->id); // each id once
                dropped->append(clip->id);
            }
        }
    }
    return result;
}

bool HistoryStore::commitKnown(const QList<Clip> &list, const QList<Clip> &upsert, const QList<QUuid> &remove)
{
    if (!m_vault || m_storageError) {
        m_model.flash(AppModelTexts::storageUnavailable);
        return false;
    }
    return store(list, upsert, remove, Keep::whenPassing);
}

RetentionPolicy HistoryStore::policy() const
{
    // Limits the user never set delete nothing: limits that stand in for
    // stored ones that could not be read keep every clip, at start, after a
    // copy and in the periodic prune alike, until the user sets them.
    if (m_model.preferenceState().limitsStandIn())
        return RetentionPolicy{std::numeric_limits<qint64>::max(), std::nullopt, std::numeric_limits<qint64>::max()};
    // Stored numbers can be anything: clamp them to what the rule holds.
    const auto toInt = [](qint64 value) {
        return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    std::optional<int> days;
    if (m_model.preferences().expire)
        days = toInt(m_model.preferences().days);
    // maxMiB × 1 MiB, saturated so any stored number keeps the rule working.
    constexpr qint64 mebibyte = 1 << 20;
    const qint64 mib = m_model.preferences().maxMiB;
    qint64 bytes;
    if (mib > std::numeric_limits<qint64>::max() / mebibyte)
        bytes = std::numeric_limits<qint64>::max();
    else if (mib < std::numeric_limits<qint64>::min() / mebibyte)
        bytes = std::numeric_limits<qint64>::min();
    else
        bytes = mib * mebibyte;
    return RetentionPolicy{toInt(m_model.preferences().maxCount), days, bytes};
}

// A history clip of the same content is reused and written again whole with
// the copy's bytes, so a record another process removed or spoiled is repaired;
// a copy that is not stored is logged.
bool HistoryStore::addHistory(Clip clip, bool manual)
{
    if (!manual && m_model.preferences().paused)
        return false;

    // One pass over the history: only stored clips with the new clip's content
    // key are fingerprinted (once, then from the cache), byte counts come from a
    // cache, and the difference to the store is known without comparing clips.
    const Timestamp now = Clock::now();
    const QString fingerprint = clip.fingerprint();
    const ContentKey key(clip);
    // Only clips with the same content key can have the same fingerprint. A
    // stored clip whose body can no longer be read has none: it is recognised
    // by its bodies' digests, so that the copy repairs it rather than adding a
    // second entry beside it.
    const auto sameContent = [&](const Clip &other) {
        if (other.isTemplate || !(ContentKey(other) == key))
            return false;
        const QString &stored = fingerprintOf(other);
        return stored.isEmpty() ? hasSameContent(other, clip) : stored == fingerprint;
    };
    qsizetype reusedIndex = -1;
    if (m_model.preferences().deduplicate) {
        for (qsizetype i = 0; i < m_clips.size(); ++i) {
            if (sameContent(m_clips[i])) {
                reusedIndex = i;
                break;
            }
        }
    }
    const bool reused = reusedIndex >= 0;

    // The one clip written: the new clip, or the reused one (with a new use
    // time when it moves to the front).
    std::optional<Clip> changed;
    if (!reused) {
        changed = clip;
    } else {
        changed = m_clips[reusedIndex];
        if (m_model.preferences().moveToFront)
            changed->usedAt = now;
        // The same content, with the copy's bytes in hand: written whole from
        // them, never from the stored record, which another process may have
        // changed or removed (its body may no longer be readable at all).
        changed->representations = clip.representations;
    }
    std::vector<const Clip *> candidates;
    candidates.reserve(std::size_t(m_clips.size()) + 1);
    for (qsizetype i = 0; i < m_clips.size(); ++i)
        candidates.push_back(i == reusedIndex && changed ? &*changed : &m_clips[i]);
    if (!reused)
        candidates.push_back(&*changed);

    QList<QUuid> dropped;
    const QList<Clip> result = retained(candidates, now, reused ? nullptr : &*changed, &dropped);

    // The result must hold a history clip with the new clip's fingerprint: the
    // reused or added one or, without de-duplication, an equal older copy.
    const QUuid target = reused ? m_clips[reusedIndex].id : clip.id;
    const auto isTarget = [&](const Clip &c) { return !c.isTemplate && c.id == target; };
    const bool targetKept = std::any_of(result.cbegin(), result.cend(), isTarget);
    const bool kept = targetKept || std::any_of(result.cbegin(), result.cend(), sameContent);
    if (!kept) {
        DiagnosticLog::record(QStringLiteral("history.copy.notStored"),
                              {{QStringLiteral("reason"), QStringLiteral("overBudget")}});
        m_model.flash(AppModelTexts::overBudget);
        return false;
    }
    QList<Clip> upsert;
    if (changed && targetKept)
        upsert.append(*changed);
    if (!reused)
        dropped.removeAll(clip.id); // never stored
    // The committed list is the rule's result as of now. When it only gained a
    // clip, its oldest clip is known without going through it again; otherwise
    // the next prune finds it.
    std::optional<Settled> settled = m_settled;
    if (settled && settled->rule == policy() && dropped.isEmpty()) {
        if (!reused && (!settled->oldest || clip.createdAt < *settled->oldest))
            settled->oldest = clip.createdAt;
    } else {
        settled.reset();
    }
    const bool storable = m_vault && !m_storageError;
    if (!commitKnown(result, upsert, dropped)) {
        // The write's own failure was logged where it happened.
        DiagnosticLog::record(QStringLiteral("history.copy.notStored"),
                              {{QStringLiteral("reason"),
                                storable ? QStringLiteral("writeFailed") : QStringLiteral("storageUnavailable")}});
        return false;
    }
    m_settled = settled;
    // The written clip holds the copy's content (whatever its stored record held).
    if (targetKept && !fingerprint.isEmpty())
        m_fingerprints.insert(target, fingerprint);
    return true;
}

} // namespace ostrel
