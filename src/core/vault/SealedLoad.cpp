#include "core/vault/SealedLoad.h"

#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultError.h"

namespace ostrel {

SealedLoad::SealedLoad(const SymmetricKey &key, unsigned workers, std::shared_ptr<const StoredBodies> bodies)
    : m_key(key), m_workers(workers), m_bodies(std::move(bodies))
{}

SealedLoad::~SealedLoad()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void SealedLoad::add(const QByteArray *payload)
{
    if (!m_filling) {
        m_filling = std::make_unique<Batch>();
        m_filling->first = m_added;
        m_filling->ends.reserve(batchRecords);
        std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            m_filling->bytes = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    ++m_added;
    Batch &batch = *m_filling;
    if (payload) {
        batch.bytes.append(QByteArrayView(*payload)); // a copy: the payload is a view of the reader's buffer
        batch.ends.push_back(batch.bytes.size());
    } else {
        batch.ends.push_back(-1);
    }
    if (qsizetype(batch.ends.size()) >= batchRecords || batch.bytes.size() >= batchBytes)
        handOut();
}

void SealedLoad::handOut()
{
    Batch *batch = m_filling.get();
    m_batches.push_back(std::move(m_filling));
    if (m_workers == 0)
        return open(*batch);
    std::unique_lock lock(m_mutex);
    // Enough waiting for the threads: the caller opens this one itself.
    if (m_queue.size() >= 2 * std::size_t(m_workers)) {
        lock.unlock();
        return open(*batch);
    }
    if (m_threads.empty()) {
        for (unsigned n = 0; n < m_workers; ++n)
            m_threads.emplace_back([this] { work(); });
    }
    m_queue.push_back(batch);
    ++m_unfinished;
    lock.unlock();
    m_wake.notify_one();
}

void SealedLoad::open(Batch &batch)
{
    qsizetype start = 0;
    batch.clips.reserve(qsizetype(batch.ends.size()));
    for (std::size_t n = 0; n < batch.ends.size(); ++n) {
        const qsizetype end = batch.ends[n];
        Result<Clip> clip = end < 0
            ? Result<Clip>(fail(VaultError::corrupt()))
            : VaultCrypto::decrypt(QByteArrayView(batch.bytes).sliced(start, end - start), m_key);
        if (end >= 0)
            start = end;
        if (clip) {
            if (m_bodies)
                clip->leaveBodiesInStore(m_bodies);
            batch.clips.append(std::move(*clip));
            continue;
        }
        batch.failed.push_back(batch.first + qsizetype(n));
        if (!batch.error)
            batch.error = clip.error();
    }
    batch.bytes.resize(0); // keeps its capacity for the next batch
    std::lock_guard lock(m_mutex);
    m_spare.push_back(std::move(batch.bytes));
}

void SealedLoad::work()
{
    for (;;) {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        Batch *batch = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        open(*batch);
        lock.lock();
        --m_unfinished;
        lock.unlock();
        m_done.notify_all();
    }
}

SealedLoad::Opened SealedLoad::finish()
{
    if (m_filling && m_batches.empty()) {
        // Fewer records than one batch: not worth a thread.
        m_batches.push_back(std::move(m_filling));
        open(*m_batches.back());
    } else if (m_filling) {
        handOut();
    }
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_unfinished == 0; });
    }
    Opened opened;
    qsizetype count = 0;
    for (const auto &batch : m_batches)
        count += batch->clips.size();
    opened.clips.reserve(count);
    for (const auto &batch : m_batches) {
        for (Clip &clip : batch->clips)
            opened.clips.append(std::move(clip));
        batch->clips.clear();
        opened.failed.insert(opened.failed.end(), batch->failed.begin(), batch->failed.end());
        if (!opened.firstFailure)
            opened.firstFailure = batch->error;
    }
    return opened;
}

} // namespace ostrel
