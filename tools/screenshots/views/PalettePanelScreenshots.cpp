// Pictures of the quick palette for a person to look at, written to
// OSTREL_SCREENSHOT_DIR (tools/screenshots/palette-preview).
#include "PaletteFixture.h"

#include "TestSupport.h"
#include "app/views/palette/PaletteClipList.h"
#include "app/views/palette/PaletteRow.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ostrel;

// The palette with the preview of its hovered row beside it, as the two
// windows stand on the screen: written only with OSTREL_SCREENSHOT_DIR set
// (tools/screenshots/palette-preview).
TEST(PalettePanelScreenshots, PaletteWithItsPreview)
{
    const QString folder = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "OSTREL_SCREENSHOT_DIR is not set";
    Palette p(0);
    const QStringList texts{
        QStringLiteral("東京都千代田区丸の内1-1-1"),
        QStringLiteral("https://example.com/docs/getting-started"),
        QStringLiteral(
            "お世話になっております。明日の打ち合わせは10時からでお願いします。資料は前日までに共有します。"),
        QStringLiteral("ご確認のほど、よろしくお願いいたします。"),
        QStringLiteral("#1D6FE0"),
    };
    QList<Clip> clips;
    for (qsizetype n = 0; n < texts.size(); ++n) {
        Clip clip = Clip::fromText(texts[n], QStringLiteral("テキストエディタ"));
        // Clip n was last used 7 × (n + 1) minutes ago, so the five clips span 7 to 35 minutes.
        clip.usedAt = Timestamp{Clock::now().seconds - 60.0 * double(n + 1) * 7};
        clips.append(clip);
    }
    p.model().commit(clips);
    p.previewAutomatically();
    // Opens the panel at a fixed screen point, so both windows land in predictable places.
    p.delegate().palette()->togglePanel(false, true, true, QPoint(120, 60));
    ASSERT_TRUE(p.panel().isVisible());
    // A condition that is never true turns waitUntil into a fixed 300 ms wait.
    test::waitUntil([] { return false; }, 300);
    // The third row: the long Japanese text.
    const Clip hovered = clips.at(2);
    QRect row;
    // Searches the visible clip lists for the hovered clip's row and converts its rectangle to
    // screen coordinates, using PaletteRow::height as the height. If several lists have the row,
    // the last one wins.
    for (PaletteClipList *list : p.panel().findChildren<PaletteClipList *>()) {
        const int found = list->isVisible() ? list->rows()->rowOf(hovered.id) : -1;
        if (found >= 0) {
            const QRect rect = list->visualRect(list->rows()->index(found, 0));
            row = QRect(list->viewport()->mapToGlobal(rect.topLeft()), QSize(rect.width(), PaletteRow::height));
        }
    }
    ASSERT_FALSE(row.isNull());
    // The pointer is placed on the row before the row is tracked, so the preview opens for a row
    // that is under the pointer.
    p.pointer = row.center();
    p.delegate().palette()->trackHistoryRow(hovered, row);
    ASSERT_TRUE(test::waitUntil([&] { return p.preview().isVisible(); }));
    test::waitUntil([] { return false; }, 500);

    // Takes the union of both windows' geometry plus a 24 px margin and fills it with a slate
    // backdrop. Each window's grab is drawn at its offset, clipped to its mask when it has one, so
    // shaped edges let the backdrop show.
    const auto save = [&](const QString &name) {
        const QRect both = p.panel().geometry().united(p.preview().geometry()).adjusted(-24, -24, 24, 24);
        QImage shot(both.size(), QImage::Format_ARGB32);
        shot.fill(QColor(0x5B, 0x6B, 0x7E));
        QPainter painter(&shot);
        for (QWidget *window : {static_cast<QWidget *>(&p.panel()), static_cast<QWidget *>(&p.preview())}) {
            const QPoint at = window->geometry().topLeft() - both.topLeft();
            painter.setClipRegion(window->mask().isEmpty() ? QRegion(window->rect()).translated(at)
                                                           : window->mask().translated(at));
            painter.drawPixmap(at, window->grab());
        }
        painter.end();
        return shot.save(folder + QLatin1Char('/') + name);
    };
    ASSERT_TRUE(save(QStringLiteral("palette-preview.png")));
    // The same in the dark appearance.
    Preferences preferences = p.model().preferences();
    preferences.appearance = Preferences::Appearance::dark;
    p.model().setPreferences(preferences);
    // Waits until the application palette's window colour has lightness below 128, which shows the
    // dark appearance is in effect before the grab.
    ASSERT_TRUE(test::waitUntil([] { return QApplication::palette().color(QPalette::Window).lightness() < 128; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(save(QStringLiteral("palette-preview-dark.png")));
    // Light is restored afterwards, so tests that follow see the light preferences again.
    preferences.appearance = Preferences::Appearance::light;
    p.model().setPreferences(preferences);
}

TEST(PalettePanelScreenshots, ActionsMenuWithoutACaptureTool)
{
    const QString folder = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "OSTREL_SCREENSHOT_DIR is not set";
    Palette p;
    p.open();
    ASSERT_TRUE(p.panel().isVisible());
    auto *button = p.panel().findChild<QToolButton *>(QStringLiteral("Ostrel.quickActions"));
    ASSERT_TRUE(button && button->menu());
    QMenu *menu = button->menu();
    // Pops the actions menu up just below its button, waits for it to show, pauses 300 ms, then
    // grabs the menu window itself.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
    test::waitUntil([] { return false; }, 300);
    ASSERT_TRUE(menu->grab().save(folder + QStringLiteral("/palette-actions-menu.png")));
    menu->hide();
}
