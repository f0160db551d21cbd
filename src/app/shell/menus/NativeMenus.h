#pragma once

#include "app/model/preferences/Commands.h"
#include "core/clip/Clip.h"

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;

namespace ostrel {

// What a menu item asks for when chosen: a command of the shared list.
using MenuCommand = Command;

// A global hot key as stored: a key code and modifier mask of the platform
// key table (see KeyCodes).
struct MenuHotKey {
    quint32 key = 0;
    quint32 modifiers = 0;
    friend bool operator==(const MenuHotKey &, const MenuHotKey &) = default;
};

// The model's state a menu is built from, taken when it opens.
struct MenuContent {
    QList<Clip> clips; // every clip in the model's order (history and templates)
    QList<Clip> templates; // the templates in their order
    QStringList folders; // the template folders in their order
    std::optional<int> historyGroupSize;
    bool ocrEnabled = true;
    bool qrEnabled = true;
    bool busy = false;
    // Whether screen capture is installed; its items are disabled without it.
    bool captureAvailable = true;
    // Whether the model can clear the history; the reset item is disabled without it.
    bool resetAvailable = true;
    QString displayName = QStringLiteral("Ostrel");
    // The update item: left out without an updater.
    struct Updates {
        bool canCheck = false;
        std::optional<QString> scheduledVersion;
    };
    std::optional<Updates> updates;
    // The global hot keys registered now for the commands that have one (the
    // captures): their items show the chord in the ⌃⌥⇧⌘ form and answer it
    // while the menu is open.
    QMap<MenuCommand, MenuHotKey> hotKeys;
    // While the history cannot be stored: the notice that the history submenu
    // shows in place of its "no history" line; choosing it asks for the
    // storage status (storageStatus).
    std::optional<QString> storageNotice;

    qsizetype historyCount() const;
};

// A pop-up menu of the platform's kind that also answers its items' key
// equivalents while it is open: the in-application ones (Ctrl+F, Ctrl+, and
// so on) and the global hot keys its items show.
class NativeMenu : public QMenu {
    Q_OBJECT
public:
    explicit NativeMenu(const QString &title = QString(), QWidget *parent = nullptr);

protected:
    // An item's key equivalent is the menu's while it is open (it closes the
    // menu with the item as the choice), also when the item's action answers
    // the same keys in the application's windows.
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The status menu, the history menu and the templates menu, built fresh every
// time they open. Items that stand for a clip carry the clip's id as an
// upper-case UUID string in their data. The menu of earlier history groups and
// each group's menu are filled when they are first about to show (aboutToShow).
namespace NativeMenus {

inline constexpr int titleLength = 28;
inline constexpr int templatePageSize = 10;
inline constexpr int folderPageSize = 10;

// The rules the status menu and the command actions share: whether a
// command can run now, its item's title and the global hot key shown beside
// it ("⌥⌘C"; empty without one).
bool commandEnabled(MenuCommand command, const MenuContent &content);
QString commandText(MenuCommand command, const MenuContent &content);
QString hotKeyText(MenuCommand command, const MenuContent &content);
// The keys a command's item answers while a menu is open: Ctrl+F (open the
// history), Ctrl+, (settings) and Ctrl+Q (quit); empty for the others.
QKeySequence menuKeys(MenuCommand command);
// Makes `action` a command's item as the menus show it: its title with the
// key column ("設定…\t⌃,", the capture items' global hot keys), the keys
// above, the global hot key it answers in an open menu, its command and
// whether it is enabled. The application's command actions are set up so, and
// a menu built without them makes its own items so.
void setUpCommandItem(QAction *action, MenuCommand command, const MenuContent &content);

// The application's action of a command (null for none): the menus add it as
// the command's item instead of making their own.
using CommandLookup = std::function<QAction *(MenuCommand)>;

QMenu *makeStatusMenu(const MenuContent &content, const CommandLookup &commands = {}, QWidget *parent = nullptr);
QMenu *makeNativeHistoryItemsMenu(const MenuContent &content, const CommandLookup &commands = {},
                                  QWidget *parent = nullptr);
QMenu *makeTemplatesShortcutMenu(const MenuContent &content, const CommandLookup &commands = {},
                                 QWidget *parent = nullptr);
QMenu *makeItemActionsMenu(const Clip &clip, QWidget *parent = nullptr);

// Makes sure the opened pop-up `menu` holds the keyboard and the pointer while
// it is open. A menu opened from a global hot key can find the keyboard still
// held by that hot key's grab (it ends when the key is released), and the
// platform tries its own grab only once: so the grab is tried again every
// few milliseconds for a short while, and given back when the menu closes.
void holdInputWhileOpen(QMenu *menu);

void appendClipItems(const QList<Clip> &clips, QMenu *menu);
// Sets `font` (the content font) on every clip item of the menu and its submenus.
void applyContentFont(QMenu *menu, const QFont &font);
void appendTemplateItems(const MenuContent &content, QMenu *menu);
void appendTemplateFolderPage(const QList<Clip> &templates, const QStringList &folders, int page, QMenu *menu);
void appendTemplatePage(const QList<Clip> &clips, int page, QMenu *menu);

// The history (not templates), newest use first; equal times keep the model's order.
QList<Clip> sortedHistory(const QList<Clip> &clips);

// "SVG画像" for an unnamed SVG clip, else its title; cut to 28 characters
// (grapheme clusters) with "…" after a longer one. Only a bounded prefix of
// the text is measured (the whole line only for contrived characters).
QString clipTitle(const Clip &clip);
// The title as a menu item shows it ('&' is not a mnemonic there, a tab not a column).
QString menuText(const QString &title);

// The id string an item stands for.
QString idString(const QUuid &id);

MenuCommand command(const QAction *action);
// The clip an item stands for, looked up in `clips`; none when it was deleted meanwhile.
std::optional<Clip> actionClip(const QAction *action, const QList<Clip> &clips);

} // namespace NativeMenus
} // namespace ostrel

Q_DECLARE_METATYPE(ostrel::MenuCommand)
