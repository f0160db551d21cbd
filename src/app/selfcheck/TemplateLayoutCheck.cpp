/*
 * Runs the template layout self-check against the live shell and model, writing one record under
 * recordKey. It swaps in 212 fixture clips, steps the quick palette through four states, and
 * measures the search and scope header in each. It then tries a click on an empty template, checks
 * that the settings window paints opaque, and saves a named empty draft from the editor window.
 * The calls that could fail go through Paths so tests can replace them. The kept clips and visible
 * rows are written back before the verdicts are put into the record.
 */
#include "app/selfcheck/TemplateLayoutCheck.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckRun.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/views/templates/EditorWindowController.h"
#include "app/views/templates/TemplateDraft.h"
#include "core/pasteboard/Pasteboard.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QLayout>
#include <QScreen>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace ostrel::TemplateLayoutCheck {

namespace {

const QString fixtureSource = QStringLiteral("取得元不明");

using Kind = Expectation::Kind;

// The record of one palette state: its frames, and the header inside the
// panel and the panel on its screen (the frames are judged through the keys
// "fixedSearchAcrossStates" and "fixedScopeAcrossStates" of the check's record).
struct StateKeys : RecordKeys {
    Key headerVisible{this, "headerVisible"};
    Key screenContainsPanel{this, "screenContainsPanel"};
    Key state{this, "state", Kind::data};
    Key window{this, "window", Kind::data};
    Key search{this, "search", Kind::data};
    Key scope{this, "scope", Kind::data};
};

const StateKeys &stateKeys() { return RecordKeys::of<StateKeys>(); }

QList<Expectation> stateExpectations(const QStringList &arguments) { return stateKeys().table(arguments); }

struct Keys : RecordKeys {
    Key fixedSearchAcrossStates{this, "fixedSearchAcrossStates"};
    Key fixedScopeAcrossStates{this, "fixedScopeAcrossStates"};
    Key templateWindowOpaque{this, "templateWindowOpaque"};
    Key emptyDraftSaved{this, "emptyDraftSaved"};
    Key emptyDraftClickOpensEditorWithoutCopy{this, "emptyDraftClickOpensEditorWithoutCopy"};
    // Each entry of this array is one Measure record, checked against stateExpectations.
    Key states{this, "states", Kind::records, &stateExpectations};
};

const Keys &keys() { return RecordKeys::of<Keys>(); }
// Templates 1–7 are filed under this folder and 8–12 under profileFolder; the saved draft must
// land here too.
const QString snsFolder = QStringLiteral("SNS");
const QString profileFolder = QStringLiteral("Profile");

// The palette states, measured in this order (the name is also the snapshot's).
struct PaletteState {
    QString name;
    bool templates;
    QString search;
};

const QList<PaletteState> &paletteStates()
{
    // Each state after the first is reached by applying its scope and search to the state before.
    // history-return comes last so the header is measured again after leaving the templates.
    static const QList<PaletteState> states{
        {QStringLiteral("history-200"), false, QString()},
        {QStringLiteral("templates-12"), true, QString()},
        {QStringLiteral("search-empty"), true, QStringLiteral("no-match")},
        {QStringLiteral("history-return"), false, QString()},
    };
    return states;
}

const QString templatesWindowSnapshot = QStringLiteral("templates-window");
const QString templatesMinimumSnapshot = QStringLiteral("templates-minimum");
const QString editorSnapshot = QStringLiteral("template-editor");
const QString editorMinimumSnapshot = QStringLiteral("template-editor-minimum");

// The committed fixture list: 200 history clips, then 12 empty templates.
QList<Clip> fixtureClips()
{
    QList<Clip> clips;
    // 200 history clips plus 12 templates; verifyWith relies on index 200 being Template 1.
    clips.reserve(212);
    for (int n = 1; n <= 200; ++n)
        clips.append(Clip::fromText(QStringLiteral("History fixture %1 — 日本語の長いタイトルと内容の確認").arg(n),
                                    fixtureSource));
    for (int n = 1; n <= 12; ++n)
        clips.append(Clip::fromText(QString(), fixtureSource)
                         .asTemplate(QStringLiteral("Template %1").arg(n), n <= 7 ? snsFolder : profileFolder, {}));
    return clips;
}

void setVisibleRows(AppModel &model, qint64 rows)
{
    // Preferences are replaced as a whole, so the current ones are copied and only visibleRows is
    // changed.
    Preferences preferences = model.preferences();
    preferences.visibleRows = rows;
    model.setPreferences(preferences);
}

// The layout the window would get before it is next drawn, done now.
void layOut(QWidget *window)
{
    if (!window)
        return;
    window->ensurePolished();
    if (QLayout *layout = window->layout())
        layout->activate();
    // Flushes queued layout requests for all objects, so the frames read right after reflect the
    // state just set rather than the previous one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// One palette state as measured, with whether each header element was found
// (visible, with a frame that is not empty).
struct Measure {
    QJsonObject record;
    bool searchFound = false;
    bool scopeFound = false;
};

Measure measure(QWidget *panel, const QString &state)
{
    QAccessibleInterface *element = panel ? QAccessible::queryAccessibleInterface(panel) : nullptr;
    const QRect window = SelfCheckElements::frame(element);
    const QRect search = SelfCheckElements::frame(SelfCheckElements::find(searchIdentifier, element));
    const QRect scope = SelfCheckElements::frame(SelfCheckElements::find(scopeIdentifier, element));
    QScreen *screen = panel ? panel->screen() : nullptr;
    // With no screen, visible is a null QRect, which contains no rectangle, so screenContainsPanel
    // comes out false.
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const StateKeys &k = stateKeys();
    Measure m;
    m.searchFound = !search.isEmpty();
    m.scopeFound = !scope.isEmpty();
    m.record.insert(k.state.name(), state);
    m.record.insert(k.window.name(), frameText(window));
    m.record.insert(k.search.name(), frameText(search));
    m.record.insert(k.scope.name(), frameText(scope));
    // The whole panel must lie within the screen's available geometry, not merely overlap it.
    m.record.insert(k.screenContainsPanel.name(), !window.isEmpty() && visible.contains(window));
    // Both header elements must be found and lie wholly inside the panel's frame.
    m.record.insert(k.headerVisible.name(),
                    m.searchFound && m.scopeFound && window.contains(search) && window.contains(scope));
    return m;
}

// True when the element was found with a frame in every state and every state
// gives the same frame: an element that is missing (or hidden) everywhere gives
// the same empty frame four times, which is no fixed header.
bool fixedAcross(const QList<Measure> &measures, const RecordKeys::Key &key, bool Measure::*found)
{
    // Distinct frame texts across the states; frameText gives equal texts for equal frames.
    QSet<QString> texts;
    for (const Measure &m : measures) {
        if (!(m.*found))
            return false;
        const QJsonValue value = m.record.value(key.name());
        if (value.isString())
            texts.insert(value.toString());
    }
    // For example, four states all at "{{12, 8}, {320, 28}}" give one text and true; a search
    // field that moves in a single state gives two texts and false.
    return texts.size() == 1;
}

// The settings window covers what lies behind it: not faded, and every pixel
// of what it paints fully opaque (a translucent window, or a background brush
// with transparent parts, leaves pixels the desktop shows through).
bool opaqueWindow(QWidget *window)
{
    // A faded window fails before any grab is made.
    if (!window || window->windowOpacity() < 1.0)
        return false;
    layOut(window);
    // Converting to ARGB32 gives one QRgb per pixel with a readable alpha; opaque formats convert
    // with alpha 255.
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

bool savedAsEmptyTemplate(const AppModel &model)
{
    const QList<Clip> templates = model.templates();
    return std::any_of(templates.cbegin(), templates.cend(), [](const Clip &clip) {
        // The saved template is matched by the fixture name, the SNS folder and an empty body.
        return clip.name == draftName && clip.folder == snsFolder && clip.isEmptyTemplate();
    });
}

// The editor the shell opened last, when it is a window editing `clip`.
std::shared_ptr<EditorWindowController> lastEditorOf(AppDelegate &shell, const Clip &clip)
{
    const QList<std::shared_ptr<TemplateEditor>> &editors = shell.templateEditors();
    if (editors.isEmpty())
        return nullptr;
    // Only the newest editor is inspected; the cast yields null when it is not a window editor,
    // and the draft must come from this clip's id.
    auto editor = std::dynamic_pointer_cast<EditorWindowController>(editors.last());
    return editor && editor->draft().original().id == clip.id ? editor : nullptr;
}

} // namespace

QString frameText(const QRect &frame)
{
    // For example, QRect(10, 20, 300, 40) gives "{{10, 20}, {300, 40}}".
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

QList<Expectation> expectations(const QStringList &arguments) { return keys().table(arguments); }

const QStringList &snapshots()
{
    // Built once: the four palette-state names in measuring order, then the four window snapshots.
    static const QStringList names = [] {
        QStringList list;
        for (const PaletteState &state : paletteStates())
            list.append(state.name);
        list << templatesWindowSnapshot << templatesMinimumSnapshot << editorSnapshot << editorMinimumSnapshot;
        return list;
    }();
    return names;
}

Paths realPaths(AppModel &model)
{
    Paths paths;
    paths.copy
        = [&model](const Clip &clip) { return model.copy(clip, {.plain = false, .imageOnly = false, .paste = true}); };
    paths.save = [](TemplateEditor &editor) { return editor.save(); };
    return paths;
}

QJsonObject verify(SelfCheckRun &run) { return verifyWith(run, realPaths(run.model())); }

QJsonObject verifyWith(SelfCheckRun &run, const Paths &paths)
{
    AppDelegate &shell = run.shell();
    AppModel &model = run.model();
    QuickPalette &palette = model.palette();
    const Keys &k = keys();
    CheckRecord record(run, recordKey, k);
    const auto step = [&record](const QString &name) { record.step(name); };
    const auto arrange = [&paths](const QString &state) {
        if (paths.arrange)
            paths.arrange(state);
    };

    // Setup.
    step(QStringLiteral("setup"));
    // Kept so the restore step can put the user's clips and row count back.
    const QList<Clip> keptClips = model.clips();
    const qint64 keptRows = model.preferences().visibleRows;
    setVisibleRows(model, 12);
    const QList<Clip> fixtures = fixtureClips();
    // Replaces the model's clips with the fixtures; keptClips is committed again in the restore
    // step.
    model.commit(fixtures);
    model.clearNotice();
    shell.palette()->togglePanel(true, false, false);
    palette.switchQuickScope(false);
    palette.setQuery(QString());
    const QList<Clip> items = palette.quickItems();
    // Selects the oldest quick item when there is one, and clears the selection when the list is
    // empty.
    model.previewState().setSelectedID(items.isEmpty() ? std::nullopt : std::optional<QUuid>(items.last().id));
    arrange(paletteStates().first().name);
    SelfCheckRun::wait(350);

    // The four palette states.
    QList<Measure> measures;
    const QList<PaletteState> &states = paletteStates();
    // Each pass measures and snapshots the current state, then sets up the next; the break after
    // the last state leaves the palette unchanged.
    for (qsizetype i = 0; i < states.size(); ++i) {
        step(states.at(i).name);
        QWidget *panel = shell.palette()->panel();
        layOut(panel);
        measures.append(measure(panel, states.at(i).name));
        run.snapshot(states.at(i).name, panel);
        if (i + 1 == states.size())
            break;
        const PaletteState &next = states.at(i + 1);
        palette.switchQuickScope(next.templates);
        palette.setQuery(next.search);
        arrange(next.name);
        SelfCheckRun::wait(350);
    }

    // Clicking an empty template opens its editor and copies nothing.
    record.step(k.emptyDraftClickOpensEditorWithoutCopy);
    // Index 200 is Template 1, the first template after the 200 history clips.
    const Clip &firstTemplate = fixtures.at(200);
    // A copy that reached the pasteboard would change this count, even if the copy path reported
    // false.
    const qint64 changeCount = model.pasteboard().changeCount();
    const bool copied = paths.copy ? paths.copy(firstTemplate) : false;
    const bool clickOpensEditor
        = !copied && model.pasteboard().changeCount() == changeCount && lastEditorOf(shell, firstTemplate) != nullptr;
    // Closes the editor the click opened, so it cannot be taken for the editor opened later for
    // editorFixture.
    if (!shell.templateEditors().isEmpty()) {
        const std::shared_ptr<TemplateEditor> editor = shell.templateEditors().last();
        if (editor->isOpen())
            editor->discard(); // marked saved, so closing asks nothing
    }
    shell.showTemplates();
    SelfCheckRun::wait(400);

    // The template manager page, at its size and at its minimum size.
    record.step(k.templateWindowOpaque);
    run.snapshot(templatesWindowSnapshot, shell.settingsWindow());
    // Shrinks the window before the "templates-minimum" snapshot; the opacity test below grabs it
    // at this size.
    if (QWidget *window = shell.settingsWindow())
        window->resize(780, 580);
    SelfCheckRun::wait(300);
    run.snapshot(templatesMinimumSnapshot, shell.settingsWindow());
    const bool windowOpaque = opaqueWindow(shell.settingsWindow());

    // An empty draft with a name saves from the editor window.
    record.step(k.emptyDraftSaved);
    // An empty clip in the SNS folder, so that once saved under draftName it matches
    // savedAsEmptyTemplate.
    Clip editorFixture = Clip::fromText(QString(), fixtureSource);
    editorFixture.folder = snsFolder;
    shell.editTemplate(editorFixture);
    // Null when the shell opened no window editor for this clip; then draftSaved stays false and
    // both editor snapshots are skipped.
    const std::shared_ptr<EditorWindowController> editor = lastEditorOf(shell, editorFixture);
    if (editor)
        editor->templateDraft().setName(draftName);
    SelfCheckRun::wait(300);
    bool draftSaved = false;
    if (editor) {
        run.snapshot(editorSnapshot, editor->window());
        if (editor->window())
            editor->window()->resize(540, 460);
        SelfCheckRun::wait(300);
        run.snapshot(editorMinimumSnapshot, editor->window());
        // With no save path the draft counts as not saved.
        const bool saved = paths.save ? paths.save(*editor) : false;
        draftSaved = saved && savedAsEmptyTemplate(model);
    }

    // Restore the model and close what the check opened.
    step(QStringLiteral("restore"));
    if (QWidget *window = shell.settingsWindow())
        window->close();
    shell.menus()->closePanels();
    // The fixtures give way to the kept clips before the verdicts are recorded; the measures were
    // already taken.
    model.commit(keptClips);
    setVisibleRows(model, keptRows);
    palette.setQuery(QString());
    palette.switchQuickScope(false);

    QJsonArray stateRecords;
    for (const Measure &m : std::as_const(measures))
        stateRecords.append(m.record);
    const StateKeys &state = stateKeys();
    record.put(k.states, stateRecords);
    // Each header element is judged only on the frames kept in the state records, together with
    // whether it was found in every state.
    record.put(k.fixedSearchAcrossStates, fixedAcross(measures, state.search, &Measure::searchFound));
    record.put(k.fixedScopeAcrossStates, fixedAcross(measures, state.scope, &Measure::scopeFound));
    record.put(k.emptyDraftClickOpensEditorWithoutCopy, clickOpensEditor);
    record.put(k.templateWindowOpaque, windowOpaque);
    record.put(k.emptyDraftSaved, draftSaved);
    return record.record();
}

} // namespace ostrel::TemplateLayoutCheck
