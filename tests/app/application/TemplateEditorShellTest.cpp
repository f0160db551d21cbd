/*
 * Tests how the application shell opens template editor windows and how an open editor blocks the
 * template agent. EditorShell builds an AppDelegate over fake desktop backends, an in-memory key
 * store and pasteboard, and a settings file and diagnostics folder inside a temporary directory,
 * then launches it with the smoke-test argument. editorWindows() finds editors by their object
 * name among the visible top-level widgets. Closing an editor asks a question through the scripted
 * alert presenter, so the tests queue an answer before every close.
 */
#include "app/model/agent/TemplateAgentController.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsPage.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/AppDelegate.h"
#include "app/views/templates/TemplateDraft.h"
#include "app/views/templates/TemplateTexts.h"
#include "core/agent/TemplateAgentProtocol.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeHotKeyCenter.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"
#include "platform/scheduler/QtScheduler.h"

#include "doubles/ScriptedAlertPresenter.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The shell in the self-check mode (its agent socket lives in a folder of its own).
struct EditorShell {
    QTemporaryDir dir;
    // Passed after --smoke-test as the folder for the agent socket, so the socket is kept apart
    // from settings and diagnostics in dir.
    QTemporaryDir run;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::unique_ptr<AppDelegate> delegate;

    EditorShell()
    {
        DiagnosticLog::setDirectory(dir.path() + QStringLiteral("/diagnostics"));
        AppDelegate::Backends backends;
        backends.hotKeys = std::make_shared<FakeHotKeyCenter>();
        backends.workspace = std::make_shared<FakeWorkspace>();
        backends.keys = std::make_shared<FakeKeySynthesizer>();
        backends.accessibility = std::make_shared<FakeAccessibility>();
        backends.pasteboard = std::make_shared<MemoryPasteboard>();
        backends.keyStore = std::make_shared<MemoryKeyStore>();
        backends.settings = SettingsStore::openFile(dir.path() + QStringLiteral("/settings.conf"));
        backends.scheduler = std::make_shared<QtScheduler>();
        backends.alerts = alerts;
        backends.applicationDirectory = dir.path() + QStringLiteral("/app");
        delegate = std::make_unique<AppDelegate>(std::move(backends));
        delegate->launch(
            LaunchArguments::parse({QStringLiteral("ostrel"), QStringLiteral("--smoke-test"), run.path()}));
    }
    // The body runs before the members are destroyed, so the delegate shuts down while the
    // diagnostics folder is still set, and only then is the folder cleared; the temporary
    // directories are removed after this.
    ~EditorShell()
    {
        delegate.reset();
        DiagnosticLog::setDirectory(QString());
    }

    // Only visible windows count, so an editor that has closed but still exists as a widget is not
    // listed.
    QList<QWidget *> editorWindows() const
    {
        QList<QWidget *> found;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QStringLiteral("Ostrel.templateEditorWindow") && widget->isVisible())
                found.append(widget);
        }
        return found;
    }
};

TEST(TemplateEditorShell, AgentChangesAreRefusedWhileAnEditorWindowIsOpen)
{
    EditorShell shell;
    TemplateAgentController &agents = shell.delegate->model()->agents();
    // The agent is enabled so handle() acts on requests, and disabled again at the end of the
    // test.
    agents.setEnabled(true);
    const QByteArray create = R"({"operation":"create","title":"T","text":"x","folder":"未分類"})";

    // Opening one editor for a plain clip is enough for the create request to get the editorOpen
    // failure.
    shell.delegate->editTemplate(Clip::fromText(QStringLiteral("本文"), QStringLiteral("test")));
    ASSERT_EQ(shell.editorWindows().size(), 1);
    EXPECT_EQ(agents.handle(create), TemplateAgentProtocol::failure(QStringLiteral("editorOpen")));

    // The answer is queued before close(), because the editor asks through the presenter while it
    // closes.
    shell.alerts->answer(1); // 保存せず閉じる
    ASSERT_TRUE(shell.editorWindows().first()->close());
    EXPECT_TRUE(shell.editorWindows().isEmpty());
    // The same request succeeds once no editor is visible.
    EXPECT_EQ(agents.handle(create).value(QStringLiteral("ok")), true);
    agents.setEnabled(false);
}

TEST(TemplateEditorShell, EachRequestOpensAWindowUnlessTheSheetEditsThatTemplate)
{
    EditorShell shell;
    AppModel &model = *shell.delegate->model();
    const Clip tmpl
        = Clip::fromText(QStringLiteral("本文"), QString()).asTemplate(QStringLiteral("挨拶"), defaultFolder, {});
    // A stored template and an unsaved clip each get a window of their own; one title reads as
    // editing and the other as saving under a new name.
    shell.delegate->editTemplate(tmpl);
    shell.delegate->editTemplate(Clip::fromText(QStringLiteral("別"), QString()));
    EXPECT_EQ(shell.editorWindows().size(), 2);
    const QStringList titles{shell.editorWindows()[0]->windowTitle(), shell.editorWindows()[1]->windowTitle()};
    EXPECT_TRUE(titles.contains(TemplateTexts::editTitle));
    EXPECT_TRUE(titles.contains(TemplateTexts::saveAsTitle));

    // While the settings sheet holds a draft of the same template, the request opens no window and
    // instead moves the requested page from history to templates.
    model.settingsTemplateDraft = std::make_shared<TemplateDraft>(tmpl);
    model.setRequestedPage(SettingsPage::history);
    shell.delegate->editTemplate(tmpl);
    EXPECT_EQ(shell.editorWindows().size(), 2) << "no window for the template the sheet edits";
    EXPECT_EQ(model.requestedPage(), SettingsPage::templates);
    model.settingsTemplateDraft.reset();
    // Each remaining window needs its own queued answer before it closes.
    for (QWidget *window : shell.editorWindows()) {
        shell.alerts->answer(1);
        window->close();
    }
}

} // namespace
} // namespace ostrel
