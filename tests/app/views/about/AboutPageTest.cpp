#include "app/views/about/AboutPage.h"

#include "app/kit/artwork/BrandArtwork.h"
#include "app/kit/theme/Theme.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/model/updates/AppUpdates.h"
#include "app/views/about/AboutTexts.h"
#include "core/pasteboard/Pasteboard.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include "doubles/Ed25519Signer.h"
#include "doubles/ManualScheduler.h"
#include "doubles/RecordingUrlOpener.h"
#include "doubles/ScriptedFeedFetcher.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// A model whose store opens, or fails to open, in a private folder.
class AboutPageTest : public ::testing::Test {
public:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    AppModel &start(bool storageFails = false)
    {
        AppModel::Services services;
        services.pasteboard = board;
        services.keyStore = std::make_shared<MemoryKeyStore>();
        services.scheduler = std::make_shared<ManualScheduler>();
        services.applicationDirectory = dir.filePath(QStringLiteral("Ostrel"));
        if (storageFails) {
            services.openStore = [](const ClipStoreRequest &) -> Result<std::unique_ptr<ClipStore>> {
                return fail(Error{QStringLiteral("Test"), 3, QStringLiteral("保存先を開けません")});
            };
        }
        model = std::make_unique<AppModel>(std::move(services));
        return *model;
    }

    std::unique_ptr<AboutPage> page(AboutInfo info = {}, AppUpdates *updates = nullptr)
    {
        ViewServices services;
        services.urlOpener = opener;
        return std::make_unique<AboutPage>(
            AboutModel{model->history(), model->copying(), model->requests(), model->directory()}, theme,
            std::move(info), updates, services);
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryPasteboard> board = std::make_shared<MemoryPasteboard>();
    std::unique_ptr<AppModel> model;
    Theme theme{nullptr};
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    QList<QUrl> &opened = opener->opened;
};

TEST_F(AboutPageTest, VersionRowFallsBackToADashForEachMissingValue)
{
    start();
    struct Case {
        std::optional<QString> version;
        std::optional<QString> build;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("1.4.0"), QStringLiteral("27"), QStringLiteral("1.4.0 (27)")},
        {std::nullopt, QStringLiteral("27"), QStringLiteral("— (27)")},
        {QStringLiteral("1.4.0"), std::nullopt, QStringLiteral("1.4.0 (—)")},
        {std::nullopt, std::nullopt, QStringLiteral("— (—)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        AboutInfo info;
        info.version = c.version;
        info.build = c.build;
        EXPECT_EQ(page(info)->versionLabel()->text(), c.shown);
    }
}

TEST_F(AboutPageTest, DownloadLinkOnlyForASecureAddressAndItOpensThatAddress)
{
    start();
    struct Case {
        std::optional<QString> value;
        bool shown;
    };
    const Case cases[] = {
        {QStringLiteral("https://ostrel.example/download"), true},
        {QStringLiteral("https://ostrel.example"), true},
        {std::nullopt, false},
        {QStringLiteral(""), false},
        {QStringLiteral("http://ostrel.example/download"), false},
        {QStringLiteral("HTTPS://ostrel.example/download"), false},
        {QStringLiteral("https:///download"), false},
        {QStringLiteral("https://user:secret@ostrel.example/"), false},
        {QStringLiteral("https://user@ostrel.example/"), false},
        {QStringLiteral("https://@ostrel.example/"), false},
        {QStringLiteral("https://ostrel example/"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://ostrel.example/"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("(none)")).toStdString());
        AboutInfo info;
        info.downloadPage = c.value;
        auto about = page(info);
        ASSERT_EQ(about->downloadLink() != nullptr, c.shown);
        if (c.shown) {
            opened.clear();
            QTest::mouseClick(about->downloadLink(), Qt::LeftButton);
            EXPECT_EQ(opened, QList<QUrl>{QUrl(*c.value)});
        }
    }
}

TEST_F(AboutPageTest, DiagnosticTextHasThreeLinesEndingWithTheStorageState)
{
    AboutInfo info;
    info.version = QStringLiteral("1.4.0");
    info.build = QStringLiteral("27");
    EXPECT_EQ(info.diagnosticText(QStringLiteral("Debian GNU/Linux 12"), false),
              QStringLiteral("Ostrel 1.4.0 (27)\nDebian GNU/Linux 12\n保存状態: 利用可能"));
    EXPECT_EQ(AboutInfo{}.diagnosticText(QStringLiteral("X"), true),
              QStringLiteral("Ostrel — (—)\nX\n保存状態: 確認が必要"));
}

TEST_F(AboutPageTest, CopyPutsTheDiagnosticsOnTheClipboardAndSaysSo)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        board = std::make_shared<MemoryPasteboard>();
        AppModel &m = start(failing);
        ASSERT_EQ(m.storageError().has_value(), failing);
        auto about = page();
        EXPECT_EQ(about->storageErrorLabel()->isVisibleTo(about.get()), failing);
        if (failing) {
            EXPECT_EQ(about->storageErrorLabel()->text(), *m.storageError());
        }
        EXPECT_EQ(about->folderLabel()->text(), m.directory());
        QSignalSpy feedback(&m, &AppModel::feedbackRequested);
        QTest::mouseClick(about->copyButton(), Qt::LeftButton);
        const QString copied = QString::fromUtf8(board->data(0, PasteboardType::string).value_or(QByteArray()));
        const QStringList lines = copied.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3) << copied.toStdString();
        EXPECT_EQ(lines.at(2), failing ? QStringLiteral("保存状態: 確認が必要") : QStringLiteral("保存状態: 利用可能"));
        // The application's own marker keeps the copy out of the history.
        EXPECT_TRUE(board->types().contains(AppModel::selfMarker()));
        ASSERT_EQ(feedback.size(), 1);
        EXPECT_EQ(feedback.at(0).at(0).toString(), AboutTexts::diagnosticsCopied);
        EXPECT_TRUE(feedback.at(0).at(1).toBool());
    }
}

TEST_F(AboutPageTest, CopyThatTheDesktopRefusesIsReportedAsAFailure)
{
    start();
    board->setRefusesWrites(true);
    auto about = page();
    QSignalSpy feedback(model.get(), &AppModel::feedbackRequested);
    QTest::mouseClick(about->copyButton(), Qt::LeftButton);
    ASSERT_GE(feedback.size(), 1);
    EXPECT_EQ(feedback.last().at(0).toString(), AboutTexts::diagnosticsNotCopied);
    EXPECT_FALSE(feedback.last().at(1).toBool());
}

TEST_F(AboutPageTest, BrandFollowsTheSchemeAndFallsBackToTheNameWithoutArtwork)
{
    start();
    // Only the light pictures.
    const QString art = dir.filePath(QStringLiteral("art"));
    ASSERT_TRUE(QDir().mkpath(art));
    for (const QString &name : {QStringLiteral("AppLight"), QStringLiteral("WordmarkLight")})
        ASSERT_TRUE(QFile::copy(BrandArtwork::defaultDirectory() + QLatin1Char('/') + name + QStringLiteral(".svg"),
                                art + QLatin1Char('/') + name + QStringLiteral(".svg")));
    auto about = page();
    struct Case {
        const char *appearance;
        QString directory;
        bool pictures;
    };
    const Case cases[] = {
        {"light", BrandArtwork::defaultDirectory(), true},
        {"dark", BrandArtwork::defaultDirectory(), true},
        {"light", art, true},
        {"dark", art, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.appearance) + " " + c.directory.toStdString());
        theme.setAppearance(QString::fromLatin1(c.appearance));
        about->setArtworkDirectory(c.directory);
        AboutBrand *brand = about->brand();
        EXPECT_EQ(brand->icon()->isVisibleTo(about.get()), c.pictures);
        EXPECT_EQ(brand->name()->pixmap().isNull(), !c.pictures);
        EXPECT_EQ(brand->name()->text(), c.pictures ? QString() : QStringLiteral("Ostrel"));
        EXPECT_EQ(brand->name()->accessibleName(), QStringLiteral("Ostrel"));
        if (c.pictures) {
            EXPECT_LE(brand->name()->pixmap().deviceIndependentSize().height(), 22.0);
        }
    }
    // Light and dark pictures differ.
    const QImage light = BrandArtwork::image(QStringLiteral("App"), false, QSize(80, 80));
    const QImage dark = BrandArtwork::image(QStringLiteral("App"), true, QSize(80, 80));
    ASSERT_FALSE(light.isNull());
    EXPECT_NE(light, dark);
    EXPECT_TRUE(BrandArtwork::image(QStringLiteral("Nothing"), false, QSize(80, 80)).isNull());
}

TEST_F(AboutPageTest, UpdateSectionOnlyWithAnUpdater)
{
    start();
    EXPECT_EQ(page()->updateSettings(), nullptr);
    EXPECT_EQ(page()->findChild<QWidget *>(QStringLiteral("Ostrel.about.updates")), nullptr);
}

TEST_F(AboutPageTest, UpdateSectionChecksTellsTheOutcomeAndKeepsTheAutomaticChoice)
{
    start();
    const Ed25519Signer signer;
    auto fetcher = std::make_shared<ScriptedFeedFetcher>();
    auto urls = std::make_shared<RecordingUrlOpener>();
    auto settings = std::shared_ptr<SettingsStore>(SettingsStore::openFile(dir.filePath(QStringLiteral("u.conf"))));
    const QString feedAddress = QStringLiteral("https://updates.ostrel.example/feed.json");
    const QByteArray feed = R"({"version":"2.0.0","page":"https://ostrel.example/download/2.0.0"})";
    fetcher->files[QUrl(feedAddress)] = feed;
    fetcher->files[QUrl(feedAddress + QStringLiteral(".sig"))] = signer.signBase64(feed);
    auto updates = AppUpdates::create(feedAddress, signer.publicKeyBase64(), QStringLiteral("1.4.0"),
                                      {fetcher, std::make_shared<ManualScheduler>(), settings, urls}, false);
    ASSERT_NE(updates, nullptr);
    auto about = page({}, updates.get());
    UpdateSettings *section = about->updateSettings();
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->automaticToggle()->isChecked());
    EXPECT_TRUE(section->checkButton()->isEnabled());
    EXPECT_TRUE(section->downloadButton()->isHidden());

    QTest::mouseClick(section->checkButton(), Qt::LeftButton);
    EXPECT_FALSE(section->checkButton()->isEnabled());
    EXPECT_EQ(section->status()->text(), AboutTexts::checking);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->checkButton()->isEnabled(); }, 2000));
    EXPECT_EQ(section->status()->text(), AboutTexts::available(QStringLiteral("2.0.0")));
    EXPECT_FALSE(section->downloadButton()->isHidden());
    QTest::mouseClick(section->downloadButton(), Qt::LeftButton);
    EXPECT_EQ(urls->opened, QList<QUrl>{QUrl(QStringLiteral("https://ostrel.example/download/2.0.0"))});

    section->automaticToggle()->click();
    EXPECT_TRUE(updates->checksAutomatically());
    EXPECT_EQ(settings->flag(AppUpdates::automaticKey), std::optional<bool>(true));

    // A feed signed by another key: the outcome says the check failed.
    fetcher->files[QUrl(feedAddress + QStringLiteral(".sig"))] = Ed25519Signer().signBase64(feed);
    QTest::mouseClick(section->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->checkButton()->isEnabled(); }, 2000));
    EXPECT_EQ(section->status()->text(), AboutTexts::checkFailed);
}

} // namespace
} // namespace ostrel::test
