/*
 * Applies the template save rules. store refuses to overwrite a template whose stored copy changed
 * after the draft was made, which it checks through currentClip, and it keeps the stored last-use
 * time. storeWithoutQuestions wraps store with no alert presenter, and inform is the shared
 * warning with one OK button.
 */
#include "app/views/templates/TemplateSaving.h"

#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/views/templates/TemplateDraft.h"
#include "app/views/templates/TemplateTexts.h"

namespace ostrel::TemplateSaving {

void inform(AlertPresenter *alerts, const QString &message, const QString &informative)
{
    if (!alerts)
        return;
    Alert alert;
    alert.message = message;
    alert.informativeText = informative;
    alert.buttons = {TemplateTexts::okButton};
    alert.kind = AlertKind::warning;
    alerts->run(alert);
}

std::optional<Clip> currentClip(const TemplateStore &store, const Clip &original, AlertPresenter *alerts)
{
    for (const Clip &stored : store.history.clips()) {
        if (stored.id != original.id)
            continue;
        Clip compared = stored;
        // The original's usedAt is copied into the copy so that a difference in last-use time
        // alone still compares equal. The stored clip, with its own usedAt, is what gets returned.
        compared.usedAt = original.usedAt;
        if (compared == original)
            return stored;
        // The first clip with the id decides the result. If it differs, the search stops and the
        // user is warned.
        break;
    }
    inform(alerts, TemplateTexts::staleMessage, TemplateTexts::staleInformative);
    return std::nullopt;
}

bool store(const TemplateStore &store, TemplateDraft &draft, AlertPresenter *alerts)
{
    if (draft.isSaved())
        return true;
    Clip value = draft.value();
    const Clip original = draft.original();
    if (original.isTemplate) {
        const std::optional<Clip> current = currentClip(store, original, alerts);
        if (!current)
            return false;
        // Takes the current last-use time so that saving does not roll back a use recorded while
        // the draft was open.
        value.usedAt = current->usedAt;
    }
    if (!store.editing.saveTemplate(value))
        return false;
    draft.setSaved(true);
    return true;
}

TemplateEditor::QuietSave storeWithoutQuestions(const TemplateStore &store, TemplateDraft &draft)
{
    if (draft.isSaved())
        return TemplateEditor::QuietSave::saved;
    if (!draft.hasName())
        return TemplateEditor::QuietSave::noName;
    // Passing no presenter means a stale template comes back as refused without any message.
    return TemplateSaving::store(store, draft, nullptr) ? TemplateEditor::QuietSave::saved
                                                        : TemplateEditor::QuietSave::refused;
}

} // namespace ostrel::TemplateSaving
