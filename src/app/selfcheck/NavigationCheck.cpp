/*
 * Runs a scripted session on the quick palette and the model's editing, and records twenty
 * Booleans. verify first sets light appearance, turns link preview off and sets four folders. It
 * saves two templates and one history clip, sends key events through Paths::key, checks the
 * palette's selection after each step and takes two panel pictures. It then drops a folder and a
 * template through TemplateDrag, moves templates between folders, deletes, restores and clears
 * history, and checks that the orders held in the template menu and in a JSON round trip of the
 * preferences. Moves, reorders, undo and clear go through Paths, so a test can swap each one out.
 */
#include "app/selfcheck/NavigationCheck.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckProbe.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/views/templates/TemplateDrag.h"
#include "core/pasteboard/Pasteboard.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <memory>

namespace ostrel::NavigationCheck {

namespace {

using Kind = Expectation::Kind;

const QString source = QStringLiteral("取得元不明");
const QString sns = QStringLiteral("SNS");
const QString profile = QStringLiteral("Profile");
const QString framer = QStringLiteral("Framer");
const QString unclassified = QStringLiteral("未分類");

// The polling of a drop: 20 iterations of at most 20 ms each.
constexpr int dropPolls = 20;
constexpr int dropPollMs = 20;

// Only actualExternalPasteTested declares an explicit expected kind here, isFalse.
struct Keys : RecordKeys {
    Key templateMenuUsesSavedOrder{this, "templateMenuUsesSavedOrder"};
    Key templateOrderPersists{this, "templateOrderPersists"};
    Key folderSelected{this, "folderSelected"};
    Key rightEntersFolder{this, "rightEntersFolder"};
    Key leftReturnsToFolder{this, "leftReturnsToFolder"};
    Key downSelectsNextFolder{this, "downSelectsNextFolder"};
    Key commandOneSelectsHistory{this, "commandOneSelectsHistory"};
    Key historyStartsAtGroups{this, "historyStartsAtGroups"};
    Key leftReturnsToGroups{this, "leftReturnsToGroups"};
    Key controlTabSwitches{this, "controlTabSwitches"};
    Key returnCopiesSelectedFixture{this, "returnCopiesSelectedFixture"};
    Key folderReorder{this, "folderReorder"};
    Key folderOrderPersists{this, "folderOrderPersists"};
    Key templateMovedPreservingContents{this, "templateMovedPreservingContents"};
    Key invalidFolderRejected{this, "invalidFolderRejected"};
    Key historyFolderMoveRejected{this, "historyFolderMoveRejected"};
    Key singleHistoryDelete{this, "singleHistoryDelete"};
    Key undoHistoryDelete{this, "undoHistoryDelete"};
    Key clearPreservesTemplatesAndClipboard{this, "clearPreservesTemplatesAndClipboard"};
    // The check never pastes into another application.
    Key actualExternalPasteTested{this, "actualExternalPasteTested", Kind::isFalse};
};

const Keys &keys() { return RecordKeys::of<Keys>(); }

// Every fixture is built from plain text and carries the same source string.
Clip fixture(const QString &text) { return Clip::fromText(text, source); }

Clip templateFixture(const QString &name, const QString &folder, const QString &text, const QStringList &tags = {})
{
    // A text fixture turned into a template with the given name, folder and tags.
    return fixture(text).asTemplate(name, folder, tags);
}

std::optional<Clip> clipWithId(const AppModel &model, const QUuid &id)
{
    const QList<Clip> &clips = model.clips();
    // A linear search over all of the model's clips, templates and history alike; the match is
    // returned as a copy.
    const auto found = std::find_if(clips.cbegin(), clips.cend(), [&](const Clip &clip) { return clip.id == id; });
    return found == clips.cend() ? std::nullopt : std::optional<Clip>(*found);
}

bool selectedText(const AppModel &model, const QString &text)
{
    const std::optional<Clip> clip = model.palette().selectedQuickClip();
    // False when nothing is selected or when the selected clip's text differs.
    return clip && clip->text == text;
}

// The preferences written out as JSON and read back; none when either step fails.
std::optional<Preferences> roundTrip(const Preferences &preferences)
{
    const QByteArray bytes = preferences.encoded();
    // An empty encoding is treated as a failed write.
    if (bytes.isEmpty())
        return std::nullopt;
    Result<Preferences> decoded = Preferences::decode(bytes);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QList<QUuid> idsOf(const QList<Clip> &clips)
{
    QList<QUuid> ids;
    // Keeps the clips' order, which is what the decoded templateOrder is compared against.
    ids.reserve(clips.size());
    for (const Clip &clip : clips)
        ids.append(clip.id);
    return ids;
}

// 20 iterations that each wait 20 ms while `done` does not hold (at most 0.4 s).
void poll(const std::function<bool()> &done)
{
    // All 20 rounds always run, but once done holds a round only re-checks it; poll returns
    // nothing, so each caller tests the outcome again itself.
    for (int i = 0; i < dropPolls; ++i) {
        if (!done())
            SelfCheckRun::wait(dropPollMs);
    }
}

// The string data of the items of the submenu of the first top-level item of
// the templates menu whose title begins with "<folder>（"; none without one.
std::optional<QStringList> templateMenuIds(AppDelegate &shell, const QString &folder)
{
    std::unique_ptr<QMenu> menu(NativeMenus::makeTemplatesShortcutMenu(shell.menuContent()));
    if (!menu)
        return std::nullopt;
    for (QAction *action : menu->actions()) {
        // Only the first matching folder item counts; if it has no submenu the result is none,
        // with no further search.
        if (!action->text().startsWith(folder + QStringLiteral("（")))
            continue;
        if (!action->menu())
            return std::nullopt;
        QStringList ids;
        for (const QAction *item : action->menu()->actions()) {
            // Items without string data are left out of the list.
            if (item->data().typeId() == QMetaType::QString)
                ids.append(item->data().toString());
        }
        return ids;
    }
    return std::nullopt;
}

} // namespace

QList<Expectation> expectations(const QStringList &arguments) { return keys().table(arguments); }

const QStringList &snapshots()
{
    // Built once: the names of the two panel pictures that verify takes.
    static const QStringList names{foldersSnapshot, itemsSnapshot};
    return names;
}

Paths realPaths(AppDelegate &shell)
{
    AppModel &model = *shell.model();
    Paths paths;
    // False when the shell has no palette. These lambdas hold the shell and model by reference, so
    // the paths must not outlive them.
    paths.key = [&shell](QKeyEvent *event) { return shell.palette() && shell.palette()->handle(event); };
    paths.moveTemplate = [&model](QUuid id, const QString &folder) { return model.editing().moveTemplate(id, folder); };
    paths.reorderFolder = [&model](const QString &moved, const QString &target, std::optional<bool> insertAfter) {
        model.editing().reorderFolder(moved, target, insertAfter);
    };
    paths.reorderTemplate = [&model](QUuid moved, QUuid target, std::optional<bool> insertAfter) {
        model.editing().reorderTemplate(moved, target, insertAfter);
    };
    paths.undoDelete = [&model] { model.editing().undoDelete(); };
    paths.clearHistory = [&model] { model.editing().clearHistory(); };
    return paths;
}

QJsonObject verify(SelfCheckRun &run) { return verify(run, realPaths(run.shell())); }

QJsonObject verify(SelfCheckRun &run, const Paths &paths)
{
    AppDelegate &shell = run.shell();
    AppModel &model = run.model();
    QuickPalette &palette = model.palette();
    const Keys &k = keys();
    CheckRecord record(run, QStringLiteral("navigation"), k);
    const auto step = [&record](const char *name) { record.step(QString::fromLatin1(name)); };
    // Literal key events, as the keyboard sends them inside our windows (Ctrl
    // stands for the command key), delivered straight to the panel's handler.
    const auto key = [&paths](int code, Qt::KeyboardModifiers modifiers) {
        // A stack event handled at once; with no key path nothing happens, so the navigation keys
        // fail.
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        if (paths.key)
            paths.key(&event);
    };
    const auto panelSnapshot = [&run, &shell](const QString &name) {
        if (PaletteController *controller = shell.palette())
            run.snapshot(name, controller->panel()); // a picture that cannot be made is missing at the end
    };

    step("preferences");
    // Each change is applied to a fresh copy of the current preferences and set separately, so
    // every setPreferences call builds on the earlier ones.
    for (const auto &change : std::initializer_list<std::function<void(Preferences &)>>{
             [](Preferences &p) { p.appearance = Preferences::Appearance::light; },
             [](Preferences &p) { p.linkPreview = Preferences::LinkPreview::off; },
             [](Preferences &p) {
                 // The order is SNS, Profile, Framer, unclassified; the folder drop later expects
                 // Framer to move to the front.
                 p.folders = QStringList{sns, profile, framer, unclassified};
             },
         }) {
        Preferences next = model.preferences();
        change(next);
        model.setPreferences(next);
    }

    step("fixtures");
    const Clip instagram = templateFixture(QStringLiteral("Instagram"), sns, QStringLiteral("SNS fixture"));
    // Two templates in different folders and one history clip; the keys below look for their
    // texts.
    model.editing().saveTemplate(instagram);
    model.editing().saveTemplate(templateFixture(QStringLiteral("Site"), profile, QStringLiteral("Profile fixture")));
    model.history().addHistory(fixture(QStringLiteral("History fixture")), false);

    step("keys");
    if (PaletteController *controller = shell.palette())
        controller->togglePanel(true, false, false);
    // Ctrl+2 followed by Down must leave the folder list showing with SNS selected.
    key(Qt::Key_2, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::NoModifier);
    record.put(k.folderSelected, palette.showsQuickFolders() && palette.selectedFolder() == sns);
    // 0.3 s pass before each picture is taken.
    SelfCheckRun::wait(300);
    panelSnapshot(foldersSnapshot);

    key(Qt::Key_Right, Qt::NoModifier);
    record.put(k.rightEntersFolder, palette.quickFolder() == sns && selectedText(model, QStringLiteral("SNS fixture")));
    // Return on the SNS fixture must put its text on the pasteboard.
    key(Qt::Key_Return, Qt::NoModifier);
    record.put(k.returnCopiesSelectedFixture, SelfCheckProbe::pasteboardString(model) == QStringLiteral("SNS fixture"));
    SelfCheckRun::wait(300);
    panelSnapshot(itemsSnapshot);

    key(Qt::Key_Left, Qt::NoModifier);
    record.put(k.leftReturnsToFolder, palette.showsQuickFolders() && palette.selectedFolder() == sns);
    // Down moves to the next folder, Profile, and Right enters it.
    key(Qt::Key_Down, Qt::NoModifier);
    key(Qt::Key_Right, Qt::NoModifier);
    record.put(k.downSelectsNextFolder,
               palette.quickFolder() == profile && selectedText(model, QStringLiteral("Profile fixture")));
    key(Qt::Key_1, Qt::ControlModifier);
    // Ctrl+1 switches to history, which must start at its groups with no clip selected.
    record.put(k.historyStartsAtGroups, palette.showsQuickHistoryGroups() && !palette.selectedQuickClip());
    key(Qt::Key_Down, Qt::NoModifier);
    key(Qt::Key_Right, Qt::NoModifier);
    record.put(k.commandOneSelectsHistory,
               !palette.templateScope() && selectedText(model, QStringLiteral("History fixture")));
    key(Qt::Key_Left, Qt::NoModifier);
    // Left from the history clip must return to the groups with group 0 selected.
    record.put(k.leftReturnsToGroups, palette.showsQuickHistoryGroups() && palette.selectedHistoryGroup() == 0);
    key(Qt::Key_Tab, Qt::ControlModifier);
    // Ctrl+Tab must switch back to the template scope.
    record.put(k.controlTabSwitches, palette.templateScope());

    step("folder drop");
    bool folderDropped = false;
    {
        const std::unique_ptr<QMimeData> payload(TemplateDrag::payload(framer, TemplateDrag::Type::folder));
        // Only the folder handler is given; it reorders the dropped folder against SNS with no
        // side chosen.
        folderDropped = TemplateDrag::receive(payload.get(), &model, {}, [&paths](const QString &name) {
            if (paths.reorderFolder)
                paths.reorderFolder(name, sns, std::nullopt);
        });
    }
    // Waits up to 0.4 s for Framer to become the first folder.
    poll([&model] { return !model.folders().isEmpty() && model.folders().first() == framer; });
    // Requires that receive accepted the payload and that the whole order is Framer, SNS, Profile,
    // unclassified.
    record.put(k.folderReorder, folderDropped && model.folders() == QStringList{framer, sns, profile, unclassified});
    {
        const std::optional<Preferences> decoded = roundTrip(model.preferences());
        // The folder order must survive encoding and decoding the preferences.
        record.put(k.folderOrderPersists, decoded && decoded->folders == model.folders());
    }

    step("move");
    const Clip moveMe = templateFixture(QStringLiteral("Move me"), unclassified, QStringLiteral("Unclassified fixture"),
                                        {QStringLiteral("keep")});
    model.editing().saveTemplate(moveMe);
    {
        // The move must report success and keep the text, representations and tags; only the
        // folder changes, to Framer.
        const bool moved = paths.moveTemplate && paths.moveTemplate(moveMe.id, framer);
        const std::optional<Clip> stored = clipWithId(model, moveMe.id);
        record.put(k.templateMovedPreservingContents,
                   moved && stored && stored->folder == framer && stored->text == moveMe.text
                       && stored->representations == moveMe.representations && stored->tags == moveMe.tags);
        // True only when moving to a folder that is not in the list does not report success.
        record.put(k.invalidFolderRejected,
                   !(paths.moveTemplate && paths.moveTemplate(moveMe.id, QStringLiteral("missing"))));
    }
    std::optional<Clip> history;
    {
        const QList<Clip> &clips = model.clips();
        // The first non-template clip is the history fixture added earlier.
        const auto found
            = std::find_if(clips.cbegin(), clips.cend(), [](const Clip &clip) { return !clip.isTemplate; });
        if (found != clips.cend())
            history = *found;
    }
    // Without the history fixture the keys that depend on it are false.
    record.put(k.historyFolderMoveRejected,
               history && !(paths.moveTemplate && paths.moveTemplate(history->id, framer)));

    step("delete");
    if (history)
        model.editing().remove(*history);
    // By now there are three templates (Instagram, Site, Move me), so this count shows that no
    // template went with the deleted history clip.
    record.put(k.singleHistoryDelete, history && model.editing().historyCount() == 0 && model.templates().size() == 3);
    if (paths.undoDelete)
        paths.undoDelete();
    // Undo must bring back a clip with the same id.
    record.put(k.undoHistoryDelete, history && clipWithId(model, history->id).has_value());
    // Read before clearing, so any clipboard write during the clear shows up as a changed count.
    const qint64 changeCount = model.pasteboard().changeCount();
    if (paths.clearHistory)
        paths.clearHistory();
    record.put(k.clearPreservesTemplatesAndClipboard,
               model.editing().historyCount() == 0 && model.templates().size() == 3
                   && model.pasteboard().changeCount() == changeCount);
    if (history)
        model.history().addHistory(*history, false);

    step("template drop");
    // Instagram's id is the drop target; without it the drop handler does nothing and the menu key
    // fails.
    std::optional<QUuid> instagramId;
    {
        const QList<Clip> templates = model.templates();
        const auto found = std::find_if(templates.cbegin(), templates.cend(),
                                        [](const Clip &clip) { return clip.name == QStringLiteral("Instagram"); });
        if (found != templates.cend())
            instagramId = found->id;
    }
    const Clip priority = templateFixture(QStringLiteral("Priority"), sns, QStringLiteral("Priority fixture"));
    // Priority is saved into SNS after Instagram; the drop must put it ahead of Instagram.
    model.editing().saveTemplate(priority);
    bool templateDropped = false;
    {
        const std::unique_ptr<QMimeData> payload(
            TemplateDrag::payload(NativeMenus::idString(priority.id), TemplateDrag::Type::item));
        // Only the item handler is given; it reorders the dropped id against Instagram with no
        // side chosen.
        templateDropped = TemplateDrag::receive(payload.get(), &model,
                                                [&paths, instagramId](QUuid dropped) {
                                                    if (paths.reorderTemplate && instagramId)
                                                        paths.reorderTemplate(dropped, *instagramId, std::nullopt);
                                                },
                                                {});
    }
    // Waits up to 0.4 s for Priority to become the first SNS template.
    poll([&model, &priority] {
        const QList<Clip> templates = model.templates();
        const auto first
            = std::find_if(templates.cbegin(), templates.cend(), [](const Clip &clip) { return clip.folder == sns; });
        return first != templates.cend() && first->id == priority.id;
    });

    step("templates menu");
    {
        const std::optional<QStringList> ids = templateMenuIds(shell, sns);
        // The SNS submenu must list exactly Priority and then Instagram, by id string.
        record.put(k.templateMenuUsesSavedOrder,
                   templateDropped && instagramId && ids
                       && *ids == QStringList{NativeMenus::idString(priority.id), NativeMenus::idString(*instagramId)});
    }
    {
        const std::optional<Preferences> decoded = roundTrip(model.preferences());
        // The decoded preferences must carry a template order equal to the model's current
        // template ids, in the same order.
        record.put(k.templateOrderPersists,
                   decoded && decoded->templateOrder && *decoded->templateOrder == idsOf(model.templates()));
    }
    // The check never pastes into another application (a paste keystroke
    // asked for anyway fails the run at its end, as in every mode).
    record.put(k.actualExternalPasteTested, false);
    return record.record();
}

} // namespace ostrel::NavigationCheck
