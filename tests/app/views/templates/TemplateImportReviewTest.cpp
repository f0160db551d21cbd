#include "app/views/templates/TemplateImportReview.h"

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QListView>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// Rows of the review hold a bold "folder / name" and two lines of text; in
// Japanese (whose glyphs stand taller than the Latin font's line) the last
// line of one entry must not touch the title of the next: a clear band
// stands between two entries.
TEST(TemplateImportReview, TwoLineEntriesKeepAClearBandBetweenThem)
{
    QList<Clip> batch;
    for (int i = 0; i < 6; ++i) {
        Clip clip = Clip::fromText(QStringLiteral("お世話になっております。株式会社オストレルの山田です。\n"
                                                  "来週の会議の日程について、ご都合をお聞かせください。\n三行目"),
                                   QString());
        batch.append(clip.asTemplate(QStringLiteral("挨拶と日程 %1").arg(i), QStringLiteral("メール定型文"), {}));
    }
    TemplateImportReview review(batch, true);
    review.resize(620, 640);
    review.show();
    QApplication::processEvents();
    QListView *list = review.list();
    const QImage picture = list->viewport()->grab().toImage();
    const QColor background = picture.pixelColor(picture.width() - 2, picture.height() - 2);
    const auto inkOnLine = [&](int y) {
        if (y < 0 || y >= picture.height())
            return false;
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > 60)
                return true;
        }
        return false;
    };
    // Between two entries: the blank band from the last ink of one to the
    // first ink of the next (within one entry the lines sit close together).
    constexpr int entryGap = 18;
    int checked = 0;
    for (int row = 0; row + 1 < list->model()->rowCount(); ++row) {
        const int boundary = list->visualRect(list->model()->index(row, 0)).bottom();
        const int nextBottom = list->visualRect(list->model()->index(row + 1, 0)).bottom();
        if (nextBottom >= picture.height())
            break;
        SCOPED_TRACE(row);
        int above = boundary;
        while (above > 0 && !inkOnLine(above))
            --above;
        int below = boundary + 1;
        while (below < nextBottom && !inkOnLine(below))
            ++below;
        ASSERT_LT(below, nextBottom) << "the next entry is drawn";
        EXPECT_GE(below - above - 1, entryGap);
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

} // namespace
} // namespace ostrel::test
