/*
 * Checks that installing Qt's translations makes Qt's own widgets use Japanese, through a button
 * box's Cancel button and the "Look in" label of Qt's non-native file dialog. Installation must
 * succeed first, and when it fails the message names the folder it looked in and the package that
 * provides the translations.
 */
#include "app/shell/application/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// Qt's own dialogs speak Japanese like the rest of the application.
TEST(QtTranslations, QtsOwnDialogsAreInJapanese)
{
    ASSERT_TRUE(QtTranslations::install(*QCoreApplication::instance()))
        << "Qt's translations are missing from " << QtTranslations::folder().toStdString()
        << " (scripts/install-deps installs qt6-translations-l10n)";

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));

    QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("*.png"));
    // Only Qt's own widget-based dialog has the child label named "lookInLabel"; the native dialog
    // would not.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto lookIn = dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    // Only the English text and an empty label are ruled out; the exact translation is not pinned.
    EXPECT_NE(lookIn->text(), QStringLiteral("Look in:"));
    EXPECT_FALSE(lookIn->text().isEmpty());
}

} // namespace
} // namespace ostrel::test
