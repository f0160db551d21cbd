/*
 * Runs a top-level template editor window for one clip, owning the window, the TemplateDraft it
 * edits and the form. Construction builds the draft from the clip, creates the window (optionally
 * inside a theme root), starts an asynchronous read of bodies kept in the store, and centres the
 * window on the primary screen. An event filter catches the window's Close and asks canClose,
 * which prompts only for a dirty draft. save goes through TemplateSaving, refuses re-entry while
 * its own alert is open, and closes the window once stored.
 */
#include "app/views/templates/EditorWindowController.h"

#include "app/kit/theme/ThemeRoot.h"
#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/views/templates/TemplateDraft.h"
#include "app/views/templates/TemplateEditorForm.h"
#include "app/views/templates/TemplateSaving.h"
#include "app/views/templates/TemplateTexts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace ostrel {

EditorWindowController::EditorWindowController(TemplateStore store, const QFont &contentFont, const Clip &clip,
                                               ViewServices services, Theme *theme)
    : m_store(store), m_services(std::move(services)), m_draft(std::make_unique<TemplateDraft>(clip))
{
    // No parent, so it is a top-level window; the unique_ptr is its only owner.
    m_window = std::make_unique<QWidget>(
        nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    m_window->setObjectName(QStringLiteral("Ostrel.templateEditorWindow"));
    m_window->setWindowTitle(clip.isTemplate ? TemplateTexts::editTitle : TemplateTexts::saveAsTitle);
    // Closing only hides the window, so this controller and its draft stay usable and bringToFront
    // can show it again.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setMinimumSize(540, 460);
    m_window->resize(620, 550);

    // The form's actions hold a guarded pointer, so a click after the controller is gone does
    // nothing.
    QPointer<EditorWindowController> self(this);
    TemplateEditorForm::Actions actions;
    actions.save = [self] {
        if (self)
            self->save();
    };
    actions.cancel = [self] {
        if (self && self->m_window)
            self->m_window->close();
    };
    // A clip whose large bodies stay in its stored record: the draft reads them
    // now, so it can still be saved once that record is gone.
    if (clip.hasBodiesInStore()) {
        // The read completes later; the guard drops the result if the draft was destroyed
        // meanwhile, and a failed read is ignored.
        QPointer<TemplateDraft> draft(m_draft.get());
        m_store.editing.readBodies(clip, [draft](Result<Clip> held) {
            if (draft && held)
                draft->holdBodies(*held);
        });
    }
    m_form = new TemplateEditorForm(m_store.editing, contentFont, *m_draft, std::move(actions));
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    if (theme)
        layout->addWidget(new ThemeRoot(theme, m_form, m_window.get()));
    else
        layout->addWidget(m_form);
    // Lets canClose veto a close started by the title bar button, the cancel action or save.
    m_window->installEventFilter(this);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // 310 and 275 are half of the 620 by 550 size set above, so the window's centre lands on
        // the centre of the available area.
        m_window->move(area.center() - QPoint(310, 275));
    }
}

EditorWindowController::~EditorWindowController()
{
    // The window member is destroyed after this body, so the filter is removed first and the
    // window stops routing events to this object.
    if (m_window)
        m_window->removeEventFilter(this);
}

bool EditorWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close) {
        if (!canClose()) {
            event->ignore();
            // Ignoring the event and reporting it handled keeps the window open.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool EditorWindowController::canClose()
{
    if (!m_draft->isDirty())
        return true;
    Alert alert;
    alert.message = TemplateTexts::saveQuestion;
    alert.informativeText = TemplateTexts::saveInformative;
    alert.buttons = {TemplateTexts::saveButton, TemplateTexts::closeWithoutSaving, TemplateTexts::goBack};
    // The answer is the index of the chosen button; with no alert service it is empty, matches
    // neither case below, and the close is refused.
    const std::optional<int> answer = m_services.alerts ? m_services.alerts->run(alert) : std::optional<int>{};
    // save gives false for a missing name or a failed store, which keeps the window open.
    if (answer == 0)
        return save();
    if (answer == 1) {
        // Marking the draft saved makes isDirty false, so the close that follows is not asked
        // about again.
        m_draft->setSaved(true);
        return true;
    }
    return false;
}

bool EditorWindowController::isOpen() const { return m_window && m_window->isVisible(); }

EditorDraft &EditorWindowController::draft() { return *m_draft; }

void EditorWindowController::bringToFront()
{
    if (!m_window)
        return;
    // A minimised window is restored first; show and raise alone would leave it minimised.
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

bool EditorWindowController::save()
{
    // A saved draft saves nothing more: a second Ctrl+S, or the quit dialog's
    // answer racing the button, must not store a second copy.
    if (m_draft->isSaved())
        return true;
    // An alert of this save is open: the first save decides.
    if (m_saving)
        return false;
    m_saving = true;
    bool stored = false;
    // value() trims the name, so a name of only spaces counts as missing.
    if (m_draft->value().name.isEmpty())
        TemplateSaving::inform(m_services.alerts.get(), TemplateTexts::nameMissing,
                               TemplateTexts::nameMissingInformative);
    else
        stored = TemplateSaving::store(m_store, *m_draft, m_services.alerts.get());
    m_saving = false;
    // This close passes through the event filter again.
    if (stored && m_window)
        m_window->close();
    return stored;
}

TemplateEditor::QuietSave EditorWindowController::saveWithoutQuestions()
{
    // Stores without alerts and leaves the window as it is.
    return TemplateSaving::storeWithoutQuestions(m_store, *m_draft);
}

void EditorWindowController::discard()
{
    // Marks the draft saved before closing so canClose lets the window go without a prompt.
    m_draft->setSaved(true);
    if (m_window)
        m_window->close();
}

} // namespace ostrel
