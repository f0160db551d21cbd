#pragma once

#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "core/vault/SymmetricKey.h"

#include <QByteArray>
#include <QList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ostrel {

// Opens the sealed records of a load on several threads. The caller adds the
// payloads in storage order; they are gathered into batches that up to
// `workers` threads open, and while as many batches as may wait are waiting the
// caller opens the next one itself, so no thread idles and no more than a few
// batches of sealed bytes are held. finish() gives the clips of the records that
// opened, in the order they were added, and the places of those that did not
// (a record that fails never stops the others). With no worker, or fewer
// records than one batch, everything is opened on the caller's thread.
class SealedLoad {
public:
    // With `bodies`, each clip leaves its large bodies in that store (the records'
    // store) as soon as it is opened.
    SealedLoad(const SymmetricKey &key, unsigned workers, std::shared_ptr<const StoredBodies> bodies = nullptr);
    ~SealedLoad();
    SealedLoad(const SealedLoad &) = delete;
    SealedLoad &operator=(const SealedLoad &) = delete;

    // What a load opened.
    struct Opened {
        QList<Clip> clips; // the records that opened, in the order they were added
        std::vector<qsizetype> failed; // the places (0 = first added) of those that did not, ascending
        std::optional<Error> firstFailure; // the error of the first of them
    };

    // Copies the payload (nullptr: a row without one, which cannot be opened).
    void add(const QByteArray *payload);
    // Waits for the batches handed out.
    Opened finish();

    // A batch is handed out at this many records or bytes, whichever comes first.
    static constexpr qsizetype batchRecords = 64;
    static constexpr qsizetype batchBytes = qsizetype(4) << 20;

private:
    struct Batch {
        qsizetype first = 0; // the place of its first record in the whole load
        QByteArray bytes; // the payloads back to back
        std::vector<qsizetype> ends; // each payload's end in `bytes`; -1: no payload
        QList<Clip> clips;
        std::vector<qsizetype> failed; // places in the whole load
        std::optional<Error> error; // of the first record that failed
    };
    void handOut();
    void open(Batch &batch);
    void work();

    const SymmetricKey &m_key;
    const unsigned m_workers;
    const std::shared_ptr<const StoredBodies> m_bodies;
    std::vector<std::unique_ptr<Batch>> m_batches; // in storage order
    std::unique_ptr<Batch> m_filling;
    std::mutex m_mutex;
    std::condition_variable m_wake; // work for the threads, or the end
    std::condition_variable m_done; // a batch was opened
    std::deque<Batch *> m_queue;
    int m_unfinished = 0; // handed to the threads and not yet opened
    qsizetype m_added = 0; // records added so far
    bool m_closing = false;
    std::vector<QByteArray> m_spare; // byte buffers of opened batches, for reuse
    std::vector<std::thread> m_threads; // started with the first batch handed out
};

} // namespace ostrel
