// The model's confirmations as real message boxes: Return chooses the alert's
// default button, which for a deletion is the safe one.
#include "app/shell/application/MessageBoxAlertPresenter.h"
#include "app/model/appmodel/AppModelTexts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Runs `alert` and presses Return in the box once it is up; gives the answer
// and the default button's text.
std::pair<std::optional<int>, QString> answerWithReturn(const Alert &alert)
{
    QString defaultText = QStringLiteral("<no box>");
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    });
    poll.start();
    // Never left waiting: a box that takes no key is closed after 20 s.
    QTimer::singleShot(20000, [] {
        if (QWidget *stuck = QApplication::activeModalWidget())
            stuck->close();
    });
    MessageBoxAlertPresenter presenter;
    const std::optional<int> answer = presenter.run(alert);
    return {answer, defaultText};
}

TEST(MessageBoxAlertPresenter, ReturnChoosesTheSafeButtonOfADeletion)
{
    Alert alert;
    alert.message = QStringLiteral("履歴12件をすべて削除しますか？");
    alert.buttons = {AppModelTexts::clearHistoryButton, AppModelTexts::cancelButton};
    alert.destructiveButton = 0;
    alert.defaultButton = 1;
    const auto [answer, defaultText] = answerWithReturn(alert);
    EXPECT_EQ(defaultText, AppModelTexts::cancelButton);
    EXPECT_EQ(answer, 1) << "Return deleted the history";
}

TEST(MessageBoxAlertPresenter, WithoutADefaultNamedTheFirstButtonIsTheDefault)
{
    Alert alert;
    alert.message = QStringLiteral("変更を保存しますか？");
    alert.buttons = {QStringLiteral("保存"), QStringLiteral("保存せず閉じる"), QStringLiteral("戻る")};
    const auto [answer, defaultText] = answerWithReturn(alert);
    EXPECT_EQ(defaultText, QStringLiteral("保存"));
    EXPECT_EQ(answer, 0);
}

} // namespace
