#include "platform/pasteboard/X11Pasteboard.h"
#include "core/pasteboard/PasteboardReader.h"
#include "platform/pasteboard/X11SelectionFetcher.h"

#include "TestSupport.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

const QSet<QString> allCategories{PasteboardCategory::text, PasteboardCategory::rich, PasteboardCategory::image,
                                  PasteboardCategory::url, PasteboardCategory::file};
constexpr qint64 twentyMiB = 20 * 1024 * 1024;

struct ProcessKiller {
    void operator()(QProcess *process) const
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        delete process;
    }
};
using Process = std::unique_ptr<QProcess, ProcessKiller>;

// Another application on the same X server, owning the clipboard.
class X11PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTREL_REQUIRE_X11();
        ASSERT_TRUE(m_dir.isValid());
        board = std::make_unique<X11Pasteboard>();
        ASSERT_TRUE(test::waitUntil([&] { return !board->isFetching(); }, 10000));
    }

    void TearDown() override
    {
        m_processes.clear();
        board.reset();
    }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    // Our own helper, which offers several targets at once; returns once it owns the clipboard.
    QProcess *owner(const QStringList &arguments)
    {
        Process process(new QProcess);
        process->start(QStringLiteral(OSTREL_PASTEBOARD_OWNER), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        while (!process->canReadLine() && process->waitForReadyRead(5000)) {}
        EXPECT_EQ(process->readLine().trimmed(), QByteArray("ready")) << process->readAllStandardError().constData();
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // The targets requested of an owner() so far, in order. The owner prints
    // each request before answering it, so every request of a fetch that has
    // ended is already in the pipe.
    QByteArrayList requests(QProcess *process)
    {
        while (process->waitForReadyRead(0)) {}
        m_output[process] += process->readAllStandardOutput();
        QByteArrayList targets;
        for (const QByteArray &line : m_output.value(process).split('\n')) {
            if (line.startsWith("request "))
                targets.append(line.mid(8));
        }
        return targets;
    }

    // xclip, which offers one target; returns once it owns the clipboard (a
    // loaded machine may start two of them in the other order otherwise).
    QProcess *xclip(const QString &target, const QString &path)
    {
        Process process(new QProcess);
        process->start(QStringLiteral("xclip"),
                       {QStringLiteral("-quiet"), QStringLiteral("-verbose"), QStringLiteral("-selection"),
                        QStringLiteral("clipboard"), QStringLiteral("-t"), target, QStringLiteral("-i"), path});
        EXPECT_TRUE(process->waitForStarted(5000));
        QByteArray said;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                said += process->readAllStandardError();
                return said.contains("Waiting for selection requests") || process->state() == QProcess::NotRunning;
            },
            20000))
            << said.constData();
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // Reads the clipboard as another application does; the event loop keeps
    // running, so this process can answer as the owner.
    QByteArray readAsOtherApplication(const QString &target)
    {
        QProcess process;
        process.start(QStringLiteral("xclip"),
                      {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-t"), target});
        EXPECT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        return process.readAllStandardOutput();
    }

    bool waitForChange(qint64 from)
    {
        return test::waitUntil([&] { return board->changeCount() > from; }, 10000);
    }

    // Another application copies `text` once the count has reached `count`:
    // that copy is the next change, and the only one.
    void expectTheNextChangeToBe(const QString &text, qint64 count)
    {
        xclip(QStringLiteral("UTF8_STRING"), file(text, text.toUtf8()));
        ASSERT_TRUE(waitForChange(count));
        EXPECT_EQ(board->changeCount(), count + 1);
        const std::optional<Clip> clip = readClip();
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->text, text);
    }

    std::optional<Clip> readClip()
    {
        const auto result = PasteboardReader::read(*board, allCategories, QStringLiteral("test"), twentyMiB);
        EXPECT_TRUE(result.has_value());
        return result.value_or(std::nullopt);
    }

    std::unique_ptr<X11Pasteboard> board;

private:
    QTemporaryDir m_dir;
    std::vector<Process> m_processes;
    QHash<QProcess *, QByteArray> m_output;
};

TEST_F(X11PasteboardTest, ReadsSeveralTargetsOfferedAtOnce)
{
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(4000, 'p');
    const qint64 before = board->changeCount();
    owner({"text/plain;charset=utf-8=" + file("text", u"héllo"_qs.toUtf8()),
           "UTF8_STRING=" + file("other", "not preferred"), "text/html=" + file("html", "<b>h</b>"),
           "image/png=" + file("png", png),
           "text/uri-list=" + file("uris", "file:///tmp/a.png\r\nfile:///tmp/b%20c.txt\r\n"),
           "application/pdf=" + file("pdf", "%PDF-1.4")});
    ASSERT_TRUE(waitForChange(before));
    EXPECT_EQ(board->changeCount(), before + 1);
    ASSERT_FALSE(board->lastFetchError()) << board->lastFetchError()->code;
    ASSERT_EQ(board->itemCount(), 2);
    EXPECT_EQ(board->data(0, PasteboardType::png), png);
    EXPECT_TRUE(board->itemTypes(0).contains(PasteboardType::pdf));

    const std::optional<Clip> clip = readClip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->kind, ClipKind::file);
    EXPECT_EQ(clip->text, u"héllo"_qs);
    QList<QPair<QString, int>> got;
    for (const Representation &representation : clip->representations)
        got.append({representation.type, representation.item});
    EXPECT_EQ(got,
              (QList<QPair<QString, int>>{{PasteboardType::string, 0},
                                          {PasteboardType::html, 0},
                                          {PasteboardType::png, 0},
                                          {PasteboardType::fileURL, 0},
                                          {PasteboardType::fileURL, 1}}));
    EXPECT_EQ(clip->representations.last().data, QByteArray("file:///tmp/b%20c.txt"));
}

TEST_F(X11PasteboardTest, SingleTargetCopiesOfXclip)
{
    struct Case {
        QString target;
        QByteArray bytes;
        QString type;
        QByteArray stored;
    };
    const Case cases[] = {
        {"UTF8_STRING", u"日本語テキスト"_qs.toUtf8(), PasteboardType::string, u"日本語テキスト"_qs.toUtf8()},
        {"text/rtf", "{\\rtf1 R}", PasteboardType::rtf, "{\\rtf1 R}"},
        {"image/svg+xml", "<svg/>", PasteboardType::svg, "<svg/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const qint64 before = board->changeCount();
        xclip(c.target, file("single", c.bytes));
        ASSERT_TRUE(waitForChange(before));
        EXPECT_EQ(board->data(0, c.type), c.stored);
    }
}

TEST_F(X11PasteboardTest, LargeImageIsReadWhole)
{
    board->setReadTimeout(20s); // about wholeness, not speed
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8);
    png.resize(3 * 1024 * 1024);
    for (qsizetype i = 8; i < png.size(); ++i)
        png[i] = char(QRandomGenerator::global()->bounded(256));
    const qint64 before = board->changeCount();
    xclip(QStringLiteral("image/png"), file("big.png", png));
    ASSERT_TRUE(waitForChange(before));
    ASSERT_FALSE(board->lastFetchError());
    EXPECT_EQ(board->data(0, PasteboardType::png), png);
    const std::optional<Clip> clip = readClip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->kind, ClipKind::image);
}

TEST_F(X11PasteboardTest, CopyOverTheBudgetIsWithheldAndRefused)
{
    board->setReadTimeout(20s);
    board->setByteBudget(64 * 1024);
    const qint64 before = board->changeCount();
    owner({"UTF8_STRING=" + file("text", "caption"), "image/png=" + file("png", QByteArray(100 * 1024, 'x'))});
    ASSERT_TRUE(waitForChange(before));
    EXPECT_EQ(board->data(0, PasteboardType::string), QByteArray("caption"));
    EXPECT_TRUE(board->isWithheld(0, PasteboardType::png));
    const auto result = PasteboardReader::read(*board, allCategories, QString(), twentyMiB);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(PasteboardReader::isTooLarge(result.error()));
}

TEST_F(X11PasteboardTest, IncrementalTransferOverTheBudgetIsWithheld)
{
    board->setReadTimeout(20s);
    board->setByteBudget(1024 * 1024);
    const qint64 before = board->changeCount();
    xclip(QStringLiteral("image/png"), file("big.png", QByteArray(3 * 1024 * 1024, 'x')));
    ASSERT_TRUE(waitForChange(before));
    ASSERT_FALSE(board->lastFetchError());
    EXPECT_TRUE(board->isWithheld(0, PasteboardType::png));
    EXPECT_FALSE(board->data(0, PasteboardType::png));

    // The abandoned transfer does not disturb the next read.
    xclip(QStringLiteral("UTF8_STRING"), file("after", "after"));
    ASSERT_TRUE(waitForChange(before + 1));
    EXPECT_EQ(board->data(0, PasteboardType::string), QByteArray("after"));
}

TEST_F(X11PasteboardTest, ConcealedCopyIsRecognisedBeforeAnyOtherTargetIsRead)
{
    // The owner offers a password with its markers and records what it is
    // asked for: nothing of the password may be requested.
    struct Case {
        const char *name;
        QString marker; // target
        QByteArray value; // its bytes
        QByteArrayList asked; // besides TARGETS
    };
    const QByteArray hint = "x-kde-passwordManagerHint";
    const Case cases[] = {
        {"password hint", QString::fromLatin1(hint), "secret", {hint}},
        {"password hint with a line feed", QString::fromLatin1(hint), "secret\n", {hint}},
        {"unreadable password hint", QString::fromLatin1(hint), QByteArray(300, 's'), {hint}},
        {"concealed type", QStringLiteral("application/x-nspasteboard-concealed-type"), "1", {}},
        {"password manager's type", QStringLiteral("application/x-onepassword"), "1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = board->changeCount();
        QProcess *process
            = owner({"UTF8_STRING=" + file("text", "hunter2"), "text/html=" + file("html", "<b>hunter2</b>"),
                     "image/png=" + file("png", "\x89PNG hunter2"), c.marker + "=" + file("marker", c.value)});
        ASSERT_TRUE(waitForChange(before));
        EXPECT_EQ(board->changeCount(), before + 1);
        ASSERT_FALSE(board->lastFetchError()) << board->lastFetchError()->code;
        EXPECT_EQ(requests(process), QByteArrayList{"TARGETS"} + c.asked);
        EXPECT_TRUE(board->types().contains(QStringLiteral("org.nspasteboard.ConcealedType")));
        EXPECT_EQ(board->itemCount(), 0);
        EXPECT_FALSE(readClip());
    }
}

TEST_F(X11PasteboardTest, HintThatIsNoSecretIsReadFirstAndTheCopyAfterIt)
{
    const qint64 before = board->changeCount();
    QProcess *process
        = owner({"UTF8_STRING=" + file("text", "public words"), "text/html=" + file("html", "<i>public</i>"),
                 "x-kde-passwordManagerHint=" + file("hint", "public")});
    ASSERT_TRUE(waitForChange(before));
    EXPECT_EQ(requests(process), (QByteArrayList{"TARGETS", "x-kde-passwordManagerHint", "UTF8_STRING", "text/html"}));
    EXPECT_FALSE(board->types().contains(QStringLiteral("org.nspasteboard.ConcealedType")));
    const std::optional<Clip> clip = readClip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text, QStringLiteral("public words"));
}

TEST_F(X11PasteboardTest, CopiesInQuickSuccessionAreEachShownAndAnnouncedInOrder)
{
    // Every copy 0.1 s after the previous one: the board shows each on its
    // own, and a listener that reads it when told sees each it is shown once,
    // in order.
    struct Case {
        const char *name;
        bool oneWindow; // one application copying again and again, or one xclip per copy
    };
    for (const Case &c : {Case{"one window", true}, Case{"one owner per copy", false}}) {
        SCOPED_TRACE(c.name);
        const QString prefix = c.oneWindow ? QStringLiteral("series ") : QStringLiteral("xclip ");
        QStringList expected;
        for (int i = 1; i <= 30; ++i)
            expected.append(prefix + QString::number(i));
        // What the listener read at each announced change: the copy's text,
        // or `gone` when the read failed (the owner was gone by then).
        const QString gone = QStringLiteral("(owner gone)");
        QStringList seen;
        const PasteboardSubscription subscription = board->subscribe([&] {
            const std::optional<QByteArray> text = board->data(0, PasteboardType::string);
            seen.append(text                          ? QString::fromUtf8(*text)
                            : board->lastFetchError() ? gone
                                                      : QStringLiteral("(nothing read)"));
        });
        const qint64 before = board->changeCount();
        if (c.oneWindow) {
            owner({"--series=30,100," + prefix});
        } else {
            for (int i = 0; i < 30; ++i) {
                QElapsedTimer interval;
                interval.start();
                xclip(QStringLiteral("UTF8_STRING"), file(QStringLiteral("copy%1").arg(i), expected.at(i).toUtf8()));
                test::waitUntil([&] { return interval.elapsed() >= 100; }, 1000);
            }
        }
        EXPECT_TRUE(test::waitUntil([&] { return seen.contains(expected.last()); }, 15000))
            << seen.join(u", ").toStdString();
        // Nothing more comes: a later copy is the next one shown.
        const QString marker = prefix + QStringLiteral("end");
        xclip(QStringLiteral("UTF8_STRING"), file(QStringLiteral("end%1").arg(c.oneWindow), marker.toUtf8()));
        EXPECT_TRUE(test::waitUntil([&] { return seen.contains(marker); }, 15000)) << seen.join(u", ").toStdString();
        const qsizetype shown = seen.size();
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen.takeLast(), marker) << seen.join(u", ").toStdString();
        // A copy can be replaced before anyone could read it: the owner copies
        // again, or an xclip ends as soon as the next one takes the selection.
        // On a loaded machine that happens to a few: such a copy is skipped,
        // or, when its owner went while its change was read and the next
        // change was not announced yet, that change is shown empty (the read
        // failed). What is guaranteed is that each copy read is read once, in
        // order, the last one is kept, and the change count follows what was
        // shown; and still most of them are read (dropping a finished fetch
        // when the next change is announced lost nearly all of them).
        QStringList read;
        for (const QString &text : std::as_const(seen)) {
            if (text != gone)
                read.append(text);
        }
        qsizetype position = -1;
        for (const QString &text : std::as_const(read)) {
            const qsizetype at = expected.indexOf(text);
            EXPECT_GT(at, position) << "out of order or twice: " << seen.join(u", ").toStdString();
            position = at;
        }
        ASSERT_FALSE(read.isEmpty()) << seen.join(u", ").toStdString();
        EXPECT_EQ(read.last(), expected.last()) << seen.join(u", ").toStdString();
        EXPECT_GE(read.size(), 15) << seen.join(u", ").toStdString();
        EXPECT_EQ(board->changeCount(), before + shown);
    }
}

TEST_F(X11PasteboardTest, OwnWriteCountsOnceAndOffersEveryFlavourWithTheMarker)
{
    const qint64 before = board->changeCount();
    ASSERT_TRUE(board->write({{{PasteboardType::string, u"書いた"_qs.toUtf8()},
                               {PasteboardType::html, "<p>w</p>"},
                               {PasteboardType::fileURL, "file:///tmp/a"}},
                              {{PasteboardType::fileURL, "file:///tmp/b"}}}));
    EXPECT_EQ(board->changeCount(), before + 1);
    EXPECT_FALSE(readClip()); // our own write is never recorded

    // Another application sees every flavour; by the time it has read them
    // all, Qt has long had the X server's notice of our ownership.
    const QByteArray targets = readAsOtherApplication(QStringLiteral("TARGETS"));
    for (const char *target : {"application/x-ostrel-copy", "UTF8_STRING", "text/plain;charset=utf-8", "text/html",
                               "text/uri-list", "x-special/gnome-copied-files"})
        EXPECT_TRUE(targets.contains(target)) << target << " in " << targets.constData();
    EXPECT_EQ(readAsOtherApplication(QStringLiteral("UTF8_STRING")), u"書いた"_qs.toUtf8());
    EXPECT_EQ(readAsOtherApplication(QStringLiteral("text/uri-list")),
              QByteArray("file:///tmp/a\r\nfile:///tmp/b\r\n"));
    EXPECT_EQ(readAsOtherApplication(QStringLiteral("application/x-ostrel-copy")), QByteArray("1"));
    EXPECT_EQ(board->changeCount(), before + 1);

    // The next copy of another application counts again, and is the only
    // change after our own write.
    expectTheNextChangeToBe(QStringLiteral("next"), before + 1);
}

// A copy that carried only HTML (an xclip of text/html) is kept as it is; when
// Ostrel writes it back, applications that read only text (xterm, most X11
// applications) get the HTML's text from the text targets, and the board still
// holds the HTML alone.
TEST_F(X11PasteboardTest, HtmlWithoutTextAlsoAnswersTheTextTargets)
{
    const QByteArray html
        = u"<meta charset=\"utf-8\"><p>見出し &amp; <b>本文</b></p><ul><li>一</li><li>二</li></ul>"_qs.toUtf8();
    const qint64 start = board->changeCount();
    xclip(QStringLiteral("text/html"), file("fragment.html", html));
    ASSERT_TRUE(waitForChange(start));
    const std::optional<Clip> copied = readClip();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->text.isEmpty());
    ASSERT_EQ(copied->representations.size(), 1);
    EXPECT_EQ(copied->representations[0].type, PasteboardType::html);
    EXPECT_EQ(copied->shownText(), u"見出し & 本文\n\n一\n二"_qs);

    QList<PasteboardFlavour> flavours;
    for (const Representation &representation : copied->representations)
        flavours.append({representation.type, representation.data.bytes()});
    ASSERT_TRUE(board->write({flavours}));
    EXPECT_TRUE(board->types().contains(PasteboardType::html));
    EXPECT_FALSE(board->types().contains(PasteboardType::string)) << "nothing added to the clip";
    const QByteArray text = u"見出し & 本文\n\n一\n二"_qs.toUtf8();
    EXPECT_EQ(readAsOtherApplication(QStringLiteral("UTF8_STRING")), text);
    EXPECT_EQ(readAsOtherApplication(QStringLiteral("text/plain;charset=utf-8")), text);
    EXPECT_EQ(readAsOtherApplication(QStringLiteral("text/html")), html);
}

// PRIMARY (highlighted text) is not the clipboard: neither another
// application's selection nor our own (the paste into xterm takes PRIMARY
// with a copy of the clip) is a change.
TEST_F(X11PasteboardTest, ThePrimarySelectionIsNeverRecorded)
{
    const qint64 before = board->changeCount();
    Process other(new QProcess);
    other->start(QStringLiteral("xclip"),
                 {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("primary"),
                  QStringLiteral("-i"), file("highlighted", "highlighted")});
    ASSERT_TRUE(other->waitForStarted(5000));
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(test::waitUntil([&] { return clipboard->text(QClipboard::Selection) == QStringLiteral("highlighted"); },
                                10000));

    ASSERT_TRUE(board->write({{{PasteboardType::string, u"貼る"_qs.toUtf8()}}}));
    EXPECT_EQ(board->changeCount(), before + 1);
    auto primary = std::make_unique<QMimeData>();
    primary->setText(u"貼る"_qs);
    clipboard->setMimeData(primary.release(), QClipboard::Selection);
    ASSERT_TRUE(clipboard->ownsSelection());
    EXPECT_TRUE(test::waitUntil([&] { return other->state() == QProcess::NotRunning; }, 10000))
        << "xclip keeps PRIMARY";

    EXPECT_EQ(board->changeCount(), before + 1);
    EXPECT_FALSE(board->isFetching());
    EXPECT_FALSE(readClip());
    // A later copy to the clipboard is the next change, and the only one.
    expectTheNextChangeToBe(QStringLiteral("later"), before + 1);
}

TEST_F(X11PasteboardTest, OwnerThatNeverAnswersDoesNotBlock)
{
    ASSERT_EQ(board->readTimeout(), 1000ms);
    int ticks = 0;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    timer.start(10);

    const qint64 before = board->changeCount();
    QElapsedTimer elapsed;
    owner({"--hang", "UTF8_STRING=" + file("text", "never")});
    elapsed.start();
    ASSERT_TRUE(waitForChange(before));
    const qint64 took = elapsed.elapsed();
    timer.stop();

    // The clipboard changed, nothing readable came of it.
    ASSERT_TRUE(board->lastFetchError());
    EXPECT_EQ(board->lastFetchError()->code, X11SelectionFetcher::timedOut);
    EXPECT_EQ(board->itemCount(), 0);
    EXPECT_FALSE(readClip());
    // Bounded by the read timeout (with room for a loaded machine), and the
    // main thread kept running meanwhile: waiting for the owner there would
    // leave a gap of the whole timeout.
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 1000 + 3000);
    EXPECT_GT(ticks, 10);
    EXPECT_LT(longestGap, 500);

    // The next change is read afresh.
    const qint64 afterFailure = board->changeCount();
    xclip(QStringLiteral("UTF8_STRING"), file("later", "later"));
    ASSERT_TRUE(waitForChange(afterFailure));
    const std::optional<Clip> clip = readClip();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->text, QStringLiteral("later"));
}

} // namespace
