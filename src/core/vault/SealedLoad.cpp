/*
 * Decrypts every record of a vault database into clips, in one pass on the caller's thread or in
 * rowid ranges spread over several threads. Each range collects its own clips, ids, failed places
 * and first error, and gather joins them in storage order. The parallel path gives nothing when
 * the data version changed or a range failed, and read then repeats the load on one thread.
 */
#include "core/vault/SealedLoad.h"

#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultDatabase.h"
#include "core/vault/VaultError.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>

namespace ostrel {

SealedLoad::SealedLoad(const SymmetricKey &key, unsigned workers, std::shared_ptr<const StoredBodies> bodies)
    : m_key(key), m_workers(workers), m_bodies(std::move(bodies))
{}

void SealedLoad::take(Range &range, QByteArrayView id, const QByteArray *payload) const
{
    // The row's place within its range is taken before its id is pushed, so failed places index
    // the ids.
    const auto place = qsizetype(range.ids.size());
    // An id that is not exactly 16 bytes becomes a null QUuid instead of failing the row.
    range.ids.push_back(id.size() == 16 ? QUuid::fromRfc4122(id) : QUuid());
    // A row without a payload counts as a corrupt record.
    Result<Clip> clip = payload ? VaultCrypto::decrypt(QByteArrayView(*payload), m_key, m_bodies)
                                : Result<Clip>(fail(VaultError::corrupt()));
    if (clip) {
        range.clips.append(std::move(*clip));
        return;
    }
    range.failed.push_back(place);
    if (!range.error)
        range.error = clip.error();
}

Result<SealedLoad::Opened> SealedLoad::read(VaultDatabase &store, const QString &path) const
{
    if (m_workers > 0) {
        // Without an answer here, the load falls through to the single-threaded read below.
        if (auto opened = readInRanges(store, path))
            return std::move(*opened);
    }
    std::vector<Range> all(1);
    auto walked = store.forEachRecord([&](QByteArrayView id, const QByteArray *payload) -> Result<void> {
        take(all.front(), id, payload);
        return {};
    });
    if (!walked)
        return fail(walked.error());
    return gather(all);
}

std::optional<SealedLoad::Opened> SealedLoad::readInRanges(VaultDatabase &store, const QString &path) const
{
    const Result<qint64> before = store.dataVersion();
    const Result<std::vector<VaultDatabase::RowSize>> rows = store.rowSizes();
    if (!before || !rows)
        return std::nullopt;

    // Ranges of whole rows; together they take in every rowid, so that a row
    // written meanwhile is read once too (and then the version tells).
    std::vector<Range> ranges;
    qsizetype records = 0;
    qint64 bytes = 0;
    for (const VaultDatabase::RowSize &row : *rows) {
        // A range opens at the first row, then after 64 records or 4 MiB of payload, whichever
        // comes first; 130 small rows give ranges starting at the 1st, 65th and 129th rows.
        if (ranges.empty() || records >= rangeRecords || bytes >= rangeBytes) {
            if (!ranges.empty())
                ranges.back().last = row.rowid - 1;
            // The first range starts at the lowest possible rowid and each later one at its own
            // first row, with the previous range ending just before it, so no rowid falls between
            // ranges.
            ranges.push_back(Range{ranges.empty() ? std::numeric_limits<qint64>::min() : row.rowid, 0, {}, {}, {}, {}});
            records = 0;
            bytes = 0;
        }
        ++records;
        bytes += row.bytes;
    }
    if (ranges.size() < 2)
        return std::nullopt; // not worth a thread
    // The last range reaches the highest rowid, which takes in rows added after rowSizes.
    ranges.back().last = std::numeric_limits<qint64>::max();

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&](VaultDatabase &database) {
        // The atomic counter hands each range to one thread only, so no range is shared; after any
        // failure, no thread starts another range.
        for (std::size_t n = next++; n < ranges.size() && !failed; n = next++) {
            Range &range = ranges[n];
            auto walked = database.forEachRecordBetween(
                range.first, range.last, [&](QByteArrayView id, const QByteArray *payload) -> Result<void> {
                    take(range, id, payload);
                    return {};
                });
            if (!walked)
                failed = true;
        }
    };
    {
        std::vector<std::jthread> threads;
        // The caller's thread works too, so at most one fewer extra thread is started than there
        // are ranges.
        const auto count = unsigned(std::min<std::size_t>(m_workers, ranges.size() - 1));
        threads.reserve(count);
        for (unsigned n = 0; n < count; ++n) {
            threads.emplace_back([&] {
                // A thread whose connection does not open leaves its share to the others.
                if (auto database = VaultDatabase::openForReading(path))
                    work(**database);
            });
        }
        work(store);
    }
    // Every jthread has joined at the end of the block above before the version is read again.
    const Result<qint64> after = store.dataVersion();
    if (failed || !after || *after != *before)
        return std::nullopt;
    return gather(ranges);
}

SealedLoad::Opened SealedLoad::gather(std::vector<Range> &ranges)
{
    Opened opened;
    qsizetype clips = 0;
    std::size_t rows = 0;
    for (const Range &range : ranges) {
        clips += range.clips.size();
        rows += range.ids.size();
    }
    opened.clips.reserve(clips);
    opened.rowIds.reserve(rows);
    for (Range &range : ranges) {
        // Adding the count of ids gathered before this range turns its places into places in the
        // whole load; a failure at place 3 after a 64-row range becomes 67.
        const auto base = qsizetype(opened.rowIds.size());
        for (Clip &clip : range.clips)
            opened.clips.append(std::move(clip));
        range.clips.clear();
        for (const qsizetype place : range.failed)
            opened.failed.push_back(base + place);
        // Ranges come in storage order, so the first range with an error supplies the first
        // failure.
        if (!opened.firstFailure)
            opened.firstFailure = range.error;
        opened.rowIds.insert(opened.rowIds.end(), range.ids.begin(), range.ids.end());
    }
    return opened;
}

} // namespace ostrel
