#pragma once

#include "app/model/preferences/Commands.h"
#include "app/shell/menus/NativeMenus.h"

#include <QMap>
#include <QObject>

#include <functional>

class QAction;

namespace ostrel {

// One action per command, as an action collection holds them: the status
// menu, the palette's action menu and the global hot keys all trigger these.
// Their titles, the hot keys shown beside them (Commands::hotKeyTextProperty)
// and whether they are enabled are set in one place, refresh(), from the
// state the menus are built from. The commands that act on one clip (paste,
// copy, preview, save as template) run with the clip of the row chosen and
// have no action here.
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

Q_SIGNALS:
    // An action was triggered (from any menu, the palette or a hot key).
    void triggered(Command command);

private:
    std::function<MenuContent()> m_content;
    QMap<Command, QAction *> m_actions;
};

} // namespace ostrel
