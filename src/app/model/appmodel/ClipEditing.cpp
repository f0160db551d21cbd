/*
 * Edits the model's clip list for templates, folders and history. Each change builds a new copy of
 * the clips and hands it to AppModel::commit, and the preview and selection are updated only after
 * that commit succeeds. Template and folder order live in preferences (templateOrder, folders),
 * not in the clips, so reordering writes preferences through setPreferences. One deleted clip,
 * held with its bodies, is kept for undoDelete. The confirm methods run a modal alert and act only
 * on button 0.
 */
#include "app/model/appmodel/ClipEditing.h"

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

// An absent insertAfter drops moved onto target through FolderOrder::moving. true or false inserts
// it after or before target through FolderOrder::inserting.
template <typename T>
QList<T> reordered(const T &moved, const T &target, std::optional<bool> insertAfter, const QList<T> &list)
{
    if (!insertAfter)
        return FolderOrder::moving<T>(moved, target, list);
    return FolderOrder::inserting<T>(moved, target, *insertAfter, list);
}

} // namespace

ClipEditing::ClipEditing(AppModel &model, std::shared_ptr<AlertPresenter> alerts)
    : m_model(model), m_alerts(std::move(alerts))
{}

ClipEditing::~ClipEditing() = default;

QList<Clip> ClipEditing::templates() const
{
    // With no saved order, resolve gets an empty list.
    return TemplateOrder::resolve(m_model.clips(), m_model.preferences().templateOrder.value_or(QList<QUuid>{}));
}

QStringList ClipEditing::folders() const
{
    // Only folders of templates count; history clips' folder fields are ignored.
    QStringList contents;
    for (const Clip &clip : m_model.clips()) {
        if (clip.isTemplate)
            contents.append(clip.folder);
    }
    return FolderOrder::resolve(m_model.preferences().folders, contents);
}

qsizetype ClipEditing::historyCount() const
{
    const QList<Clip> &clips = m_model.clips();
    // History means every clip that is not a template.
    return std::count_if(clips.cbegin(), clips.cend(), [](const Clip &clip) { return !clip.isTemplate; });
}

bool ClipEditing::saveTemplate(Clip clip)
{
    // A clip with an existing id replaces that entry in place; otherwise it is appended. Either
    // way there is a single commit.
    QList<Clip> copy = m_model.clips();
    const auto found = std::find_if(copy.begin(), copy.end(), [&](const Clip &c) { return c.id == clip.id; });
    if (found != copy.end())
        *found = clip;
    else
        copy.append(clip);
    return m_model.commit(copy);
}

void ClipEditing::readBodies(const Clip &clip, std::function<void(Result<Clip>)> done)
{
    // held starts as the clip itself, is replaced by holdingBodies off the main thread, and is
    // passed to done on the main thread after any failure is logged.
    auto held = std::make_shared<Result<Clip>>(clip);
    m_model.runInBackground([held, clip] { *held = clip.holdingBodies(); },
                            [held, done = std::move(done)] {
                                if (!*held)
                                    DiagnosticLog::failure(QStringLiteral("templates.draft.bodies"), held->error());
                                done(std::move(*held));
                            });
}

bool ClipEditing::moveTemplate(QUuid id, const QString &folder)
{
    // Only a folder that already exists is accepted, so this never creates a folder.
    if (!folders().contains(folder))
        return false;
    const auto found = std::find_if(m_model.clips().cbegin(), m_model.clips().cend(),
                                    [&](const Clip &c) { return c.id == id && c.isTemplate; });
    if (found == m_model.clips().cend())
        return false;
    // Moving to the folder it is already in succeeds without a commit or a flash.
    if (found->folder == folder)
        return true;
    QList<Clip> copy = m_model.clips();
    // The index comes from the distance into the model's list; the copy has the same order, so it
    // names the same clip.
    Clip &moved = copy[found - m_model.clips().cbegin()];
    moved.folder = folder;
    // Kept so the preview can show the moved template once the commit succeeds.
    const Clip updated = moved;
    if (!m_model.commit(copy))
        return false;
    if (const std::optional<Clip> &shown = m_model.previewState().preview(); shown && shown->id == id)
        m_model.previewState().setPreview(updated);
    DiagnosticLog::record(QStringLiteral("templates.item.moved"));
    m_model.flash(folder + AppModelTexts::movedToFolderSuffix);
    return true;
}

void ClipEditing::reorderTemplate(QUuid moved, QUuid target, std::optional<bool> insertAfter)
{
    const QList<Clip> list = templates();
    const auto movedClip = std::find_if(list.cbegin(), list.cend(), [&](const Clip &c) { return c.id == moved; });
    if (movedClip == list.cend())
        return;
    const auto targetClip = std::find_if(list.cbegin(), list.cend(), [&](const Clip &c) { return c.id == target; });
    // Reordering works only within one folder; a target elsewhere is ignored.
    if (targetClip == list.cend() || targetClip->folder != movedClip->folder)
        return;
    QList<QUuid> ids;
    ids.reserve(list.size());
    for (const Clip &clip : list)
        ids.append(clip.id);
    const QList<QUuid> result = reordered(moved, target, insertAfter, ids);
    // An unchanged order skips the preferences write.
    if (result == ids)
        return;
    Preferences next = m_model.preferences();
    next.templateOrder = result;
    m_model.setPreferences(next);
}

void ClipEditing::reorderFolder(const QString &moved, const QString &target, std::optional<bool> insertAfter)
{
    const QStringList current = folders();
    const QStringList result = reordered(moved, target, insertAfter, current);
    if (result == current)
        return;
    Preferences next = m_model.preferences();
    next.folders = result;
    m_model.setPreferences(next);
}

void ClipEditing::shiftFolder(const QString &name, int offset)
{
    const QStringList current = folders();
    const qsizetype index = current.indexOf(name);
    if (index < 0)
        return;
    // The sum is done in 64 bits. For example, index 2 with offset -1 drops the folder onto
    // folders[1], and any result outside the list is ignored.
    const qint64 result = qint64(index) + offset;
    if (result < 0 || result >= current.size())
        return;
    reorderFolder(name, current[result], std::nullopt);
}

void ClipEditing::remove(Clip clip)
{
    // The deleted clip's position in the palette's filtered list is remembered so the selection
    // can land near it; a clip that is not listed counts as position 0.
    const QList<Clip> before = m_model.palette().filtered();
    const auto at = std::find_if(before.cbegin(), before.cend(), [&](const Clip &c) { return c.id == clip.id; });
    const qsizetype remembered = at == before.cend() ? 0 : at - before.cbegin();

    // The undo keeps the whole clip: its bodies left in the store go with its record.
    Result<Clip> undoable = clip.holdingBodies();
    QList<Clip> copy;
    copy.reserve(m_model.clips().size());
    for (const Clip &c : std::as_const(m_model.clips())) {
        if (c.id != clip.id)
            copy.append(c);
    }
    if (!m_model.commit(copy))
        return;
    m_model.previewState().clearPreviewCaches();
    // If the bodies could not be read, no undo is kept, and the earlier undo is dropped too.
    if (undoable)
        m_deletedClip = std::move(*undoable);
    else
        m_deletedClip.reset();
    // The selection moves to whatever clip now holds the same position, or to the last one. For
    // example, deleting position 3 when 3 clips remain selects index 2.
    if (m_model.previewState().selectedID() == clip.id) {
        const QList<Clip> after = m_model.palette().filtered();
        if (after.isEmpty())
            m_model.previewState().setSelectedID(std::nullopt);
        else
            m_model.previewState().setSelectedID(after[std::min(remembered, after.size() - 1)].id);
    }
    if (const std::optional<Clip> &shown = m_model.previewState().preview(); shown && shown->id == clip.id)
        m_model.previewState().setPreview(std::nullopt);
    DiagnosticLog::record(clip.isTemplate ? QStringLiteral("templates.item.deleted")
                                          : QStringLiteral("history.item.deleted"));
}

void ClipEditing::undoDelete()
{
    if (!m_deletedClip)
        return;
    // Ids stay unique: when a clip with this id came back meanwhile (a template
    // saved again from an editor left open), that newer clip stays and the undo
    // has nothing left to restore.
    const QUuid id = m_deletedClip->id;
    if (std::any_of(m_model.clips().cbegin(), m_model.clips().cend(), [&](const Clip &c) { return c.id == id; })) {
        m_deletedClip.reset();
        return;
    }
    QList<Clip> copy = m_model.clips();
    copy.append(*m_deletedClip);
    // On a failed commit m_deletedClip stays, so the undo can be tried again.
    if (!m_model.commit(copy))
        return;
    m_deletedClip.reset();
    m_model.flash(AppModelTexts::deleteUndone);
}

void ClipEditing::clearHistory()
{
    // Pending recognition and QR choices are cancelled before the history goes.
    m_model.capture().cancelRecognition();
    QList<Clip> kept;
    for (const Clip &clip : std::as_const(m_model.clips())) {
        if (clip.isTemplate)
            kept.append(clip);
    }
    if (!m_model.commit(kept))
        return;
    m_model.previewState().clearPreviewCaches();
    // An undo held for a template survives clearing the history; one held for a history clip is
    // dropped.
    if (m_deletedClip && !m_deletedClip->isTemplate)
        m_deletedClip.reset();
    m_model.previewState().setSelectedID(std::nullopt);
    m_model.previewState().setPreview(std::nullopt);
    DiagnosticLog::record(QStringLiteral("history.cleared"));
    m_model.flash(AppModelTexts::historyCleared);
}

void ClipEditing::confirmClearHistory()
{
    // With no history there is nothing to ask about, so no alert is shown.
    const qsizetype count = historyCount();
    if (count == 0)
        return;
    Alert alert;
    alert.message = AppModelTexts::clearHistoryPrefix + QString::number(count) + AppModelTexts::clearHistorySuffix;
    alert.informativeText = AppModelTexts::clearHistoryInformative;
    alert.buttons = {AppModelTexts::clearHistoryButton, AppModelTexts::cancelButton};
    alert.destructiveButton = 0;
    alert.defaultButton = 1; // Return keeps the history
    // Without an alert presenter nothing is cleared.
    if (m_alerts && m_alerts->run(alert) == 0)
        clearHistory();
}

void ClipEditing::confirmDelete(Clip clip)
{
    Alert alert;
    alert.message = clip.isTemplate ? AppModelTexts::deleteTemplateQuestion : AppModelTexts::deleteHistoryQuestion;
    alert.informativeText = AppModelTexts::deleteInformative;
    alert.buttons = {AppModelTexts::deleteButton, AppModelTexts::cancelButton};
    alert.destructiveButton = 0;
    alert.defaultButton = 1; // Return keeps the clip
    if (m_alerts && m_alerts->run(alert) == 0)
        remove(clip);
}

} // namespace ostrel
