#include "app/shell/menus/NativeMenus.h"

#include "app/shell/menus/MenuTexts.h"
#include "core/clip/HistoryGrouping.h"
#include "core/common/Text.h"
#include "platform/desktop/KeyCodes.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

namespace ostrel {

namespace {

constexpr int minimumMenuWidth = 280;
constexpr const char *commandProperty = "ostrelCommand";
// Set on the items that show a clip's content (their font is the content font).
constexpr const char *clipRowProperty = "ostrelClipRow";
constexpr const char *contentFontProperty = "ostrelContentFont";
constexpr const char *hotKeyProperty = "ostrelHotKey";

QVariant packed(const MenuHotKey &hotKey)
{
    return QVariant::fromValue((quint64(hotKey.key) << 32) | hotKey.modifiers);
}

NativeMenu *newMenu(QWidget *parent, const QString &title = QString()) { return new NativeMenu(title, parent); }

// An item of a clip's command (the clip's id goes in its data).
QAction *addClipCommand(QMenu *menu, const QString &title, MenuCommand command)
{
    QAction *action = menu->addAction(title);
    action->setProperty(commandProperty, QVariant::fromValue(command));
    return action;
}

// A command's item: the application's action of the command when there is
// one, else an item of the menu's own set up the same way.
QAction *addCommand(QMenu *menu, MenuCommand command, const MenuContent &content,
                    const NativeMenus::CommandLookup &commands)
{
    if (QAction *shared = commands ? commands(command) : nullptr) {
        menu->addAction(shared);
        return shared;
    }
    QAction *action = menu->addAction(QString());
    NativeMenus::setUpCommandItem(action, command, content);
    // The key equivalents of a menu's own item belong to that menu only.
    action->setShortcutContext(Qt::WidgetShortcut);
    return action;
}

QAction *addSubmenu(QMenu *menu, const QString &itemTitle, QMenu *submenu)
{
    QAction *action = menu->addMenu(submenu);
    action->setText(itemTitle);
    return action;
}

void addDisabled(QMenu *menu, const QString &title)
{
    QAction *action = menu->addAction(title);
    action->setEnabled(false);
}

QList<Clip> slice(const QList<Clip> &clips, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, clips.size());
    to = std::clamp<qsizetype>(to, from, clips.size());
    return clips.mid(from, to - from);
}

// Runs `fill` on the menu the first time it is about to show: a history of
// thousands of clips opens without building its hundreds of group menus.
void fillWhenShown(QMenu *menu, std::function<void(QMenu *)> fill)
{
    QObject::connect(
        menu, &QMenu::aboutToShow, menu,
        [menu, fill = std::move(fill)] {
            fill(menu);
            // The content font given before the menu was filled reaches its new items too.
            if (const QVariant font = menu->property(contentFontProperty); font.isValid())
                NativeMenus::applyContentFont(menu, font.value<QFont>());
        },
        Qt::SingleShotConnection);
}

// The text from the start of its first line that is not empty (empty when
// there is none); the line's end is found by the caller, within its bound.
QStringView fromFirstNonEmptyLine(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && text::isLineBreak(text[start]))
        ++start;
    return text.sliced(start);
}

qsizetype lineEnd(QStringView text, qsizetype limit)
{
    for (qsizetype i = 0; i < limit; ++i) {
        if (text::isLineBreak(text[i]))
            return i;
    }
    return -1;
}

// True when the text has more than `count` characters (grapheme clusters).
bool hasMoreGraphemesThan(QStringView text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype seen = 0;
    while (finder.toNextBoundary() > 0) {
        if (++seen > count)
            return true;
    }
    return false;
}

// The code units a title is measured in before the whole line is: enough for
// 29 characters of all but contrived text.
constexpr qsizetype titlePrefixUnits = 512;

// The first `titleLength` characters of `source`, with "…" after a longer
// one, looking only at a bounded prefix. A character boundary depends only on
// what precedes it and the code point that starts there, so the boundaries of
// the prefix up to two units before its end are those of the whole text.
// With `toLineEnd`, only the text up to its first line break counts.
QString cutTitle(QStringView source, bool toLineEnd)
{
    if (toLineEnd) {
        const qsizetype end = lineEnd(source, std::min(source.size(), titlePrefixUnits + 1));
        if (end >= 0)
            source = source.first(end);
    }
    const qsizetype take = std::min(source.size(), titlePrefixUnits);
    unsigned char buffer[titlePrefixUnits + 1];
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, source.data(), take, buffer, sizeof buffer);
    const bool whole = take == source.size();
    const qsizetype reliable = whole ? take : take - 2;
    qsizetype seen = 0;
    qsizetype cut = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0 && next <= reliable; next = finder.toNextBoundary()) {
        if (++seen == NativeMenus::titleLength)
            cut = next;
        if (seen > NativeMenus::titleLength)
            return source.first(cut).toString() + QStringLiteral("…");
    }
    if (whole)
        return source.toString(); // at most 28 characters
    // Characters longer than the prefix allows for: measure the whole line.
    if (toLineEnd) {
        const qsizetype end = lineEnd(source, source.size());
        if (end >= 0)
            source = source.first(end);
    }
    const QString all = source.toString();
    if (text::graphemeCount(all) <= NativeMenus::titleLength)
        return all;
    return text::truncatedToGraphemes(all, NativeMenus::titleLength) + QStringLiteral("…");
}

// Takes the keyboard and pointer grabs for a top-level pop-up menu once it is
// on screen, retrying while another client (a hot key's passive grab) still
// holds the keyboard.
class InputGrabber : public QObject {
public:
    static constexpr int retryMs = 20;
    static constexpr int maxAttempts = 75; // a key held down for 1.5 s

    explicit InputGrabber(QMenu *menu) : QObject(menu), m_menu(menu)
    {
        m_timer.setInterval(retryMs);
        connect(&m_timer, &QTimer::timeout, this, &InputGrabber::tryGrab);
        connect(menu, &QMenu::aboutToHide, this, &InputGrabber::release);
        menu->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The type first: while the menu is destroyed, reading m_menu would cast
        // an object that is no longer a menu.
        if (event->type() == QEvent::Show && watched == m_menu) {
            m_attempts = 0;
            m_timer.start();
        }
        return false;
    }

private:
    void tryGrab()
    {
        QWindow *window = m_menu ? m_menu->windowHandle() : nullptr;
        if (!window || !m_menu->isVisible()) {
            m_timer.stop();
            return;
        }
        // A second grab by the holder itself only confirms it.
        m_held = window->setKeyboardGrabEnabled(true);
        if (m_held)
            window->setMouseGrabEnabled(true);
        if (m_held || ++m_attempts >= maxAttempts)
            m_timer.stop();
    }

    void release()
    {
        m_timer.stop();
        if (!m_held)
            return;
        m_held = false;
        if (QWindow *window = m_menu ? m_menu->windowHandle() : nullptr) {
            window->setMouseGrabEnabled(false);
            window->setKeyboardGrabEnabled(false);
        }
    }

    QPointer<QMenu> m_menu;
    QTimer m_timer;
    int m_attempts = 0;
    bool m_held = false;
};

} // namespace

qsizetype MenuContent::historyCount() const
{
    return std::count_if(clips.begin(), clips.end(), [](const Clip &clip) { return !clip.isTemplate; });
}

NativeMenu::NativeMenu(const QString &title, QWidget *parent) : QMenu(title, parent)
{
    setMinimumWidth(minimumMenuWidth);
    setSeparatorsCollapsible(false);
}

bool NativeMenu::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeySequence pressed(static_cast<QKeyEvent *>(event)->keyCombination());
        for (QAction *action : actions()) {
            if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                event->accept(); // delivered as a key press, below
                return true;
            }
        }
    }
    return QMenu::event(event);
}

void NativeMenu::keyPressEvent(QKeyEvent *event)
{
    const QKeySequence pressed(event->keyCombination());
    QVariant hotKey;
    if (const auto key = KeyCodes::macKeyCodeFromQtKey(event->key(), event->modifiers(), event->nativeVirtualKey()))
        hotKey = packed(MenuHotKey{*key, KeyCodes::carbonModifiersFromQt(event->modifiers())});
    for (QAction *action : actions()) {
        if (!action->isEnabled())
            continue;
        const bool local = !action->shortcut().isEmpty() && action->shortcut() == pressed;
        const bool global = hotKey.isValid() && action->property(hotKeyProperty) == hotKey;
        if (local || global) {
            // Closes the whole menu run with this item as the choice.
            setActiveAction(action);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QMenu::keyPressEvent(&enter);
            return;
        }
    }
    QMenu::keyPressEvent(event);
}

namespace NativeMenus {

QString idString(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QString clipTitle(const Clip &clip)
{
    // Clip::title() over a view of the text, so a long clip is never copied.
    if (!clip.name.isEmpty())
        return cutTitle(clip.name, false);
    if (clip.isSVG())
        return MenuTexts::svgImage;
    // A clip without text of its own (an HTML-only copy, text that is not
    // UTF-8) is titled by the text it shows; only the start is read.
    constexpr qsizetype shownSourceBytes = 64 * 1024;
    // A text is read from its start; all of it only when the start cannot settle the title.
    constexpr qsizetype textStartUnits = 4096;
    QString shown = clip.text.isEmpty() ? clip.shownText(shownSourceBytes) : clip.text.prefix(textStartUnits);
    QStringView line = fromFirstNonEmptyLine(shown);
    if (!clip.text.isEmpty() && textStartUnits < clip.text.utf8Size() && lineEnd(line, line.size()) < 0
        && !hasMoreGraphemesThan(line, NativeMenus::titleLength)) {
        shown = clip.text.toString();
        line = fromFirstNonEmptyLine(shown);
    }
    return line.isEmpty() ? ClipKinds::label(clip.kind) : cutTitle(line, true);
}

QString menuText(const QString &title)
{
    QString result = title;
    result.replace(QLatin1Char('&'), QStringLiteral("&&"));
    result.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return result;
}

MenuCommand command(const QAction *action)
{
    if (!action)
        return MenuCommand::none;
    const QVariant value = action->property(commandProperty);
    return value.isValid() ? value.value<MenuCommand>() : MenuCommand::none;
}

std::optional<Clip> actionClip(const QAction *action, const QList<Clip> &clips)
{
    if (!action)
        return std::nullopt;
    const QVariant data = action->data();
    if (data.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    const QString id = data.toString();
    for (const Clip &clip : clips) {
        if (idString(clip.id) == id)
            return clip;
    }
    return std::nullopt;
}

void appendClipItems(const QList<Clip> &clips, QMenu *menu)
{
    for (const Clip &clip : clips) {
        QAction *action = addClipCommand(menu, menuText(clipTitle(clip)), MenuCommand::itemPaste);
        action->setData(idString(clip.id));
        action->setProperty(clipRowProperty, true);
    }
}

void applyContentFont(QMenu *menu, const QFont &font)
{
    if (!menu)
        return;
    menu->setProperty(contentFontProperty, font);
    for (QAction *action : menu->actions()) {
        if (action->menu())
            applyContentFont(action->menu(), font);
        else if (action->property(clipRowProperty).toBool())
            action->setFont(font);
    }
}

QList<Clip> sortedHistory(const QList<Clip> &clips)
{
    QList<Clip> history;
    for (const Clip &clip : clips) {
        if (!clip.isTemplate)
            history.append(clip);
    }
    std::stable_sort(history.begin(), history.end(), [](const Clip &a, const Clip &b) { return a.usedAt > b.usedAt; });
    return history;
}

QMenu *makeNativeHistoryItemsMenu(const MenuContent &content, const CommandLookup &commands, QWidget *parent)
{
    const QList<Clip> history = sortedHistory(content.clips);
    QMenu *menu = newMenu(parent);
    if (history.isEmpty()) {
        if (content.storageNotice)
            addCommand(menu, MenuCommand::storageStatus, content, commands);
        else
            addDisabled(menu, MenuTexts::noHistory);
        return menu;
    }
    const HistoryGrouping first(history.size(), content.historyGroupSize, 0);
    const qsizetype size = first.size();
    appendClipItems(slice(history, 0, size), menu);
    const qsizetype pageCount = (history.size() + size - 1) / size;
    if (pageCount <= 1)
        return menu;
    // The earlier groups and their items are made when their menus are about
    // to show.
    QMenu *earlier = newMenu(menu, MenuTexts::earlierHistoryMenu);
    fillWhenShown(earlier, [history, size, pageCount](QMenu *groups) {
        for (qsizetype page = 1; page < pageCount; ++page) {
            const HistoryGrouping grouping(history.size(), int(size), page);
            QMenu *group = newMenu(groups, grouping.label());
            fillWhenShown(group, [history, size, page](QMenu *items) {
                appendClipItems(slice(history, page * size, (page + 1) * size), items);
            });
            addSubmenu(groups, grouping.label(), group);
        }
    });
    menu->addSeparator();
    addSubmenu(menu, MenuTexts::earlierHistoryItem, earlier);
    return menu;
}

void appendTemplatePage(const QList<Clip> &clips, int page, QMenu *menu)
{
    appendClipItems(
        slice(clips, qsizetype(page) * templatePageSize, qsizetype(page) * templatePageSize + templatePageSize), menu);
    const qsizetype pageCount = (clips.size() + templatePageSize - 1) / templatePageSize;
    if (page + 1 < pageCount) {
        QMenu *next = newMenu(menu, MenuTexts::nextTemplatesMenu);
        appendTemplatePage(clips, page + 1, next);
        addSubmenu(menu, MenuTexts::nextTemplatesItem, next);
    }
}

void appendTemplateFolderPage(const QList<Clip> &templates, const QStringList &folders, int page, QMenu *menu)
{
    const qsizetype start = qsizetype(page) * folderPageSize;
    const qsizetype end = std::min<qsizetype>(start + folderPageSize, folders.size());
    for (qsizetype i = start; i < end; ++i) {
        const QString &folder = folders.at(i);
        QList<Clip> list;
        for (const Clip &clip : templates) {
            if (clip.folder == folder)
                list.append(clip);
        }
        if (list.isEmpty())
            continue;
        QMenu *folderMenu = newMenu(menu, folder);
        appendTemplatePage(list, 0, folderMenu);
        addSubmenu(menu, menuText(MenuTexts::folderItem(folder, list.size())), folderMenu);
    }
    if (start + folderPageSize < folders.size()) {
        QMenu *next = newMenu(menu, MenuTexts::nextFoldersMenu);
        appendTemplateFolderPage(templates, folders, page + 1, next);
        addSubmenu(menu, MenuTexts::nextFoldersItem, next);
    }
}

void appendTemplateItems(const MenuContent &content, QMenu *menu)
{
    if (content.templates.isEmpty()) {
        addDisabled(menu, MenuTexts::noTemplates);
        return;
    }
    appendTemplateFolderPage(content.templates, content.folders, 0, menu);
}

bool commandEnabled(MenuCommand command, const MenuContent &content)
{
    switch (command) {
    case MenuCommand::resetHistory: return content.resetAvailable && content.historyCount() > 0;
    case MenuCommand::ocr: return content.captureAvailable && content.ocrEnabled && !content.busy;
    case MenuCommand::qr: return content.captureAvailable && content.qrEnabled && !content.busy;
    case MenuCommand::color:
    case MenuCommand::image: return content.captureAvailable;
    case MenuCommand::checkForUpdates: return content.updates && content.updates->canCheck;
    default: return true;
    }
}

QString commandText(MenuCommand command, const MenuContent &content)
{
    switch (command) {
    case MenuCommand::itemPaste: return MenuTexts::paste;
    case MenuCommand::itemCopy: return MenuTexts::copy;
    case MenuCommand::itemPreview: return MenuTexts::preview;
    case MenuCommand::itemTemplate: return MenuTexts::saveTemplate;
    case MenuCommand::showHistory: return MenuTexts::openHistory;
    case MenuCommand::templates: return MenuTexts::openTemplates;
    case MenuCommand::newTemplate: return MenuTexts::newTemplate;
    case MenuCommand::historyMenu: return MenuTexts::history;
    case MenuCommand::templatesMenu: return MenuTexts::pasteFromTemplates(content.templates.size());
    case MenuCommand::ocr: return MenuTexts::captureText;
    case MenuCommand::qr: return MenuTexts::captureQR;
    case MenuCommand::color: return MenuTexts::captureColor;
    case MenuCommand::image: return MenuTexts::captureImage;
    case MenuCommand::settings: return MenuTexts::settings;
    case MenuCommand::resetHistory: return MenuTexts::resetHistory;
    case MenuCommand::checkForUpdates:
        return content.updates && content.updates->scheduledVersion
            ? MenuTexts::updateAvailable(*content.updates->scheduledVersion)
            : MenuTexts::checkForUpdates;
    case MenuCommand::quit: return menuText(MenuTexts::quit(content.displayName));
    case MenuCommand::storageStatus: return menuText(content.storageNotice.value_or(QString()));
    case MenuCommand::none: break;
    }
    return QString();
}

QString hotKeyText(MenuCommand command, const MenuContent &content)
{
    const auto found = content.hotKeys.constFind(command);
    return found == content.hotKeys.cend() ? QString() : KeyCodes::bindingDisplayText(found->key, found->modifiers);
}

QKeySequence menuKeys(MenuCommand command)
{
    switch (command) {
    case MenuCommand::showHistory: return QKeySequence(Qt::CTRL | Qt::Key_F);
    case MenuCommand::settings: return QKeySequence(Qt::CTRL | Qt::Key_Comma);
    case MenuCommand::quit: return QKeySequence(Qt::CTRL | Qt::Key_Q);
    default: return QKeySequence();
    }
}

void setUpCommandItem(QAction *action, MenuCommand command, const MenuContent &content)
{
    QString text = commandText(command, content);
    const QKeySequence keys = menuKeys(command);
    action->setShortcut(keys);
    // Shown in the glyph form of the global hot keys beside them, so the key
    // column speaks one way ("⌃F", not "Ctrl+F").
    if (const QString shown = keys.isEmpty() ? QString() : KeyCodes::combinationDisplayText(keys[0]); !shown.isEmpty())
        text += QLatin1Char('\t') + shown;
    // The global hot key of the command beside its title, answered by the open menu.
    const auto hotKey = content.hotKeys.constFind(command);
    if (hotKey != content.hotKeys.cend())
        text += QLatin1Char('\t') + hotKeyText(command, content);
    action->setProperty(hotKeyProperty, hotKey != content.hotKeys.cend() ? packed(*hotKey) : QVariant());
    action->setText(text);
    action->setProperty(commandProperty, QVariant::fromValue(command));
    action->setEnabled(commandEnabled(command, content));
}

QMenu *makeStatusMenu(const MenuContent &content, const CommandLookup &commands, QWidget *parent)
{
    QMenu *menu = newMenu(parent);
    for (const MenuCommand command : {MenuCommand::showHistory, MenuCommand::templates, MenuCommand::newTemplate})
        addCommand(menu, command, content, commands);
    menu->addSeparator();
    addSubmenu(menu, MenuTexts::history, makeNativeHistoryItemsMenu(content, commands, menu));
    QMenu *templates = newMenu(menu);
    appendTemplateItems(content, templates);
    addSubmenu(menu, MenuTexts::pasteFromTemplates(content.templates.size()), templates);
    addCommand(menu, MenuCommand::resetHistory, content, commands);
    menu->addSeparator();
    // The capture items show their global hot keys, as they are recorded now.
    for (const MenuCommand capture : {MenuCommand::ocr, MenuCommand::qr, MenuCommand::color, MenuCommand::image})
        addCommand(menu, capture, content, commands);
    menu->addSeparator();
    addCommand(menu, MenuCommand::settings, content, commands);
    if (content.updates)
        addCommand(menu, MenuCommand::checkForUpdates, content, commands);
    addCommand(menu, MenuCommand::quit, content, commands);
    return menu;
}

QMenu *makeTemplatesShortcutMenu(const MenuContent &content, const CommandLookup &commands, QWidget *parent)
{
    QMenu *menu = newMenu(parent);
    addCommand(menu, MenuCommand::templates, content, commands);
    addCommand(menu, MenuCommand::newTemplate, content, commands);
    menu->addSeparator();
    appendTemplateItems(content, menu);
    return menu;
}

void holdInputWhileOpen(QMenu *menu)
{
    static constexpr const char *installed = "ostrelInputGrabber";
    if (!menu || menu->property(installed).toBool())
        return;
    menu->setProperty(installed, true);
    new InputGrabber(menu);
}

QMenu *makeItemActionsMenu(const Clip &clip, QWidget *parent)
{
    QMenu *menu = newMenu(parent);
    const QString id = idString(clip.id);
    for (const auto &[title, command] :
         {std::pair{MenuTexts::paste, MenuCommand::itemPaste}, std::pair{MenuTexts::copy, MenuCommand::itemCopy},
          std::pair{MenuTexts::preview, MenuCommand::itemPreview},
          std::pair{MenuTexts::saveTemplate, MenuCommand::itemTemplate}})
        addClipCommand(menu, title, command)->setData(id);
    return menu;
}

} // namespace NativeMenus
} // namespace ostrel
