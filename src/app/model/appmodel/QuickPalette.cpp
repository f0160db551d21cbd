#include "app/model/appmodel/QuickPalette.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/Publish.h"

#include "core/diagnostics/DiagnosticLog.h"

#include <algorithm>
#include <limits>

namespace ostrel {

namespace {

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

QuickPalette::QuickPalette(AppModel &model) : model_(model)
{
    // The search texts follow the list: a commit drops those of the removed
    // clips (a changed clip's text is rebuilt when it is next searched), and a
    // list loaded from the store keeps only those of its own clips.
    HistoryStore &history = model_.history();
    connect(&history, &HistoryStore::clipsCommitted, this,
            [this](const QList<Clip> &, const QList<QUuid> &removed) { searchIndex_.remove(removed); });
    connect(&history, &HistoryStore::clipsLoaded, this, [this] { searchIndex_.retainOnly(model_.clips()); });
    connect(&history, &HistoryStore::clipsChanged, this, &QuickPalette::dropFiltered);
    connect(&model_, &AppModel::preferencesChanged, this, &QuickPalette::dropFiltered);
}

QuickPalette::~QuickPalette() = default;

QList<Clip> QuickPalette::filtered() const
{
    if (!filtered_)
        filtered_ = search();
    return *filtered_;
}

QList<Clip> QuickPalette::search() const
{
    ++searchPasses_;
    QList<Clip> list;
    const SearchQuery query(query_);
    if (templateScope_) {
        for (const Clip &clip : model_.templates()) {
            if (!searchIndex_.matches(clip, query))
                continue;
            if (query_.isEmpty() && quickFolder_ && clip.folder != *quickFolder_)
                continue;
            list.append(clip);
        }
        return list;
    }
    for (const Clip &clip : model_.clips()) {
        if (!clip.isTemplate && searchIndex_.matches(clip, query))
            list.append(clip);
    }
    std::stable_sort(list.begin(), list.end(), [](const Clip &a, const Clip &b) { return a.usedAt > b.usedAt; });
    return list;
}

void QuickPalette::requestSearchFocus()
{
    ++searchFocusRequest_;
    Q_EMIT searchFocusRequestChanged();
}

void QuickPalette::setQuery(const QString &text)
{
    const QString old = query_;
    if (old != text)
        dropFiltered();
    publish(this, query_, text, &QuickPalette::queryChanged);
    if (old == text)
        return;
    publish(this, quickHistoryPage_, 0, &QuickPalette::quickHistoryPageChanged);
    publish(this, quickListPage_, 0, &QuickPalette::quickListPageChanged);
    publish(this, quickHistoryGroupOpen_, false, &QuickPalette::quickHistoryGroupOpenChanged);
    publish(this, selectedHistoryGroup_, std::nullopt, &QuickPalette::selectedHistoryGroupChanged);
    model_.previewState().setSelectedID(std::nullopt);
}

void QuickPalette::setQuickPageCapacity(int rows)
{
    publish(this, quickPageCapacity_, std::clamp(rows, 1, CollectionPage::maxCapacity),
            &QuickPalette::quickPageCapacityChanged);
}

void QuickPalette::requestQuickKeyboardScroll()
{
    ++quickKeyboardScrollRequest_;
    Q_EMIT quickKeyboardScrollRequestChanged();
}

bool QuickPalette::showsQuickHistoryGroups() const
{
    return !templateScope_ && query_.isEmpty() && !quickHistoryGroupOpen_;
}

bool QuickPalette::showsQuickFolders() const { return templateScope_ && query_.isEmpty() && !quickFolder_; }

HistoryGrouping QuickPalette::quickGrouping() const
{
    return HistoryGrouping(filtered().size(), groupSize(model_.preferences()), quickHistoryPage_);
}

CollectionPage QuickPalette::quickCollectionPage() const
{
    qsizetype count = 0;
    if (showsQuickHistoryGroups()) {
        const QList<Clip> list = filtered();
        count = list.isEmpty()
            ? 0
            : HistoryGrouping(list.size(), groupSize(model_.preferences()), quickHistoryPage_).pageCount();
    } else if (showsQuickFolders()) {
        count = model_.folders().size();
    } else {
        count = quickItems().size();
    }
    return CollectionPage(count, quickPageCapacity_, quickListPage_);
}

QList<Clip> QuickPalette::quickItems() const
{
    if (showsQuickHistoryGroups() || showsQuickFolders())
        return {};
    const QList<Clip> list = filtered();
    if (templateScope_ || !query_.isEmpty())
        return list;
    const IndexRange range = HistoryGrouping(list.size(), groupSize(model_.preferences()), quickHistoryPage_).range();
    return list.mid(range.lowerBound, range.upperBound - range.lowerBound);
}

QList<Clip> QuickPalette::visibleQuickItems() const
{
    const QList<Clip> items = quickItems();
    if (items.isEmpty())
        return {};
    const qsizetype start = qsizetype(quickListPage_) * quickPageCapacity_;
    if (start < 0 || start >= items.size())
        return {};
    const qsizetype end = std::min<qsizetype>(start + quickPageCapacity_, items.size());
    return items.mid(start, end - start);
}

std::optional<Clip> QuickPalette::selectedQuickClip() const
{
    const QList<Clip> items = quickItems();
    if (items.isEmpty())
        return std::nullopt;
    if (const std::optional<QUuid> selected = model_.previewState().selectedID()) {
        for (const Clip &clip : items) {
            if (clip.id == *selected)
                return clip;
        }
    }
    return items.first();
}

void QuickPalette::switchQuickScope(bool templates)
{
    dropFiltered();
    publish(this, templateScope_, templates, &QuickPalette::templateScopeChanged);
    publish(this, quickListPage_, 0, &QuickPalette::quickListPageChanged);
    publish(this, quickHistoryPage_, 0, &QuickPalette::quickHistoryPageChanged);
    publish(this, quickHistoryGroupOpen_, false, &QuickPalette::quickHistoryGroupOpenChanged);
    publish(this, selectedHistoryGroup_, std::nullopt, &QuickPalette::selectedHistoryGroupChanged);
    publish(this, quickFolder_, std::nullopt, &QuickPalette::quickFolderChanged);
    publish(this, selectedFolder_, std::nullopt, &QuickPalette::selectedFolderChanged);
    model_.previewState().setPreviewPinned(false);
    model_.previewState().select(std::nullopt, false);
    DiagnosticLog::record(
        QStringLiteral("navigation.scope"),
        {{QStringLiteral("scope"), templates ? QStringLiteral("templates") : QStringLiteral("history")}});
}

void QuickPalette::changeHistoryPage(int index)
{
    const HistoryGrouping grouping(filtered().size(), groupSize(model_.preferences()), index);
    const int page = int(grouping.page());
    publish(this, quickHistoryPage_, page, &QuickPalette::quickHistoryPageChanged);
    publish(this, quickHistoryGroupOpen_, true, &QuickPalette::quickHistoryGroupOpenChanged);
    publish(this, selectedHistoryGroup_, std::optional<int>(page), &QuickPalette::selectedHistoryGroupChanged);
    publish(this, quickListPage_, 0, &QuickPalette::quickListPageChanged);
    model_.previewState().setPreviewPinned(false);
    model_.previewState().select(std::nullopt, false);
}

void QuickPalette::enterHistoryGroup(std::optional<int> index)
{
    if (templateScope_ || !query_.isEmpty() || filtered().isEmpty())
        return;
    changeHistoryPage(index.value_or(selectedHistoryGroup_.value_or(0)));
    selectFirst(quickItems());
}

void QuickPalette::leaveHistoryGroup()
{
    if (templateScope_ || !query_.isEmpty() || !quickHistoryGroupOpen_)
        return;
    const int group = int(quickGrouping().page());
    publish(this, selectedHistoryGroup_, std::optional<int>(group), &QuickPalette::selectedHistoryGroupChanged);
    publish(this, quickHistoryGroupOpen_, false, &QuickPalette::quickHistoryGroupOpenChanged);
    publish(this, quickListPage_, group / quickPageCapacity_, &QuickPalette::quickListPageChanged);
    model_.previewState().setPreviewPinned(false);
    model_.previewState().select(std::nullopt, false);
}

void QuickPalette::enterQuickFolder(const std::optional<QString> &name)
{
    if (!showsQuickFolders())
        return;
    std::optional<QString> folder = name ? name : selectedFolder_;
    if (!folder) {
        const QStringList list = model_.folders();
        if (list.isEmpty())
            return;
        folder = list.first();
    }
    dropFiltered();
    publish(this, quickFolder_, folder, &QuickPalette::quickFolderChanged);
    publish(this, quickListPage_, 0, &QuickPalette::quickListPageChanged);
    publish(this, selectedFolder_, std::nullopt, &QuickPalette::selectedFolderChanged);
    model_.previewState().setPreviewPinned(false);
    selectFirst(filtered());
}

void QuickPalette::leaveQuickFolder()
{
    if (!templateScope_ || !quickFolder_)
        return;
    const QString name = *quickFolder_;
    dropFiltered();
    publish(this, quickFolder_, std::nullopt, &QuickPalette::quickFolderChanged);
    const qsizetype index = std::max<qsizetype>(model_.folders().indexOf(name), 0);
    publish(this, quickListPage_, int(index / quickPageCapacity_), &QuickPalette::quickListPageChanged);
    model_.previewState().setPreviewPinned(false);
    model_.previewState().select(std::nullopt, false);
    publish(this, selectedFolder_, std::optional<QString>(name), &QuickPalette::selectedFolderChanged);
}

void QuickPalette::clampQuickListPage()
{
    publish(this, quickListPage_, int(quickCollectionPage().page()), &QuickPalette::quickListPageChanged);
}

void QuickPalette::changeQuickListPage(int page)
{
    const CollectionPage current = quickCollectionPage();
    const qsizetype last = std::max<qsizetype>(0, (current.count() - 1) / current.capacity());
    publish(this, quickListPage_, int(std::clamp<qsizetype>(page, 0, last)), &QuickPalette::quickListPageChanged);
    model_.previewState().setPreviewPinned(false);
    model_.previewState().select(std::nullopt, false);
    const CollectionPage shown = quickCollectionPage();
    const IndexRange range = shown.range();
    if (showsQuickHistoryGroups()) {
        const std::optional<int> first
            = range.upperBound > range.lowerBound ? std::optional<int>(int(range.lowerBound)) : std::nullopt;
        publish(this, selectedHistoryGroup_, first, &QuickPalette::selectedHistoryGroupChanged);
    } else if (showsQuickFolders()) {
        const QStringList list = model_.folders();
        const std::optional<QString> first = range.upperBound > range.lowerBound && range.lowerBound < list.size()
            ? std::optional<QString>(list[range.lowerBound])
            : std::nullopt;
        publish(this, selectedFolder_, first, &QuickPalette::selectedFolderChanged);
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
        const qsizetype count
            = HistoryGrouping(list.size(), groupSize(model_.preferences()), quickHistoryPage_).pageCount();
        std::optional<qsizetype> position;
        if (selectedHistoryGroup_)
            position = *selectedHistoryGroup_;
        const qsizetype target = movedIndex(position, step, count);
        publish(this, selectedHistoryGroup_, std::optional<int>(int(target)),
                &QuickPalette::selectedHistoryGroupChanged);
        publish(this, quickListPage_, int(target / quickPageCapacity_), &QuickPalette::quickListPageChanged);
        return;
    }
    if (showsQuickFolders()) {
        const QStringList list = model_.folders();
        if (list.isEmpty())
            return;
        std::optional<qsizetype> position;
        if (selectedFolder_) {
            const qsizetype index = list.indexOf(*selectedFolder_);
            if (index >= 0)
                position = index;
        }
        const qsizetype target = movedIndex(position, step, list.size());
        publish(this, selectedFolder_, std::optional<QString>(list[target]), &QuickPalette::selectedFolderChanged);
        publish(this, quickListPage_, int(target / quickPageCapacity_), &QuickPalette::quickListPageChanged);
        return;
    }
    const QList<Clip> items = quickItems();
    if (items.isEmpty())
        return;
    std::optional<qsizetype> position;
    if (const std::optional<QUuid> selected = model_.previewState().selectedID()) {
        const auto found = std::find_if(items.cbegin(), items.cend(), [&](const Clip &c) { return c.id == *selected; });
        if (found != items.cend())
            position = found - items.cbegin();
    }
    const qsizetype target = movedIndex(position, step, items.size());
    publish(this, quickListPage_, int(target / quickPageCapacity_), &QuickPalette::quickListPageChanged);
    model_.previewState().select(items[target], false);
}

void QuickPalette::activateQuickSelection(bool plain)
{
    if (showsQuickHistoryGroups()) {
        enterHistoryGroup(std::nullopt);
        return;
    }
    if (showsQuickFolders()) {
        enterQuickFolder(std::nullopt);
        return;
    }
    if (const std::optional<Clip> clip = selectedQuickClip())
        model_.copy(*clip, {.plain = plain, .paste = true});
}

void QuickPalette::selectFirst(const QList<Clip> &list)
{
    if (list.isEmpty())
        model_.previewState().select(std::nullopt, false);
    else
        model_.previewState().select(list.first(), false);
}

} // namespace ostrel
