#include "app/model/historylibrary/HistoryLibraryState.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/QuickPalette.h"
#include "core/clip/ClipSearch.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ostrel {

namespace {

constexpr int batchSize = 10;

} // namespace

HistoryLibraryState::HistoryLibraryState(AppModel &model, QObject *parent) : QObject(parent), model_(model)
{
    lastGroupSize_ = groupSize();
    connect(&model_.history(), &HistoryStore::clipsChanged, this, &HistoryLibraryState::clipsChanged);
    connect(&model_, &AppModel::preferencesChanged, this, &HistoryLibraryState::preferencesChanged);
}

HistoryLibraryState::~HistoryLibraryState() = default;

// --- Derived values ---------------------------------------------------------------------------

void HistoryLibraryState::refreshItems() const
{
    if (itemsValid_ && itemsQuery_ == query_ && itemsKind_ == kind_)
        return;
    ++itemsComputed_;
    const SearchQuery search(query_);
    const bool everything = search.matchesEverything();
    const bool allKindsShown = kind_ == allKinds;
    const std::optional<ClipKind> wanted = allKindsShown ? std::nullopt : ClipKinds::fromRawValue(kind_);
    ClipSearchIndex &index = model_.palette().sharedSearchIndex();

    const QList<Clip> &clips = model_.clips();
    std::vector<const Clip *> kept;
    kept.reserve(std::size_t(clips.size()));
    for (const Clip &clip : clips) {
        if (clip.isTemplate)
            continue;
        if (!allKindsShown && (!wanted || clip.kind != *wanted))
            continue;
        if (!everything && !index.matches(clip, search))
            continue;
        kept.push_back(&clip);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Clip *a, const Clip *b) { return a->usedAt > b->usedAt; });

    items_.clear();
    items_.reserve(qsizetype(kept.size()));
    itemIds_.clear();
    itemIds_.reserve(qsizetype(kept.size()));
    for (const Clip *clip : kept) {
        items_.append(*clip);
        itemIds_.append(clip->id);
    }
    itemsValid_ = true;
    itemsQuery_ = query_;
    itemsKind_ = kind_;
}

const QList<Clip> &HistoryLibraryState::items() const
{
    refreshItems();
    return items_;
}

std::optional<int> HistoryLibraryState::groupSize() const
{
    const std::optional<qint64> &size = model_.preferences().historyGroupSize;
    if (!size)
        return std::nullopt;
    return int(std::clamp<qint64>(*size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

HistoryGrouping HistoryLibraryState::grouping() const { return HistoryGrouping(items().size(), groupSize(), page_); }

qsizetype HistoryLibraryState::groupCount() const
{
    const qsizetype count = items().size();
    if (count == 0)
        return 0;
    return HistoryGrouping(count, groupSize(), 0).pageCount();
}

QList<Clip> HistoryLibraryState::visibleItems() const
{
    const QList<Clip> &list = items();
    const IndexRange range = grouping().range();
    return list.mid(range.lowerBound, range.upperBound - range.lowerBound);
}

CollectionPage HistoryLibraryState::folderBatch() const { return CollectionPage(groupCount(), batchSize, folderPage_); }

std::optional<Clip> HistoryLibraryState::selectedClip() const
{
    if (showsGroups() || !selected_)
        return std::nullopt;
    const QList<Clip> &list = items();
    const IndexRange range = grouping().range();
    for (qsizetype i = range.lowerBound; i < range.upperBound; ++i) {
        if (list[i].id == *selected_)
            return list[i];
    }
    return std::nullopt;
}

// --- Rules ------------------------------------------------------------------------------------

void HistoryLibraryState::reconcileSelection()
{
    reconcile();
    notify();
}

void HistoryLibraryState::reconcile()
{
    const QList<Clip> &list = items();
    setPageQuietly(HistoryGrouping(list.size(), groupSize(), page_).page());
    folderPage_ = folderBatch().page();
    selectedGroup_ = std::min(selectedGroup_, std::max<qsizetype>(groupCount() - 1, 0));
    if (showsGroups()) {
        setSelectedQuietly(std::nullopt);
        return;
    }
    const IndexRange range = grouping().range();
    if (selected_) {
        for (qsizetype i = range.lowerBound; i < range.upperBound; ++i) {
            if (list[i].id == *selected_)
                return;
        }
    }
    setSelectedQuietly(range.upperBound > range.lowerBound ? std::optional<QUuid>(list[range.lowerBound].id)
                                                           : std::nullopt);
}

void HistoryLibraryState::clipsChanged()
{
    const QList<QUuid> before = itemIds_;
    const bool known = itemsValid_;
    itemsValid_ = false;
    refreshItems();
    if (!known || before != itemIds_)
        reconcile();
    notify();
}

void HistoryLibraryState::preferencesChanged()
{
    const std::optional<int> size = groupSize();
    if (size == lastGroupSize_)
        return;
    lastGroupSize_ = size;
    setPageQuietly(0);
    folderPage_ = 0;
    groupOpen_ = false;
    selectedGroup_ = 0;
    reconcile();
    notify();
}

// --- Fields and transitions ---------------------------------------------------------------------

void HistoryLibraryState::setQuery(const QString &text)
{
    if (text == query_)
        return;
    query_ = text;
    setPageQuietly(0);
    folderPage_ = 0;
    reconcile();
    notify();
}

void HistoryLibraryState::setKind(const QString &kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    setPageQuietly(0);
    folderPage_ = 0;
    selectedGroup_ = 0;
    reconcile();
    notify();
}

void HistoryLibraryState::setSelected(const std::optional<QUuid> &id)
{
    setSelectedQuietly(id);
    notify();
}

void HistoryLibraryState::setPage(qsizetype page)
{
    if (page == page_)
        return;
    setPageQuietly(page);
    reconcile();
    notify();
}

void HistoryLibraryState::highlightGroup(qsizetype group)
{
    if (group == selectedGroup_)
        return;
    selectedGroup_ = group;
    notify();
}

void HistoryLibraryState::openGroup(qsizetype group)
{
    setPageQuietly(group);
    groupOpen_ = true;
    reconcile();
    notify();
}

void HistoryLibraryState::leaveGroup()
{
    groupOpen_ = false;
    setSelectedQuietly(std::nullopt);
    folderPage_ = page_ / batchSize;
    selectedGroup_ = page_;
    notify();
}

void HistoryLibraryState::moveGroupHighlight(int step)
{
    const qsizetype last = std::max<qsizetype>(groupCount() - 1, 0);
    selectedGroup_ = std::clamp<qsizetype>(selectedGroup_ + step, 0, last);
    folderPage_ = selectedGroup_ / batchSize;
    notify();
}

void HistoryLibraryState::showBatch(qsizetype batch)
{
    folderPage_ = batch;
    selectedGroup_ = qsizetype(batchSize) * folderBatch().page();
    notify();
}

void HistoryLibraryState::moveSelection(int step)
{
    const QList<Clip> visible = visibleItems();
    if (visible.isEmpty())
        return;
    qsizetype index = 0;
    if (selected_) {
        for (qsizetype i = 0; i < visible.size(); ++i) {
            if (visible[i].id == *selected_) {
                index = i;
                break;
            }
        }
    }
    const qsizetype target = std::clamp<qsizetype>(index + step, 0, visible.size() - 1);
    setSelected(visible[target].id);
}

void HistoryLibraryState::setSelectedQuietly(const std::optional<QUuid> &id)
{
    if (id == selected_)
        return;
    selected_ = id;
    selectedDirty_ = true;
}

void HistoryLibraryState::setPageQuietly(qsizetype page)
{
    if (page == page_)
        return;
    page_ = page;
    pageDirty_ = true;
}

void HistoryLibraryState::notify()
{
    const bool selectedMoved = std::exchange(selectedDirty_, false);
    const bool pageMoved = std::exchange(pageDirty_, false);
    Q_EMIT changed();
    if (pageMoved)
        Q_EMIT pageChanged();
    if (selectedMoved)
        Q_EMIT selectedChanged();
}

} // namespace ostrel
