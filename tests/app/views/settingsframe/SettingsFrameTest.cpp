/*
 * Checks the settings window's frame through its public surface: the sidebar of page titles, pages
 * made lazily by factories given to setPageFactory, the showPage and pageChanged path, the
 * splitter's width limits, the sidebar toggle with and without reduced motion, and the tint of the
 * selected row under a Theme. Each test builds its own SettingsFrame. The true or false passed to
 * it is the self-check mode, which decides whether the AI page is listed and can be opened. Tests
 * that measure widgets show the frame and run processEvents first, so the layout has given the
 * widgets their sizes.
 */
#include "app/views/settingsframe/SettingsFrame.h"

#include "app/kit/theme/Theme.h"
#include "app/kit/theme/ThemeRoot.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ostrel;

namespace {

// Collects the text of selectable rows only, so the non-selectable section header is left out and
// the expected lists hold page titles alone.
QStringList sidebarTitles(const SettingsFrame &frame)
{
    QStringList titles;
    for (int row = 0; row < frame.sidebar()->count(); ++row) {
        if (frame.sidebar()->item(row)->flags() & Qt::ItemIsSelectable)
            titles << frame.sidebar()->item(row)->text();
    }
    return titles;
}

TEST(SettingsFrame, SidebarListsThePageTitlesAndTheAIPageOnlyInTheSelfCheckMode)
{
    // The full order of selectable titles in self-check mode. The normal mode must match it with
    // only the AI entry removed, so the test checks both the order and the one gated entry.
    const QStringList expected{
        QStringLiteral("履歴一覧"),   QStringLiteral("テンプレート"), QStringLiteral("セットアップ"),
        QStringLiteral("一般"),       QStringLiteral("外観"),         QStringLiteral("ショートカット"),
        QStringLiteral("OCR・QR"),    QStringLiteral("AI連携"),       QStringLiteral("プライバシー"),
        QStringLiteral("権限"),       QStringLiteral("通知領域"),     QStringLiteral("詳細設定"),
        QStringLiteral("アプリ情報"),
    };
    SettingsFrame selfCheck(true);
    EXPECT_EQ(sidebarTitles(selfCheck), expected);
    SettingsFrame normal(false);
    QStringList withoutAI = expected;
    withoutAI.removeAll(QStringLiteral("AI連携"));
    EXPECT_EQ(sidebarTitles(normal), withoutAI);
    // A fresh frame opens on the history page, and later tests rely on that as the starting page.
    EXPECT_EQ(normal.currentPage(), SettingsPage::history);
}

TEST(SettingsFrame, APageIsMadeOnceWhenFirstShown)
{
    SettingsFrame frame(false);
    int made = 0;
    QPointer<QWidget> madeWidget;
    // The factory counts its calls and keeps a QPointer to what it made, so the test can compare
    // the widget the frame holds with the one made.
    frame.setPageFactory(SettingsPage::general, [&] {
        ++made;
        auto *widget = new QLabel(QStringLiteral("general"));
        madeWidget = widget;
        return widget;
    });
    // Registering a factory for a page that is not shown must not call it, and pageWidget stays
    // null until the page is first shown.
    EXPECT_EQ(made, 0) << "not made before it is shown";
    EXPECT_EQ(frame.pageWidget(SettingsPage::general), nullptr);

    // The spy is attached before showPage so it sees the single pageChanged from that switch, with
    // the new page as its first argument.
    QSignalSpy changed(&frame, &SettingsFrame::pageChanged);
    frame.showPage(SettingsPage::general);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(frame.currentPage(), SettingsPage::general);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.first().first().value<SettingsPage>(), SettingsPage::general);
    ASSERT_NE(frame.pageWidget(SettingsPage::general), nullptr);
    EXPECT_EQ(frame.pageWidget(SettingsPage::general), madeWidget.data());
    // The bare widget returned by the factory ends up inside the frame's widget tree.
    EXPECT_TRUE(frame.isAncestorOf(madeWidget));

    // Leaving a settings page and coming back reuses the kept widget, so the factory count stays
    // at one.
    frame.showPage(SettingsPage::permissions);
    frame.showPage(SettingsPage::general);
    EXPECT_EQ(made, 1) << "made once";
    EXPECT_EQ(frame.currentPage(), SettingsPage::general);
}

TEST(SettingsFrame, APageThatWasDeletedIsMadeAgainWhenShown)
{
    SettingsFrame frame(false);
    int made = 0;
    frame.setPageFactory(SettingsPage::privacy, [&] {
        ++made;
        return new QWidget;
    });
    frame.showPage(SettingsPage::privacy);
    // Right after an outside delete, pageWidget returns null, and showing the page again calls the
    // factory a second time.
    delete frame.pageWidget(SettingsPage::privacy);
    EXPECT_EQ(frame.pageWidget(SettingsPage::privacy), nullptr);
    frame.showPage(SettingsPage::history);
    frame.showPage(SettingsPage::privacy);
    EXPECT_EQ(made, 2);
    EXPECT_NE(frame.pageWidget(SettingsPage::privacy), nullptr);
}

TEST(SettingsFrame, AFactorySetForTheShownPageMakesItAtOnce)
{
    SettingsFrame frame(false);
    ASSERT_EQ(frame.currentPage(), SettingsPage::history);
    // History is already the current page, so setting its factory makes the page at once rather
    // than waiting for a showPage that would change nothing.
    frame.setPageFactory(SettingsPage::history, [] { return new QWidget; });
    EXPECT_NE(frame.pageWidget(SettingsPage::history), nullptr);
}

TEST(SettingsFrame, TheAIPageIsNotOpenedOutsideTheSelfCheckMode)
{
    SettingsFrame frame(false);
    // After the refused request for the AI page, the current page is history, not the permissions
    // page shown just before.
    frame.showPage(SettingsPage::permissions);
    frame.showPage(SettingsPage::ai);
    EXPECT_EQ(frame.currentPage(), SettingsPage::history);
    SettingsFrame selfCheck(true);
    selfCheck.showPage(SettingsPage::ai);
    EXPECT_EQ(selfCheck.currentPage(), SettingsPage::ai);
}

} // namespace

namespace {

// Finds a row by exact text, including non-selectable rows such as the section header, and returns
// null when none matches.
QListWidgetItem *rowOf(const SettingsFrame &frame, const QString &text)
{
    for (int row = 0; row < frame.sidebar()->count(); ++row) {
        if (frame.sidebar()->item(row)->text() == text)
            return frame.sidebar()->item(row);
    }
    return nullptr;
}

TEST(SettingsFrame, TheSettingsSectionHeaderCannotBeSelected)
{
    SettingsFrame frame(false);
    QListWidgetItem *header = rowOf(frame, QStringLiteral("設定"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(frame.sidebar()->row(header), 2) << "between the libraries and the setup page";
    // Making the header current through the list must not switch pages, so the frame stays on
    // history.
    frame.sidebar()->setCurrentItem(header);
    EXPECT_EQ(frame.currentPage(), SettingsPage::history);
}

TEST(SettingsFrame, TheSidebarStaysWithinItsWidthsAndTheDetailKeepsItsMinimum)
{
    SettingsFrame frame(false);
    frame.resize(960, 700);
    frame.show();
    QCoreApplication::processEvents();
    QSplitter *splitter = frame.splitter();
    // A 10-pixel request is raised to sidebarMinimumWidth. A 600-of-960 request is cut to
    // sidebarMaximumWidth, while the detail keeps at least detailMinimumWidth.
    splitter->setSizes({10, 950});
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter->widget(0)->width(), SettingsFrame::sidebarMinimumWidth);
    splitter->setSizes({600, 360});
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter->widget(0)->width(), SettingsFrame::sidebarMaximumWidth);
    EXPECT_GE(splitter->widget(1)->width(), SettingsFrame::detailMinimumWidth);
    // Shrinking the window to 780 by 580 must still leave the detail at least its minimum width.
    frame.resize(780, 580);
    QCoreApplication::processEvents();
    EXPECT_GE(splitter->widget(1)->width(), SettingsFrame::detailMinimumWidth);
}

TEST(SettingsFrame, TwoClicksOnTheToggleReturnTheSidebarAndTheToggleNeverMoves)
{
    // Runs once with reduced motion, where the sidebar hides at once, and once animated, where it
    // stays visible until the motion ends.
    for (bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "animated");
        SettingsFrame frame(false);
        frame.setReducedMotion(reduced);
        frame.resize(960, 700);
        frame.show();
        QCoreApplication::processEvents();
        // The toggle found by object name must be the same button that sidebarToggle returns, and
        // it sits inside the container named Ostrel.sidebar.
        QToolButton *toggle = frame.findChild<QToolButton *>(QStringLiteral("Ostrel.sidebarToggle"));
        ASSERT_EQ(toggle, frame.sidebarToggle());
        ASSERT_NE(frame.findChild<QWidget *>(QStringLiteral("Ostrel.Ostrel")), nullptr);
        EXPECT_TRUE(frame.findChild<QWidget *>(QStringLiteral("Ostrel.sidebar"))->isAncestorOf(toggle));
        EXPECT_EQ(frame.findChild<QLabel *>(QStringLiteral("Ostrel.title"))->text(), QStringLiteral("Ostrel"));
        // The toggle starts near the left edge. Its position in frame coordinates is kept to show
        // that it never moves through collapse and expand.
        EXPECT_LT(toggle->mapTo(&frame, QPoint(0, 0)).x(), 200);
        const QPoint where = toggle->mapTo(&frame, QPoint(0, 0));
        // The sidebar's width before collapsing, which expanding must give back exactly.
        const int width = frame.splitter()->widget(0)->width();

        QTest::mouseClick(toggle, Qt::LeftButton);
        if (reduced) {
            EXPECT_FALSE(frame.sidebar()->isVisibleTo(&frame)) << "at once";
        } else {
            // Right after the click the animated sidebar is still on screen. QTRY then waits up to
            // ten seconds for it to hide.
            EXPECT_TRUE(frame.sidebar()->isVisibleTo(&frame)) << "still moving";
            QTRY_VERIFY_WITH_TIMEOUT(!frame.sidebar()->isVisibleTo(&frame), 10000);
        }
        EXPECT_TRUE(frame.isSidebarCollapsed());
        EXPECT_EQ(toggle->mapTo(&frame, QPoint(0, 0)), where);
        // findChild still returns the same button after collapsing, so the toggle stays a child of
        // the frame.
        EXPECT_EQ(frame.findChild<QToolButton *>(QStringLiteral("Ostrel.sidebarToggle")), toggle);

        QTest::mouseClick(toggle, Qt::LeftButton);
        // The motion ends on the width the sidebar had (a busy machine takes its time).
        if (!reduced)
            QTRY_COMPARE_WITH_TIMEOUT(frame.splitter()->widget(0)->width(), width, 10000);
        EXPECT_FALSE(frame.isSidebarCollapsed());
        EXPECT_TRUE(frame.sidebar()->isVisibleTo(&frame));
        // In both modes, the width after expanding equals the width measured before the first
        // click.
        EXPECT_EQ(frame.splitter()->widget(0)->width(), width);
        EXPECT_EQ(toggle->mapTo(&frame, QPoint(0, 0)), where);
    }
}

TEST(SettingsFrame, ThePlaceholderShowsForAPageWithoutContent)
{
    SettingsFrame frame(false);
    // No factory is set for the about page here, so the frame shows its placeholder label in place
    // of a page.
    frame.showPage(SettingsPage::about);
    auto *placeholder = frame.findChild<QLabel *>(QStringLiteral("Ostrel.settingsPlaceholder"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isVisibleTo(&frame));
}

} // namespace

namespace {

TEST(SettingsFrame, AClickBelowTheRowsKeepsTheCurrentPage)
{
    SettingsFrame frame(false);
    frame.resize(960, 700);
    frame.show();
    frame.showPage(SettingsPage::privacy);
    QCoreApplication::processEvents();
    QWidget *viewport = frame.sidebar()->viewport();
    // A point five pixels above the viewport's bottom; the assertion checks that no row lies under
    // it.
    const QPoint below(viewport->width() / 2, viewport->height() - 5);
    ASSERT_EQ(frame.sidebar()->itemAt(below), nullptr) << "the click lands below the last row";
    // A click on empty list space must neither change the page nor clear the selection, so the
    // privacy row stays selected.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
    EXPECT_EQ(frame.currentPage(), SettingsPage::privacy);
    ASSERT_EQ(frame.sidebar()->selectedItems().size(), 1);
    EXPECT_EQ(frame.sidebar()->selectedItems().first()->text(), QStringLiteral("プライバシー"));
}

} // namespace

namespace {

// The two libraries come on screen afresh: leaving one (to another page) or
// closing the window drops it, with its search, filter and selection; the
// settings pages are kept. A library with a sheet of the window open stays
// until the sheet is done.
TEST(SettingsFrame, TheLibrariesAreMadeAfreshEachTimeTheyComeOnScreen)
{
    // Factories for the two libraries and one settings page, each counting its own calls by page.
    SettingsFrame frame(false);
    QMap<SettingsPage, int> made;
    for (SettingsPage page : {SettingsPage::history, SettingsPage::templates, SettingsPage::general}) {
        frame.setPageFactory(page, [&made, page] {
            ++made[page];
            return new QLabel(QStringLiteral("page"));
        });
    }
    frame.resize(960, 700);
    // Showing the frame makes the current page, history, so its factory has run once.
    frame.show();
    ASSERT_EQ(made.value(SettingsPage::history), 1);
    QPointer<QWidget> first = frame.pageWidget(SettingsPage::history);
    ASSERT_TRUE(first);

    frame.showPage(SettingsPage::general);
    EXPECT_EQ(frame.pageWidget(SettingsPage::history), nullptr) << "left: dropped";
    // The deletion may come after showPage returns, so the test waits up to ten seconds for the
    // QPointer to clear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 10000)) << "and deleted";
    frame.showPage(SettingsPage::history);
    EXPECT_EQ(made.value(SettingsPage::history), 2) << "made afresh";
    // Templates is left for general and then reopened, so its factory runs twice while general's
    // runs once.
    frame.showPage(SettingsPage::templates);
    frame.showPage(SettingsPage::general);
    frame.showPage(SettingsPage::templates);
    EXPECT_EQ(made.value(SettingsPage::templates), 2);
    EXPECT_EQ(made.value(SettingsPage::general), 1) << "a settings page is made once";

    // Closing the window and opening it again.
    frame.hide();
    // Hiding the window drops the shown library as well. Showing the window again makes templates
    // a third time, and the new page is visible.
    EXPECT_EQ(frame.pageWidget(SettingsPage::templates), nullptr);
    frame.show();
    EXPECT_EQ(made.value(SettingsPage::templates), 3);
    ASSERT_NE(frame.pageWidget(SettingsPage::templates), nullptr);
    EXPECT_TRUE(frame.pageWidget(SettingsPage::templates)->isVisible());

    // A sheet open over the window keeps the page it belongs to.
    QDialog sheet(&frame);
    // While a dialog parented to the frame is shown, leaving templates keeps its widget. Once the
    // dialog hides, the next switch drops both templates and history.
    sheet.show();
    frame.showPage(SettingsPage::history);
    EXPECT_NE(frame.pageWidget(SettingsPage::templates), nullptr);
    sheet.hide();
    frame.showPage(SettingsPage::general);
    EXPECT_EQ(frame.pageWidget(SettingsPage::templates), nullptr);
    EXPECT_EQ(frame.pageWidget(SettingsPage::history), nullptr);
}

} // namespace

// The selected row: tinted with a custom accent; with the monochrome accent a
// grey of the scheme (never a bar of the text's colour: near white on dark).
TEST(SettingsFrame, TheSelectedRowIsTintedForTheSchemeAndTheAccent)
{
    // One case per scheme and accent; fits judges the colour read from the selected row.
    struct Case {
        const char *name;
        const char *appearance;
        QColor accent; // invalid: the monochrome accent
        std::function<bool(const QColor &)> fits;
    };
    const QColor blue(0x1E, 0x5E, 0xC8);
    // The monochrome cases want a mid grey: lightness 61 to 127 on dark and 129 to 244 on light.
    // The custom cases want exactly the blue.
    const Case cases[] = {
        {"dark, monochrome", "dark", QColor(),
         [](const QColor &c) { return c.lightness() > 60 && c.lightness() < 128; }},
        {"light, monochrome", "light", QColor(),
         [](const QColor &c) { return c.lightness() > 128 && c.lightness() < 245; }},
        {"dark, custom", "dark", blue, [blue](const QColor &c) { return c.rgb() == blue.rgb(); }},
        {"light, custom", "light", blue, [blue](const QColor &c) { return c.rgb() == blue.rgb(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Theme theme(nullptr);
        // The provider ignores its bool argument and returns the case's colour.
        theme.setAccentProvider([accent = c.accent](bool) { return accent; });
        theme.setAppearance(QString::fromLatin1(c.appearance));
        theme.applyToApplication(true); // as the application does, beside the window's own root
        auto *frame = new SettingsFrame(false);
        // The frame is shown inside a ThemeRoot for the theme. The test waits for the window to be
        // exposed before grabbing pixels.
        ThemeRoot root(&theme, frame);
        root.resize(900, 600);
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        QListWidget *sidebar = frame->sidebar();
        ASSERT_NE(sidebar->currentItem(), nullptr);
        const QRect row = sidebar->visualItemRect(sidebar->currentItem());
        // The viewport is grabbed into an image so colours can be read from the rendered row.
        const QImage picture = sidebar->viewport()->grab().toImage();
        // Right of the title, inside the row.
        const QColor fill = picture.pixelColor(row.right() - 6, row.center().y());
        EXPECT_TRUE(c.fits(fill)) << fill.name().toStdString();
        // The title on it reads: some of its pixels stand far from the fill.
        int contrast = 0;
        for (int x = row.left(); x < row.left() + row.width() / 2; ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                contrast = qMax(contrast, std::abs(picture.pixelColor(x, y).lightness() - fill.lightness()));
        EXPECT_GT(contrast, 100);
    }
}
