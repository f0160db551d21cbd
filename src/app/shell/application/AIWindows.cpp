/*
 * Opens an AI window per request and keeps every controller in a shared list until a later request
 * prunes it. The settings callback handed to each window reaches back through a guarded pointer,
 * so it does nothing once this object is gone.
 */
#include "app/shell/application/AIWindows.h"

#include "app/model/appmodel/AppModel.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/ai/AIWindowController.h"
#include "core/common/Text.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace ostrel {

AIWindows::AIWindows(AppModel &model, Theme *theme, Actions actions, QObject *parent)
    : QObject(parent), m_model(model), m_theme(theme), m_actions(std::move(actions))
{}

AIWindows::~AIWindows() = default;

AIWindowController *AIWindows::show(const Clip &clip)
{
    if (!m_model.isSelfCheck() || text::trimmed(clip.text).isEmpty())
        return nullptr;
    if (m_actions.closePanels)
        m_actions.closePanels();
    // The controller's settings callback can outlive this object; QPointer turns null when it is
    // destroyed, so the lambda checks it before calling showSettings.
    QPointer<AIWindows> self(this);
    auto controller = std::make_shared<AIWindowController>(
        aiViewModel(m_model), clip,
        [self] {
            if (self)
                self->showSettings();
        },
        m_theme);
    // Pruning runs before the new controller is appended, so only controllers from earlier
    // requests whose window is no longer open are dropped; the list's shared_ptr is what keeps
    // each remaining controller alive here.
    m_windows.removeIf([](const std::shared_ptr<AIWindowController> &window) { return !window->isOpen(); });
    m_windows.append(controller);
    QWidget *window = controller->window();
    window->show();
    window->raise();
    window->activateWindow();
    // The raw pointer stays valid while the controller is in the list, that is until a later
    // show() prunes it after its window closes.
    return controller.get();
}

void AIWindows::showSettings()
{
    // Either action may be left empty; the page is requested whether or not a settings action is
    // set.
    if (m_actions.showSettings)
        m_actions.showSettings();
    m_model.setRequestedPage(SettingsPage::ai);
}

} // namespace ostrel
