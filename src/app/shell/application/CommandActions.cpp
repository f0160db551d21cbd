#include "app/shell/application/CommandActions.h"

#include <QAction>

namespace ostrel {

namespace {

// The commands with an action: every command that needs no clip.
constexpr Command standalone[] = {
    Command::showHistory,   Command::templates,     Command::newTemplate,  Command::historyMenu,
    Command::templatesMenu, Command::ocr,           Command::qr,           Command::color,
    Command::image,         Command::settings,      Command::resetHistory, Command::checkForUpdates,
    Command::quit,          Command::storageStatus,
};

} // namespace

CommandActions::CommandActions(std::function<MenuContent()> content, QObject *parent)
    : QObject(parent), m_content(std::move(content))
{
    for (const Command command : standalone) {
        auto *action = new QAction(this);
        connect(action, &QAction::triggered, this, [this, command] { Q_EMIT triggered(command); });
        m_actions.insert(command, action);
    }
    refresh();
}

void CommandActions::refresh()
{
    const MenuContent content = this->content();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        QAction *action = it.value();
        action->setText(NativeMenus::commandText(it.key(), content));
        action->setProperty(Commands::hotKeyTextProperty, NativeMenus::hotKeyText(it.key(), content));
        action->setEnabled(NativeMenus::commandEnabled(it.key(), content));
    }
}

bool CommandActions::trigger(Command command)
{
    QAction *found = action(command);
    if (!found)
        return false;
    refresh();
    if (!found->isEnabled())
        return false;
    found->trigger();
    return true;
}

} // namespace ostrel
