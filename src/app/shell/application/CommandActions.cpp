/*
 * Makes one QAction, owned by this object, for each standalone command, and passes each trigger on
 * as triggered(command) unless a Hold is alive. refresh() reads the menu content once and lets
 * NativeMenus set each action's title, enabled state and hot-key text. trigger() refreshes first,
 * so its enabled check sees the current state.
 */
#include "app/shell/application/CommandActions.h"

#include <QAction>

#include <utility>

namespace ostrel {

namespace {

// The commands with an action: every command that needs no clip.
constexpr Command standalone[] = {
    Command::showHistory,   Command::templates,     Command::newTemplate,  Command::historyMenu,
    Command::templatesMenu, Command::ocr,           Command::qr,           Command::color,
    Command::image,         Command::settings,      Command::resetHistory, Command::checkForUpdates,
    Command::quit,          Command::storageStatus,
};

// The commands whose keys (NativeMenus::menuKeys) the application's windows answer.
constexpr Command windowCommands[] = {Command::settings, Command::quit};

} // namespace

CommandActions::CommandActions(std::function<MenuContent()> content, QObject *parent)
    : QObject(parent), m_content(std::move(content))
{
    for (const Command command : standalone) {
        auto *action = new QAction(this);
        // m_held is read when the action fires, not when it is connected.
        connect(action, &QAction::triggered, this, [this, command] {
            if (!m_held)
                Q_EMIT triggered(command);
        });
        m_actions.insert(command, action);
    }
    refresh();
}

std::optional<Command> CommandActions::forKeys(const QKeySequence &keys) const
{
    // Only settings and quit are matched. An empty sequence matches nothing, not even an action
    // without a shortcut.
    for (const Command command : windowCommands)
        if (!keys.isEmpty() && m_actions.value(command)->shortcut() == keys)
            return command;
    return std::nullopt;
}

void CommandActions::refresh()
{
    const MenuContent content = this->content();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        QAction *action = it.value();
        NativeMenus::setUpCommandItem(action, it.key(), content);
        action->setProperty(Commands::hotKeyTextProperty, NativeMenus::hotKeyText(it.key(), content));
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
    // m_held is cleared just for this trigger, so it passes on inside a Hold, and is then
    // restored, so a surrounding Hold still blocks the triggers that come later.
    const bool held = std::exchange(m_held, false);
    found->trigger();
    m_held = held;
    return true;
}

// Saves the previous m_held and sets it; with nested Holds, the outermost restores the state from
// before the first one.
CommandActions::Hold::Hold(CommandActions &actions) : m_actions(actions), m_was(std::exchange(actions.m_held, true)) {}

CommandActions::Hold::~Hold() { m_actions.m_held = m_was; }

} // namespace ostrel
