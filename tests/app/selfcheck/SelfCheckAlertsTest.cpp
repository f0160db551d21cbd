/*
 * Tests for the scripted alerts of the self-check shell. A dirty template editor at quit gets the
 * save question, which is dismissed: the editor closes unsaved and the quit still ends the app
 * once. A question the script does not name gets no choice, and a scripted answer picks the button
 * whose title it gives.
 */
#include "TestSupport.h"
#include "fixtures/SelfCheckShell.h"

#include "app/model/appmodel/NeighbourServices.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace ostrel;

TEST(SelfCheckAlerts, ADirtyTemplateEditorAtQuitIsClosedWithoutSavingAndTheQuitGoesThrough)
{
    test::SelfCheckShell shell;
    shell.delegate->editTemplate(Clip::fromText(QStringLiteral("本文"), QStringLiteral("test")));
    ASSERT_EQ(shell.delegate->templateEditors().size(), 1);
    std::shared_ptr<TemplateEditor> editor = shell.delegate->templateEditors().first();
    // The user typed into the body.
    QWidget *body = nullptr;
    // Looks through every top-level window for the template body by its object name and keeps the
    // first match.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!body)
            body = window->findChild<QWidget *>(QStringLiteral("Ostrel.templateBody"));
    ASSERT_NE(body, nullptr);
    // The body may be a plain or a rich text editor. Setting its text either way is what makes the
    // draft dirty.
    if (auto *plain = qobject_cast<QPlainTextEdit *>(body))
        plain->setPlainText(QStringLiteral("書きかけ"));
    else if (auto *rich = qobject_cast<QTextEdit *>(body))
        rich->setPlainText(QStringLiteral("書きかけ"));
    ASSERT_TRUE(editor->draft().isDirty());

    shell.delegate->requestQuit();
    EXPECT_EQ(shell.terminations, 1);
    ASSERT_EQ(shell.alerts->asked().size(), 1);
    EXPECT_EQ(shell.alerts->asked().first().message, QStringLiteral("変更を保存しますか？"));
    EXPECT_FALSE(editor->isOpen());
    EXPECT_TRUE(shell.model().templates().isEmpty()); // closed without saving
}

TEST(SelfCheckAlerts, AQuestionTheScriptDoesNotNameIsDismissed)
{
    SelfCheckAlerts alerts;
    // An unscripted message yields no choice, whatever buttons the alert offers.
    EXPECT_EQ(alerts.run(Alert{QStringLiteral("履歴を消去しますか？"),
                               QString(),
                               {QStringLiteral("消去"), QStringLiteral("キャンセル")},
                               0}),
              std::nullopt);
    alerts.answer(QStringLiteral("質問"), QStringLiteral("はい"));
    // The scripted answer is matched by button title: "はい" is second in the list, so the result is
    // index 1.
    EXPECT_EQ(alerts.run(Alert{
                  QStringLiteral("質問"), QString(), {QStringLiteral("いいえ"), QStringLiteral("はい")}, std::nullopt}),
              1);
}
