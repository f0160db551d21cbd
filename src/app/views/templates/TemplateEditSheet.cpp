#include "app/views/templates/TemplateEditSheet.h"

#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/views/templates/TemplateDraft.h"
#include "app/views/templates/TemplateEditorForm.h"
#include "app/views/templates/TemplateSaving.h"
#include "app/views/templates/TemplateTexts.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace ostrel {

TemplateEditSheet::TemplateEditSheet(TemplateStore store, const QFont &contentFont,
                                     std::shared_ptr<TemplateDraft> draft, ViewServices services, QWidget *parent)
    : QDialog(parent), m_store(store), m_draft(std::move(draft)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("Ostrel.templateSheet"));
    setWindowTitle(TemplateTexts::editTitle);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(540, 460);
    resize(600, 520);
    TemplateEditorForm::Actions actions;
    actions.save = [this] { saveAction(); };
    actions.cancel = [this] { cancelAction(); };
    actions.remove = [this] { deleteAction(); };
    m_form = new TemplateEditorForm(m_store.editing, contentFont, *m_draft, std::move(actions), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
}

void TemplateEditSheet::dismiss()
{
    m_dismissing = true;
    done(QDialog::Rejected);
    m_dismissing = false;
}

void TemplateEditSheet::saveAction()
{
    if (TemplateSaving::store(m_store, *m_draft, m_services.alerts.get()))
        dismiss();
}

void TemplateEditSheet::cancelAction()
{
    if (!m_draft->isDirty()) {
        dismiss();
        return;
    }
    Alert alert;
    alert.message = TemplateTexts::discardQuestion;
    alert.buttons = {TemplateTexts::discardButton, TemplateTexts::backToEditing};
    alert.destructiveButton = 0;
    if (m_services.alerts && m_services.alerts->run(alert) == 0)
        dismiss();
}

void TemplateEditSheet::deleteAction()
{
    const std::optional<Clip> current
        = TemplateSaving::currentClip(m_store, m_draft->original(), m_services.alerts.get());
    if (!current)
        return;
    const QUuid id = current->id;
    m_store.editing.confirmDelete(*current);
    for (const Clip &clip : m_store.history.clips()) {
        if (clip.id == id)
            return;
    }
    dismiss();
}

void TemplateEditSheet::reject()
{
    // Escape and every other dismissal go through the cancel action.
    if (m_dismissing) {
        QDialog::reject();
        return;
    }
    cancelAction();
}

void TemplateEditSheet::closeEvent(QCloseEvent *event)
{
    if (m_dismissing || !isVisible()) {
        QDialog::closeEvent(event);
        return;
    }
    cancelAction();
    if (isVisible())
        event->ignore();
}

} // namespace ostrel
