// Quick palette state.

#include "app/model/appmodel/AppModel.h"

#include "core/diagnostics/DiagnosticLog.h"

#include <algorithm>
#include <limits>

namespace ostrel {

namespace {

// Returns nullopt when no group size is stored; otherwise it saturates the stored 64-bit number
// into int range instead of truncating it, so 5,000,000,000 becomes INT_MAX.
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
    // Worked in qint64 so that adding the int step cannot overflow. Examples with count 10:
    // position 3 and step -1 gives 2; no position and step 1 gives 0; no position and step -1
    // gives 9; position 9 and step 1 gives 10, which is clamped to 9. The callers return on an
    // empty list first, so the clamp bounds stay ordered.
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

void AppModel::setQuery(const QString &text)
{
    // The old query is copied first because publish writes query_, so a comparison made afterwards
    // would always see equal strings.
    const QString old = query_;
    publish(query_, text, &AppModel::queryChanged);
    if (old == text)
        return;
    // A new query gives a new filtered list, so paging, the open history group, the group
    // highlight and the clip selection all start again.
    publish(quickHistoryPage_, 0, &AppModel::quickHistoryPageChanged);
    publish(quickListPage_, 0, &AppModel::quickListPageChanged);
    publish(quickHistoryGroupOpen_, false, &AppModel::quickHistoryGroupOpenChanged);
    publish(selectedHistoryGroup_, std::nullopt, &AppModel::selectedHistoryGroupChanged);
    setSelectedID(std::nullopt);
}

void AppModel::setQuickPageCapacity(int rows)
{
    // Capacity is at least 1 because it divides page arithmetic elsewhere in this file (visible
    // slice, list page of a group, folder or moved selection, last page).
    publish(quickPageCapacity_, std::clamp(rows, 1, CollectionPage::maxCapacity), &AppModel::quickPageCapacityChanged);
}

void AppModel::requestQuickKeyboardScroll()
{
    // The counter changes on every request, so two requests in a row still reach listeners as two
    // changes.
    ++quickKeyboardScrollRequest_;
    Q_EMIT quickKeyboardScrollRequestChanged();
}

// The group list is the top level of the history scope: no search text and no group open.
bool AppModel::showsQuickHistoryGroups() const { return !templateScope_ && query_.isEmpty() && !quickHistoryGroupOpen_; }

// The folder list is the top level of the template scope: no search text and no folder open.
bool AppModel::showsQuickFolders() const { return templateScope_ && query_.isEmpty() && !quickFolder_; }

HistoryGrouping AppModel::quickGrouping() const
{
    return HistoryGrouping(filtered().size(), groupSize(preferences_), quickHistoryPage_);
}

CollectionPage AppModel::quickCollectionPage() const
{
    // What is paged depends on the mode: the number of history groups, the number of folders, or
    // the number of clips. An empty history counts 0 groups without building a grouping.
    qsizetype count = 0;
    if (showsQuickHistoryGroups()) {
        const QList<Clip> list = filtered();
        count = list.isEmpty() ? 0 : HistoryGrouping(list.size(), groupSize(preferences_), quickHistoryPage_).pageCount();
    } else if (showsQuickFolders()) {
        count = folders().size();
    } else {
        count = quickItems().size();
    }
    return CollectionPage(count, quickPageCapacity_, quickListPage_);
}

QList<Clip> AppModel::quickItems() const
{
    // Nothing here while a group or folder list is shown. Templates and search results come back
    // whole, and an open history group yields only its slice; for a range of [20, 40), mid(20, 20)
    // returns clips 20 to 39.
    if (showsQuickHistoryGroups() || showsQuickFolders())
        return {};
    const QList<Clip> list = filtered();
    if (templateScope_ || !query_.isEmpty())
        return list;
    const IndexRange range = HistoryGrouping(list.size(), groupSize(preferences_), quickHistoryPage_).range();
    return list.mid(range.lowerBound, range.upperBound - range.lowerBound);
}

QList<Clip> AppModel::visibleQuickItems() const
{
    const QList<Clip> items = quickItems();
    if (items.isEmpty())
        return {};
    // The page is widened before multiplying. With page 2 and capacity 8, start is 16 and end is
    // min(24, size). A page past the end gives an empty list and is not clamped.
    const qsizetype start = qsizetype(quickListPage_) * quickPageCapacity_;
    if (start < 0 || start >= items.size())
        return {};
    const qsizetype end = std::min<qsizetype>(start + quickPageCapacity_, items.size());
    return items.mid(start, end - start);
}

std::optional<Clip> AppModel::selectedQuickClip() const
{
    const QList<Clip> items = quickItems();
    if (items.isEmpty())
        return std::nullopt;
    // Falls back to the first item when the selected id is absent, so activation has a target
    // whenever there are items.
    if (selectedID_) {
        for (const Clip &clip : items) {
            if (clip.id == *selectedID_)
                return clip;
        }
    }
    return items.first();
}

void AppModel::switchQuickScope(bool templates)
{
    // Switching scope resets every navigation state of both scopes, unpins the preview and clears
    // the selection before logging the new scope.
    publish(templateScope_, templates, &AppModel::templateScopeChanged);
    publish(quickListPage_, 0, &AppModel::quickListPageChanged);
    publish(quickHistoryPage_, 0, &AppModel::quickHistoryPageChanged);
    publish(quickHistoryGroupOpen_, false, &AppModel::quickHistoryGroupOpenChanged);
    publish(selectedHistoryGroup_, std::nullopt, &AppModel::selectedHistoryGroupChanged);
    publish(quickFolder_, std::nullopt, &AppModel::quickFolderChanged);
    publish(selectedFolder_, std::nullopt, &AppModel::selectedFolderChanged);
    setPreviewPinned(false);
    select(std::nullopt, false);
    DiagnosticLog::record(QStringLiteral("navigation.scope"),
                          {{QStringLiteral("scope"), templates ? QStringLiteral("templates") : QStringLiteral("history")}});
}

void AppModel::changeHistoryPage(int index)
{
    // The stored page is read back from the grouping built for the requested index, not taken from
    // the index itself. That page is also marked as the selected group, so leaving the group
    // highlights it again.
    const HistoryGrouping grouping(filtered().size(), groupSize(preferences_), index);
    const int page = int(grouping.page());
    publish(quickHistoryPage_, page, &AppModel::quickHistoryPageChanged);
    publish(quickHistoryGroupOpen_, true, &AppModel::quickHistoryGroupOpenChanged);
    publish(selectedHistoryGroup_, std::optional<int>(page), &AppModel::selectedHistoryGroupChanged);
    publish(quickListPage_, 0, &AppModel::quickListPageChanged);
    setPreviewPinned(false);
    select(std::nullopt, false);
}

void AppModel::enterHistoryGroup(std::optional<int> index)
{
    // Only history at top level with clips can open a group. The index falls back to the
    // remembered group, then to 0.
    if (templateScope_ || !query_.isEmpty() || filtered().isEmpty())
        return;
    changeHistoryPage(index.value_or(selectedHistoryGroup_.value_or(0)));
    // This must follow changeHistoryPage: quickItems only returns the group's clips once the page
    // is set and the group is open.
    selectFirst(quickItems());
}

void AppModel::leaveHistoryGroup()
{
    if (templateScope_ || !query_.isEmpty() || !quickHistoryGroupOpen_)
        return;
    const int group = int(quickGrouping().page());
    publish(selectedHistoryGroup_, std::optional<int>(group), &AppModel::selectedHistoryGroupChanged);
    publish(quickHistoryGroupOpen_, false, &AppModel::quickHistoryGroupOpenChanged);
    // The group list page that holds the group; group 17 with capacity 8 lands on page 2.
    publish(quickListPage_, group / quickPageCapacity_, &AppModel::quickListPageChanged);
    setPreviewPinned(false);
    select(std::nullopt, false);
}

void AppModel::enterQuickFolder(const std::optional<QString> &name)
{
    if (!showsQuickFolders())
        return;
    // The folder is chosen from the argument, then the highlighted folder, then the first folder;
    // with none at all nothing changes.
    std::optional<QString> folder = name ? name : selectedFolder_;
    if (!folder) {
        const QStringList list = folders();
        if (list.isEmpty())
            return;
        folder = list.first();
    }
    publish(quickFolder_, folder, &AppModel::quickFolderChanged);
    publish(quickListPage_, 0, &AppModel::quickListPageChanged);
    publish(selectedFolder_, std::nullopt, &AppModel::selectedFolderChanged);
    setPreviewPinned(false);
    selectFirst(filtered());
}

void AppModel::leaveQuickFolder()
{
    if (!templateScope_ || !quickFolder_)
        return;
    // The name is copied before quickFolder_ is cleared. A folder no longer in the list gives
    // index -1, which is raised to 0, so the list opens on its first page.
    const QString name = *quickFolder_;
    publish(quickFolder_, std::nullopt, &AppModel::quickFolderChanged);
    const qsizetype index = std::max<qsizetype>(folders().indexOf(name), 0);
    publish(quickListPage_, int(index / quickPageCapacity_), &AppModel::quickListPageChanged);
    setPreviewPinned(false);
    select(std::nullopt, false);
    publish(selectedFolder_, std::optional<QString>(name), &AppModel::selectedFolderChanged);
}

void AppModel::changeQuickListPage(int page)
{
    const CollectionPage current = quickCollectionPage();
    // Last page index: with count 17 and capacity 8 it is 16 / 8 = 2, and with count 0 it is -1 /
    // 8 = 0 (truncation), so a request for page 5 lands on 2.
    const qsizetype last = std::max<qsizetype>(0, (current.count() - 1) / current.capacity());
    publish(quickListPage_, int(std::clamp<qsizetype>(page, 0, last)), &AppModel::quickListPageChanged);
    setPreviewPinned(false);
    select(std::nullopt, false);
    // The page is read again after clamping so the first entry actually shown gets selected; an
    // empty range selects no group or folder.
    const CollectionPage shown = quickCollectionPage();
    const IndexRange range = shown.range();
    if (showsQuickHistoryGroups()) {
        const std::optional<int> first
            = range.upperBound > range.lowerBound ? std::optional<int>(int(range.lowerBound)) : std::nullopt;
        publish(selectedHistoryGroup_, first, &AppModel::selectedHistoryGroupChanged);
    } else if (showsQuickFolders()) {
        const QStringList list = folders();
        const std::optional<QString> first = range.upperBound > range.lowerBound && range.lowerBound < list.size()
            ? std::optional<QString>(list[range.lowerBound])
            : std::nullopt;
        publish(selectedFolder_, first, &AppModel::selectedFolderChanged);
    } else {
        selectFirst(visibleQuickItems());
    }
}

void AppModel::moveSelection(int step)
{
    if (showsQuickHistoryGroups()) {
        const QList<Clip> list = filtered();
        if (list.isEmpty())
            return;
        const qsizetype count = HistoryGrouping(list.size(), groupSize(preferences_), quickHistoryPage_).pageCount();
        std::optional<qsizetype> position;
        // A group list step moves the group highlight, then turns the list page so the highlight
        // stays visible.
        if (selectedHistoryGroup_)
            position = *selectedHistoryGroup_;
        const qsizetype target = movedIndex(position, step, count);
        publish(selectedHistoryGroup_, std::optional<int>(int(target)), &AppModel::selectedHistoryGroupChanged);
        publish(quickListPage_, int(target / quickPageCapacity_), &AppModel::quickListPageChanged);
        return;
    }
    if (showsQuickFolders()) {
        const QStringList list = folders();
        if (list.isEmpty())
            return;
        std::optional<qsizetype> position;
        if (selectedFolder_) {
            // A highlighted name missing from the list counts as no position, so the step starts
            // from an end.
            const qsizetype index = list.indexOf(*selectedFolder_);
            if (index >= 0)
                position = index;
        }
        const qsizetype target = movedIndex(position, step, list.size());
        publish(selectedFolder_, std::optional<QString>(list[target]), &AppModel::selectedFolderChanged);
        publish(quickListPage_, int(target / quickPageCapacity_), &AppModel::quickListPageChanged);
        return;
    }
    const QList<Clip> items = quickItems();
    if (items.isEmpty())
        return;
    std::optional<qsizetype> position;
    if (selectedID_) {
        const auto found = std::find_if(items.cbegin(), items.cend(), [&](const Clip &c) { return c.id == *selectedID_; });
        if (found != items.cend())
            position = found - items.cbegin();
    }
    const qsizetype target = movedIndex(position, step, items.size());
    publish(quickListPage_, int(target / quickPageCapacity_), &AppModel::quickListPageChanged);
    // The clip is found by id. The list page is moved before selecting, so the selected clip is on
    // the shown page.
    select(items[target], false);
}

void AppModel::activateQuickSelection(bool plain)
{
    // Activation enters the highlighted group or folder at the list levels; otherwise it copies
    // the selected clip and asks for a paste, passing `plain` through.
    if (showsQuickHistoryGroups()) {
        enterHistoryGroup(std::nullopt);
        return;
    }
    if (showsQuickFolders()) {
        enterQuickFolder(std::nullopt);
        return;
    }
    if (const std::optional<Clip> clip = selectedQuickClip())
        copy(*clip, {.plain = plain, .paste = true});
}

void AppModel::selectFirst(const QList<Clip> &list)
{
    // An empty list clears the selection instead of keeping an old one.
    if (list.isEmpty())
        select(std::nullopt, false);
    else
        select(list.first(), false);
}

} // namespace ostrel
