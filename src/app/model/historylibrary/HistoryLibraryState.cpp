/*
 * Derives the listed clips from the history store, caching them by query and kind until the store
 * reports a change, and maps them onto groups and batches through HistoryGrouping and
 * CollectionPage. Every transition first changes fields through the quiet setters, which only mark
 * the page or selection dirty, then calls reconcile to clamp the page, batch and highlighted group
 * and to keep or replace the selection, and finally notify, which emits changed once followed by
 * the specific signals for what moved.
 */
#include "app/model/historylibrary/HistoryLibraryState.h"

#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "core/clip/ClipSearch.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ostrel {

namespace {

// Groups per batch of the group list: the page size of folderBatch and the divisor that maps a
// group index to its batch.
constexpr int batchSize = 10;

} // namespace

HistoryLibraryState::HistoryLibraryState(const HistoryStore &history, const PreferenceState &preferences,
                                         ClipSearchIndex &searchIndex, QObject *parent)
    : QObject(parent), m_history(history), m_preferences(preferences), m_searchIndex(searchIndex)
{
    // Remembered so preferencesChanged can ignore preference changes that leave the group size as
    // it was.
    m_lastGroupSize = groupSize();
    connect(&m_history, &HistoryStore::clipsChanged, this, &HistoryLibraryState::clipsChanged);
    connect(&m_preferences, &PreferenceState::changed, this, &HistoryLibraryState::preferencesChanged);
}

HistoryLibraryState::~HistoryLibraryState() = default;

// --- Derived values ---------------------------------------------------------------------------

void HistoryLibraryState::refreshItems() const
{
    // Only clipsChanged clears m_itemsValid; a change of query or kind is caught here by comparing
    // with what the cache was built for.
    if (m_itemsValid && m_itemsQuery == m_query && m_itemsKind == m_kind)
        return;
    ++m_itemsComputed;
    const SearchQuery search(m_query);
    const bool everything = search.matchesEverything();
    const bool allKindsShown = m_kind == allKinds;
    // A kind name that fromRawValue does not know leaves `wanted` empty, and the filter below then
    // drops every clip.
    const std::optional<ClipKind> wanted = allKindsShown ? std::nullopt : ClipKinds::fromRawValue(m_kind);
    ClipSearchIndex &index = m_searchIndex;

    const QList<Clip> &clips = m_history.clips();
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
    // Stable, so clips with the same usedAt keep their order in the store.
    std::stable_sort(kept.begin(), kept.end(), [](const Clip *a, const Clip *b) { return a->usedAt > b->usedAt; });

    m_items.clear();
    m_items.reserve(qsizetype(kept.size()));
    m_itemIds.clear();
    m_itemIds.reserve(qsizetype(kept.size()));
    // The ids are kept beside the clips so visibleIds avoids copying clips and clipsChanged can
    // compare id lists cheaply.
    for (const Clip *clip : kept) {
        m_items.append(*clip);
        m_itemIds.append(clip->id);
    }
    m_itemsValid = true;
    m_itemsQuery = m_query;
    m_itemsKind = m_kind;
}

const QList<Clip> &HistoryLibraryState::items() const
{
    refreshItems();
    return m_items;
}

std::optional<int> HistoryLibraryState::groupSize() const
{
    const std::optional<qint64> &size = m_preferences.value().historyGroupSize;
    if (!size)
        return std::nullopt;
    // Clamped into int range: a stored 2^40 becomes INT_MAX, a negative huge value INT_MIN.
    return int(std::clamp<qint64>(*size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

HistoryGrouping HistoryLibraryState::grouping() const { return HistoryGrouping(items().size(), groupSize(), m_page); }

qsizetype HistoryLibraryState::groupCount() const
{
    const qsizetype count = items().size();
    if (count == 0)
        return 0;
    // No items means no groups, whatever HistoryGrouping would count for an empty list.
    return HistoryGrouping(count, groupSize(), 0).pageCount();
}

QList<Clip> HistoryLibraryState::visibleItems() const
{
    const QList<Clip> &list = items();
    const IndexRange range = grouping().range();
    return list.mid(range.lowerBound, range.upperBound - range.lowerBound);
}

QList<QUuid> HistoryLibraryState::visibleIds() const
{
    refreshItems();
    const IndexRange range = grouping().range();
    return m_itemIds.mid(range.lowerBound, range.upperBound - range.lowerBound);
}

CollectionPage HistoryLibraryState::folderBatch() const
{
    return CollectionPage(groupCount(), batchSize, m_folderPage);
}

std::optional<Clip> HistoryLibraryState::selectedClip() const
{
    // While the group list shows, no clip counts as selected even if m_selected still holds an id.
    if (showsGroups() || !m_selected)
        return std::nullopt;
    const QList<Clip> &list = items();
    const IndexRange range = grouping().range();
    for (qsizetype i = range.lowerBound; i < range.upperBound; ++i) {
        if (list[i].id == *m_selected)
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
    // m_page is replaced by the page HistoryGrouping yields for it against the current items,
    // before the batch and highlight are clamped.
    setPageQuietly(HistoryGrouping(list.size(), groupSize(), m_page).page());
    m_folderPage = folderBatch().page();
    // Example: five groups and a highlight of 7 give 4; with no groups the highlight becomes 0.
    m_selectedGroup = std::min(m_selectedGroup, std::max<qsizetype>(groupCount() - 1, 0));
    if (showsGroups()) {
        setSelectedQuietly(std::nullopt);
        return;
    }
    const IndexRange range = grouping().range();
    // A selection still inside the shown group is kept; otherwise the group's first clip is
    // selected, or nothing when the group is empty.
    if (m_selected) {
        for (qsizetype i = range.lowerBound; i < range.upperBound; ++i) {
            if (list[i].id == *m_selected)
                return;
        }
    }
    setSelectedQuietly(range.upperBound > range.lowerBound ? std::optional<QUuid>(list[range.lowerBound].id)
                                                           : std::nullopt);
}

void HistoryLibraryState::clipsChanged()
{
    // Reconciled only when the listed ids or their order changed, or no list was known before, so
    // an edit that keeps them leaves page and selection alone; changed is still emitted since clip
    // contents may differ.
    const QList<QUuid> before = m_itemIds;
    const bool known = m_itemsValid;
    m_itemsValid = false;
    refreshItems();
    if (!known || before != m_itemIds)
        reconcile();
    notify();
}

void HistoryLibraryState::preferencesChanged()
{
    const std::optional<int> size = groupSize();
    // Preference changes that leave the group size untouched change nothing here.
    if (size == m_lastGroupSize)
        return;
    m_lastGroupSize = size;
    // A new group size regroups everything, so the view returns to the first group, the first
    // batch and the closed group list.
    setPageQuietly(0);
    m_folderPage = 0;
    m_groupOpen = false;
    m_selectedGroup = 0;
    reconcile();
    notify();
}

// --- Fields and transitions ---------------------------------------------------------------------

void HistoryLibraryState::setQuery(const QString &text)
{
    if (text == m_query)
        return;
    m_query = text;
    // A non-empty query makes showsGroups false, so a search lists the matching clips instead of
    // the group list.
    setPageQuietly(0);
    m_folderPage = 0;
    reconcile();
    notify();
}

void HistoryLibraryState::setKind(const QString &kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    setPageQuietly(0);
    m_folderPage = 0;
    // Unlike a new query, a new kind also resets the highlighted group, since the groups
    // themselves change.
    m_selectedGroup = 0;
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
    if (page == m_page)
        return;
    setPageQuietly(page);
    reconcile();
    notify();
}

void HistoryLibraryState::highlightGroup(qsizetype group)
{
    if (group == m_selectedGroup)
        return;
    m_selectedGroup = group;
    notify();
}

void HistoryLibraryState::openGroup(qsizetype group)
{
    // The group index is used as the page; m_groupOpen is set before reconcile so showsGroups is
    // false there and a clip gets selected.
    setPageQuietly(group);
    m_groupOpen = true;
    reconcile();
    notify();
}

void HistoryLibraryState::leaveGroup()
{
    m_groupOpen = false;
    setSelectedQuietly(std::nullopt);
    // No reconcile: the page stays, and the batch is the one holding it; example page 23 gives
    // batch 2 with group 23 highlighted.
    m_folderPage = m_page / batchSize;
    m_selectedGroup = m_page;
    notify();
}

void HistoryLibraryState::moveGroupHighlight(int step)
{
    const qsizetype last = std::max<qsizetype>(groupCount() - 1, 0);
    // Example: highlight 9 and step +1 give 10, and the batch follows to 1; at the last group a
    // further step stays put.
    m_selectedGroup = std::clamp<qsizetype>(m_selectedGroup + step, 0, last);
    m_folderPage = m_selectedGroup / batchSize;
    notify();
}

void HistoryLibraryState::showBatch(qsizetype batch)
{
    m_folderPage = batch;
    // The batch is clamped through folderBatch().page(), and the highlight goes to that batch's
    // first group, e.g. batch 3 gives group 30.
    m_selectedGroup = qsizetype(batchSize) * folderBatch().page();
    notify();
}

void HistoryLibraryState::moveSelection(int step)
{
    const QList<Clip> visible = visibleItems();
    if (visible.isEmpty())
        return;
    qsizetype index = 0;
    // A selection not found among the visible clips counts as row 0, so a step starts from the
    // top.
    if (m_selected) {
        for (qsizetype i = 0; i < visible.size(); ++i) {
            if (visible[i].id == *m_selected) {
                index = i;
                break;
            }
        }
    }
    // Example: four visible rows, row 3 selected and step +1 stays at 3; row 0 with step -1 stays
    // at 0.
    const qsizetype target = std::clamp<qsizetype>(index + step, 0, visible.size() - 1);
    setSelected(visible[target].id);
}

void HistoryLibraryState::setSelectedQuietly(const std::optional<QUuid> &id)
{
    // Only a real change marks the selection dirty, so notify emits selectedChanged only when it
    // moved.
    if (id == m_selected)
        return;
    m_selected = id;
    m_selectedDirty = true;
}

void HistoryLibraryState::setPageQuietly(qsizetype page)
{
    if (page == m_page)
        return;
    m_page = page;
    m_pageDirty = true;
}

void HistoryLibraryState::notify()
{
    // Flags are cleared before emitting, so a slot that changes state again triggers its own
    // notify with fresh flags.
    const bool selectedMoved = std::exchange(m_selectedDirty, false);
    const bool pageMoved = std::exchange(m_pageDirty, false);
    Q_EMIT changed();
    if (pageMoved)
        Q_EMIT pageChanged();
    if (selectedMoved)
        Q_EMIT selectedChanged();
}

} // namespace ostrel
