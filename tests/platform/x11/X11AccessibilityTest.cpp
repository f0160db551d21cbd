#include "platform/x11/X11Accessibility.h"

#include "TestSupport.h"
#include "x11/X11TestSupport.h"

#include "core/diagnostics/DiagnosticLog.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace ostrel {
namespace {

// The diagnostic log's last caret read ("caret.read"); its outcome and the
// rest are under "details".
QJsonObject lastCaretRead()
{
    QFile file(DiagnosticLog::filePath());
    QJsonObject last;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (entry.value(QStringLiteral("stage")).toString() == QStringLiteral("caret.read"))
                last = entry;
        }
    }
    return last;
}

TEST(X11Accessibility, AnXServerWithXTestGrantsBothPermissions)
{
    OSTREL_REQUIRE_X11();
    X11Accessibility accessibility;
    EXPECT_TRUE(accessibility.isTrusted());
    EXPECT_TRUE(accessibility.requestTrust());
    EXPECT_TRUE(accessibility.canCaptureScreen());

    QObject context;
    std::optional<Result<int>> answer;
    accessibility.checkScreenCapture(&context, [&](Result<int> result) { answer = result; });
    EXPECT_FALSE(answer); // never answered from inside the call
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_GE(**answer, 1);
}

TEST(X11Accessibility, EveryCaretRequestIsAnsweredOnceAndANewerOneReplacesAnOlder)
{
    OSTREL_REQUIRE_X11();
    X11Accessibility accessibility(150);
    QObject context;
    int firstAnswers = 0;
    int secondAnswers = 0;
    std::optional<QRect> first{QRect(1, 1, 1, 1)};
    accessibility.caretRect(&context, [&](std::optional<QRect> rect) {
        ++firstAnswers;
        first = rect;
    });
    accessibility.caretRect(&context, [&](std::optional<QRect>) { ++secondAnswers; });
    // The deadline bounds the wait whatever AT-SPI does.
    ASSERT_TRUE(test::waitUntil([&] { return firstAnswers == 1 && secondAnswers == 1; }, 5000));
    EXPECT_EQ(first, std::nullopt);
    test::waitUntil([] { return false; }, 400);
    EXPECT_EQ(firstAnswers, 1);
    EXPECT_EQ(secondAnswers, 1);

    // A context that is gone receives nothing.
    int orphanAnswers = 0;
    {
        QObject shortLived;
        accessibility.caretRect(&shortLived, [&](std::optional<QRect>) { ++orphanAnswers; });
    }
    test::waitUntil([] { return false; }, 400);
    EXPECT_EQ(orphanAnswers, 0);
}

// AT-SPI puts the connections it opens on the main loop's context, where the
// main thread would dispatch them while the reader's thread uses them (the
// process crashed now and then as the menu opened over an editor): the
// executable's replacement of the function that places them is what AT-SPI's
// own calls reach, not AT-SPI's.
TEST(X11Accessibility, AtSpiPlacesItsConnectionsThroughTheReadersReplacement)
{
    void *atspi = dlopen("libatspi.so.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(atspi, nullptr) << "AT-SPI is not loaded";
    void *own = dlsym(atspi, "atspi_dbus_connection_setup_with_g_main");
    void *reached = dlsym(RTLD_DEFAULT, "atspi_dbus_connection_setup_with_g_main");
    dlclose(atspi);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(reached, own) << "AT-SPI's calls reach its own function";
}

TEST(X11Accessibility, TheCaretOfAnotherApplicationIsReadThroughAtSpi)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager windowManager;
    if (!windowManager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << windowManager.problem().toStdString();

    struct Case {
        const char *name;
        const char *program;
        QStringList arguments;
        QStringList environment;
    };
    // On an empty line, and at the end of a line, the character at the caret
    // has a box without width. A window scaled by its toolkit tells its box in
    // pixels of its own; it is read in the screen's.
    const Case cases[] = {
        {"a Qt window", OSTREL_CARET_FIXTURE, {}, {}},
        {"a GTK window", OSTREL_GTK_CARET_FIXTURE, {}, {}},
        {"a GTK window, the caret on an empty line", OSTREL_GTK_CARET_FIXTURE, {QStringLiteral("empty-line")}, {}},
        {"a Qt window at ratio 2", OSTREL_CARET_FIXTURE, {}, {QStringLiteral("QT_SCALE_FACTOR=2")}},
        {"a GTK window at GDK_SCALE=2", OSTREL_GTK_CARET_FIXTURE, {}, {QStringLiteral("GDK_SCALE=2")}},
        // The focused text comes after a button and inside a frame that hand
        // their focus on to it and count as focused too (as KDE Frameworks
        // editors tell their views).
        {"a Qt window, other objects focused ahead of the text",
         OSTREL_CARET_FIXTURE,
         {QStringLiteral("focus-proxies")},
         {}},
        // The caret's place right, its size negative (as KDE Frameworks
        // editors tell a caret on an empty line at the end of the text).
        {"a caret with a box of negative size", OSTREL_CARET_FIXTURE, {QStringLiteral("negative-size")}, {}},
    };
    // One reader for the process, as the application has.
    X11Accessibility accessibility(3000);
    QObject context;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::CaretWindow fixture(QString::fromUtf8(c.program), c.arguments, c.environment);
        ASSERT_TRUE(fixture.isShown()) << fixture.problem().toStdString();
        const QRect expected = fixture.caret();
        ASSERT_TRUE(test::makeActive(fixture.window()));

        // The accessibility bus may have to start first: a generous deadline, and
        // a few tries while the fixture's accessibility bridge comes up.
        std::optional<QRect> caret;
        for (int attempt = 0; attempt < 10 && !caret; ++attempt) {
            bool answered = false;
            accessibility.caretRect(&context, [&](std::optional<QRect> rect) {
                answered = true;
                caret = rect;
            });
            ASSERT_TRUE(test::waitUntil([&] { return answered; }, 10000));
            if (!caret)
                test::waitUntil([] { return false; }, 300);
        }
        if (!caret
            && !QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
                QStringLiteral("org.a11y.Bus")))
            OSTREL_SKIP_WITHOUT_SERVICE() << "no AT-SPI bus in this session (at-spi2-core)";
        ASSERT_TRUE(caret);
        EXPECT_NEAR(caret->x(), expected.x(), 4);
        EXPECT_GT(caret->height(), 0);
        EXPECT_TRUE(caret->intersects(expected.adjusted(-4, -4, 4, 4)))
            << caret->x() << "," << caret->y() << " " << caret->width() << "x" << caret->height() << " vs "
            << expected.x() << "," << expected.y() << " " << expected.width() << "x" << expected.height();
    }
}

// Where the text tells no box at its caret, the character before it stands in
// only when it lies on the caret's line: a line break's box, or that of the
// last character of the line above a wrapped line, is not the caret's place
// (the menu opened a line too high); no caret is told then.
TEST(X11Accessibility, TheCharacterBeforeACaretWithoutABoxStandsInOnlyOnTheCaretsLine)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager windowManager;
    if (!windowManager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << windowManager.problem().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DiagnosticLog::setDirectory(dir.path());
    const auto restore = qScopeGuard([] { DiagnosticLog::setDirectory({}); });

    struct Case {
        const char *name;
        const char *argument;
        bool standsIn; // the caret is told, just after the character before
    };
    const Case cases[] = {
        {"the last character of the caret's line (a Qt line edit at its end)", "end-of-text", true},
        {"a line break, the caret on the empty line after it", "line-break-before", false},
        {"the last character of the line above, the caret where the text wraps", "wrapped-before", false},
    };
    X11Accessibility accessibility(3000);
    QObject context;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::CaretWindow fixture(QStringLiteral(OSTREL_CARET_FIXTURE), {QString::fromUtf8(c.argument)});
        ASSERT_TRUE(fixture.isShown()) << fixture.problem().toStdString();
        const QRect expected = fixture.caret();
        ASSERT_TRUE(test::makeActive(fixture.window()));

        // Asked until the read reaches the focused text's boxes (the window's
        // accessibility may take a moment to come up).
        std::optional<QRect> caret;
        QString outcome;
        for (int attempt = 0; attempt < 10; ++attempt) {
            bool answered = false;
            accessibility.caretRect(&context, [&](std::optional<QRect> rect) {
                answered = true;
                caret = rect;
            });
            ASSERT_TRUE(test::waitUntil([&] { return answered; }, 10000));
            outcome = lastCaretRead()
                          .value(QStringLiteral("details"))
                          .toObject()
                          .value(QStringLiteral("outcome"))
                          .toString();
            if (outcome == QStringLiteral("found") || outcome == QStringLiteral("no-caret-box"))
                break;
            test::waitUntil([] { return false; }, 300);
        }
        if (outcome != QStringLiteral("found") && outcome != QStringLiteral("no-caret-box")
            && !QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
                QStringLiteral("org.a11y.Bus")))
            OSTREL_SKIP_WITHOUT_SERVICE() << "no AT-SPI bus in this session (at-spi2-core)";
        if (c.standsIn) {
            ASSERT_TRUE(caret) << outcome.toStdString();
            EXPECT_NEAR(caret->x(), expected.x(), 4);
            EXPECT_TRUE(caret->intersects(expected.adjusted(-4, -4, 4, 4)))
                << caret->x() << "," << caret->y() << " vs " << expected.x() << "," << expected.y();
        } else {
            EXPECT_EQ(outcome.toStdString(), "no-caret-box");
            EXPECT_FALSE(caret) << "told at " << caret->x() << "," << caret->y() << "; the caret is at " << expected.x()
                                << "," << expected.y();
        }
    }
}

// The caret's place from the box read: a box of the window in front, of any
// width or height, is the caret's; elsewhere it is not.
TEST(X11Accessibility, ABoxInsideTheWindowInFrontIsTheCaretsPlace)
{
    using Outcome = CaretReading::Outcome;
    struct Case {
        const char *name;
        CaretReading reading;
        QRect window;
        Outcome outcome;
        std::optional<QRect> box;
    };
    const QRect window(100, 100, 400, 300);
    const Case cases[] = {
        {"a character's box",
         {Outcome::found, QRect(120, 130, 8, 17), {}},
         window,
         Outcome::found,
         QRect(120, 130, 8, 17)},
        {"no width (an empty line, a line's end)",
         {Outcome::found, QRect(120, 130, 0, 17), {}},
         window,
         Outcome::found,
         QRect(120, 130, 0, 17)},
        {"no height: a line's height",
         {Outcome::found, QRect(120, 130, 0, 0), {}},
         window,
         Outcome::found,
         QRect(120, 130, 0, 20)},
        {"at the window's corner",
         {Outcome::found, QRect(100, 100, 0, 17), {}},
         window,
         Outcome::found,
         QRect(100, 100, 0, 17)},
        {"outside the window",
         {Outcome::found, QRect(20, 130, 8, 17), {}},
         window,
         Outcome::outsideWindow,
         std::nullopt},
        {"below the window",
         {Outcome::found, QRect(120, 400, 8, 17), {}},
         window,
         Outcome::outsideWindow,
         std::nullopt},
        {"the window unknown",
         {Outcome::found, QRect(20, 30, 8, 17), {}},
         QRect(),
         Outcome::found,
         QRect(20, 30, 8, 17)},
        {"nothing read", {Outcome::noBox, std::nullopt, {}}, window, Outcome::noBox, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CaretReading placed = X11Accessibility::placed(c.reading, c.window, 20);
        EXPECT_EQ(placed.outcome, c.outcome);
        if (c.outcome == Outcome::found) {
            EXPECT_EQ(placed.box, c.box);
        }
    }
}

// A box the application told in pixels of its own (a Qt 6 application at a
// ratio of 2 in its device-independent pixels, GTK 3 with GDK_SCALE=2 in half
// the screen's) is converted to the screen's by its window as it tells it
// beside the window in front; one still outside that window is not the caret.
TEST(X11Accessibility, ABoxInTheApplicationsOwnPixelsIsPlacedInTheScreens)
{
    using Outcome = CaretReading::Outcome;
    struct Case {
        const char *name;
        QRect box;
        std::optional<QRect> told;
        Outcome outcome;
        std::optional<QRect> placed;
    };
    // The window in front: its client area, and its frame with a border of 1
    // and a title bar of 20.
    const QRect client(200, 100, 1200, 800);
    const QRect frame(199, 79, 1202, 822);
    const Case cases[] = {
        {"screen pixels", {300, 200, 2, 36}, client, Outcome::found, QRect(300, 200, 2, 36)},
        {"a Qt 6 application at ratio 2",
         {150, 100, 1, 18},
         QRect(100, 50, 600, 400),
         Outcome::found,
         QRect(300, 200, 2, 36)},
        {"GTK 3 at GDK_SCALE=2", {150, 100, 1, 18}, QRect(99, 39, 601, 411), Outcome::found, QRect(301, 201, 2, 36)},
        {"still outside the window", {20, 30, 1, 18}, QRect(100, 50, 600, 400), Outcome::outsideWindow, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CaretReading reading{Outcome::found, c.box, c.told, {}};
        const CaretReading placed = X11Accessibility::placed(reading, client, 20, frame);
        EXPECT_EQ(placed.outcome, c.outcome);
        if (c.outcome == Outcome::found) {
            ASSERT_TRUE(placed.box);
            EXPECT_NEAR(placed.box->x(), c.placed->x(), 1);
            EXPECT_NEAR(placed.box->y(), c.placed->y(), 1);
            EXPECT_NEAR(placed.box->height(), c.placed->height(), 1);
        }
    }
}

// Every caret read is recorded in the diagnostic log: found or not, why not,
// and the milliseconds it took. A window whose application publishes nothing
// over AT-SPI is told at once, well within the deadline.
TEST(X11Accessibility, EachCaretReadIsLoggedWithItsOutcome)
{
    OSTREL_REQUIRE_X11();
    test::WindowManager windowManager;
    if (!windowManager.isRunning())
        OSTREL_SKIP_WITHOUT_SERVICE() << windowManager.problem().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DiagnosticLog::setDirectory(dir.path());
    const auto restore = qScopeGuard([] { DiagnosticLog::setDirectory({}); });

    struct Case {
        const char *name;
        const char *program;
        bool accessible;
        const char *found;
        const char *outcome;
    };
    const Case cases[] = {
        {"a window with a caret", OSTREL_GTK_CARET_FIXTURE, true, "yes", "found"},
        // GTK without its accessibility bridge, as a program that publishes none.
        {"an application without accessibility", OSTREL_GTK_CARET_FIXTURE, false, "no", "no-accessible-application"},
    };
    X11Accessibility accessibility(3000);
    QObject context;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.accessible)
            qputenv("NO_AT_BRIDGE", "1");
        test::CaretWindow fixture(QString::fromUtf8(c.program));
        qunsetenv("NO_AT_BRIDGE");
        ASSERT_TRUE(fixture.isShown()) << fixture.problem().toStdString();
        ASSERT_TRUE(test::makeActive(fixture.window()));
        // The window's accessibility may take a moment to come up.
        QJsonObject entry;
        for (int attempt = 0; attempt < 10; ++attempt) {
            bool answered = false;
            accessibility.caretRect(&context, [&](std::optional<QRect>) { answered = true; });
            ASSERT_TRUE(test::waitUntil([&] { return answered; }, 10000));
            entry = lastCaretRead();
            if (entry.value(QStringLiteral("details")).toObject().value(QStringLiteral("outcome")).toString()
                == QLatin1String(c.outcome))
                break;
            test::waitUntil([] { return false; }, 300);
        }
        if (c.accessible && entry.value(QStringLiteral("found")).toString() != QStringLiteral("yes")
            && !QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(
                QStringLiteral("org.a11y.Bus")))
            OSTREL_SKIP_WITHOUT_SERVICE() << "no AT-SPI bus in this session (at-spi2-core)";
        const QJsonObject details = entry.value(QStringLiteral("details")).toObject();
        EXPECT_EQ(details.value(QStringLiteral("found")).toString().toStdString(), c.found)
            << QJsonDocument(entry).toJson().toStdString();
        EXPECT_EQ(details.value(QStringLiteral("outcome")).toString().toStdString(), c.outcome)
            << QJsonDocument(entry).toJson().toStdString();
        bool number = false;
        const int ms = details.value(QStringLiteral("ms")).toString().toInt(&number);
        EXPECT_TRUE(number) << QJsonDocument(entry).toJson().toStdString();
        if (!c.accessible) {
            EXPECT_LT(ms, 1000) << "told at once, not at the deadline";
        }
    }
}

} // namespace
} // namespace ostrel
