#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/views/templates/TemplateSaving.h"
#include "core/clip/Clip.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace ostrel {

class TemplateDraft;
class TemplateEditorForm;
class Theme;

// A separate template editor window for any clip (a new text, a history clip,
// an imported image, a template). It has no delete, insists on a name and asks
// whether to save when closed with changes. The shell keeps it while its
// window is visible; the window is hidden, not destroyed, when closed.
class EditorWindowController final : public QObject, public TemplateEditor {
    Q_OBJECT
public:
    // `contentFont`: the body editor's font.
    EditorWindowController(TemplateStore store, const QFont &contentFont, const Clip &clip, ViewServices services,
                           Theme *theme = nullptr);
    ~EditorWindowController() override;

    QWidget *window() const { return m_window.get(); }
    TemplateDraft &templateDraft() const { return *m_draft; }
    TemplateEditorForm *form() const { return m_form; }

    // May ask the user; true when the window may close.
    bool canClose();

    // TemplateEditor
    bool isOpen() const override;
    EditorDraft &draft() override;
    void bringToFront() override;
    // Stores the draft; true when the template was stored (or already had been).
    bool save() override;
    void discard() override;
    QuietSave saveWithoutQuestions() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TemplateStore m_store;
    ViewServices m_services;
    std::unique_ptr<TemplateDraft> m_draft;
    std::unique_ptr<QWidget> m_window;
    TemplateEditorForm *m_form = nullptr;
    bool m_saving = false;
};

} // namespace ostrel
