// Pictures of the history library for a person to look at, written to
// OSTREL_SCREENSHOT_DIR when tools/screenshots/history-library runs them
// (offscreen, with the application's theme).
#include "fixtures/EditingFixture.h"

#include "app/kit/theme/Theme.h"
#include "app/model/historylibrary/HistoryLibraryState.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/historylibrary/HistoryLibraryView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class HistoryLibraryScreenshots : public EditingFixture {
public:
    void SetUp() override
    {
        EditingFixture::SetUp();
        // GTEST_SKIP in SetUp skips the test body as well, so nothing runs without the folder.
        folder = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
        if (folder.isEmpty())
            GTEST_SKIP() << "OSTREL_SCREENSHOT_DIR is not set";
        QDir().mkpath(folder);
        theme.setAppearance(QStringLiteral("light"));
        // Applies the theme without the flag used elsewhere, and sets the application palette from
        // it explicitly.
        theme.applyToApplication(false);
        QApplication::setPalette(theme.palette());
        launch();
    }

    // Appends count text clips that cycle through the samples, with a " (i)" suffix from the
    // eighth clip on. Clip i was last used count − i hours ago. With count = 210, that runs from
    // 210 hours back to 1 hour back. Everything is committed at once, and the test stops if the
    // commit fails.
    void addSamples(int count)
    {
        static const QStringList samples{
            QStringLiteral("会議メモ：来週の打ち合わせは水曜 10:00 から第2会議室で"),
            QStringLiteral("https://example.com/articles/clipboard-history"),
            QStringLiteral("#3A7BD5"),
            QStringLiteral("東京 天気 週末は晴れ、最高気温 18 度の予報"),
            QStringLiteral("SELECT id, title FROM notes WHERE updated_at > now() - interval '1 day';"),
            QStringLiteral("お世話になっております。資料を添付いたしましたのでご確認ください。"),
            QStringLiteral("amber falcon release checklist: tag, build, sign, upload"),
        };
        QList<Clip> list = model->clips();
        for (int i = 0; i < count; ++i) {
            Clip clip = Clip::fromText(samples[i % samples.size()]
                                           + (i >= samples.size() ? QStringLiteral(" (%1)").arg(i) : QString()),
                                       QStringLiteral("sample"));
            clip.usedAt = Timestamp{Clock::now().seconds - 3600.0 * (count - i)};
            clip.createdAt = clip.usedAt;
            list.append(clip);
        }
        ASSERT_TRUE(model->commit(list));
    }

    // Encodes a gradient picture with a centred caption as PNG and commits it after the existing
    // clips. The clip is returned so a test can select it by id.
    Clip addPicture()
    {
        QImage picture(640, 400, QImage::Format_ARGB32);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 640, 400);
        gradient.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
        gradient.setColorAt(1, QColor(0x00, 0xD2, 0xA0));
        painter.fillRect(picture.rect(), gradient);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(48);
        painter.setFont(font);
        painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("スクリーンショット"));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        Clip clip = Clip::make(ClipKind::image, QString(), {Representation{PasteboardType::png, bytes, 0}},
                               QStringLiteral("範囲キャプチャ"));
        QList<Clip> list = model->clips();
        list.append(clip);
        EXPECT_TRUE(model->commit(list));
        return clip;
    }

    // Processes events on both sides of runner.settle(), so work queued before and after the
    // runner's tasks has painted before the grab.
    void shoot(HistoryLibraryView &view, const QString &name)
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        runner.settle();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(view.grab().save(QDir(folder).filePath(name)));
    }

    // Each call builds a new view on the history library model, so state changed in one shot does
    // not leak into the next block.
    std::unique_ptr<HistoryLibraryView> page(QSize size)
    {
        auto view = std::make_unique<HistoryLibraryView>(historyLibraryModel(*model), ViewServices{});
        view->resize(size);
        view->show();
        return view;
    }

    QString folder;
    Theme theme{nullptr};
};

TEST_F(HistoryLibraryScreenshots, Pages)
{
    {
        // The empty library is captured before any samples are added.
        auto view = page(QSize(960, 640));
        shoot(*view, QStringLiteral("history-library-empty.png"));
    }
    addSamples(210);
    {
        auto view = page(QSize(960, 640));
        // With 210 samples, the view highlights group 2, then shows batch 1 for a second picture.
        view->state().highlightGroup(2);
        shoot(*view, QStringLiteral("history-library-groups.png"));
        view->state().showBatch(1);
        shoot(*view, QStringLiteral("history-library-groups-second-batch.png"));
    }
    const Clip picture = addPicture();
    {
        auto view = page(QSize(960, 640));
        // The picture was committed after the samples. Group 0 is opened, the picture is selected,
        // and moving one step selects a text clip next to it.
        view->state().openGroup(0);
        view->state().setSelected(picture.id);
        shoot(*view, QStringLiteral("history-library-image-preview.png"));
        view->state().moveSelection(1);
        shoot(*view, QStringLiteral("history-library-text-preview.png"));
    }
    {
        // At 440 px wide, the shot shows the narrow layout with a selection two rows down.
        auto view = page(QSize(440, 640));
        view->state().openGroup(0);
        view->state().moveSelection(2);
        shoot(*view, QStringLiteral("history-library-narrow.png"));
    }
}

} // namespace
