#include "core/vault/SealedLoad.h"

#include "core/vault/VaultCrypto.h"
#include "core/vault/VaultError.h"

namespace ostrel {

SealedLoad::SealedLoad(const SymmetricKey &key, unsigned workers) : key_(key), workers_(workers) {}

SealedLoad::~SealedLoad()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

void SealedLoad::add(const QByteArray *payload)
{
    if (!filling_) {
        filling_ = std::make_unique<Batch>();
        filling_->first = added_;
        filling_->ends.reserve(batchRecords);
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            filling_->bytes = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    ++added_;
    Batch &batch = *filling_;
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
    Batch *batch = filling_.get();
    batches_.push_back(std::move(filling_));
    if (workers_ == 0)
        return open(*batch);
    std::unique_lock lock(mutex_);
    // Enough waiting for the threads: the caller opens this one itself.
    if (queue_.size() >= 2 * std::size_t(workers_)) {
        lock.unlock();
        return open(*batch);
    }
    if (threads_.empty()) {
        for (unsigned n = 0; n < workers_; ++n)
            threads_.emplace_back([this] { work(); });
    }
    queue_.push_back(batch);
    ++unfinished_;
    lock.unlock();
    wake_.notify_one();
}

void SealedLoad::open(Batch &batch)
{
    qsizetype start = 0;
    batch.clips.reserve(qsizetype(batch.ends.size()));
    for (std::size_t n = 0; n < batch.ends.size(); ++n) {
        const qsizetype end = batch.ends[n];
        Result<Clip> clip = end < 0
            ? Result<Clip>(fail(VaultError::corrupt()))
            : VaultCrypto::decrypt(QByteArrayView(batch.bytes).sliced(start, end - start), key_);
        if (end >= 0)
            start = end;
        if (clip) {
            batch.clips.append(std::move(*clip));
            continue;
        }
        batch.failed.push_back(batch.first + qsizetype(n));
        if (!batch.error)
            batch.error = clip.error();
    }
    batch.bytes.resize(0); // keeps its capacity for the next batch
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(batch.bytes));
}

void SealedLoad::work()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty())
            return;
        Batch *batch = queue_.front();
        queue_.pop_front();
        lock.unlock();
        open(*batch);
        lock.lock();
        --unfinished_;
        lock.unlock();
        done_.notify_all();
    }
}

SealedLoad::Opened SealedLoad::finish()
{
    if (filling_ && batches_.empty()) {
        // Fewer records than one batch: not worth a thread.
        batches_.push_back(std::move(filling_));
        open(*batches_.back());
    } else if (filling_) {
        handOut();
    }
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return unfinished_ == 0; });
    }
    Opened opened;
    qsizetype count = 0;
    for (const auto &batch : batches_)
        count += batch->clips.size();
    opened.clips.reserve(count);
    for (const auto &batch : batches_) {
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
