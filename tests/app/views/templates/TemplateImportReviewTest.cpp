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
// line of one entry must not touch the title of the next: every row keeps a
// clear band at its top and bottom, so entries stand apart.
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
    review.resize(620, 480);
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
    constexpr int clearBand = 5; // at each edge of a row: 10 px at least between two entries
    int checked = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        if (rect.bottom() >= picture.height())
            break;
        SCOPED_TRACE(row);
        bool inked = false;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            inked = inked || inkOnLine(y);
        EXPECT_TRUE(inked) << "the entry is drawn";
        for (int y = rect.top(); y < rect.top() + clearBand; ++y)
            EXPECT_FALSE(inkOnLine(y)) << "ink at the top edge, line " << y - rect.top();
        for (int y = rect.bottom() - clearBand + 1; y <= rect.bottom(); ++y)
            EXPECT_FALSE(inkOnLine(y)) << "ink at the bottom edge, line " << rect.bottom() - y;
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

} // namespace
} // namespace ostrel::test
