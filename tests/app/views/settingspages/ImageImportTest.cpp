/*
 * Tests ImageImport::read and the recognition page's import buttons on a PagesFixture, with files
 * written into the fixture's temporary folder. A large image comes back scaled so its longest side
 * is 8192. A photo stored rotated comes back upright. A file that is no image makes the page show
 * one error alert and leaves capture idle. The memory used by a large import is measured in a
 * forked child, so the test process's own earlier peaks cannot skew the figure.
 */
#include "PagesFixture.h"

#include "app/model/appmodel/CaptureSession.h"
#include "app/views/settingspages/ImageImport.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPushButton>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>

using namespace ostrel;
using namespace ostrel::test;

namespace {

class ImageImportTest : public PagesFixture {};

TEST_F(ImageImportTest, ALargeImageIsScaledToTheLongestSideAndTheAllocationLimitIsRestored)
{
    // The allocation limit is recorded so the test can check that read leaves it as it found it.
    const int limitBefore = QImageReader::allocationLimit();
    const QString path = dir.filePath(QStringLiteral("large.png"));
    {
        // 12000 by 9000 scaled to a longest side of 8192 gives 9000 × 8192 / 12000 = 6144 on the
        // short side.
        QImage large(12000, 9000, QImage::Format_Grayscale8);
        large.fill(200);
        ASSERT_TRUE(large.save(path));
    }
    const std::optional<QImage> image = ImageImport::read(path);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(8192, 6144));
    EXPECT_EQ(QImageReader::allocationLimit(), limitBefore);

    // A small image keeps its size.
    const QString small = dir.filePath(QStringLiteral("small.png"));
    // 300 by 200 is below the limit and comes back unscaled.
    QImage(300, 200, QImage::Format_RGB32).save(small);
    EXPECT_EQ(ImageImport::read(small)->size(), QSize(300, 200));
}

// The largest memory the calling process held while `work` ran in a child of
// it, in MiB above what it held before (the child reports it through a pipe).
long peakGrowthInChild(const std::function<bool()> &work)
{
    // A pipe carries the child's figure back, because the child's memory counters end with it.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    // The child compares its peak resident size from getrusage before and after work. On Linux
    // ru_maxrss is in KiB, so dividing by 1024 gives MiB, and -2 marks work that returned false.
    const pid_t child = fork();
    if (child == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const bool done = work();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const long growth = done ? (after.ru_maxrss - before.ru_maxrss) / 1024 : -2;
        (void)!write(pipeEnds[1], &growth, sizeof growth);
        // _exit ends the child without running the exit handlers and static destructors copied
        // from the test process.
        _exit(0);
    }
    close(pipeEnds[1]);
    long growth = -1;
    // A short read, as when the child dies before writing, leaves -1.
    if (read(pipeEnds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(pipeEnds[0]);
    int status = 0;
    // The child is reaped before returning, so no zombie is left behind.
    waitpid(child, &status, 0);
    return growth;
}

// A 12000 × 9000 picture is decoded straight at 8192 × 6144: the import never
// holds the full-size picture (432 MB), only the result (201 MB) and a few rows.
TEST_F(ImageImportTest, ALargePictureIsDecodedAtTheScaledSize)
{
    const QString path = dir.filePath(QStringLiteral("large-colour.png"));
    {
        // Red left half, blue right half, a green band along the bottom tenth.
        QImage large(12000, 9000, QImage::Format_RGB888);
        large.fill(Qt::red);
        // Columns from 6000 on become blue, and rows from 8100 on become green across the whole
        // width, so three regions keep their colours after scaling.
        for (int y = 0; y < 9000; ++y) {
            uchar *line = large.scanLine(y);
            for (int x = y >= 8100 ? 0 : 6000; x < 12000; ++x) {
                line[x * 3] = 0;
                line[x * 3 + 1] = y >= 8100 ? 255 : 0;
                line[x * 3 + 2] = y >= 8100 ? 0 : 255;
            }
        }
        QImageWriter writer(path, "png");
        // Low compression keeps the write of this large picture quick and does not change the
        // decoded pixels.
        writer.setCompression(1);
        ASSERT_TRUE(writer.write(large));
    }
    const long growth = peakGrowthInChild([&] {
        const std::optional<QImage> image = ImageImport::read(path);
        return image && image->size() == QSize(8192, 6144);
    });
    ASSERT_GE(growth, 0) << "the import failed in the child";
    std::cout << "import of 12000 x 9000 grew the process by " << growth << " MiB\n";
    // The 320 MiB bound lies between the 201 MB result and the 432 MB full-size picture.
    EXPECT_LT(growth, 320) << "the full-size picture was decoded";

    const std::optional<QImage> image = ImageImport::read(path);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), QSize(8192, 6144));
    // Each point maps back into its region: (100,100) in the left half is red, (8000,100) in the
    // right half is blue, and y 6100 is past nine tenths of 6144 (about 5530), so it is green.
    EXPECT_EQ(image->pixelColor(100, 100), QColor(Qt::red));
    EXPECT_EQ(image->pixelColor(8000, 100), QColor(Qt::blue));
    EXPECT_EQ(image->pixelColor(4000, 6100), QColor(Qt::green));
}

TEST_F(ImageImportTest, APhotoStoredRotatedIsReadUpright)
{
    // 40 × 20 with a red left half, stored with the orientation "rotate 90°".
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixelColor(x, y, Qt::red);
    const QString path = dir.filePath(QStringLiteral("rotated.jpg"));
    QImageWriter writer(path, "jpeg");
    // Skipped when the JPEG writer cannot store an orientation.
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        GTEST_SKIP() << "this Qt writes no JPEG orientation";
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(picture));
    const std::optional<QImage> image = ImageImport::read(path);
    ASSERT_TRUE(image.has_value());
    // A 90° turn swaps the sides, from 40 × 20 to 20 × 40, and the red left half ends up on top.
    EXPECT_EQ(image->size(), QSize(20, 40));
    EXPECT_GT(image->pixelColor(10, 5).red(), 200) << "the red half is on top";
    EXPECT_GT(image->pixelColor(10, 35).blue(), 200);
}

TEST_F(ImageImportTest, AFileThatIsNoImageGivesTheAlertAndStartsNothing)
{
    struct Case {
        const char *name;
        QByteArray content;
    };
    // Three files that are no image, all under the same png name; each must give the same alert.
    const Case cases[] = {
        {"text named png", "this is not a picture"},
        {"empty", QByteArray()},
        {"cut png", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("fake.png"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        // The chooser checks the request it is given, an open dialog whose filter lists png and
        // not heic, and then returns the bad file.
        services.chooseFile = [path](QWidget *, const FileRequest &request) -> std::optional<QString> {
            EXPECT_EQ(request.mode, FileRequest::Mode::open);
            EXPECT_TRUE(request.filter.contains(QStringLiteral("*.png")));
            EXPECT_FALSE(request.filter.contains(QStringLiteral("heic"), Qt::CaseInsensitive));
            return path;
        };
        // Alerts from the previous case are cleared, so each case must raise exactly one.
        alerts->shown.clear();
        RecognitionPage page(preferences(), model->capture(), services);
        page.findChild<QPushButton *>(QStringLiteral("recognition.importText"))->click();
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].message, QStringLiteral("画像を開けませんでした"));
        EXPECT_EQ(alerts->shown[0].informativeText, QStringLiteral("PNG、JPEG、TIFF画像を選んでください。"));
        EXPECT_EQ(alerts->shown[0].kind, AlertKind::error) << "shown with the error icon";
        EXPECT_FALSE(model->capture().busy());
    }
}

TEST_F(ImageImportTest, CancellingTheChooserShowsNothingAndStartsNothing)
{
    int asked = 0;
    // Returning nullopt stands for cancelling the chooser.
    services.chooseFile = [&](QWidget *, const FileRequest &) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    };
    RecognitionPage page(preferences(), model->capture(), services);
    page.findChild<QPushButton *>(QStringLiteral("recognition.importQR"))->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(alerts->shown.isEmpty());
    EXPECT_FALSE(model->capture().busy());
}

} // namespace
