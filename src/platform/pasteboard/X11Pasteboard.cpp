#include "platform/pasteboard/X11Pasteboard.h"

#include "platform/pasteboard/PasteboardMimeTable.h"
#include "platform/pasteboard/X11SelectionFetcher.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace ostrel {

// Lives on the board's worker thread; owns the fetcher and its X connection.
class X11SelectionWorker : public QObject {
public:
    explicit X11SelectionWorker(std::shared_ptr<std::atomic<quint64>> latest) : m_latest(std::move(latest)) {}

    void fetch(X11Pasteboard *board, X11Pasteboard::Fetch fetch, std::chrono::milliseconds timeout, qint64 budget)
    {
        if (fetch.generation != m_latest->load())
            return; // replaced by a later change before it started: that owner is gone
        if (!m_fetcher)
            m_fetcher = std::make_unique<X11SelectionFetcher>();
        Result<PasteboardSnapshot> result = m_fetcher->fetch(timeout, budget);
        // A later change announced while the fetch ran happened before its end:
        // what the fetch read may belong to that copy (fetched on its own next).
        fetch.overtaken = fetch.generation != m_latest->load();
        // The board outlives this call: its destructor waits for the thread.
        QMetaObject::invokeMethod(
            board, [board, fetch, result = std::move(result)] { board->fetched(fetch, result); }, Qt::QueuedConnection);
    }

private:
    friend class X11Pasteboard;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    std::unique_ptr<X11SelectionFetcher> m_fetcher;
};

X11Pasteboard::X11Pasteboard(QObject *parent)
    : QObject(parent), m_clipboard(QGuiApplication::clipboard()), m_latest(std::make_shared<std::atomic<quint64>>(0))
{
    m_thread.setObjectName(QStringLiteral("ostrel-clipboard"));
    m_worker = new X11SelectionWorker(m_latest);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    connect(m_clipboard, &QClipboard::changed, this, &X11Pasteboard::clipboardChanged);
    // What is there now is read at once, without a notice.
    if (!m_clipboard->ownsClipboard())
        askWorker(beginFetch(false));
}

X11Pasteboard::~X11Pasteboard()
{
    m_latest->store(~quint64(0)); // queued fetches end at once
    m_thread.quit();
    m_thread.wait(); // a running fetch ends within the read timeout
    delete m_worker;
}

QStringList X11Pasteboard::itemTypes(int item) const
{
    if (item < 0 || item >= m_snapshot.items.size())
        return {};
    return m_snapshot.items.at(item).types;
}

std::optional<QByteArray> X11Pasteboard::data(int item, const QString &type) const
{
    if (item < 0 || item >= m_snapshot.items.size())
        return std::nullopt;
    const PasteboardSnapshot::Item &entry = m_snapshot.items.at(item);
    const auto found = entry.data.constFind(type);
    if (found == entry.data.constEnd())
        return std::nullopt;
    return found.value();
}

bool X11Pasteboard::isWithheld(int item, const QString &type) const
{
    return item >= 0 && item < m_snapshot.items.size() && m_snapshot.items.at(item).withheld.contains(type);
}

bool X11Pasteboard::write(const QList<PasteboardItem> &items)
{
    if (items.isEmpty())
        return false;
    QList<PasteboardItem> marked = items;
    for (PasteboardItem &item : marked) {
        item.removeIf([](const PasteboardFlavour &flavour) { return flavour.type == PasteboardType::marker; });
        item.append(PasteboardFlavour{PasteboardType::marker, pasteboardMarkerValue});
    }
    // Qt announces our own ownership through QClipboard::changed, at once
    // and again when the X server's notice comes back; neither is a change
    // made by someone else.
    m_writing = true;
    m_clipboard->setMimeData(PasteboardMimeTable::mimeData(marked).release(), QClipboard::Clipboard);
    m_writing = false;
    if (!m_clipboard->ownsClipboard())
        return false;
    ++m_generation; // a fetch of the previous owner's contents is stale now
    m_latest->store(m_generation);
    m_shown = m_generation;
    m_fetching = false;
    m_fetchCounts = false;
    m_lastFetchError.reset();
    m_snapshot = PasteboardMimeTable::snapshot(marked);
    ++m_changeCount;
    Q_EMIT changed();
    return true;
}

void X11Pasteboard::clipboardChanged(QClipboard::Mode mode)
{
    if (mode != QClipboard::Clipboard || m_writing || m_clipboard->ownsClipboard())
        return;
    const Fetch fetch = beginFetch(true);
    // The worker is asked once the notices already waiting here have been
    // taken (at the next turn of the event loop). After a time without one (the
    // start, while the history loads) several owner changes wait at once and
    // only the last owner still holds a copy: a fetch asked for on an earlier
    // notice would read that copy before the notice of its owner was taken,
    // and the copy would be shown and counted twice.
    QMetaObject::invokeMethod(
        this,
        [this, fetch] {
            if (fetch.generation == m_generation) // not replaced by a later owner change or our own write
                askWorker(fetch);
        },
        Qt::QueuedConnection);
}

X11Pasteboard::Fetch X11Pasteboard::beginFetch(bool countsAsChange)
{
    ++m_generation;
    m_latest->store(m_generation);
    m_fetching = true;
    // A counting fetch replaced by another one still counts, once.
    m_fetchCounts = countsAsChange || m_fetchCounts;
    return Fetch{m_generation, m_fetchCounts, false};
}

void X11Pasteboard::askWorker(const Fetch &fetch)
{
    const auto timeout = m_readTimeout;
    const qint64 budget = m_byteBudget;
    X11SelectionWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        m_worker, [this, worker, fetch, timeout, budget] { worker->fetch(this, fetch, timeout, budget); },
        Qt::QueuedConnection);
}

void X11Pasteboard::fetched(const Fetch &fetch, const Result<PasteboardSnapshot> &result)
{
    if (fetch.generation <= m_shown)
        return; // older than what the board shows (our own write included)
    if (fetch.generation != m_generation) {
        // The next owner change was announced after this fetch had ended: the
        // fetch read the earlier owner whole, and its copy is one of its own,
        // shown and counted before the next one (still being fetched) is.
        // Without this, copies made in quick succession would be lost
        // whenever the next change overtook the result on its way here.
        if (fetch.overtaken || !result)
            return;
        show(fetch.generation, *result, std::nullopt, fetch.counts);
        return;
    }
    m_fetching = false;
    m_fetchCounts = false;
    if (result)
        show(fetch.generation, *result, std::nullopt, fetch.counts);
    else
        show(fetch.generation, PasteboardSnapshot{}, result.error(), fetch.counts);
}

void X11Pasteboard::show(quint64 generation, const PasteboardSnapshot &snapshot, const std::optional<Error> &error,
                         bool counts)
{
    m_shown = generation;
    m_snapshot = snapshot;
    m_lastFetchError = error;
    if (!counts)
        return;
    ++m_changeCount;
    Q_EMIT changed();
    notifyChanged();
}

} // namespace ostrel
