/*
 * Drives WebLinkPreview and LinkCard through their visible states with scripted test objects in
 * place of the page snapshotter, the URL opener and the artwork fetch. The fixture replaces the
 * app model's snapshotter factory, so each test can reach the ScriptedSnapshot the preview was
 * given. A test then pushes states into it with finish() and checks which buttons and labels the
 * preview shows. The helper that reads button texts keeps child order, so an expected list fixes
 * the order as well as the set. Tests call settle() between a change and a check so that queued
 * updates reach the widgets.
 */
#include "app/views/webpreview/WebLinkPreview.h"
#include "TestSupport.h"
#include "doubles/RecordingUrlOpener.h"
#include "fixtures/AppModelFixture.h"
#include "fixtures/PreviewModelOf.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

// A page snapshotter whose state the test sets.
class ScriptedSnapshot final : public PageSnapshotter {
public:
    // Records the URL and enters loading but never finishes on its own, so a test stays in the
    // loading state until it calls finish().
    void load(const QUrl &url) override
    {
        loads.append(url);
        m_loading = true;
        Q_EMIT changed();
    }
    // Clears the picture and the error as well as loading, so a cancelled snapshot reads as idle;
    // the first-view test expects exactly one cancel when going back to the card.
    void cancel() override
    {
        ++cancels;
        m_loading = false;
        m_image = QImage();
        m_error.reset();
        Q_EMIT changed();
    }
    QImage image() const override { return m_image; }
    bool loading() const override { return m_loading; }
    std::optional<QString> error() const override { return m_error; }

    // Ends a load the way the test chooses: a non-null image with no error for success, or an
    // empty image with an error text for failure; each call emits changed once.
    void finish(QImage image, std::optional<QString> error)
    {
        m_loading = false;
        m_image = std::move(image);
        m_error = std::move(error);
        Q_EMIT changed();
    }

    // Every URL passed to load, in call order.
    QList<QUrl> loads;
    int cancels = 0;
    QImage m_image;
    bool m_loading = false;
    std::optional<QString> m_error;
};

class WebLinkPreviewTest : public test::AppModelFixture {
public:
    void SetUp() override
    {
        test::AppModelFixture::SetUp();
        AppModel::Services s = services();
        // The factory keeps a raw pointer to the snapshotter it makes while ownership goes to its
        // caller; if it is called more than once, snapshot points at the last one made.
        s.makePageSnapshotter = [this] {
            auto made = std::make_unique<ScriptedSnapshot>();
            snapshot = made.get();
            return made;
        };
        // The model is built after the factory is set, so the snapshotter it makes is the scripted
        // one.
        model = std::make_unique<AppModel>(std::move(s), std::nullopt);
    }

    // Gives the preview an empty ArtworkFetch and the recording opener, so every open-in-browser
    // click ends up in opened.
    std::unique_ptr<WebLinkPreview> make(const QString &text)
    {
        ViewServices services;
        services.urlOpener = urls;
        return std::make_unique<WebLinkPreview>(test::previewModelOf(*model),
                                                Clip::fromText(text, QStringLiteral("test")), ArtworkFetch{}, services);
    }

    // Hidden buttons are skipped, so a state change that hides a button shows up as a shorter
    // list.
    static QStringList buttons(const QWidget &w)
    {
        QStringList list;
        for (const QPushButton *button : w.findChildren<QPushButton *>()) {
            if (button->isVisibleTo(&w))
                list.append(button->text());
        }
        return list;
    }

    void settle() { QCoreApplication::processEvents(); }

    ScriptedSnapshot *snapshot = nullptr;
    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
    // Bound once to the opener's list; it stays valid because urls, declared above and so
    // initialised first, keeps the opener alive for the fixture's life.
    QList<QUrl> &opened = urls->opened;
};

TEST_F(WebLinkPreviewTest, theFirstViewIsTakenShownAndDropped)
{
    const auto preview = make(QStringLiteral("https://example.com/a"));
    EXPECT_EQ(buttons(*preview),
              (QStringList{QStringLiteral("OGPを取得"), QStringLiteral("ファーストビューを取得"),
                           QStringLiteral("ブラウザで開く")}));
    // The same object name later reads as the back-to-card button, so this one control switches
    // between the two states.
    preview->findChild<QPushButton *>(QStringLiteral("firstViewButton"))->click();
    ASSERT_EQ(snapshot->loads, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});
    settle();
    // While the picture is taken: the progress row with its stop button, no picture button.
    EXPECT_NE(preview->findChild<QWidget *>(QStringLiteral("snapshotLoading")), nullptr);
    EXPECT_EQ(buttons(*preview),
              (QStringList{QStringLiteral("中止"), QStringLiteral("OGPを取得"), QStringLiteral("ブラウザで開く")}));
    // A plain filled image is enough for finish() to count as a taken picture.
    QImage picture(960, 600, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    snapshot->finish(picture, std::nullopt);
    settle();
    EXPECT_NE(preview->findChild<QLabel *>(QStringLiteral("firstView")), nullptr);
    auto *back = preview->findChild<QPushButton *>(QStringLiteral("firstViewButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QStringLiteral("リンクカードに戻す"));
    back->click();
    // Going back cancels the snapshot, which clears its image, so after the next settle the
    // picture label is gone.
    EXPECT_EQ(snapshot->cancels, 1);
    settle();
    EXPECT_EQ(preview->findChild<QLabel *>(QStringLiteral("firstView")), nullptr);
}

TEST_F(WebLinkPreviewTest, theSnapshotErrorShowsAndOffLeavesOnlyTheOpenButton)
{
    const auto preview = make(QStringLiteral("https://example.com/a"));
    // Finishing with an error and no load at all is enough to bring up the error label.
    snapshot->finish({}, QStringLiteral("ページを取得できませんでした。"));
    settle();
    auto *error = preview->findChild<QLabel *>(QStringLiteral("snapshotError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("ページを取得できませんでした。"));
    // Turning link previews off through the preferences hides the snapshot and card buttons,
    // leaving only the open button.
    Preferences p = model->preferences();
    p.linkPreview = Preferences::LinkPreview::off;
    model->setPreferences(p);
    settle();
    EXPECT_EQ(buttons(*preview), QStringList{QStringLiteral("ブラウザで開く")});
}

TEST_F(WebLinkPreviewTest, openInBrowserRefusesAnAddressWithCredentials)
{
    // The preview is a temporary destroyed at the end of the statement, after the click.
    make(QStringLiteral("https://user:pw@example.com/"))
        ->findChild<QPushButton *>(QStringLiteral("openLinkInBrowser"))
        ->click();
    // An address carrying a user name and password opens nothing at all.
    EXPECT_TRUE(opened.isEmpty());
    make(QStringLiteral("https://example.com/b"))
        ->findChild<QPushButton *>(QStringLiteral("openLinkInBrowser"))
        ->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/b"))});
}

TEST(LinkCardTest, theArtworkLoadsThenShowsOrTheCardSaysThereIsNone)
{
    LinkMetadata metadata;
    metadata.url = QUrl(QStringLiteral("https://www.example.com/post"));
    metadata.title = QStringLiteral("タイトル");
    // deliver keeps the fetch's completion callback, so the test chooses when the artwork arrives
    // and what it is.
    std::function<void(QImage)> deliver;
    QUrl askedPage;
    const ArtworkFetch fetch = [&](const QUrl &, const QUrl &page, std::function<void(QImage)> done) {
        askedPage = page;
        deliver = std::move(done);
        return std::make_shared<int>(0);
    };
    {
        // With no imageURL the fetch is never called, and the card shows its no-artwork
        // placeholder at once, with the host taken from the page URL.
        LinkCard card(metadata, fetch);
        EXPECT_FALSE(deliver); // no image address: nothing fetched
        EXPECT_NE(card.findChild<QWidget *>(QStringLiteral("linkNoArtwork")), nullptr);
        EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("linkHost"))->text(), QStringLiteral("www.example.com"));
    }
    metadata.imageURL = QUrl(QStringLiteral("https://cdn.example.com/og.png"));
    // With an imageURL the card asks at construction, passing the page URL as the second argument,
    // and shows loading until the callback runs.
    LinkCard card(metadata, fetch);
    ASSERT_TRUE(deliver);
    EXPECT_EQ(askedPage, metadata.url);
    EXPECT_TRUE(card.artworkLoading());
    EXPECT_NE(card.findChild<QWidget *>(QStringLiteral("linkArtworkLoading")), nullptr);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::green);
    deliver(image);
    EXPECT_FALSE(card.artworkLoading());
    EXPECT_NE(card.findChild<QLabel *>(QStringLiteral("linkArtwork")), nullptr);
    // This card's fetch overwrites deliver, so the null image below goes to failed, not card; a
    // null image ends in the no-artwork state.
    LinkCard failed(metadata, fetch);
    deliver(QImage());
    EXPECT_NE(failed.findChild<QWidget *>(QStringLiteral("linkNoArtwork")), nullptr);
}

} // namespace
} // namespace ostrel
