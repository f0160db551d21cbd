// The retention rule over the model's clips with cached byte counts, and the
// commit of a difference the caller already knows: together they keep the cost
// of one new copy to one pass over the history.

#include "app/model/appmodel/AppModel.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/ClipStore.h"

#include <QSet>

namespace ostrel {

qint64 AppModel::byteCountOf(const Clip &clip) const
{
    auto found = byteCounts_.constFind(clip.id);
    if (found != byteCounts_.constEnd())
        return *found;
    const qint64 bytes = clip.byteCount();
    byteCounts_.insert(clip.id, bytes);
    return bytes;
}

QList<Clip> AppModel::retained(std::span<const Clip *const> list, Timestamp now, const Clip *fresh,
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

bool AppModel::commitKnown(const QList<Clip> &list, const QList<Clip> &upsert, const QList<QUuid> &remove)
{
    if (!vault_ || storageError_) {
        flash(AppModelTexts::storageUnavailable);
        return false;
    }
    if (auto applied = vault_->apply(upsert, remove); !applied) {
        setStorageError(applied.error().message);
        return false;
    }
    setClips(list, upsert, remove);
    return true;
}

} // namespace ostrel
