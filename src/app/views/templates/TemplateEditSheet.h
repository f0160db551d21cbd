#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/views/templates/TemplateSaving.h"

#include <QDialog>
#include <QFont>

#include <memory>

namespace ostrel {

class TemplateDraft;
class TemplateEditorForm;

// The template page's edit sheet: a window-modal dialog over the settings
// window that edits a stored template, refuses to save over a template that
// changed meanwhile, offers delete, and asks before throwing changes away.
// Every way of closing (Escape, the window's close button, closing the
// settings window) runs the cancel action.
class TemplateEditSheet : public QDialog {
    Q_OBJECT
public:
    // `contentFont`: the font of the template's text; `services`: the alerts of
    // saving, deleting and discarding.
    TemplateEditSheet(TemplateStore store, const QFont &contentFont, std::shared_ptr<TemplateDraft> draft,
                      ViewServices services, QWidget *parent = nullptr);

    TemplateDraft &draft() const { return *m_draft; }
    TemplateEditorForm *form() const { return m_form; }

    void saveAction();
    // Dirty: asks "変更を破棄しますか？"; closes unless the user goes back to editing.
    void cancelAction();
    void deleteAction();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void dismiss();

    TemplateStore m_store;
    std::shared_ptr<TemplateDraft> m_draft;
    ViewServices m_services;
    TemplateEditorForm *m_form = nullptr;
    bool m_dismissing = false;
};

} // namespace ostrel
