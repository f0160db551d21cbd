// Template, folder and history editing.

#include "app/model/appmodel/AppModel.h"

#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/AppModelTexts.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "core/clip/FolderOrder.h"
#include "core/clip/TemplateOrder.h"
#include "core/diagnostics/DiagnosticLog.h"

#include <algorithm>

namespace ostrel {

namespace {

// Without a side, moved is placed by FolderOrder::moving relative to target. With one, it is
// inserted before (false) or after (true) target.
template <typename T>
QList<T> reordered(const T &moved, const T &target, std::optional<bool> insertAfter, const QList<T> &list)
{
    if (!insertAfter)
        return FolderOrder::moving<T>(moved, target, list);
    return FolderOrder::inserting<T>(moved, target, *insertAfter, list);
}

} // namespace

QList<Clip> AppModel::templates() const
{
    // With no stored order, an empty list is passed and TemplateOrder::resolve decides the order
    // alone.
    return TemplateOrder::resolve(clips(), preferences_.templateOrder.value_or(QList<QUuid>{}));
}

QStringList AppModel::folders() const
{
    // Folder names come from template clips and are merged by FolderOrder::resolve with the saved
    // folder list, so a saved folder can exist without templates.
    QStringList contents;
    for (const Clip &clip : clips()) {
        if (clip.isTemplate)
            contents.append(clip.folder);
    }
    return FolderOrder::resolve(preferences_.folders, contents);
}

qsizetype AppModel::historyCount() const
{
    return std::count_if(clips().cbegin(), clips().cend(), [](const Clip &clip) { return !clip.isTemplate; });
}

// Replaces the clip with the same id, or appends it when the id is new. It doesn't check
// isTemplate.
bool AppModel::saveTemplate(Clip clip)
{
    QList<Clip> copy = clips();
    const auto found = std::find_if(copy.begin(), copy.end(), [&](const Clip &c) { return c.id == clip.id; });
    if (found != copy.end())
        *found = clip;
    else
        copy.append(clip);
    return commit(copy);
}

bool AppModel::moveTemplate(QUuid id, const QString &folder)
{
    // The target folder must already be known. The id must belong to a template, and a move to its
    // current folder succeeds without a commit.
    if (!folders().contains(folder))
        return false;
    const auto found = std::find_if(clips().cbegin(), clips().cend(),
                                    [&](const Clip &c) { return c.id == id && c.isTemplate; });
    if (found == clips().cend())
        return false;
    if (found->folder == folder)
        return true;
    QList<Clip> copy = clips();
    Clip &moved = copy[found - clips().cbegin()];
    moved.folder = folder;
    // Copied before commit so the refreshed preview shows the moved version.
    const Clip updated = moved;
    if (!commit(copy))
        return false;
    if (const std::optional<Clip> &shown = previewState_->preview(); shown && shown->id == id)
        previewState_->setPreview(updated);
    DiagnosticLog::record(QStringLiteral("templates.item.moved"));
    flash(folder + AppModelTexts::movedToFolderSuffix);
    return true;
}

void AppModel::reorderTemplate(QUuid moved, QUuid target, std::optional<bool> insertAfter)
{
    const QList<Clip> list = templates();
    const auto movedClip = std::find_if(list.cbegin(), list.cend(), [&](const Clip &c) { return c.id == moved; });
    if (movedClip == list.cend())
        return;
    const auto targetClip = std::find_if(list.cbegin(), list.cend(), [&](const Clip &c) { return c.id == target; });
    // Both templates must exist and share a folder. Otherwise the reorder is ignored.
    if (targetClip == list.cend() || targetClip->folder != movedClip->folder)
        return;
    QList<QUuid> ids;
    ids.reserve(list.size());
    for (const Clip &clip : list)
        ids.append(clip.id);
    const QList<QUuid> result = reordered(moved, target, insertAfter, ids);
    // An unchanged order writes no preferences.
    if (result == ids)
        return;
    Preferences next = preferences_;
    next.templateOrder = result;
    setPreferences(next);
}

void AppModel::reorderFolder(const QString &moved, const QString &target, std::optional<bool> insertAfter)
{
    const QStringList current = folders();
    const QStringList result = reordered(moved, target, insertAfter, current);
    if (result == current)
        return;
    Preferences next = preferences_;
    next.folders = result;
    setPreferences(next);
}

void AppModel::shiftFolder(const QString &name, int offset)
{
    const QStringList current = folders();
    const qsizetype index = current.indexOf(name);
    if (index < 0)
        return;
    // With folders [A, B, C], shifting B by −1 gives index 0 and moves B onto A. Shifting C by +1
    // gives 3, which is out of range and ignored.
    const qint64 result = qint64(index) + offset;
    if (result < 0 || result >= current.size())
        return;
    reorderFolder(name, current[result], std::nullopt);
}

void AppModel::remove(Clip clip)
{
    // The removed clip's position in the filtered list is remembered, or 0 if it isn't listed, so
    // selection can move to whatever takes its place.
    const QList<Clip> before = palette_->filtered();
    const auto at = std::find_if(before.cbegin(), before.cend(), [&](const Clip &c) { return c.id == clip.id; });
    const qsizetype remembered = at == before.cend() ? 0 : at - before.cbegin();

    QList<Clip> copy;
    copy.reserve(clips().size());
    for (const Clip &c : std::as_const(clips())) {
        if (c.id != clip.id)
            copy.append(c);
    }
    // If the commit fails, nothing else changes: no undo entry, and selection and preview stay.
    if (!commit(copy))
        return;
    previewState_->clearPreviewCaches();
    // Only one deletion can be undone. A later delete replaces it.
    deletedClip_ = clip;
    if (previewState_->selectedID() == clip.id) {
        const QList<Clip> after = palette_->filtered();
        if (after.isEmpty())
            previewState_->setSelectedID(std::nullopt);
        else
            previewState_->setSelectedID(after[std::min(remembered, after.size() - 1)].id);
    }
    if (const std::optional<Clip> &shown = previewState_->preview(); shown && shown->id == clip.id)
        previewState_->setPreview(std::nullopt);
    DiagnosticLog::record(clip.isTemplate ? QStringLiteral("templates.item.deleted")
                                          : QStringLiteral("history.item.deleted"));
}

void AppModel::undoDelete()
{
    if (!deletedClip_)
        return;
    // Ids stay unique: when a clip with this id came back meanwhile (a template
    // saved again from an editor left open), that newer clip stays and the undo
    // has nothing left to restore.
    const QUuid id = deletedClip_->id;
    if (std::any_of(clips().cbegin(), clips().cend(), [&](const Clip &c) { return c.id == id; })) {
        deletedClip_.reset();
        return;
    }
    QList<Clip> copy = clips();
    // The restored clip is appended at the end, not at its former position.
    copy.append(*deletedClip_);
    // On a failed commit the clip stays held, so undo can be tried again.
    if (!commit(copy))
        return;
    deletedClip_.reset();
    flash(AppModelTexts::deleteUndone);
}

void AppModel::clearHistory()
{
    // Recognition is cancelled first so a result arriving later can't add history after the clear.
    capture_->cancelRecognition();
    QList<Clip> kept;
    for (const Clip &clip : std::as_const(clips())) {
        if (clip.isTemplate)
            kept.append(clip);
    }
    if (!commit(kept))
        return;
    previewState_->clearPreviewCaches();
    // A deleted template stays undoable. Only a deleted history clip is forgotten.
    if (deletedClip_ && !deletedClip_->isTemplate)
        deletedClip_.reset();
    previewState_->setSelectedID(std::nullopt);
    previewState_->setPreview(std::nullopt);
    DiagnosticLog::record(QStringLiteral("history.cleared"));
    flash(AppModelTexts::historyCleared);
}

void AppModel::confirmClearHistory()
{
    const qsizetype count = historyCount();
    // With no history clips, no alert is shown.
    if (count == 0)
        return;
    Alert alert;
    alert.message = AppModelTexts::clearHistoryPrefix + QString::number(count) + AppModelTexts::clearHistorySuffix;
    alert.informativeText = AppModelTexts::clearHistoryInformative;
    alert.buttons = {AppModelTexts::clearHistoryButton, AppModelTexts::cancelButton};
    alert.destructiveButton = 0;
    // Button 0 is the destructive choice. Without an alert service nothing is cleared.
    if (services_.alerts && services_.alerts->run(alert) == 0)
        clearHistory();
}

void AppModel::confirmDelete(Clip clip)
{
    Alert alert;
    alert.message = clip.isTemplate ? AppModelTexts::deleteTemplateQuestion : AppModelTexts::deleteHistoryQuestion;
    alert.informativeText = AppModelTexts::deleteInformative;
    alert.buttons = {AppModelTexts::deleteButton, AppModelTexts::cancelButton};
    alert.destructiveButton = 0;
    // Button 0 deletes. Without an alert service the clip is kept.
    if (services_.alerts && services_.alerts->run(alert) == 0)
        remove(clip);
}

} // namespace ostrel
