/*
 * Checks how the model records copies from the board: watching, deduplication, exclusions, size
 * and count limits, storage failure, what each commit hands to storage, retention pruning,
 * housekeeping timing, notices, search and cached fingerprints. Every test runs on the fixture's
 * manual scheduler, so tick() stands for one poll, and nothing happens unless a test advances time
 * or the board announces a change. The records kept by RecordingStore show which clips each commit
 * wrote or removed. storedClips() confirms that the vault on disk agrees with the model.
 */
#include "fixtures/AppModelFixture.h"

#include "app/model/permissions/PermissionController.h"

#include <QDir>
#include <algorithm>
#include <random>

namespace ostrel::test {
namespace {

class AppModelRecording : public AppModelFixture {
protected:
    // The preferences are applied before monitoring starts, so the first copy a test makes is
    // already judged by them.
    AppModel &startWatching(const std::function<void(Preferences &)> &adjust = {})
    {
        AppModel &m = start();
        if (adjust) {
            Preferences p = m.preferences();
            adjust(p);
            m.setPreferences(p);
        }
        m.watch().startMonitoring();
        return m;
    }
};

TEST_F(AppModelRecording, WhatIsOnTheBoardAtStartIsNotRecordedAndNothingIsReadWithoutAChange)
{
    // Copied before the model exists: the board's contents at start serve as a baseline, not as a
    // copy.
    copyText(QStringLiteral("before start"));
    AppModel &m = startWatching();
    // Two polls with no change on the board must record nothing.
    tick();
    tick();
    EXPECT_TRUE(m.clips().isEmpty());
    copyText(QStringLiteral("new"));
    tick();
    ASSERT_EQ(m.clips().size(), 1);
    EXPECT_EQ(m.clips().first().source, QStringLiteral("取得元不明"));
    EXPECT_EQ(storedClips(), m.clips());
}

TEST_F(AppModelRecording, EveryAnnouncedCopyIsRecordedAtOnceInOrderWithoutWaitingForTheTimer)
{
    startWatching();
    QStringList expected;
    for (int i = 1; i <= 30; ++i) {
        expected.append(QStringLiteral("copy %1").arg(i));
        copyText(expected.last()); // each replaces the previous one at once
    }
    // No time has passed: all 30 copies were recorded through the board's change notices, not by
    // the poll.
    EXPECT_EQ(scheduler->elapsedMs(), 0);
    QStringList recorded;
    for (const QList<Clip> &upsert : std::as_const(store->upserts)) {
        for (const Clip &clip : upsert)
            recorded.append(clip.text);
    }
    EXPECT_EQ(recorded.join(u", ").toStdString(), expected.join(u", ").toStdString());
    EXPECT_EQ(history().size(), 30);

    tick();
    // Still one upsert per copy: the poll finds the board unchanged since the last notice and
    // commits nothing.
    EXPECT_EQ(store->upserts.size(), 30u) << "the timer finds nothing new";
}

TEST_F(AppModelRecording, NoticesAreHeardWhileWatchingAndNotAfterTheModelIsGone)
{
    AppModel &m = start();
    copyText(QStringLiteral("unwatched"));
    EXPECT_TRUE(m.clips().isEmpty());
    // Counted before monitoring, so the difference shows what startMonitoring schedules.
    const int tasks = scheduler->pendingCount();
    m.watch().startMonitoring();
    m.watch().startMonitoring(); // once only: one notice, one poll
    EXPECT_EQ(scheduler->pendingCount(), tasks + 1) << "the 0.5 s timer and no other: the notices need none";
    const std::size_t commits = store->upserts.size();
    copyText(QStringLiteral("watched"));
    EXPECT_EQ(store->upserts.size(), commits + 1);
    ASSERT_EQ(history().size(), 1);
    EXPECT_EQ(history().first().text, QStringLiteral("watched"));

    // The model's own copy is not announced and not recorded.
    ASSERT_TRUE(m.copy(Clip::fromText(QStringLiteral("ours"), QString()), {.plain = true}));
    tick();
    EXPECT_EQ(history().size(), 1);

    // Paused: the notice is heard and the copy passed over, as by the timer.
    Preferences p = m.preferences();
    p.paused = true;
    m.setPreferences(p);
    copyText(QStringLiteral("while paused"));
    p.paused = false;
    m.setPreferences(p);
    tick();
    EXPECT_EQ(history().size(), 1);

    // The copy after the reset exercises the board with no model left to hear it.
    model.reset();
    copyText(QStringLiteral("after the model")); // the board outlives the model's listener
    EXPECT_FALSE(model);
}

TEST_F(AppModelRecording, DeduplicationReusesTheHistoryClipAndMovesItToTheFront)
{
    // expectedClips is how many clips hold "same" at the end; usedAtMoves says whether the reused
    // clip's use time changes.
    struct Case {
        const char *name;
        bool deduplicate;
        bool moveToFront;
        int expectedClips;
        bool usedAtMoves;
    };
    const Case cases[] = {
        {"dedup, move to front", true, true, 1, true},
        {"dedup, stay", true, false, 1, false},
        {"no dedup", false, true, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty vault: the old model is destroyed before its folder is
        // removed, and the next start opens a fresh one.
        model.reset();
        QDir(appDirectory()).removeRecursively();
        AppModel &m = startWatching([&](Preferences &p) {
            p.deduplicate = c.deduplicate;
            p.moveToFront = c.moveToFront;
        });
        copyText(QStringLiteral("same"));
        tick();
        ASSERT_EQ(m.clips().size(), 1);
        const Clip first = m.clips().first();
        copyText(QStringLiteral("other"));
        tick();
        // Ten seconds pass, so a refreshed use time differs visibly from the first one.
        scheduler->advance(10'000);
        const std::size_t commitsBefore = store->upserts.size();
        copyText(QStringLiteral("same"));
        tick();
        EXPECT_EQ(store->upserts.size(), commitsBefore + 1) << "the commit runs in every case";
        int same = 0;
        for (const Clip &clip : m.clips()) {
            if (clip.text == QStringLiteral("same")) {
                ++same;
                if (clip.id == first.id) {
                    EXPECT_EQ(clip.usedAt != first.usedAt, c.usedAtMoves);
                }
            }
        }
        EXPECT_EQ(same, c.expectedClips);
        if (c.deduplicate) {
            // Written again whole from the copy, whatever became of its record.
            ASSERT_EQ(store->upserts.last().size(), 1);
            EXPECT_EQ(store->upserts.last().first().id, first.id);
            EXPECT_EQ(store->upserts.last().first().usedAt != first.usedAt, c.usedAtMoves);
        }
        if (c.deduplicate && c.moveToFront) {
            // filtered() is newest use first, so the reused clip leads only because its use time
            // was refreshed.
            EXPECT_EQ(m.palette().filtered().first().id, first.id);
        }
        EXPECT_EQ(storedClips().size(), m.clips().size());
    }
}

TEST_F(AppModelRecording, ATemplateWithTheSameContentDoesNotAbsorbACopy)
{
    AppModel &m = startWatching();
    Clip templ = Clip::fromText(QStringLiteral("same"), QString()).asTemplate(QStringLiteral("t"), defaultFolder, {});
    ASSERT_TRUE(m.commit({templ}));
    copyText(QStringLiteral("same"));
    tick();
    // Two clips: the template is no target for deduplication, so the copy becomes a separate
    // history clip.
    ASSERT_EQ(m.clips().size(), 2);
    EXPECT_EQ(history().size(), 1);
}

TEST_F(AppModelRecording, ExcludedApplicationAndSkipMarkersAreNeverRecorded)
{
    AppModel &m = startWatching([](Preferences &p) { p.excludedApps = {QStringLiteral("keepassxc")}; });
    // The excluded application is frontmost when the copy is made; making another application
    // frontmost afterwards must not let the next poll pick up that copy.
    workspace->frontmost = RunningApplication{77, QStringLiteral("keepassxc"), QStringLiteral("KeePassXC"), 5};
    copyText(QStringLiteral("secret"));
    tick();
    workspace->frontmost = RunningApplication{78, QStringLiteral("gedit"), QStringLiteral("Text Editor"), 6};
    tick();
    EXPECT_TRUE(m.clips().isEmpty()) << "not even after the application loses the focus";

    // A copy declaring the concealed type is skipped even when it comes from an allowed
    // application.
    copyText(QStringLiteral("concealed"), {QStringLiteral("org.nspasteboard.ConcealedType")});
    tick();
    EXPECT_TRUE(m.clips().isEmpty());

    copyText(QStringLiteral("plain"));
    tick();
    ASSERT_EQ(m.clips().size(), 1);
    // The source is taken from the frontmost application's display name, not from its identifier.
    EXPECT_EQ(m.clips().first().source, QStringLiteral("Text Editor（推定）"));
}

TEST_F(AppModelRecording, SizeLimitBoundaryAndACopyBiggerThanTheWholeBudget)
{
    AppModel &m = startWatching();
    // 20 MiB is the limit for one copy, and the boundary is inclusive: exactly limit bytes pass,
    // limit + 1 is refused.
    const qint64 limit = 20 * 1024 * 1024;
    board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::png, QByteArray(limit, 'a')}}});
    tick();
    ASSERT_EQ(m.clips().size(), 1) << "exactly 20 MiB is recorded";
    EXPECT_FALSE(m.watch().clipboardIssue());

    board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::png, QByteArray(limit + 1, 'b')}}});
    tick();
    EXPECT_EQ(m.clips().size(), 1);
    EXPECT_EQ(m.watch().clipboardIssue(), std::optional<QString>(AppModelTexts::copyTooLarge));

    // A budget of 1 MiB: a 2 MiB copy is refused without pruning anything else.
    copyText(QStringLiteral("small"));
    tick();
    EXPECT_FALSE(m.watch().clipboardIssue()) << "cleared when the reader next returns a clip";
    Preferences p = m.preferences();
    p.maxMiB = 1;
    m.setPreferences(p);
    const QList<Clip> before = m.clips();
    const std::size_t commits = store->upserts.size();
    // 2 MiB exceeds the 1 MiB budget on its own, so no pruning could make room: the copy is
    // refused and no commit runs.
    board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::png, QByteArray(2 * 1024 * 1024, 'c')}}});
    tick();
    EXPECT_EQ(m.clips(), before);
    EXPECT_EQ(store->upserts.size(), commits);
    EXPECT_EQ(m.notice(), std::optional<QString>(AppModelTexts::overBudget));
    // Exactly 5000 ms after it appeared, the notice is gone.
    scheduler->advance(5000);
    EXPECT_FALSE(m.notice()) << "a notice lives 5 seconds";
}

TEST_F(AppModelRecording, ZeroCountRefusesEveryCopy)
{
    // A count limit of zero leaves room for no clip, so even a one-character copy is over budget.
    AppModel &m = startWatching([](Preferences &p) { p.maxCount = 0; });
    copyText(QStringLiteral("x"));
    tick();
    EXPECT_TRUE(m.clips().isEmpty());
    EXPECT_EQ(m.notice(), std::optional<QString>(AppModelTexts::overBudget));
    EXPECT_EQ(lastLine(QStringLiteral("history.copy.notStored")).value(QStringLiteral("reason")).toString(),
              QStringLiteral("overBudget"))
        << "a copy that is not stored is logged";
}

TEST_F(AppModelRecording, ManualAdditionsIgnoreThePause)
{
    AppModel &m = startWatching([](Preferences &p) { p.paused = true; });
    // true marks a manual addition, which is accepted despite the pause; the ordinary copy (false)
    // is refused.
    EXPECT_TRUE(m.history().addHistory(Clip::fromText(QStringLiteral("captured"), QString()), true));
    EXPECT_FALSE(m.history().addHistory(Clip::fromText(QStringLiteral("copied"), QString()), false));
    EXPECT_EQ(m.clips().size(), 1);
}

TEST_F(AppModelRecording, CommitFailureKeepsTheClipsInMemoryAndStopsRecording)
{
    AppModel &m = startWatching();
    copyText(QStringLiteral("kept"));
    tick();
    const QList<Clip> before = m.clips();
    store->failApply = true;
    copyText(QStringLiteral("lost"));
    tick();
    EXPECT_EQ(m.clips(), before);
    // The message of the store's own error becomes the storage error.
    EXPECT_EQ(m.storageError(), std::optional<QString>(QStringLiteral("書けません")));
    EXPECT_EQ(lastLine(QStringLiteral("history.copy.notStored")).value(QStringLiteral("reason")).toString(),
              QStringLiteral("writeFailed"));
    // Clearing the failure flag does not bring recording back within this model.
    store->failApply = false;
    copyText(QStringLiteral("while failed"));
    tick();
    EXPECT_EQ(m.clips(), before) << "nothing is recorded while storage has failed";
    // An explicit commit is refused as well, and it shows a notice instead of a new error.
    EXPECT_FALSE(m.commit(before));
    EXPECT_EQ(m.notice(), std::optional<QString>(AppModelTexts::storageUnavailable));
}

TEST_F(AppModelRecording, CommitHandsOnlyRealChangesToTheStore)
{
    AppModel &m = startWatching();
    for (const char *text : {"a", "b", "c"}) {
        copyText(QString::fromLatin1(text));
        tick();
    }
    QList<Clip> list = m.clips();
    ASSERT_EQ(list.size(), 3);
    store->upserts.clear();
    store->removals.clear();

    // Committing the identical list still calls apply once, with nothing to write and nothing to
    // remove.
    EXPECT_TRUE(m.commit(list));
    ASSERT_EQ(store->upserts.size(), 1);
    EXPECT_TRUE(store->upserts.first().isEmpty());
    EXPECT_TRUE(store->removals.first().isEmpty());

    // Equal content in new buffers still counts as equal.
    QList<Clip> copies = list;
    const QByteArray text = list[0].text.utf8();
    // Clip 0 gets equal text in a fresh buffer but is removed below; clip 1 gets equal bytes in a
    // fresh buffer and must not count as changed; only clip 2's new tags are a real change.
    copies[0].text = ClipText::fromUtf8(QByteArray(text.constData(), text.size()));
    const QByteArray body = list[1].representations[0].data.bytes();
    copies[1].representations[0].data = QByteArray(body.constData(), body.size()); // held as bytes, not as the text
    copies[2].tags = {QStringLiteral("new")};
    const QUuid removedId = copies[0].id;
    copies.removeAt(0);
    Clip added = Clip::fromText(QStringLiteral("d"), QString());
    copies.append(added);
    EXPECT_TRUE(m.commit(copies));
    // Two upserts in list order, the retagged clip and the new one; clip 1 is absent because equal
    // content compares equal.
    ASSERT_EQ(store->upserts.last().size(), 2);
    EXPECT_EQ(store->upserts.last()[0].id, list[2].id);
    EXPECT_EQ(store->upserts.last()[1].id, added.id);
    EXPECT_EQ(store->removals.last(), QList<QUuid>{removedId});
    EXPECT_EQ(m.clips(), copies);

    // The order of the committed list is the model's order from then on.
    std::reverse(copies.begin(), copies.end());
    EXPECT_TRUE(m.commit(copies));
    EXPECT_EQ(m.clips(), copies);
}

TEST_F(AppModelRecording, PruneCommitsOnlyWhenTheSetOfClipsChanges)
{
    AppModel &m = startWatching();
    copyText(QStringLiteral("old"));
    tick();
    copyText(QStringLiteral("new"));
    tick();
    QList<Clip> reordered = m.clips();
    std::reverse(reordered.begin(), reordered.end());
    // Reversing only reorders the same two clips, so the set is unchanged.
    ASSERT_TRUE(m.commit(reordered));
    const std::size_t commits = store->upserts.size();
    m.history().prune();
    EXPECT_EQ(store->upserts.size(), commits) << "a change of order alone is not committed";

    // 31 days later the housekeeping prunes both clips (at most once a minute).
    skewSeconds = 31 * 86'400.0;
    // With the clock 31 days ahead, the housekeeping's own prune finds both clips past the age
    // limit.
    housekeeping();
    EXPECT_TRUE(m.clips().isEmpty());
    EXPECT_EQ(store->removals.last().size(), 2);
    EXPECT_TRUE(storedClips().isEmpty());
}

// The minute's prune goes through the history only when a clip can have left
// the rule's result: after a commit, a change of the rule, or once the oldest
// clip reaches the age limit; what it then keeps is exactly the rule's result.
TEST_F(AppModelRecording, PruneReadsNoClipUntilOneCanHaveExpired)
{
    // Limits wide enough that at first only age could drop a clip: 1000 clips, 500 MiB, two days.
    AppModel &m = startWatching([](Preferences &p) {
        p.maxCount = 1000;
        p.expire = true;
        p.days = 2;
        p.maxMiB = 500;
    });
    // 300 clips made over the last day, one every 100 s; the oldest is a day old.
    const Timestamp start = Clock::now();
    QList<Clip> clips;
    for (int i = 0; i < 300; ++i) {
        Clip clip = Clip::fromText(QStringLiteral("clip %1").arg(i), QString());
        // Clip i is made at start − 86400 + 100·i seconds: clip 0 is exactly one day old and clip
        // 299 is 100 s old.
        clip.createdAt = clip.usedAt = start - 86'400.0 + double(i) * 100.0;
        clips.append(clip);
    }
    ASSERT_TRUE(m.commit(clips));
    m.history().prune(); // the committed list is read once
    const int walks = m.history().retentionWalks();
    const std::size_t commits = store->upserts.size();

    // 2400 ticks of 500 ms make 1200 s, so the oldest clip is 87600 s old, still under the 172800
    // s limit, and no prune has to read the list.
    for (int i = 0; i < 20 * 120; ++i) // twenty minutes of polls, twenty prunes
        tick();
    EXPECT_EQ(m.history().retentionWalks(), walks);
    EXPECT_EQ(store->upserts.size(), commits);
    // A recorded copy that drops nothing leaves the list settled.
    copyText(QStringLiteral("a new copy"));
    tick();
    ASSERT_EQ(m.clips().size(), 301);
    m.history().prune();
    EXPECT_EQ(m.history().retentionWalks(), walks);

    struct Step {
        const char *name;
        std::function<void()> change;
        qsizetype dropped;
    };
    const Step steps[] = {
        {"the oldest clips reach two days", [&] { skewSeconds = 86'400.0 - 20 * 60 + 250; }, 3},
        {"a smaller count",
         [&] {
             Preferences p = m.preferences();
             p.maxCount = 200;
             m.setPreferences(p);
         },
         98},
        {"a commit of a clip over the age limit",
         [&] {
             QList<Clip> list = m.clips();
             Clip old = Clip::fromText(QStringLiteral("old"), QString());
             old.createdAt = old.usedAt = Clock::now() - 3 * 86'400.0;
             list.append(old);
             ASSERT_TRUE(m.commit(list));
         },
         1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const QList<Clip> before = m.clips();
        // The expected list comes straight from the rule, computed before pruning, so the cached
        // path is compared with a fresh evaluation.
        const QList<Clip> expected = m.history().policy().retaining(before, Clock::now());
        const int walked = m.history().retentionWalks();
        m.history().prune();
        EXPECT_EQ(m.history().retentionWalks(), walked + 1);
        EXPECT_EQ(m.clips(), expected);
        EXPECT_EQ(before.size() - m.clips().size(), step.dropped);
        // Settled again: the next prunes read nothing.
        m.history().prune();
        m.history().prune();
        EXPECT_EQ(m.history().retentionWalks(), walked + 1);
    }
}

// The housekeeping reads the permissions once a minute, and nothing sooner
// while nothing is copied; the screen check (a grab of the root window on X11) is
// never repeated by it.
TEST_F(AppModelRecording, HousekeepingReadsThePermissionsOnceAMinuteWithoutTheScreenCheck)
{
    startWatching();
    // Ten housekeeping runs must not repeat the screen check at all.
    const int checks = accessibility->screenChecks;
    for (int i = 0; i < 10; ++i)
        housekeeping();
    EXPECT_EQ(accessibility->screenChecks, checks);
    accessibility->trusted = false;
    // At 59 s the permission still holds the value read earlier; only the read at 60 s sees
    // trusted = false.
    scheduler->advance(59'000);
    EXPECT_TRUE(model->permissions().pasteGranted()) << "the idle watch woke before its housekeeping interval";
    scheduler->advance(1'000);
    EXPECT_FALSE(model->permissions().pasteGranted());
}

TEST_F(AppModelRecording, FlashReplacesTheOlderNoticeWithItsOwnFiveSeconds)
{
    AppModel &m = start();
    m.flash(QStringLiteral("一"));
    scheduler->advance(3000);
    // The second flash at 3 s replaces the first and starts its own five seconds, so a notice is
    // shown until 8 s, not 5 s.
    m.flash(QStringLiteral("二"));
    scheduler->advance(4999);
    EXPECT_EQ(m.notice(), std::optional<QString>(QStringLiteral("二")));
    scheduler->advance(1);
    EXPECT_FALSE(m.notice());
}

TEST_F(AppModelRecording, FilteredHistoryIsNewestFirstAndStable)
{
    AppModel &m = start();
    Clip a = Clip::fromText(QStringLiteral("a"), QString());
    Clip b = Clip::fromText(QStringLiteral("b"), QString());
    Clip c = Clip::fromText(QStringLiteral("c"), QString());
    // a and b tie on use time: c, the newest, comes first, and a stable sort keeps a before b as
    // committed.
    a.usedAt = b.usedAt = Timestamp{10};
    c.usedAt = Timestamp{20};
    ASSERT_TRUE(m.commit({a, b, c}));
    const QList<Clip> list = m.palette().filtered();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].id, c.id);
    EXPECT_EQ(list[1].id, a.id);
    EXPECT_EQ(list[2].id, b.id);
}

// After a start no fingerprint of the loaded clips is known: a copy fingerprints
// only the clips that could be equal to it (same kind and sizes), and finds the
// same clip to reuse as fingerprinting all of them would.
TEST_F(AppModelRecording, ACopyFingerprintsOnlyClipsOfTheSameKindAndSize)
{
    // Every image is 1000 bytes, so images share one size and differ only in their fill byte.
    const auto copyImage = [&](char fill) {
        board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::png, QByteArray(1000, fill)}}});
    };
    {
        startWatching();
        for (const QString &text : {QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie"),
                                    QStringLiteral("東京"), QStringLiteral("delta echo foxtrot")}) {
            copyText(text);
            tick();
        }
        copyImage('a');
        tick();
        copyImage('b');
        tick();
        ASSERT_EQ(model->clips().size(), 7);
    }
    // The second model loads these seven clips from the vault with none of their fingerprints
    // known.
    AppModel &m = startWatching();
    ASSERT_EQ(m.clips().size(), 7);
    const auto idOf = [&](const auto &matches) {
        const auto found = std::find_if(m.clips().cbegin(), m.clips().cend(), matches);
        return found == m.clips().cend() ? QUuid() : found->id;
    };
    const auto textId = [&](const QString &text) { return idOf([&](const Clip &c) { return c.text == text; }); };
    const auto imageId = [&](char fill) {
        return idOf([&](const Clip &c) { return c.imageData() == std::optional(QByteArray(1000, fill)); });
    };

    struct Step {
        const char *name;
        std::function<void()> copy;
        QUuid reused; // null: a new clip
        // Of stored clips, so far (a reused clip's new use time is a change:
        // its fingerprint is computed again when next needed).
        int mostFingerprints;
    };
    // Counts are cumulative: "bravo" fingerprints the two five-letter clips (2); "kilo!" has the
    // same length, and only the reused "bravo" needs a new fingerprint (3); "東京" has one candidate
    // (4); image 'b' fingerprints both 1000-byte images (6); image 'c' recomputes only the reused
    // 'b' (7).
    const Step steps[] = {
        {"a text of a length no clip has", [&] { copyText(QStringLiteral("golf hotel india")); }, {}, 0},
        {"a text stored before", [&] { copyText(QStringLiteral("bravo")); }, textId(QStringLiteral("bravo")), 2},
        {"a new text of a stored length", [&] { copyText(QStringLiteral("kilo!")); }, {}, 3},
        {"Japanese text stored before", [&] { copyText(QStringLiteral("東京")); }, textId(QStringLiteral("東京")), 4},
        {"an image stored before", [&] { copyImage('b'); }, imageId('b'), 6},
        {"a new image of a stored size", [&] { copyImage('c'); }, {}, 7},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const qsizetype before = m.clips().size();
        step.copy();
        tick();
        EXPECT_EQ(m.clips().size(), before + (step.reused.isNull() ? 1 : 0));
        if (!step.reused.isNull()) {
            EXPECT_EQ(m.clips().first().id, step.reused);
        }
        // An upper bound, so a model that fingerprints fewer clips still passes.
        EXPECT_LE(m.history().fingerprintsComputed(), step.mostFingerprints);
    }
    EXPECT_EQ(storedClips().size(), m.clips().size());
}

// The model's search keeps the search texts of the clips between searches and
// finds exactly what a search of each clip on its own finds, in the same order,
// also after clips change or leave the history.
TEST_F(AppModelRecording, FilteredSearchesThroughTheKeptIndexWithTheSameResults)
{
    AppModel &m = start();
    const QStringList texts = {
        QStringLiteral("Amber falcon over the bay"),
        QStringLiteral("ＡＭＢＥＲ ＦＡＬＣＯＮ in full width"),
        QStringLiteral("東京の天気は晴れ"),
        QStringLiteral("明日の東京　天気"),
        QStringLiteral("ﾄｳｷｮｳ ｶﾞｲﾄﾞ"),
        QStringLiteral("トウキョウ ガイド"),
        QStringLiteral("かいと"),
        QStringLiteral("Café Résumé"),
        QStringLiteral("CAFE RESUME"),
        QStringLiteral("straße"),
        QString(10'000, QLatin1Char('x')) + QStringLiteral(" amber FALCON at the end of a long text"),
    };
    QList<Clip> clips;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        Clip clip = Clip::fromText(texts[i], QStringLiteral("Editor"));
        // Use times cycle through 100 to 103, so several clips tie and their order must follow the
        // committed list.
        clip.usedAt = Timestamp{double(100 + i % 4)}; // equal use times keep the list order
        if (i % 5 == 3)
            clip = clip.asTemplate(QStringLiteral("テンプレート %1").arg(i), QStringLiteral("天気"), {});
        clips.append(clip);
    }
    ASSERT_TRUE(m.commit(clips));

    // The queries mix full-width forms, half-width katakana, hiragana, accents, ß and ideographic
    // spaces; the test requires only that the kept index agrees with Clip::matches, whatever
    // folding that does.
    const QStringList queries = {
        QString(),
        QStringLiteral("amber falcon"),
        QStringLiteral("ａｍｂｅｒ"),
        QStringLiteral("東京 天気"),
        QStringLiteral("東京　天気"),
        QStringLiteral("とうきょう"),
        QStringLiteral("トウキョウ"),
        QStringLiteral("ｶﾞｲﾄﾞ"),
        QStringLiteral("かいと"),
        QStringLiteral("がいと"),
        QStringLiteral("cafe resume"),
        QStringLiteral("CAFÉ"),
        QStringLiteral("STRASSE"),
        QStringLiteral("テンプレート"),
        QStringLiteral("editor"),
        QStringLiteral("nothing like this"),
    };
    // The list as searching each clip on its own gives it.
    const auto searchedAlone = [&](const QString &query, bool templates) {
        QList<QUuid> ids;
        if (templates) {
            for (const Clip &clip : m.templates()) {
                if (clip.matches(query))
                    ids.append(clip.id);
            }
            return ids;
        }
        QList<Clip> found;
        for (const Clip &clip : m.clips()) {
            if (!clip.isTemplate && clip.matches(query))
                found.append(clip);
        }
        std::stable_sort(found.begin(), found.end(), [](const Clip &a, const Clip &b) { return a.usedAt > b.usedAt; });
        for (const Clip &clip : found)
            ids.append(clip.id);
        return ids;
    };
    const auto compareAll = [&](const char *when) {
        for (const bool templates : {false, true}) {
            m.palette().switchQuickScope(templates);
            for (const QString &query : queries) {
                m.palette().setQuery(query);
                QList<QUuid> ids;
                for (const Clip &clip : m.palette().filtered())
                    ids.append(clip.id);
                EXPECT_EQ(ids, searchedAlone(query, templates)) << when << " " << qPrintable(query) << " " << templates;
            }
        }
    };
    compareAll("first search");
    // After the first pass every clip, templates included, has one kept entry.
    EXPECT_EQ(m.palette().searchIndex().size(), m.clips().size()); // every clip searched once and kept
    compareAll("second search");

    // A clip's text changes, another clip leaves: the kept texts follow.
    QList<Clip> changed = m.clips();
    changed[0].text = QStringLiteral("東京の天気");
    // The last clip is the long text, so its kept entry must leave with it.
    const QUuid removed = changed.takeLast().id;
    ASSERT_TRUE(m.commit(changed));
    compareAll("after a change");
    EXPECT_EQ(m.palette().searchIndex().size(), m.clips().size());
    m.palette().switchQuickScope(false);
    m.palette().setQuery(QString());
    const QList<Clip> all = m.palette().filtered();
    EXPECT_FALSE(std::any_of(all.cbegin(), all.cend(), [&](const Clip &c) { return c.id == removed; }));
}

// The model's cached retention must keep exactly what the rule keeps.
TEST_F(AppModelRecording, RecordingAdoptsExactlyWhatTheRetentionRuleRetains)
{
    struct Case {
        const char *name;
        qint64 maxCount;
        bool expire;
        qint64 days;
        qint64 maxMiB;
        bool deduplicate;
    };
    const Case cases[] = {
        {"count bound", 7, false, 30, 500, true},
        {"age bound", 100, true, 2, 500, true},
        {"byte bound", 100, false, 30, 1, false},
        {"everything at once", 9, true, 3, 1, false},
    };
    // A fixed seed makes the random creation times repeat from run to run.
    std::mt19937 random(20261214);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.reset();
        QDir(appDirectory()).removeRecursively();
        AppModel &m = start();
        // The limits are opened wide first, so committing 40 clips keeps them all and the case's
        // limits apply only afterwards.
        Preferences open = m.preferences();
        open.maxCount = 1000;
        open.expire = false;
        open.maxMiB = 1000;
        m.setPreferences(open);

        // A mixed history: templates, equal use times, old and large clips.
        QList<Clip> clips;
        const Timestamp now = Clock::now();
        for (int i = 0; i < 40; ++i) {
            Clip clip = Clip::fromText(QStringLiteral("clip %1").arg(i), QString());
            // Every fifth clip carries a 300,000-byte image, so 1 MiB holds only three of them.
            if (i % 5 == 0)
                clip.representations.append(
                    Representation{PasteboardType::png, QByteArray(300'000, char('a' + i % 26)), 1});
            // Creation times fall within the last five days, and use times are 0, 1000 or 2000 s
            // later, which produces ties.
            clip.createdAt = now - double(random() % (5 * 86'400));
            clip.usedAt = Timestamp{clip.createdAt.seconds + double(random() % 3) * 1000.0};
            if (i % 7 == 0)
                clip = clip.asTemplate(QStringLiteral("t%1").arg(i), defaultFolder, {});
            clips.append(clip);
        }
        ASSERT_TRUE(m.commit(clips));

        Preferences p = m.preferences();
        p.maxCount = c.maxCount;
        p.expire = c.expire;
        p.days = c.days;
        p.maxMiB = c.maxMiB;
        p.deduplicate = c.deduplicate;
        m.setPreferences(p);
        const QList<Clip> before = m.clips();
        const Clip added = Clip::fromText(QStringLiteral("new copy"), QString());
        ASSERT_TRUE(m.history().addHistory(added, false));
        // addHistory must leave exactly what the rule keeps from the old list plus the new clip.
        EXPECT_EQ(m.clips(), m.history().policy().retaining(before + QList<Clip>{added}, Clock::now()));
        EXPECT_EQ(storedClips().size(), m.clips().size());
    }
}

// The fingerprints and byte counts the model keeps per clip follow a clip whose
// content another operation commits under the same id.
TEST_F(AppModelRecording, CachedFingerprintsAndSizesFollowACommittedChange)
{
    // A budget of 1 MiB; two short text clips are far below it.
    AppModel &m = startWatching([](Preferences &p) { p.maxMiB = 1; });
    copyText(QStringLiteral("first"));
    tick();
    copyText(QStringLiteral("second"));
    tick();
    ASSERT_EQ(m.clips().size(), 2); // both measured and fingerprinted by now

    // "first" becomes a 900 KB image clip under its old id.
    QList<Clip> list = m.clips();
    Clip &first = list.last();
    ASSERT_EQ(first.text, QStringLiteral("first"));
    first.text = QStringLiteral("changed");
    // Same id, now 900,000 bytes: only a size cache that follows the commit sees this clip as
    // large.
    first.representations = {Representation{PasteboardType::png, QByteArray(900'000, 'p'), 0}};
    const QUuid firstId = first.id;
    ASSERT_TRUE(m.commit(list));

    // The old text is no longer in the history: a copy of it is a new clip.
    copyText(QStringLiteral("first"));
    tick();
    ASSERT_EQ(history().size(), 3);
    // A 200 KB copy leaves no room for the now large, oldest clip.
    board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::png, QByteArray(200'000, 'q')}}});
    tick();
    const QList<Clip> now = m.clips();
    EXPECT_FALSE(std::any_of(now.cbegin(), now.cend(), [&](const Clip &c) { return c.id == firstId; }));
    // The image, "second" and the new "first" remain.
    EXPECT_EQ(now.size(), 3);
    EXPECT_EQ(storedClips().size(), 3);
}

} // namespace
} // namespace ostrel::test
