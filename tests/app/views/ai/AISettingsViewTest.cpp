#include "AIViewsFixture.h"
#include "doubles/RecordingUrlOpener.h"

#include "app/views/ai/AIApplicationPicker.h"
#include "app/views/ai/AISettingsView.h"
#include "app/views/ai/AIViewTexts.h"
#include "core/ai/AIError.h"
#include "core/ai/AITexts.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace ostrel::test {
namespace {

class AISettingsViewTest : public AIViewsFixture {
protected:
    void showPage(bool selfCheck)
    {
        makeModel(selfCheck);
        ViewServices services;
        services.urlOpener = urlOpener;
        page = std::make_unique<AISettingsView>(model->ai(), services);
        page->resize(700, 900);
        page->show();
    }
    void expand() { page->findChild<QToolButton *>(QStringLiteral("Ostrel.aiDisclosure"))->click(); }
    template <typename T = QWidget>
    T *part(const QString &name) const
    {
        T *found = page->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit *key(const QString &raw) const { return part<QLineEdit>(QStringLiteral("Ostrel.aiKey.") + raw); }
    QLineEdit *modelField(const QString &raw) const { return part<QLineEdit>(QStringLiteral("Ostrel.aiModel.") + raw); }
    // "キーを保存", "接続を確認", "キーを削除" enabled.
    std::tuple<bool, bool, bool> buttons(const QString &raw) const
    {
        return {part<QPushButton>(QStringLiteral("Ostrel.aiSaveKey.") + raw)->isEnabled(),
                part<QPushButton>(QStringLiteral("Ostrel.aiCheck.") + raw)->isEnabled(),
                part<QPushButton>(QStringLiteral("Ostrel.aiRemoveKey.") + raw)->isEnabled()};
    }
    void typeKey(const QString &raw, const QString &text)
    {
        key(raw)->clear();
        key(raw)->insert(text);
    }
    QString status(const QString &raw) const
    {
        QLabel *line = part<QLabel>(QStringLiteral("Ostrel.aiStatus.") + raw);
        return line->isVisibleTo(page.get()) ? line->text() : QString();
    }
    void click(const QString &name) { part<QPushButton>(name)->click(); }

    // Every byte the test wrote to files in its folder.
    QByteArray filesWritten() const
    {
        QByteArray all;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    void TearDown() override
    {
        page.reset();
        AIViewsFixture::TearDown();
    }

    std::unique_ptr<AISettingsView> page;
    std::shared_ptr<RecordingUrlOpener> urlOpener = std::make_shared<RecordingUrlOpener>();
    const QList<QUrl> &opened = urlOpener->opened;
};

TEST_F(AISettingsViewTest, TheHandoffSectionAndAClosedDisclosure)
{
    showPage(false);
    auto *applications = page->applicationPicker()->applications();
    QStringList options;
    for (int i = 0; i < applications->count(); ++i)
        options << applications->itemText(i);
    EXPECT_EQ(options, (QStringList{QStringLiteral("コピーだけ"), QStringLiteral("ChatGPT")}));
    applications->setCurrentIndex(1);
    Q_EMIT applications->activated(1);
    EXPECT_EQ(model->ai().handoff().applicationPath(), QStringLiteral("/apps/com.openai.chat.desktop"));
    EXPECT_EQ(aiSettings->values.value(QStringLiteral("ai.handoff.application")),
              QStringLiteral("/apps/com.openai.chat.desktop"));

    // "アプリを選ぶ…" hands the answer to the hand-off; our own entry is refused.
    page->applicationPicker()->setChooser(
        [](QWidget *, const QList<DesktopApplication> &) { return QStringLiteral("/opt/local-ai/tool.desktop"); });
    page->applicationPicker()->chooseApplication();
    EXPECT_EQ(model->ai().handoff().applicationPath(), QStringLiteral("/opt/local-ai/tool.desktop"));
    EXPECT_EQ(applications->currentText(), QStringLiteral("Other"));
    page->applicationPicker()->setChooser([](QWidget *, const QList<DesktopApplication> &) {
        return QStringLiteral("/usr/share/applications/ostrel.desktop");
    });
    page->applicationPicker()->chooseApplication();
    EXPECT_EQ(model->ai().handoff().applicationPath(), QStringLiteral("/opt/local-ai/tool.desktop"));

    EXPECT_FALSE(page->apiShown());
    EXPECT_EQ(page->findChild<QLineEdit *>(QStringLiteral("Ostrel.aiKey.openai")), nullptr);
    expand();
    EXPECT_TRUE(page->apiShown());
    EXPECT_TRUE(key(QStringLiteral("openai"))->isVisible());
    EXPECT_EQ(modelField(QStringLiteral("anthropic"))->text(), AIProviders::defaultModel(AIProvider::anthropic));

    // Shown again after another page, the disclosure is closed.
    page->hide();
    page->show();
    EXPECT_FALSE(page->apiShown());
}

TEST_F(AISettingsViewTest, TheKeyButtonsFollowTheDraftTheStoredKeyAndTheCheck)
{
    showPage(false);
    expand();
    const QString o = QStringLiteral("openai");
    const QString a = QStringLiteral("anthropic");
    EXPECT_EQ(key(o)->placeholderText(), QStringLiteral("APIキーを入力"));
    EXPECT_EQ(buttons(o), std::make_tuple(false, false, false));

    // A draft of spaces: nothing to save.
    typeKey(o, QStringLiteral("   "));
    EXPECT_EQ(buttons(o), std::make_tuple(false, false, false));
    // A key with a space inside is refused and kept for correction.
    typeKey(o, QStringLiteral("sk-ab cd"));
    EXPECT_EQ(buttons(o), std::make_tuple(true, false, false));
    click(QStringLiteral("Ostrel.aiSaveKey.openai"));
    EXPECT_EQ(status(o), QStringLiteral("APIキーを入力してください。"));
    EXPECT_EQ(key(o)->text(), QStringLiteral("sk-ab cd"));

    // A good key is stored; the field empties and the stored state shows.
    typeKey(o, QStringLiteral("sk-secret-123"));
    click(QStringLiteral("Ostrel.aiSaveKey.openai"));
    ASSERT_TRUE(waitUntil([&] { return status(o) == AITexts::keySaved; }, 30000));
    EXPECT_TRUE(key(o)->text().isEmpty());
    EXPECT_EQ(key(o)->placeholderText(), QStringLiteral("保存済み（変更するときだけ入力）"));
    EXPECT_EQ(buttons(o), std::make_tuple(false, true, true));
    // A draft, even of spaces, disables the check.
    typeKey(o, QStringLiteral(" "));
    EXPECT_EQ(buttons(o), std::make_tuple(false, false, true));
    key(o)->clear();

    // While a check runs: the spinner, and the three buttons of that provider only are off.
    typeKey(a, QStringLiteral("sk-other"));
    click(QStringLiteral("Ostrel.aiCheck.openai"));
    ASSERT_TRUE(waitUntil([&] { return !client->records.isEmpty(); }, 30000));
    EXPECT_TRUE(part(QStringLiteral("Ostrel.aiChecking.openai"))->isVisible());
    EXPECT_FALSE(part(QStringLiteral("Ostrel.aiChecking.anthropic"))->isVisible());
    EXPECT_EQ(buttons(o), std::make_tuple(false, false, false));
    EXPECT_EQ(buttons(a), std::make_tuple(true, false, false));
    client->answerCheck(0, {});
    EXPECT_EQ(status(o), QStringLiteral("接続とモデルの利用権限を確認しました。"));
    EXPECT_EQ(buttons(o), std::make_tuple(false, true, true));

    click(QStringLiteral("Ostrel.aiRemoveKey.openai"));
    ASSERT_TRUE(waitUntil([&] { return status(o) == AITexts::keyRemoved; }, 30000));
    EXPECT_EQ(buttons(o), std::make_tuple(false, false, false));
}

// A key the key store does not take stays in the field, with the store's
// message; while the save runs the draft cannot change or be saved twice.
TEST_F(AISettingsViewTest, AFailedSaveKeepsTheDraft)
{
    showPage(false);
    expand();
    const QString o = QStringLiteral("openai");
    keyStore->script(MemoryKeyStore::Operation::replace, AIKeyStore::service, {KeyStoreStatus::internalError, {}});
    typeKey(o, QStringLiteral("sk-not-taken"));
    click(QStringLiteral("Ostrel.aiSaveKey.openai"));
    EXPECT_EQ(key(o)->text(), QStringLiteral("sk-not-taken"));
    EXPECT_TRUE(key(o)->isReadOnly());
    EXPECT_FALSE(std::get<0>(buttons(o)));
    ASSERT_TRUE(waitUntil([&] { return !key(o)->isReadOnly(); }, 30000));
    EXPECT_EQ(key(o)->text(), QStringLiteral("sk-not-taken"));
    EXPECT_EQ(status(o), AIError(AIError::Kind::credentials).message());
    EXPECT_EQ(buttons(o), std::make_tuple(true, false, false));

    // Saved again, it is stored and leaves the view.
    click(QStringLiteral("Ostrel.aiSaveKey.openai"));
    ASSERT_TRUE(waitUntil([&] { return status(o) == AITexts::keySaved; }, 30000));
    EXPECT_TRUE(key(o)->text().isEmpty());
    EXPECT_FALSE(key(o)->isReadOnly());
    EXPECT_EQ(keyStore->secret(AIKeyStore::service, o), QByteArray("sk-not-taken"));
}

TEST_F(AISettingsViewTest, CollapsingDuringACheckCancelsItAndDropsTheDrafts)
{
    showPage(false);
    AIPreferences preferences = model->ai().preferences();
    preferences.configured.insert(QStringLiteral("anthropic"));
    model->ai().setPreferences(preferences);
    expand();
    typeKey(QStringLiteral("openai"), QStringLiteral("sk-draft"));
    click(QStringLiteral("Ostrel.aiCheck.anthropic"));
    ASSERT_TRUE(waitUntil([&] { return !model->ai().checking().isEmpty(); }, 30000));
    expand(); // collapses
    EXPECT_FALSE(page->apiShown());
    ASSERT_TRUE(waitUntil([&] { return model->ai().checking().isEmpty(); }, 30000));
    EXPECT_EQ(model->ai().connection(AIProvider::anthropic), QStringLiteral("確認を中止しました。"));
    expand();
    EXPECT_TRUE(key(QStringLiteral("openai"))->text().isEmpty());
    EXPECT_EQ(status(QStringLiteral("anthropic")), QStringLiteral("確認を中止しました。"));
}

TEST_F(AISettingsViewTest, TheModelFieldStoresWhatIsTypedAndClearsTheStatusLine)
{
    showPage(false);
    expand();
    typeKey(QStringLiteral("openai"), QStringLiteral("sk-a b"));
    click(QStringLiteral("Ostrel.aiSaveKey.openai"));
    ASSERT_FALSE(status(QStringLiteral("openai")).isEmpty());
    QLineEdit *field = modelField(QStringLiteral("openai"));
    field->selectAll();
    field->del();
    Q_EMIT field->textEdited(field->text());
    EXPECT_TRUE(status(QStringLiteral("openai")).isEmpty());
    EXPECT_EQ(model->ai().preferences().models.value(QStringLiteral("openai")), QString());
    EXPECT_TRUE(model->ai().preferences().models.contains(QStringLiteral("openai")));
    EXPECT_TRUE(field->text().isEmpty()) << "no fall-back to the default";
    field->insert(QStringLiteral(" gpt-x "));
    Q_EMIT field->textEdited(field->text());
    EXPECT_EQ(model->ai().preferences().models.value(QStringLiteral("openai")), QStringLiteral(" gpt-x "));

    // The first provider is stored; the link opens the provider's page.
    auto *first = part<QComboBox>(QStringLiteral("Ostrel.aiDefaultProvider"));
    EXPECT_EQ(first->currentText(), QStringLiteral("GPT（OpenAI）"));
    first->setCurrentIndex(1);
    Q_EMIT first->activated(1);
    EXPECT_EQ(model->ai().preferences().provider, AIProvider::anthropic);
    Q_EMIT part<QLabel>(QStringLiteral("Ostrel.aiManageKeys.anthropic"))->linkActivated(QString());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(part<QLabel>(QStringLiteral("Ostrel.aiKeyNote.openai"))->text(),
              QStringLiteral("キーはこのPCのキーリングに保存します。接続確認では文章を送信しません。"));
}

TEST_F(AISettingsViewTest, TheKeyReachesOnlyTheKeyStore)
{
    showPage(false);
    expand();
    const QString secret = QStringLiteral("sk-live-9f8e7d6c5b4a");
    QLineEdit *field = key(QStringLiteral("openai"));
    typeKey(QStringLiteral("openai"), secret);

    // Hidden from the accessibility tree and from input prediction.
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(field->inputMethodHints() & Qt::ImhHiddenText);
    EXPECT_TRUE(field->inputMethodHints() & Qt::ImhNoPredictiveText);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Value).contains(QStringLiteral("9f8e7d")));
    if (QAccessibleTextInterface *text = accessible->textInterface()) {
        EXPECT_FALSE(text->text(0, text->characterCount()).contains(QStringLiteral("9f8e7d")));
    }

    click(QStringLiteral("Ostrel.aiSaveKey.openai"));
    ASSERT_TRUE(waitUntil([&] { return status(QStringLiteral("openai")) == AITexts::keySaved; }, 30000));
    EXPECT_EQ(keyStore->secret(AIKeyStore::service, QStringLiteral("openai")), secret.toUtf8());
    EXPECT_TRUE(field->text().isEmpty()) << "no draft survives a save";
    model->savePendingPreferences();
    for (const QString &value : aiSettings->values)
        EXPECT_FALSE(value.contains(secret));
    EXPECT_FALSE(filesWritten().contains(secret.toUtf8())) << "settings, store or diagnostic log";

    // A draft never survives hiding the section either.
    typeKey(QStringLiteral("anthropic"), secret);
    page->hide();
    page->show();
    expand();
    EXPECT_TRUE(key(QStringLiteral("anthropic"))->text().isEmpty());
}

TEST_F(AISettingsViewTest, InTheSelfCheckModeNoKeyIsTaken)
{
    showPage(true);
    expand();
    typeKey(QStringLiteral("openai"), QStringLiteral("sk-valid"));
    click(QStringLiteral("Ostrel.aiSaveKey.openai"));
    settleEvents();
    EXPECT_EQ(key(QStringLiteral("openai"))->text(), QStringLiteral("sk-valid"));
    EXPECT_TRUE(status(QStringLiteral("openai")).isEmpty());
    EXPECT_EQ(buttons(QStringLiteral("openai")), std::make_tuple(true, false, false));
    typeKey(QStringLiteral("openai"), QStringLiteral("sk- x"));
    click(QStringLiteral("Ostrel.aiSaveKey.openai"));
    EXPECT_EQ(status(QStringLiteral("openai")), QStringLiteral("APIキーを入力してください。"));
    EXPECT_EQ(model->ai().backendCalls()->keyStore, 0);
}

} // namespace
} // namespace ostrel::test
