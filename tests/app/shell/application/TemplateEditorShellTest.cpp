/*
 * Checks how the shell opens template editor windows. Agent changes are refused while an editor is
 * open. Each edit request opens its own window unless the settings sheet already edits that
 * template. Saving from the pinned preview panel closes the panel before the editor appears.
 * EditorShell launches the test shell in self-check mode and finds the visible editor windows by
 * their object name. Each test closes its windows at the end and queues alert answer 1 before each
 * close.
 */
#include "app/model/agent/TemplateAgentController.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsPage.h"
#include "app/views/templates/TemplateDraft.h"
#include "app/views/templates/TemplateTexts.h"
#include "core/agent/TemplateAgentProtocol.h"

#include "TestSupport.h"
#include "fixtures/TestShell.h"

#include "app/model/appmodel/PreviewState.h"
#include "app/shell/panels/PreviewPanel.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// The shell in the self-check mode.
struct EditorShell : test::Shell {
    // Passing true adds the self-check argument and a check directory to the launch arguments.
    EditorShell() : test::Shell(true) {}

    // Only visible top-level widgets with the editor's object name are counted, so a window that
    // has closed but still exists drops out of the list.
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
    agents.setEnabled(true);
    // A create request into the default folder. The same bytes are sent twice: they are refused
    // while the editor is open and accepted once it has closed.
    const QByteArray create = R"({"operation":"create","title":"T","text":"x","folder":"未分類"})";

    shell.delegate->editTemplate(Clip::fromText(QStringLiteral("本文"), QStringLiteral("test")));
    ASSERT_EQ(shell.editorWindows().size(), 1);
    // The refusal is compared whole against the protocol's failure reply with the reason
    // "editorOpen".
    EXPECT_EQ(agents.handle(create), TemplateAgentProtocol::failure(QStringLiteral("editorOpen")));

    shell.alerts->answer(1); // 保存せず閉じる
    // close() returns true only if the window accepted the close after the queued alert answer.
    ASSERT_TRUE(shell.editorWindows().first()->close());
    EXPECT_TRUE(shell.editorWindows().isEmpty());
    EXPECT_EQ(agents.handle(create).value(QStringLiteral("ok")), true);
    // Agents are switched off again at the end, as this test turned them on.
    agents.setEnabled(false);
}

TEST(TemplateEditorShell, EachRequestOpensAWindowUnlessTheSheetEditsThatTemplate)
{
    EditorShell shell;
    AppModel &model = *shell.delegate->model();
    const Clip tmpl
        = Clip::fromText(QStringLiteral("本文"), QString()).asTemplate(QStringLiteral("挨拶"), defaultFolder, {});
    // The first request carries a template and the second a plain clip. The two windows get the
    // edit title and the save-as title respectively, in either order.
    shell.delegate->editTemplate(tmpl);
    shell.delegate->editTemplate(Clip::fromText(QStringLiteral("別"), QString()));
    EXPECT_EQ(shell.editorWindows().size(), 2);
    const QStringList titles{shell.editorWindows()[0]->windowTitle(), shell.editorWindows()[1]->windowTitle()};
    EXPECT_TRUE(titles.contains(TemplateTexts::editTitle));
    EXPECT_TRUE(titles.contains(TemplateTexts::saveAsTitle));

    // A draft of the same template makes the settings sheet its editor. The third request
    // therefore opens no window and moves the requested page from history to templates.
    model.settingsTemplateDraft = std::make_shared<TemplateDraft>(tmpl);
    model.setRequestedPage(SettingsPage::history);
    shell.delegate->editTemplate(tmpl);
    EXPECT_EQ(shell.editorWindows().size(), 2) << "no window for the template the sheet edits";
    EXPECT_EQ(model.requestedPage(), SettingsPage::templates);
    model.settingsTemplateDraft.reset();
    // Each remaining window gets its own queued answer before it closes.
    for (QWidget *window : shell.editorWindows()) {
        shell.alerts->answer(1);
        window->close();
    }
}

// The preview panel stays above every window, so a window it opens would open
// under it: "テンプレートに保存" on the card closes the panels first and the editor
// comes up alone.
TEST(TemplateEditorShell, SavingFromThePreviewClosesThePanelBeforeTheEditorOpens)
{
    EditorShell shell;
    AppModel &model = *shell.delegate->model();
    const Clip clip = Clip::fromText(QStringLiteral("プレビューから保存"), QStringLiteral("test"));
    // The preview is pinned first so the test can check that the save clears the pin.
    model.previewState().setPreviewPinned(true);
    model.previewState().setPreview(clip);
    shell.delegate->menus()->showPreview(clip);
    PreviewPanel *panel = shell.delegate->menus()->previewPanel();
    ASSERT_TRUE(panel && panel->isVisible());
    QPushButton *save = nullptr;
    // The save button is looked up inside the wait because it may appear and become visible only
    // after the panel is shown.
    ASSERT_TRUE(test::waitUntil([&] {
        save = panel->findChild<QPushButton *>(QStringLiteral("previewSaveTemplate"));
        return save && save->isVisible();
    }));
    save->click();
    // The click must have opened the editor already, hidden the panel and cleared the pin.
    ASSERT_EQ(shell.editorWindows().size(), 1);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(model.previewState().previewPinned());
    shell.alerts->answer(1);
    shell.editorWindows().first()->close();
}

} // namespace
} // namespace ostrel
