#include "app/views/templates/TemplateSaving.h"

#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipEditing.h"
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

std::optional<Clip> currentClip(AppModel &model, const Clip &original, AlertPresenter *alerts)
{
    for (const Clip &stored : model.clips()) {
        if (stored.id != original.id)
            continue;
        Clip compared = stored;
        compared.usedAt = original.usedAt;
        if (compared == original)
            return stored;
        break;
    }
    inform(alerts, TemplateTexts::staleMessage, TemplateTexts::staleInformative);
    return std::nullopt;
}

bool store(AppModel &model, TemplateDraft &draft, AlertPresenter *alerts)
{
    if (draft.isSaved())
        return true;
    Clip value = draft.value();
    const Clip original = draft.original();
    if (original.isTemplate) {
        const std::optional<Clip> current = currentClip(model, original, alerts);
        if (!current)
            return false;
        value.usedAt = current->usedAt;
    }
    if (!model.editing().saveTemplate(value))
        return false;
    draft.setSaved(true);
    return true;
}

TemplateEditor::QuietSave storeWithoutQuestions(AppModel &model, TemplateDraft &draft)
{
    if (draft.isSaved())
        return TemplateEditor::QuietSave::saved;
    if (!draft.hasName())
        return TemplateEditor::QuietSave::noName;
    return store(model, draft, nullptr) ? TemplateEditor::QuietSave::saved : TemplateEditor::QuietSave::refused;
}

} // namespace ostrel::TemplateSaving
