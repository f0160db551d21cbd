#include "app/shell/application/AIWindows.h"
#include "app/shell/application/MenuPresenter.h"

#include "app/model/appmodel/AppModel.h"
#include "app/shell/application/AppDelegate.h"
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
    QPointer<AIWindows> self(this);
    auto controller = std::make_shared<AIWindowController>(
        m_model, clip,
        [self] {
            if (self)
                self->showSettings();
        },
        m_theme);
    m_windows.removeIf([](const std::shared_ptr<AIWindowController> &window) { return !window->isOpen(); });
    m_windows.append(controller);
    QWidget *window = controller->window();
    window->show();
    window->raise();
    window->activateWindow();
    return controller.get();
}

void AIWindows::showSettings()
{
    if (m_actions.showSettings)
        m_actions.showSettings();
    m_model.setRequestedPage(SettingsPage::ai);
}

// The shell's side: the keeper is made with the model, and the AI window's
// settings action shows the settings window and then asks for the AI page.
void AppDelegate::installAIWindows()
{
    QPointer<AppDelegate> self(this);
    AIWindows::Actions actions;
    actions.closePanels = [self] {
        if (self)
            self->m_menus->closePanels();
    };
    actions.showSettings = [self] {
        if (self)
            self->showSettings();
    };
    m_aiWindows = std::make_unique<AIWindows>(*m_model, m_theme.get(), std::move(actions));
}

void AppDelegate::showAI(const Clip &clip)
{
    if (m_model && m_aiWindows)
        m_aiWindows->show(clip);
}

} // namespace ostrel
