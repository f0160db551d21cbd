/*
 * Checks that MessageBoxAlertPresenter::icon picks the QMessageBox icon from an alert's kind. A
 * question that has a destructive button shows Warning rather than Question.
 */
#include "app/shell/application/MessageBoxAlertPresenter.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// Each alert shows the icon of its kind: an error is no question.
TEST(AlertIcon, EachKindHasItsIcon)
{
    struct Case {
        const char *name;
        AlertKind kind;
        std::optional<int> destructive;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {"question", AlertKind::question, std::nullopt, QMessageBox::Question},
        {"destructive question", AlertKind::question, 0, QMessageBox::Warning},
        {"information", AlertKind::information, std::nullopt, QMessageBox::Information},
        {"warning", AlertKind::warning, std::nullopt, QMessageBox::Warning},
        {"error", AlertKind::error, std::nullopt, QMessageBox::Critical},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the destructive index and the kind vary between cases; the text and the single OK
        // button stay the same.
        Alert alert{QStringLiteral("m"), QString(), {QStringLiteral("OK")}, c.destructive, c.kind};
        EXPECT_EQ(MessageBoxAlertPresenter::icon(alert), c.icon);
    }
}

} // namespace
} // namespace ostrel::test
