// The model's confirmations as real message boxes: Return chooses the alert's
// default button, which for a deletion is the safe one.
#include "app/shell/application/MessageBoxAlertPresenter.h"
#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/Theme.h"
#include "app/model/appmodel/AppModelTexts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Runs `alert` and presses Return in the box once it is up (after `inspect`
// looked at it); gives the answer and the default button's text.
std::pair<std::optional<int>, QString> answerWithReturn(const Alert &alert,
                                                        const std::function<void(QMessageBox &)> &inspect = {})
{
    QString defaultText = QStringLiteral("<no box>");
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        if (inspect)
            inspect(*box);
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

// A short message over a long Japanese text: the box is as wide as the text's
// line (up to its limit), so no word is broken in two.
TEST(MessageBoxAlertPresenter, ABoxIsWideEnoughForItsTextsLines)
{
    Alert alert;
    alert.message = QStringLiteral("取り込みました");
    alert.informativeText = QStringLiteral("3件の画像は形式が対応していないため取り込みをスキップしました。");
    alert.buttons = {QStringLiteral("OK")};
    int shown = -1;
    int needed = 0;
    answerWithReturn(alert, [&](QMessageBox &box) {
        auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr);
        shown = label->contentsRect().width();
        needed = QFontMetrics(label->font()).horizontalAdvance(alert.informativeText);
    });
    ASSERT_LT(needed, MessageBoxAlertPresenter::widestText);
    EXPECT_GE(shown, needed);
}

// In the dark appearance the box is dark too.
TEST(MessageBoxAlertPresenter, ABoxFollowsTheDarkAppearance)
{
    SystemColorScheme system;
    Theme theme(&system);
    theme.setAppearance(QStringLiteral("dark"));
    theme.applyToApplication(true);
    Alert alert;
    alert.message = QStringLiteral("履歴を削除しますか？");
    alert.buttons = {QStringLiteral("削除"), QStringLiteral("キャンセル")};
    QImage picture;
    answerWithReturn(alert, [&](QMessageBox &box) { picture = box.grab().toImage(); });
    theme.setAppearance(QStringLiteral("light"));
    ASSERT_FALSE(picture.isNull());
    // The margin inside the box's top left corner and its bottom right one.
    for (const QPoint at : {QPoint(3, 3), QPoint(picture.width() - 4, picture.height() - 4)})
        EXPECT_LT(picture.pixelColor(at).lightness(), 80) << at.x() << "," << at.y();
}

} // namespace
