// With OSTREL_AI_SHOTS set to a folder, saves pictures of the AI
// window in both modes (and the API mode at its minimum size with a reply) and
// of the AI settings page, light and dark, for a person to look at
// (tools/screenshots/ai-window).
#include "AIViewsFixture.h"

#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/Theme.h"
#include "app/kit/theme/ThemeRoot.h"
#include "app/views/ai/AISettingsView.h"
#include "app/views/ai/AITransformView.h"
#include "app/views/ai/AIViewTexts.h"

#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>

namespace ostrel::test {
namespace {

class AIScreenshots : public AIViewsFixture {};

TEST_F(AIScreenshots, Save)
{
    const QString out = qEnvironmentVariable("OSTREL_AI_SHOTS");
    // The test does nothing unless OSTREL_AI_SHOTS names a folder. mkpath creates the folder,
    // including any missing parents.
    if (out.isEmpty())
        GTEST_SKIP() << "set OSTREL_AI_SHOTS to a folder to save the pictures";
    QDir().mkpath(out);
    makeModel(false);
    SystemColorScheme system;
    Theme theme(&system);
    // Lets pending events settle before each grab. A failed save is reported as a non-fatal
    // expectation that names the file.
    const auto save = [&](QWidget *widget, const QString &name) {
        settleEvents();
        EXPECT_TRUE(widget->grab().save(out + QLatin1Char('/') + name)) << name.toStdString();
    };
    // The handoff application is chosen once, before the loop, so every handoff window in both
    // appearances shows it.
    model->ai().handoff().chooseApplication(QStringLiteral("/apps/com.openai.chat.desktop"));

    for (const QString &scheme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme.setAppearance(scheme);
        theme.applyToApplication(true);
        // A new controller is built for each appearance, so each pass starts from the window's
        // default state.
        AIWindowController controller(
            viewModel(),
            Clip::fromText(QStringLiteral("動作確認用の文章です。来週の会議でデザイン案を確認します。\n"
                                          "議題：配色の見直し、アイコンの差し替え、公開日の決定。"),
                           QStringLiteral("テスト")),
            [] {}, &theme);
        QWidget *aiWindow = controller.window();
        aiWindow->show();
        save(aiWindow, QStringLiteral("ai-handoff-%1.png").arg(scheme));
        controller.job().setAction(AIAction::translate);
        controller.job().setNotice(AIViewTexts::promptCopied);
        save(aiWindow, QStringLiteral("ai-handoff-translate-%1.png").arg(scheme));

        // The copied-prompt notice is cleared before switching to API mode, so it does not carry
        // over into the API shots.
        controller.job().setNotice(std::nullopt);
        controller.job().setAction(AIAction::custom);
        controller.view()->setAPIMode(true);
        save(aiWindow, QStringLiteral("ai-api-%1.png").arg(scheme));
        controller.job().setAction(AIAction::summarize);
        // The job is started so the busy state can be captured, then cancelled, so the output and
        // error set next are what the window shows.
        controller.job().run();
        save(aiWindow, QStringLiteral("ai-api-busy-%1.png").arg(scheme));
        controller.job().cancel();
        controller.job().setNotice(std::nullopt);
        controller.job().setOutput(
            QStringLiteral("表示・編集・保存の確認用テキストです。外部APIで生成した結果ではありません。"));
        controller.job().setError(QStringLiteral("APIの利用上限、残高、または同時実行上限に達しました。"
                                                 "各社の利用状況を確認してください。"));
        // With both an output and an error set, the window is shrunk to
        // AIWindowController::minimumSize, to see them together in the smallest window.
        aiWindow->resize(AIWindowController::minimumSize);
        save(aiWindow, QStringLiteral("ai-api-result-minimum-%1.png").arg(scheme));
        aiWindow->close();

        auto *scroll = new QScrollArea;
        auto *page = new AISettingsView(model->ai(), ViewServices{});
        scroll->setWidget(page);
        scroll->setWidgetResizable(true);
        ThemeRoot root(&theme, scroll);
        root.resize(760, 560);
        root.show();
        save(&root, QStringLiteral("ai-settings-%1.png").arg(scheme));
        // Opens the disclosure, types a key containing a space and saves it. The page is then made
        // 1500 px tall so the expanded section fits in the shot.
        page->findChild<QToolButton *>(QStringLiteral("Ostrel.aiDisclosure"))->click();
        page->findChild<QLineEdit *>(QStringLiteral("Ostrel.aiKey.openai"))->setText(QStringLiteral("sk-abc def"));
        page->api()->saveKey(AIProvider::openai);
        root.resize(760, 1500);
        save(&root, QStringLiteral("ai-settings-api-%1.png").arg(scheme));
    }
}

} // namespace
} // namespace ostrel::test
