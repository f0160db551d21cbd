#pragma once

#include "app/model/preferences/Commands.h"
#include "app/shell/menus/NativeMenus.h"

#include <QKeySequence>
#include <QMap>
#include <QObject>

#include <functional>
#include <optional>

class QAction;

namespace ostrel {

// One action per command, as an action collection holds them: the status
// menu, the palette's action menu and keys, the settings window and the
// global hot keys all trigger these. Their titles, the hot keys shown beside
// them (Commands::hotKeyTextProperty) and whether they are enabled are set in
// one place, refresh(), from the state the menus are built from. The keys of
// the application's own windows are theirs too: Ctrl+, (settings) and Ctrl+Q
// (quit), answered in every window that adds the action. The commands that act
// on one clip (paste, copy, preview, save as template) run with the clip of
// the row chosen and have no action here.
class CommandActions : public QObject {
    Q_OBJECT
public:
    // `content`: the state of the moment (the menu content).
    explicit CommandActions(std::function<MenuContent()> content, QObject *parent = nullptr);

    // The action of a command; null for none and the commands on one clip.
    QAction *action(Command command) const { return m_actions.value(command); }
    const QMap<Command, QAction *> &actions() const { return m_actions; }
    // The state of the moment, as the menus are built from it.
    MenuContent content() const { return m_content ? m_content() : MenuContent(); }
    // Sets every action's title, hot key and enabled state from the state of the moment.
    void refresh();
    // refresh(), then triggers the command's action: nothing while it is
    // disabled. False when it was not triggered.
    bool trigger(Command command);
    // The command whose action answers `keys` in the application's windows; none for none.
    std::optional<Command> forKeys(const QKeySequence &keys) const;
    // The lookup the menus add the actions through.
    NativeMenus::CommandLookup lookup() const
    {
        return [this](Command command) { return action(command); };
    }

    // While one lives, the actions' own triggers are not passed on (trigger()
    // still is): a menu that triggers its chosen item as it closes leaves the
    // running to its caller, once the menu is gone.
    class Hold {
    public:
        explicit Hold(CommandActions &actions);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        CommandActions &m_actions;
        bool m_was;
    };

Q_SIGNALS:
    // An action was triggered (from any menu, the palette or a hot key).
    void triggered(Command command);

private:
    std::function<MenuContent()> m_content;
    QMap<Command, QAction *> m_actions;
    bool m_held = false;
};

} // namespace ostrel
