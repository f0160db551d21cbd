#include "app/model/ai/AIController.h"
#include "app/views/ai/AISettingsView.h"

#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// The X server's PRIMARY selection as Qt reads it.
QString primary() { return QGuiApplication::clipboard()->text(QClipboard::Selection); }

// Selects every character of a field as a user does: a click into it, then
// Ctrl+A, then a drag across it.
void selectAllAsAUser(QLineEdit *field)
{
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(5, field->height() / 2));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::mousePress(field, Qt::LeftButton, Qt::NoModifier, QPoint(2, field->height() / 2));
    QTest::mouseMove(field, QPoint(field->width() - 2, field->height() / 2));
    QTest::mouseRelease(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() - 2, field->height() / 2));
}

TEST(AIKeyFieldX11, SelectingTheKeyLeavesThePrimarySelectionUnchanged)
{
    OSTREL_REQUIRE_X11();
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard->supportsSelection());
    AIController ai(true, AIBackends::refusing());
    APISettingsView view(ai, {});
    view.resize(640, 700);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *key = view.findChild<QLineEdit *>(QStringLiteral("Ostrel.aiKey.openai"));
    auto *model = view.findChild<QLineEdit *>(QStringLiteral("Ostrel.aiModel.openai"));
    ASSERT_TRUE(key && model);

    clipboard->setText(QStringLiteral("before"), QClipboard::Selection);
    ASSERT_TRUE(test::waitUntil([] { return primary() == QStringLiteral("before"); }, 30000));

    key->setFocus();
    QTest::keyClicks(key, QStringLiteral("sk-live-primary-secret"));
    selectAllAsAUser(key);
    EXPECT_EQ(key->selectedText().size(), QStringLiteral("sk-live-primary-secret").size());
    QCoreApplication::processEvents();
    EXPECT_EQ(primary(), QStringLiteral("before"));
    EXPECT_FALSE(primary().contains(QStringLiteral("secret")));

    // The same gestures in an ordinary field do publish its text: the check can see a leak.
    model->setFocus();
    selectAllAsAUser(model);
    ASSERT_TRUE(test::waitUntil([&] { return primary() == model->text(); }, 30000));
}

} // namespace
