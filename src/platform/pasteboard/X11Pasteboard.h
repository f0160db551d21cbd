#pragma once

#include "core/pasteboard/Pasteboard.h"
#include "platform/pasteboard/PasteboardSnapshot.h"

#include <QClipboard>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace ostrel {

class X11SelectionWorker;

// The desktop clipboard (the CLIPBOARD selection, never PRIMARY) on X11.
//
// Reading never waits on the clipboard's owner: when the owner changes to
// another client (QClipboard::changed, which Qt takes from XFixes), a worker
// thread fetches the new contents over its own X connection
// (X11SelectionFetcher), bounded by readTimeout() and byteBudget(). The change
// count then grows by one, the fetched snapshot is what the Pasteboard
// functions answer, so the count and the contents always agree, and the
// change listeners (Pasteboard::subscribe) are called. A fetch that fails or
// times out leaves an empty board (nothing is recorded) and still counts as a
// change; the next change is fetched afresh.
//
// Copies in quick succession: every copy whose owner held the clipboard until
// its fetch ended is shown and counted on its own, in order, even when the
// next owner change is announced before its result arrives. The fetch of an
// owner change starts at the next turn of the event loop, once every notice
// already waiting has been taken (after a time without the loop, such as the
// start, several wait at once). An owner change announced before a fetch
// starts replaces it (that owner is gone); a fetch during which the owner
// changed is dropped (it may mix two copies), and the next change's fetch
// follows. Only the latest change's failure is shown.
//
// X11 has no change counter: this one is our own. write() bumps it exactly
// once before it returns; Qt's notice of our own ownership is not counted.
// The contents present when the board is created are fetched without a bump.
//
// Needs a QGuiApplication on the xcb platform.
class X11Pasteboard final : public QObject, public Pasteboard {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultReadTimeout{1000};
    static constexpr qint64 defaultByteBudget = 20 * 1024 * 1024;

    explicit X11Pasteboard(QObject *parent = nullptr);
    ~X11Pasteboard() override;

    qint64 changeCount() const override { return m_changeCount; }
    QStringList types() const override { return m_snapshot.boardTypes; }
    int itemCount() const override { return int(m_snapshot.items.size()); }
    QStringList itemTypes(int item) const override;
    std::optional<QByteArray> data(int item, const QString &type) const override;
    bool isWithheld(int item, const QString &type) const override;
    bool write(const QList<PasteboardItem> &items) override;

    std::chrono::milliseconds readTimeout() const { return m_readTimeout; }
    void setReadTimeout(std::chrono::milliseconds timeout) { m_readTimeout = timeout; }
    qint64 byteBudget() const { return m_byteBudget; }
    void setByteBudget(qint64 bytes) { m_byteBudget = bytes; }

    // True while the contents of an owner change are being fetched.
    bool isFetching() const { return m_fetching; }
    // Why the last fetch failed; absent after a successful one.
    const std::optional<Error> &lastFetchError() const { return m_lastFetchError; }

Q_SIGNALS:
    // The change count grew.
    void changed();

private:
    friend class X11SelectionWorker;
    void clipboardChanged(QClipboard::Mode mode);
    // One fetch: the owner change it reads, whether it counts as a change,
    // and whether a later change was announced before it ended.
    struct Fetch {
        quint64 generation = 0;
        bool counts = false;
        bool overtaken = false;
    };
    Fetch beginFetch(bool countsAsChange);
    void askWorker(const Fetch &fetch);
    void fetched(const Fetch &fetch, const Result<PasteboardSnapshot> &result);
    void show(quint64 generation, const PasteboardSnapshot &snapshot, const std::optional<Error> &error, bool counts);

    QClipboard *m_clipboard = nullptr;
    QThread m_thread;
    X11SelectionWorker *m_worker = nullptr;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    quint64 m_generation = 0; // of the latest owner change or write
    quint64 m_shown = 0; // of the snapshot the board shows
    bool m_fetching = false;
    bool m_fetchCounts = false;
    bool m_writing = false;
    qint64 m_changeCount = 0;
    PasteboardSnapshot m_snapshot;
    std::optional<Error> m_lastFetchError;
    std::chrono::milliseconds m_readTimeout = defaultReadTimeout;
    qint64 m_byteBudget = defaultByteBudget;
};

} // namespace ostrel
