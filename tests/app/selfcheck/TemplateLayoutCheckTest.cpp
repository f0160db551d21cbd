/*
 * Tests TemplateLayoutCheck against a shell launched over fakes. One test runs the real paths on a
 * seeded model and checks every verdict key, the four palette state records and the snapshot
 * images. It also checks that the model and windows are left as the check found them. A mutation
 * test makes one change per case through the Paths callbacks (arrange, copy, save) or the shell
 * itself. Each case expects exactly the matching key false, exit status 1 and one failure line per
 * broken key. Two more tests pin the element search's depth limit and show that a failed save
 * still lets the run end through the scripted quit alert.
 */
#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/selfcheck/SelfCheckElements.h"
#include "app/selfcheck/TemplateLayoutCheck.h"
#include "app/shell/application/ShellTexts.h"
#include "app/views/templates/EditorWindowController.h"
#include "app/views/templates/TemplateDraft.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;

namespace {

// falseKeys fails the test for any of these keys whose value is not a Boolean.
const QStringList verdictKeys{"fixedSearchAcrossStates", "fixedScopeAcrossStates", "templateWindowOpaque",
                              "emptyDraftSaved", "emptyDraftClickOpensEditorWithoutCopy"};

QStringList falseKeys(const QJsonObject &record) { return test::falseKeys(record, verdictKeys); }

// Order is kept, so comparing two lists checks both which clips exist and their order.
QList<QUuid> ids(const QList<Clip> &clips)
{
    QList<QUuid> list;
    for (const Clip &clip : clips)
        list.append(clip.id);
    return list;
}

// A model that is not empty, so "as before" is more than "empty again".
void seed(AppModel &model)
{
    // Three history clips and one template, so the model has both kinds of entry to restore.
    for (const char *text : {"first clip", "second clip", "third clip"})
        model.history().addHistory(Clip::fromText(QString::fromUtf8(text), QStringLiteral("テスト")), false);
    model.editing().saveTemplate(Clip::fromText(QStringLiteral("kept template"), QStringLiteral("テスト"))
                                     .asTemplate(QStringLiteral("Kept"), QStringLiteral("SNS"), {}));
}

QWidget *panel(test::SelfCheckShell &shell) { return shell.delegate->palette()->panel(); }

// findChild searches all descendants by object name, not only direct children, and returns null
// when nothing matches.
template <typename T = QWidget>
T *header(test::SelfCheckShell &shell, const QString &identifier)
{
    return panel(shell)->findChild<T *>(identifier);
}

// Judges the record as the full run does (nested under "layout" of
// "result.json"), ends the run and gives its exit status.
int judged(test::SelfCheckShell &shell, const QJsonObject &record)
{
    // The layout record is nested under recordKey with its own expectations as the inner table, so
    // failure lines read "result.json layout.<key>".
    const QList<Expectation> table{
        {TemplateLayoutCheck::recordKey, Expectation::Kind::record, &TemplateLayoutCheck::expectations}};
    // Lines produced by judging go through the shell's print hook into shell.printed.
    shell.run->writeRecord(QStringLiteral("result.json"), {{TemplateLayoutCheck::recordKey, record}}, table);
    shell.run->finish(true);
    return shell.run->exitStatus();
}

// Puts `widget` `depth` levels below `root` (in the widget tree, which is the
// accessibility tree of plain widgets) by wrapping it in empty widgets.
void bury(QWidget *widget, QWidget *root, int depth)
{
    // Counts how many levels widget sits below root; a direct child of root counts 1.
    int current = 0;
    for (QWidget *w = widget; w && w != root; w = w->parentWidget())
        ++current;
    QWidget *parent = widget->parentWidget();
    QWidget *outer = new QWidget(parent);
    // outer takes widget's place in the parent's layout. This needs the parent to have a layout.
    parent->layout()->replaceWidget(widget, outer);
    QWidget *inner = outer;
    // outer sits at level current. The loop adds wrappers at levels current+1 through depth-1, so
    // widget ends at depth. For example, with current 2 and depth 31 it adds 28 wrappers, and
    // widget lands at 31. If depth is not above current+1, widget still goes exactly one level
    // deeper.
    for (int level = current + 1; level < depth; ++level) {
        auto *next = new QWidget(inner);
        auto *layout = new QVBoxLayout(inner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(next);
        inner = next;
    }
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    // setParent hides a widget, which is why the shows below are needed.
    widget->setParent(inner);
    layout->addWidget(widget);
    outer->show();
    widget->show();
}

} // namespace

TEST(TemplateLayoutCheck, OnTheRealPaletteAndWindowsEveryKeyHoldsAndTheModelIsAsBefore)
{
    // The screen CI runs on: frames are compared exactly.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 800));
    // A ratio of 1 makes the logical sizes measured below equal to the snapshot images' pixel
    // sizes.
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.0);
    test::SelfCheckShell shell;
    // The snapshots read back below are written under this folder.
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    AppModel &model = shell.model();
    seed(model);
    const QList<QUuid> before = ids(model.clips());
    const qint64 rows = model.preferences().visibleRows;

    // The header's widgets in each state: the same two, shown, every time.
    QList<QPointer<QWidget>> searches;
    QList<QPointer<QWidget>> scopes;
    // Only arrange is replaced, to record the header widgets found in each state; the other paths
    // stay real.
    TemplateLayoutCheck::Paths paths = TemplateLayoutCheck::realPaths(model);
    // arrange is called with each state's name; the size check below expects four calls.
    paths.arrange = [&](const QString &) {
        searches.append(header(shell, TemplateLayoutCheck::searchIdentifier));
        scopes.append(header(shell, TemplateLayoutCheck::scopeIdentifier));
    };
    const QJsonObject record = TemplateLayoutCheck::verifyWith(*shell.run, paths);

    // Every verdict key is true.
    EXPECT_EQ(falseKeys(record), QStringList());
    ASSERT_EQ(searches.size(), 4);
    // QPointer comparisons show the same widget objects in every state; a destroyed widget would
    // read as null.
    for (qsizetype i = 1; i < 4; ++i) {
        EXPECT_EQ(searches.at(i), searches.first());
        EXPECT_EQ(scopes.at(i), scopes.first());
    }
    ASSERT_TRUE(searches.first() && scopes.first());
    EXPECT_FALSE(searches.first()->isHidden());
    EXPECT_FALSE(scopes.first()->isHidden());

    // Each state: its name, the panel exactly 350 wide on the screen, the header inside it.
    const QJsonArray states = record.value(QStringLiteral("states")).toArray();
    const QStringList names{"history-200", "templates-12", "search-empty", "history-return"};
    ASSERT_EQ(states.size(), names.size());
    // Matches "{{x, y}, {w, h}}". x and y may be negative; groups 3 and 4 are width and height.
    const QRegularExpression frame(QStringLiteral(R"(^\{\{(-?\d+), (-?\d+)\}, \{(\d+), (\d+)\}\}$)"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QJsonObject state = states.at(i).toObject();
        SCOPED_TRACE(names.at(i).toStdString());
        EXPECT_EQ(state.value(QStringLiteral("state")).toString(), names.at(i));
        EXPECT_TRUE(state.value(QStringLiteral("screenContainsPanel")).toBool());
        EXPECT_TRUE(state.value(QStringLiteral("headerVisible")).toBool());
        const QRegularExpressionMatch window = frame.match(state.value(QStringLiteral("window")).toString());
        ASSERT_TRUE(window.hasMatch()) << state.value(QStringLiteral("window")).toString().toStdString();
        EXPECT_EQ(window.captured(3).toInt(), 350);
        // The panel must be exactly 350 wide and at most 590 tall.
        EXPECT_LE(window.captured(4).toInt(), 590);
        // The snapshot shows the panel at the size measured.
        const QImage image(shell.run->path(names.at(i) + QStringLiteral(".png")));
        // The state's snapshot must match the panel size measured for that state.
        EXPECT_TRUE(SelfCheckElements::informative(image, QSize(350, window.captured(4).toInt())));
        EXPECT_TRUE(frame.match(state.value(QStringLiteral("search")).toString()).hasMatch());
    }
    // The window snapshots, at their sizes and at the sizes the check gives them.
    const std::pair<const char *, QSize> windows[] = {{"templates-window", {960, 700}},
                                                      {"templates-minimum", {780, 580}},
                                                      {"template-editor", {620, 550}},
                                                      {"template-editor-minimum", {540, 460}}};
    for (const auto &[name, size] : windows) {
        const QImage image(shell.run->path(QString::fromLatin1(name) + QStringLiteral(".png")));
        EXPECT_TRUE(SelfCheckElements::informative(image, size))
            << name << " " << image.width() << "x" << image.height();
    }
    QStringList written = names;
    for (const auto &[name, size] : windows)
        written << QString::fromLatin1(name);
    // snapshots() lists names in write order: the four states, then the four windows.
    EXPECT_EQ(TemplateLayoutCheck::snapshots(), written);

    // The model as the check found it; everything it opened is closed.
    EXPECT_EQ(ids(model.clips()), before);
    EXPECT_EQ(model.preferences().visibleRows, rows);
    EXPECT_EQ(model.palette().query(), QString());
    EXPECT_FALSE(model.palette().templateScope());
    EXPECT_FALSE(shell.delegate->palette()->isVisible());
    ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_FALSE(shell.delegate->settingsWindow()->isVisible());
    // Every template editor opened during the check must be closed again.
    for (const std::shared_ptr<TemplateEditor> &editor : shell.delegate->templateEditors())
        EXPECT_FALSE(editor->isOpen());
    // No paste was synthesised at any point in the check.
    EXPECT_EQ(shell.keys->pastes.size(), 0); // nothing was typed anywhere

    // With every key holding, the judged run exits 0; the printed lines are shown if it does not.
    EXPECT_EQ(judged(shell, record), 0) << shell.printed.toStdString();
}

TEST(TemplateLayoutCheck, EachFaultTurnsExactlyItsKeyFalseAndTheRunFailsNamingIt)
{
    // key is the single verdict key expected false, or null when only per-state keys fail.
    struct Mutant {
        const char *name;
        const char *key; // the key of the record that turns false, or null
        std::function<void(test::SelfCheckShell &, TemplateLayoutCheck::Paths &)> inject;
        // The state records whose "headerVisible" or "screenContainsPanel" fails too
        // (a change made in the first state stays in the next ones).
        QStringList states = {};
    };
    // Replaces arrange outright, so the change runs at every state instead of the real arrange
    // callback.
    const auto inEveryState = [](std::function<void(test::SelfCheckShell &)> change) {
        return [change](test::SelfCheckShell &shell, TemplateLayoutCheck::Paths &paths) {
            paths.arrange = [&shell, change](const QString &) { change(shell); };
        };
    };
    // The per-state keys are reported by array index under "states".
    const QStringList everyHeader{"states[0].headerVisible", "states[1].headerVisible", "states[2].headerVisible",
                                  "states[3].headerVisible"};
    const QStringList everyScreen{"states[0].screenContainsPanel", "states[1].screenContainsPanel",
                                  "states[2].screenContainsPanel", "states[3].screenContainsPanel"};
    // The change runs only at "history-200", the first state, and persists into the later ones.
    const auto onFirstState = [](std::function<void(test::SelfCheckShell &)> change) {
        return [change](test::SelfCheckShell &shell, TemplateLayoutCheck::Paths &paths) {
            paths.arrange = [&shell, change](const QString &state) {
                if (state == QLatin1String("history-200"))
                    change(shell);
            };
        };
    };
    const Mutant mutants[] = {
        {"search field missing", "fixedSearchAcrossStates", onFirstState([](test::SelfCheckShell &shell) {
             // After renaming, the widget still exists, but the lookup by identifier finds
             // nothing.
             header(shell, TemplateLayoutCheck::searchIdentifier)->setObjectName(QStringLiteral("unnamed"));
         }),
         everyHeader},
        {"search field hidden", "fixedSearchAcrossStates", onFirstState([](test::SelfCheckShell &shell) {
             header(shell, TemplateLayoutCheck::searchIdentifier)->hide();
         }),
         everyHeader},
        {"search field 31 levels below the panel", "fixedSearchAcrossStates",
         onFirstState([](test::SelfCheckShell &shell) {
             // 31 levels is past the 29 the element search examines, as the depth test below
             // shows.
             bury(header(shell, TemplateLayoutCheck::searchIdentifier), panel(shell), 31);
         }),
         everyHeader},
        {"search field reaching above the panel in every state", nullptr, inEveryState([](test::SelfCheckShell &shell) {
             // The first call sets a line edit reaching 30 pixels above the panel's top in the
             // field's place. Later calls find it as a direct child of the panel and return, so
             // the same widget is found in every state and only headerVisible fails.
             QWidget *search = header(shell, TemplateLayoutCheck::searchIdentifier);
             if (search->parentWidget() == panel(shell))
                 return; // moved already
             search->setObjectName(QStringLiteral("replaced"));
             auto *moved = new QLineEdit(panel(shell));
             moved->setObjectName(TemplateLayoutCheck::searchIdentifier);
             moved->setGeometry(20, -30, 200, 40);
             moved->show();
         }),
         everyHeader},
        {"panel taller than its screen in every state", nullptr,
         inEveryState([](test::SelfCheckShell &shell) { panel(shell)->setMinimumHeight(1000); }), everyScreen},
        {"settings window with a background the desktop shows through", "templateWindowOpaque",
         [](test::SelfCheckShell &shell, TemplateLayoutCheck::Paths &) {
             shell.delegate->showSettings();
             QWidget *window = shell.delegate->settingsWindow();
             // The background fades from opaque white at the top to fully transparent at 100
             // pixels, so the desktop would show through the lower part.
             QLinearGradient fade(0, 0, 0, 100);
             fade.setColorAt(0, QColor(255, 255, 255, 255));
             fade.setColorAt(1, QColor(255, 255, 255, 0));
             QPalette palette = window->palette();
             palette.setBrush(QPalette::Window, QBrush(fade));
             window->setPalette(palette);
             window->setAttribute(Qt::WA_TranslucentBackground, false);
         }},
        {"search field one pixel lower in one state", "fixedSearchAcrossStates",
         [](test::SelfCheckShell &shell, TemplateLayoutCheck::Paths &paths) {
             paths.arrange = [&shell](const QString &state) {
                 QLayout *row = header(shell, TemplateLayoutCheck::searchIdentifier)->parentWidget()->layout();
                 const QMargins margins = row->contentsMargins();
                 // In "search-empty" the margins are 3 top and 1 bottom; every other state gets 2
                 // and 2. The sum stays 4, so the row keeps its height while the field moves down
                 // by one pixel.
                 const int shift = state == QLatin1String("search-empty") ? 1 : 0;
                 row->setContentsMargins(margins.left(), 2 + shift, margins.right(), 2 - shift);
             };
         }},
        {"scope control re-created per state at another position", "fixedScopeAcrossStates",
         [](test::SelfCheckShell &shell, TemplateLayoutCheck::Paths &paths) {
             // The shared counter persists across arrange calls, so the nth state's new scope
             // control sits 4*n pixels lower; for example, the third state gets 8.
             auto count = std::make_shared<int>(0);
             paths.arrange = [&shell, count](const QString &) {
                 QWidget *old = header(shell, TemplateLayoutCheck::scopeIdentifier);
                 QWidget *view = old->parentWidget();
                 // The old control is renamed and hidden, so only the new one is found by
                 // identifier.
                 old->setObjectName(QStringLiteral("replaced"));
                 old->hide();
                 auto *scope = new QWidget(view);
                 scope->setObjectName(TemplateLayoutCheck::scopeIdentifier);
                 scope->setGeometry(old->geometry().translated(0, 4 * (*count)++));
                 scope->show();
             };
         }},
        {"copy writes the pasteboard for an empty template", "emptyDraftClickOpensEditorWithoutCopy",
         [](test::SelfCheckShell &shell, TemplateLayoutCheck::Paths &paths) {
             // Puts a string item on the self-check pasteboard before the real copy, so the
             // empty-template click appears to have copied.
             paths.copy = [&shell, real = paths.copy](const Clip &clip) {
                 shell.model().selfCheckPasteboard()->setContents(
                     {PasteboardItem{PasteboardFlavour{PasteboardType::string, QByteArray()}}});
                 return real(clip);
             };
         }},
        {"save ignores the draft's name", "emptyDraftSaved",
         [](test::SelfCheckShell &shell, TemplateLayoutCheck::Paths &paths) {
             paths.save = [&shell](TemplateEditor &editor) {
                 // A reference dynamic_cast throws std::bad_cast if the editor is not an
                 // EditorWindowController.
                 TemplateDraft &draft = dynamic_cast<EditorWindowController &>(editor).templateDraft();
                 Clip value = draft.value();
                 // The saved value takes its name from draft.original() instead of the draft.
                 value.name = draft.original().name;
                 return shell.model().editing().saveTemplate(value);
             };
         }},
    };
    for (const Mutant &mutant : mutants) {
        SCOPED_TRACE(mutant.name);
        // Each case gets a new shell, so no change carries over into the next case.
        test::SelfCheckShell shell;
        ASSERT_TRUE(QDir().mkpath(shell.directory));
        TemplateLayoutCheck::Paths paths = TemplateLayoutCheck::realPaths(shell.model());
        mutant.inject(shell, paths);
        const QJsonObject record = TemplateLayoutCheck::verifyWith(*shell.run, paths);
        const QStringList failing = mutant.key ? QStringList{QString::fromLatin1(mutant.key)} : QStringList();
        EXPECT_EQ(falseKeys(record), failing);
        EXPECT_EQ(judged(shell, record), 1);
        // Each expected key, template or per-state, must be named by exactly one line, prefixed
        // "layout." because the record is nested.
        for (const QString &key : failing + mutant.states)
            EXPECT_EQ(shell.lines("SELF-CHECK FAIL result.json layout." + key.toUtf8() + ":"), 1)
                << shell.printed.toStdString();
        // The total number of FAIL lines must equal the expected keys, so no other key failed.
        EXPECT_EQ(shell.lines("SELF-CHECK FAIL"), failing.size() + mutant.states.size()) << shell.printed.toStdString();
    }
}

// The depth limit of the element search: 29 levels below the panel are
// examined, 30 and more never.
TEST(TemplateLayoutCheck, AnElementThirtyOrMoreLevelsBelowThePanelIsNotFound)
{
    test::SelfCheckShell shell;
    shell.delegate->palette()->togglePanel(true, false, false);
    QWidget *search = header(shell, TemplateLayoutCheck::searchIdentifier);
    ASSERT_NE(search, nullptr);
    EXPECT_NE(SelfCheckElements::find(TemplateLayoutCheck::searchIdentifier, panel(shell)), nullptr);
    // The second call deepens the same field: the wrappers from the first call stay, and one more
    // level is added.
    for (const int below : {29, 30}) {
        // Deeper each time: the wrappers of the last round stay.
        bury(search, panel(shell), below);
        int depth = 0;
        // Confirms bury put the field exactly below levels under the panel before searching.
        for (QWidget *w = search; w != panel(shell); w = w->parentWidget())
            ++depth;
        ASSERT_EQ(depth, below);
        const bool found = SelfCheckElements::find(TemplateLayoutCheck::searchIdentifier, panel(shell)) != nullptr;
        EXPECT_EQ(found, below < 30) << below;
    }
}

// A failed save leaves the editor fixture open with an unsaved draft: ending
// the run still quits (the scripted alerts answer the question at the quit).
TEST(TemplateLayoutCheck, AFailedSaveLeavesTheEditorOpenAndTheRunStillEnds)
{
    test::SelfCheckShell shell;
    ASSERT_TRUE(QDir().mkpath(shell.directory));
    TemplateLayoutCheck::Paths paths = TemplateLayoutCheck::realPaths(shell.model());
    // Every save fails, so only emptyDraftSaved should turn false, and the draft stays unsaved.
    paths.save = [](TemplateEditor &) { return false; };
    const QJsonObject record = TemplateLayoutCheck::verifyWith(*shell.run, paths);
    EXPECT_EQ(falseKeys(record), QStringList{"emptyDraftSaved"});
    // Keeps the editor left open by the failed save.
    std::shared_ptr<TemplateEditor> left;
    for (const std::shared_ptr<TemplateEditor> &editor : shell.delegate->templateEditors())
        if (editor->isOpen())
            left = editor;
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->draft().isDirty());

    // The finish call is queued so it runs only once the event loop below has started.
    QTimer::singleShot(0, shell.run.get(), [&shell] { shell.run->finish(false); });
    QTimer deadline;
    deadline.setSingleShot(true);
    // After 30 seconds the loop is ended with 99, so a run that never quits fails the check below
    // instead of hanging.
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    deadline.start(30000);
    // 0 means the run itself quit the application.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    // terminating was emitted exactly once.
    EXPECT_EQ(shell.terminations, 1);
    EXPECT_FALSE(left->isOpen());
    bool asked = false;
    // The scripted alerts must have been asked the save-changes question raised by the dirty draft
    // when quitting.
    for (const Alert &alert : shell.alerts->asked())
        asked = asked || alert.message == ShellTexts::saveChangesMessage;
    EXPECT_TRUE(asked);
}
