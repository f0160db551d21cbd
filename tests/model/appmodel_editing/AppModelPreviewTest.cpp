#include "app/model/appmodel/InlineLinkSession.h"
#include "app/model/appmodel/PreviewState.h"
#include "fixtures/EditingFixture.h"

namespace ostrel::test {
namespace {

class AppModelPreview : public EditingFixture {
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        launch();
    }

    static Clip link(const QString &address) { return Clip::fromText(address, QStringLiteral("test")); }

    void setLinkPreview(const QString &value)
    {
        Preferences prefs = model->preferences();
        prefs.linkPreview = *Preferences::linkPreviewFromRaw(value);
        model->setPreferences(prefs);
    }
};

TEST_F(AppModelPreview, HoversPreviewOnlyTheLastClipAfter160ms)
{
    const QList<Clip> clips = addHistory(2);
    model->previewState().select(clips[0], true);
    scheduler->advance(100);
    model->previewState().select(clips[1], true);
    EXPECT_EQ(model->previewState().selectedID(), clips[1].id);
    scheduler->advance(159);
    EXPECT_FALSE(model->previewState().preview());
    EXPECT_TRUE(previews.isEmpty());
    scheduler->advance(1);
    EXPECT_EQ(model->previewState().preview()->id, clips[1].id);
    EXPECT_EQ(previews.size(), 1);
}

TEST_F(AppModelPreview, PinningAndAutomaticPreviewDecideWhatAHoverDoes)
{
    const QList<Clip> clips = addHistory(3);
    model->previewState().select(clips[0], false);
    scheduler->runDue();
    ASSERT_EQ(model->previewState().preview()->id, clips[0].id);

    struct Case {
        const char *name;
        bool pinned;
        bool automatic;
        bool hover;
        QUuid selected; // afterwards
        QUuid previewed;
    };
    const Case cases[] = {
        {"pinned hover changes nothing", true, true, true, clips[0].id, clips[0].id},
        {"pinned keyboard selection previews", true, true, false, clips[1].id, clips[1].id},
        {"automatic off: a hover selects only", false, false, true, clips[2].id, clips[1].id},
        {"automatic off: a keyboard selection previews", false, false, false, clips[0].id, clips[0].id},
    };
    const QUuid targets[] = {clips[1].id, clips[1].id, clips[2].id, clips[0].id};
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Preferences prefs = model->preferences();
        prefs.previewAutomatically = c.automatic;
        model->setPreferences(prefs);
        model->previewState().setPreviewPinned(c.pinned);
        const QUuid target = targets[index++];
        model->previewState().select(*clipWithId(target), c.hover);
        scheduler->advance(200);
        EXPECT_EQ(model->previewState().selectedID(), c.selected);
        EXPECT_EQ(model->previewState().preview()->id, c.previewed);
    }
}

TEST_F(AppModelPreview, PreviewingTheShownClipAgainChangesNothing)
{
    const Clip page = link(QStringLiteral("https://example.org/"));
    model->previewState().setPreviewPointerActive(true);
    model->previewState().displayPreview(page);
    EXPECT_FALSE(model->previewState().previewPointerActive()) << "another clip was previewed";
    model->previewState().fetchLink(page);
    ASSERT_TRUE(model->previewState().linkLoading());
    const int cancels = snapshots->first;

    model->previewState().setPreviewPointerActive(true);
    Clip changed = page;
    changed.text = QStringLiteral("https://example.org/other");
    model->previewState().displayPreview(changed);
    EXPECT_EQ(previews.size(), 1);
    EXPECT_TRUE(model->previewState().linkLoading()) << "the fetch goes on";
    EXPECT_FALSE(*links->requests.first().cancelled);
    EXPECT_EQ(snapshots->first, cancels);
    EXPECT_TRUE(model->previewState().previewPointerActive());

    model->previewState().displayPreview(std::nullopt);
    EXPECT_FALSE(model->previewState().preview());
    EXPECT_FALSE(model->previewState().linkLoading());
    EXPECT_TRUE(*links->requests.first().cancelled);
    EXPECT_EQ(previews.last(), std::nullopt);
}

TEST_F(AppModelPreview, FetchLinkIsRefusedForThingsItMustNotFetch)
{
    struct Case {
        const char *name;
        QString setting;
        QString text;
    };
    const Case cases[] = {
        {"setting off", QStringLiteral("off"), QStringLiteral("https://example.org/")},
        {"user name", QStringLiteral("automatic"), QStringLiteral("https://user@example.org/")},
        {"password", QStringLiteral("manual"), QStringLiteral("https://user:secret@example.org/")},
        {"not a web address", QStringLiteral("manual"), QStringLiteral("ftp://example.org/")},
        {"text around it", QStringLiteral("manual"), QStringLiteral("see https://example.org/")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setLinkPreview(c.setting);
        model->previewState().fetchLink(link(c.text));
        EXPECT_TRUE(links->requests.isEmpty());
        EXPECT_FALSE(model->previewState().linkLoading());
        EXPECT_FALSE(model->previewState().linkMetadata());
        EXPECT_FALSE(model->previewState().linkError());
    }
}

TEST_F(AppModelPreview, WithoutAFetcherNothingIsFetched)
{
    links = nullptr;
    launch();
    model->previewState().fetchLink(link(QStringLiteral("https://example.org/a")));
    EXPECT_FALSE(model->previewState().linkLoading());
    EXPECT_FALSE(model->previewState().linkMetadata());
    EXPECT_FALSE(model->previewState().linkError());
}

TEST_F(AppModelPreview, FetchedMetadataIsShownAndCached)
{
    const QUrl address(QStringLiteral("https://example.org/a"));
    model->previewState().fetchLink(link(address.toString()));
    ASSERT_EQ(links->requests.size(), 1);
    EXPECT_EQ(links->requests.first().url, address);
    EXPECT_TRUE(model->previewState().linkLoading());

    LinkPageInfo info = FakeLinkFetcher::page(address, QStringLiteral("記事"));
    info.title = QStringLiteral("document title");
    info.description = QStringLiteral("説明");
    info.imageURL = QUrl(QStringLiteral("https://example.org/i.png"));
    links->answer(0, info);
    EXPECT_FALSE(model->previewState().linkLoading());
    ASSERT_TRUE(model->previewState().linkMetadata());
    EXPECT_EQ(model->previewState().linkMetadata()->title, QStringLiteral("記事"));
    EXPECT_EQ(model->previewState().linkMetadata()->summary, QStringLiteral("説明"));
    EXPECT_EQ(model->previewState().linkMetadata()->imageURL, info.imageURL);
    EXPECT_FALSE(model->previewState().linkError());

    // From the cache: at once, without loading.
    model->previewState().cancelLinkPreview();
    model->previewState().fetchLink(link(address.toString()));
    EXPECT_EQ(links->requests.size(), 1);
    EXPECT_FALSE(model->previewState().linkLoading());
    EXPECT_EQ(model->previewState().linkMetadata()->title, QStringLiteral("記事"));
}

TEST_F(AppModelPreview, FailuresAndStaleAnswers)
{
    struct Case {
        const char *name;
        Result<LinkPageInfo> answer;
    };
    const Case cases[] = {
        {"error", fail(Error{QStringLiteral("Ostrel.LinkMetadata"), 7, QString()})},
        {"nothing on the page", LinkPageInfo{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        links->requests.clear();
        model->previewState().fetchLink(link(QStringLiteral("https://example.org/fails")));
        links->answer(0, c.answer);
        EXPECT_FALSE(model->previewState().linkLoading());
        EXPECT_FALSE(model->previewState().linkMetadata());
        EXPECT_EQ(model->previewState().linkError(), AppModelTexts::linkCardFailed);
        EXPECT_TRUE(model->previewState().linkCache().isEmpty());
    }

    // An answer that arrives after another clip was previewed changes nothing.
    links->requests.clear();
    const Clip first = link(QStringLiteral("https://example.org/1"));
    model->previewState().displayPreview(first);
    model->previewState().fetchLink(first);
    model->previewState().displayPreview(link(QStringLiteral("https://example.org/2")));
    links->requests[0].cancelled = std::make_shared<bool>(false); // a fetcher that answers anyway
    links->answer(0, FakeLinkFetcher::page(QUrl(first.text), QStringLiteral("late")));
    EXPECT_FALSE(model->previewState().linkMetadata());
    EXPECT_FALSE(model->previewState().linkLoading());
    EXPECT_TRUE(model->previewState().linkCache().isEmpty());
}

TEST_F(AppModelPreview, The25thAddressEmptiesTheCacheOf24)
{
    for (int i = 0; i < 25; ++i) {
        const QString address = QStringLiteral("https://example.org/%1").arg(i);
        model->previewState().fetchLink(link(address));
        links->answer(links->requests.size() - 1, FakeLinkFetcher::page(QUrl(address), QString::number(i)));
        EXPECT_EQ(model->previewState().linkCache().size(), i < 24 ? i + 1 : 1);
    }
    EXPECT_TRUE(model->previewState().linkCache().contains(QUrl(QStringLiteral("https://example.org/24"))));

    // Removing a clip empties the cache.
    model->editing().remove(addHistory(1).first());
    EXPECT_TRUE(model->previewState().linkCache().isEmpty());
}

TEST_F(AppModelPreview, SwitchingLinkPreviewOffStopsTheFetch)
{
    model->previewState().fetchLink(link(QStringLiteral("https://example.org/")));
    setLinkPreview(QStringLiteral("off"));
    EXPECT_TRUE(*links->requests.first().cancelled);
    EXPECT_FALSE(model->previewState().linkLoading());
}

} // namespace
} // namespace ostrel::test

namespace ostrel::test {
namespace {

// The self-check's own link loader: it publishes only the result of its
// current load; a result that comes after its cancel (a fetch that did not
// stop in time) is dropped, and a failure shows its own text.
TEST_F(AppModelPreview, AnInlineLinkSessionPublishesOnlyItsCurrentLoad)
{
    const std::unique_ptr<InlineLinkSession> session = model->previewState().makeInlineLinkSession(nullptr);
    const QUrl first(QStringLiteral("https://example.org/a"));
    session->load(first.toString());
    ASSERT_EQ(links->requests.size(), 1);
    EXPECT_TRUE(session->loading());
    const LinkMetadataFetcher::Completion late = links->requests.first().done;
    session->cancel();
    EXPECT_TRUE(*links->requests.first().cancelled);
    late(FakeLinkFetcher::page(first, QStringLiteral("late")));
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->metadata());
    EXPECT_FALSE(session->error());

    session->load(QStringLiteral("https://example.org/b"));
    links->answer(1, FakeLinkFetcher::page(QUrl(QStringLiteral("https://example.org/b")), QStringLiteral("B")));
    EXPECT_FALSE(session->loading());
    ASSERT_TRUE(session->metadata());
    EXPECT_EQ(session->metadata()->title, QStringLiteral("B"));

    session->load(QStringLiteral("https://example.org/c"));
    EXPECT_FALSE(session->metadata()) << "a new load starts empty";
    links->answer(2, std::unexpected(Error{QStringLiteral("test"), 1, QStringLiteral("down")}));
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->metadata());
    EXPECT_EQ(session->error(),
              QStringLiteral("リンクカードを取得できませんでした。ファーストビューでも確認できます。"));

    // Addresses with credentials and other texts are not fetched.
    for (const char *text : {"https://user:secret@example.org/", "ftp://example.org/", "see https://example.org/"}) {
        session->load(QString::fromUtf8(text));
        EXPECT_FALSE(session->loading()) << text;
    }
    EXPECT_EQ(links->requests.size(), 3);
}

} // namespace
} // namespace ostrel::test
