/*
 * Holds the quick palette's search, paging and keyboard selection over the history or the
 * templates. filtered() keeps the search result until dropFiltered() runs on a change of query,
 * scope, folder, list or preferences. It shows one of three views: history groups (history scope,
 * no query, no group open), folders (template scope, no query, no folder entered) or clip items.
 * Each navigation step resets the affected pages and publishes through publish(), and the selected
 * clip lives in the model's PreviewState, so a step also unpins and reselects there.
 */
#include "app/model/appmodel/QuickPalette.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/Publish.h"

#include "core/diagnostics/DiagnosticLog.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace ostrel {

namespace {

// No group size gives nothing; a larger stored value is clamped into int, so 5000000000 becomes
// the int maximum.
std::optional<int> groupSize(const Preferences &preferences)
{
    if (!preferences.historyGroupSize)
        return std::nullopt;
    return int(std::clamp<qint64>(*preferences.historyGroupSize, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

// The target of a selection move: from a position by the step, or from no
// position to the first row (positive step) or the last (otherwise); clamped.
qsizetype movedIndex(std::optional<qsizetype> position, int step, qsizetype count)
{
    // With count 10: no position and step 1 gives 0, no position and step -1 gives 9, and position
    // 8 with step 3 gives 11, clamped to 9. Callers return before calling with an empty list.
    qint64 target;
    if (position)
        target = qint64(*position) + step;
    else if (step > 0)
        target = qint64(step) - 1;
    else
        target = qint64(count) + step;
    return qsizetype(std::clamp<qint64>(target, 0, qint64(count) - 1));
}

} // namespace

QuickPalette::QuickPalette(AppModel &model) : m_model(model)
{
    // The search texts follow the list: a commit drops those of the removed
    // clips (a changed clip's text is rebuilt when it is next searched), and a
    // list loaded from the store keeps only those of its own clips.
    HistoryStore &history = m_model.history();
    connect(&history, &HistoryStore::clipsCommitted, this,
            [this](const QList<Clip> &, const QList<QUuid> &removed) { m_searchIndex.remove(removed); });
    connect(&history, &HistoryStore::clipsLoaded, this, [this] { m_searchIndex.retainOnly(m_model.clips()); });
    // Any list or preference change drops the cached result, so the next filtered() searches
    // again.
    connect(&history, &HistoryStore::clipsChanged, this, &QuickPalette::dropFiltered);
    connect(&m_model, &AppModel::preferencesChanged, this, &QuickPalette::dropFiltered);
}

QuickPalette::~QuickPalette() = default;

QList<Clip> QuickPalette::filtered() const
{
    // The result is cached in a mutable field and reused until dropFiltered().
    if (!m_filtered)
        m_filtered = search();
    return *m_filtered;
}

QList<Clip> QuickPalette::search() const
{
    // Counts the real searches, so the number of cache misses can be checked.
    ++m_searchPasses;
    QList<Clip> list;
    const SearchQuery query(m_query);
    // Templates keep the model's order, and the folder filter applies only with an empty query, so
    // a query searches every folder.
    if (m_templateScope) {
        for (const Clip &clip : m_model.templates()) {
            if (!m_searchIndex.matches(clip, query))
                continue;
            if (m_query.isEmpty() && m_quickFolder && clip.folder != *m_quickFolder)
                continue;
            list.append(clip);
        }
        return list;
    }
    // The matches are ordered as pointers, then copied once into a list of their size.
    std::vector<const Clip *> matches;
    matches.reserve(std::size_t(m_model.clips().size()));
    // History leaves out templates, and the stable sort puts the most recently used first while
    // keeping list order among equal times.
    for (const Clip &clip : m_model.clips()) {
        if (!clip.isTemplate && m_searchIndex.matches(clip, query))
            matches.push_back(&clip);
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Clip *a, const Clip *b) { return a->usedAt > b->usedAt; });
    list.reserve(qsizetype(matches.size()));
    for (const Clip *clip : matches)
        list.append(*clip);
    return list;
}

void QuickPalette::requestSearchFocus()
{
    // The counter grows on every request, so a repeated request is still a new value for the views
    // to act on.
    ++m_searchFocusRequest;
    Q_EMIT searchFocusRequestChanged();
}

void QuickPalette::setQuery(const QString &text)
{
    const QString old = m_query;
    // Only a real change of text drops the cache and resets the history page, the list page, the
    // open group and the selected group, and clears the selected clip.
    if (old != text)
        dropFiltered();
    publish(this, m_query, text, &QuickPalette::queryChanged);
    if (old == text)
        return;
    publish(this, m_quickHistoryPage, 0, &QuickPalette::quickHistoryPageChanged);
    publish(this, m_quickListPage, 0, &QuickPalette::quickListPageChanged);
    publish(this, m_quickHistoryGroupOpen, false, &QuickPalette::quickHistoryGroupOpenChanged);
    publish(this, m_selectedHistoryGroup, std::nullopt, &QuickPalette::selectedHistoryGroupChanged);
    m_model.previewState().setSelectedID(std::nullopt);
}

void QuickPalette::setQuickPageCapacity(int rows)
{
    // Rows are clamped to 1..maxCapacity, so through this setter the capacity used in the page
    // divisions below is at least 1.
    publish(this, m_quickPageCapacity, std::clamp(rows, 1, CollectionPage::maxCapacity),
            &QuickPalette::quickPageCapacityChanged);
}

void QuickPalette::requestQuickKeyboardScroll()
{
    ++m_quickKeyboardScrollRequest;
    Q_EMIT quickKeyboardScrollRequestChanged();
}

bool QuickPalette::showsQuickHistoryGroups() const
{
    return !m_templateScope && m_query.isEmpty() && !m_quickHistoryGroupOpen;
}

bool QuickPalette::showsQuickFolders() const { return m_templateScope && m_query.isEmpty() && !m_quickFolder; }

HistoryGrouping QuickPalette::quickGrouping() const
{
    return HistoryGrouping(filtered().size(), groupSize(m_model.preferences()), m_quickHistoryPage);
}

CollectionPage QuickPalette::quickCollectionPage() const
{
    qsizetype count = 0;
    // The page count covers whatever is listed: history groups, folders or clip items.
    if (showsQuickHistoryGroups()) {
        const QList<Clip> list = filtered();
        // An empty list gives zero groups without building a grouping.
        count = list.isEmpty()
            ? 0
            : HistoryGrouping(list.size(), groupSize(m_model.preferences()), m_quickHistoryPage).pageCount();
    } else if (showsQuickFolders()) {
        count = m_model.folders().size();
    } else {
        count = quickItems().size();
    }
    return CollectionPage(count, m_quickPageCapacity, m_quickListPage);
}

QList<Clip> QuickPalette::quickItems() const
{
    if (showsQuickHistoryGroups() || showsQuickFolders())
        return {};
    const QList<Clip> list = filtered();
    // Templates and search results are listed whole; otherwise only the open group's range of the
    // history is listed.
    if (m_templateScope || !m_query.isEmpty())
        return list;
    const IndexRange range = HistoryGrouping(list.size(), groupSize(m_model.preferences()), m_quickHistoryPage).range();
    return list.mid(range.lowerBound, range.upperBound - range.lowerBound);
}

QList<Clip> QuickPalette::visibleQuickItems() const
{
    const QList<Clip> items = quickItems();
    if (items.isEmpty())
        return {};
    // Page 2 with capacity 10 gives items 20 to 29, fewer on the last page, and nothing past the
    // end.
    const qsizetype start = qsizetype(m_quickListPage) * m_quickPageCapacity;
    if (start < 0 || start >= items.size())
        return {};
    const qsizetype end = std::min<qsizetype>(start + m_quickPageCapacity, items.size());
    return items.mid(start, end - start);
}

std::optional<Clip> QuickPalette::selectedQuickClip() const
{
    const QList<Clip> items = quickItems();
    if (items.isEmpty())
        return std::nullopt;
    // When the selected id is not among the items, the first item stands in as the selection.
    if (const std::optional<QUuid> selected = m_model.previewState().selectedID()) {
        for (const Clip &clip : items) {
            if (clip.id == *selected)
                return clip;
        }
    }
    return items.first();
}

void QuickPalette::switchQuickScope(bool templates)
{
    // Changing scope resets the whole navigation, unpins the preview, clears the selection and
    // records the scope in the diagnostic log.
    dropFiltered();
    publish(this, m_templateScope, templates, &QuickPalette::templateScopeChanged);
    publish(this, m_quickListPage, 0, &QuickPalette::quickListPageChanged);
    publish(this, m_quickHistoryPage, 0, &QuickPalette::quickHistoryPageChanged);
    publish(this, m_quickHistoryGroupOpen, false, &QuickPalette::quickHistoryGroupOpenChanged);
    publish(this, m_selectedHistoryGroup, std::nullopt, &QuickPalette::selectedHistoryGroupChanged);
    publish(this, m_quickFolder, std::nullopt, &QuickPalette::quickFolderChanged);
    publish(this, m_selectedFolder, std::nullopt, &QuickPalette::selectedFolderChanged);
    m_model.previewState().setPreviewPinned(false);
    m_model.previewState().select(std::nullopt, false);
    DiagnosticLog::record(
        QStringLiteral("navigation.scope"),
        {{QStringLiteral("scope"), templates ? QStringLiteral("templates") : QStringLiteral("history")}});
}

void QuickPalette::changeHistoryPage(int index)
{
    // The page is the one HistoryGrouping reports for the index, and that group is opened and
    // selected with its list at page 0.
    const HistoryGrouping grouping(filtered().size(), groupSize(m_model.preferences()), index);
    const int page = int(grouping.page());
    publish(this, m_quickHistoryPage, page, &QuickPalette::quickHistoryPageChanged);
    publish(this, m_quickHistoryGroupOpen, true, &QuickPalette::quickHistoryGroupOpenChanged);
    publish(this, m_selectedHistoryGroup, std::optional<int>(page), &QuickPalette::selectedHistoryGroupChanged);
    publish(this, m_quickListPage, 0, &QuickPalette::quickListPageChanged);
    m_model.previewState().setPreviewPinned(false);
    m_model.previewState().select(std::nullopt, false);
}

void QuickPalette::enterHistoryGroup(std::optional<int> index)
{
    // Works only in the history scope with an empty query and a non-empty list; the group is the
    // given index, else the selected group, else 0.
    if (m_templateScope || !m_query.isEmpty() || filtered().isEmpty())
        return;
    changeHistoryPage(index.value_or(m_selectedHistoryGroup.value_or(0)));
    // Selecting after the group is open makes the first clip of that group the selection.
    selectFirst(quickItems());
}

void QuickPalette::leaveHistoryGroup()
{
    if (m_templateScope || !m_query.isEmpty() || !m_quickHistoryGroupOpen)
        return;
    // The group being left becomes the selection and the list page moves to the page holding it;
    // group 23 with capacity 10 gives page 2.
    const int group = int(quickGrouping().page());
    publish(this, m_selectedHistoryGroup, std::optional<int>(group), &QuickPalette::selectedHistoryGroupChanged);
    publish(this, m_quickHistoryGroupOpen, false, &QuickPalette::quickHistoryGroupOpenChanged);
    publish(this, m_quickListPage, group / m_quickPageCapacity, &QuickPalette::quickListPageChanged);
    m_model.previewState().setPreviewPinned(false);
    m_model.previewState().select(std::nullopt, false);
}

void QuickPalette::enterQuickFolder(const std::optional<QString> &name)
{
    if (!showsQuickFolders())
        return;
    // The folder is the given name, else the selected folder, else the first folder; with no
    // folders nothing happens.
    std::optional<QString> folder = name ? name : m_selectedFolder;
    if (!folder) {
        const QStringList list = m_model.folders();
        if (list.isEmpty())
            return;
        folder = list.first();
    }
    // The cache is dropped before the folder is set, because the search filters by the entered
    // folder.
    dropFiltered();
    publish(this, m_quickFolder, folder, &QuickPalette::quickFolderChanged);
    publish(this, m_quickListPage, 0, &QuickPalette::quickListPageChanged);
    publish(this, m_selectedFolder, std::nullopt, &QuickPalette::selectedFolderChanged);
    m_model.previewState().setPreviewPinned(false);
    selectFirst(filtered());
}

void QuickPalette::leaveQuickFolder()
{
    if (!m_templateScope || !m_quickFolder)
        return;
    const QString name = *m_quickFolder;
    dropFiltered();
    publish(this, m_quickFolder, std::nullopt, &QuickPalette::quickFolderChanged);
    // A folder no longer listed gives index -1, raised to 0, so the first page is shown.
    const qsizetype index = std::max<qsizetype>(m_model.folders().indexOf(name), 0);
    publish(this, m_quickListPage, int(index / m_quickPageCapacity), &QuickPalette::quickListPageChanged);
    m_model.previewState().setPreviewPinned(false);
    m_model.previewState().select(std::nullopt, false);
    // The folder just left becomes the selection, so returning highlights it.
    publish(this, m_selectedFolder, std::optional<QString>(name), &QuickPalette::selectedFolderChanged);
}

void QuickPalette::clampQuickListPage()
{
    // Publishes the page CollectionPage reports for the current count, capacity and page.
    publish(this, m_quickListPage, int(quickCollectionPage().page()), &QuickPalette::quickListPageChanged);
}

void QuickPalette::changeQuickListPage(int page)
{
    const CollectionPage current = quickCollectionPage();
    // Count 25 with capacity 10 gives a last page of 2; count 0 gives (-1)/10, which truncates to
    // 0.
    const qsizetype last = std::max<qsizetype>(0, (current.count() - 1) / current.capacity());
    publish(this, m_quickListPage, int(std::clamp<qsizetype>(page, 0, last)), &QuickPalette::quickListPageChanged);
    m_model.previewState().setPreviewPinned(false);
    m_model.previewState().select(std::nullopt, false);
    const CollectionPage shown = quickCollectionPage();
    const IndexRange range = shown.range();
    // After the page change the first entry of the shown page is selected in whichever view is
    // showing, or nothing when the page is empty.
    if (showsQuickHistoryGroups()) {
        const std::optional<int> first
            = range.upperBound > range.lowerBound ? std::optional<int>(int(range.lowerBound)) : std::nullopt;
        publish(this, m_selectedHistoryGroup, first, &QuickPalette::selectedHistoryGroupChanged);
    } else if (showsQuickFolders()) {
        const QStringList list = m_model.folders();
        const std::optional<QString> first = range.upperBound > range.lowerBound && range.lowerBound < list.size()
            ? std::optional<QString>(list[range.lowerBound])
            : std::nullopt;
        publish(this, m_selectedFolder, first, &QuickPalette::selectedFolderChanged);
    } else {
        selectFirst(visibleQuickItems());
    }
}

void QuickPalette::moveSelection(int step)
{
    if (showsQuickHistoryGroups()) {
        const QList<Clip> list = filtered();
        if (list.isEmpty())
            return;
        // In the groups view the selection moves over group indices, and the list page follows the
        // target group.
        const qsizetype count
            = HistoryGrouping(list.size(), groupSize(m_model.preferences()), m_quickHistoryPage).pageCount();
        std::optional<qsizetype> position;
        if (m_selectedHistoryGroup)
            position = *m_selectedHistoryGroup;
        const qsizetype target = movedIndex(position, step, count);
        publish(this, m_selectedHistoryGroup, std::optional<int>(int(target)),
                &QuickPalette::selectedHistoryGroupChanged);
        publish(this, m_quickListPage, int(target / m_quickPageCapacity), &QuickPalette::quickListPageChanged);
        return;
    }
    if (showsQuickFolders()) {
        const QStringList list = m_model.folders();
        if (list.isEmpty())
            return;
        std::optional<qsizetype> position;
        // A selected folder no longer listed gives no position, so the move starts from the first
        // or the last folder.
        if (m_selectedFolder) {
            const qsizetype index = list.indexOf(*m_selectedFolder);
            if (index >= 0)
                position = index;
        }
        const qsizetype target = movedIndex(position, step, list.size());
        publish(this, m_selectedFolder, std::optional<QString>(list[target]), &QuickPalette::selectedFolderChanged);
        publish(this, m_quickListPage, int(target / m_quickPageCapacity), &QuickPalette::quickListPageChanged);
        return;
    }
    const QList<Clip> items = quickItems();
    if (items.isEmpty())
        return;
    std::optional<qsizetype> position;
    if (const std::optional<QUuid> selected = m_model.previewState().selectedID()) {
        const auto found = std::find_if(items.cbegin(), items.cend(), [&](const Clip &c) { return c.id == *selected; });
        if (found != items.cend())
            position = found - items.cbegin();
    }
    const qsizetype target = movedIndex(position, step, items.size());
    // The list page follows the new selection; target 12 with capacity 10 gives page 1.
    publish(this, m_quickListPage, int(target / m_quickPageCapacity), &QuickPalette::quickListPageChanged);
    m_model.previewState().select(items[target], false);
}

void QuickPalette::setSelectedHistoryGroup(std::optional<int> index)
{
    publish(this, m_selectedHistoryGroup, index, &QuickPalette::selectedHistoryGroupChanged);
}

void QuickPalette::activateQuickSelection(bool plain)
{
    // Activating enters the selected group or folder; otherwise the selected clip is copied and
    // pasted, plain when asked.
    if (showsQuickHistoryGroups()) {
        enterHistoryGroup(std::nullopt);
        return;
    }
    if (showsQuickFolders()) {
        enterQuickFolder(std::nullopt);
        return;
    }
    if (const std::optional<Clip> clip = selectedQuickClip())
        m_model.copy(*clip, {.plain = plain, .paste = true});
}

void QuickPalette::selectFirst(const QList<Clip> &list)
{
    // An empty list clears the selection instead of keeping an earlier one.
    if (list.isEmpty())
        m_model.previewState().select(std::nullopt, false);
    else
        m_model.previewState().select(list.first(), false);
}

} // namespace ostrel
