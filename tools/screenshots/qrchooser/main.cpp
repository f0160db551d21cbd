// ostrel-qr-chooser-shot <out.png>: shows the QR chooser window as the
// application builds it, with two codes found by one capture (one of them a
// long payload with markup), and saves the window as a PNG.
#include "app/kit/theme/Theme.h"
#include "app/kit/windows/WindowHost.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/views/qrchooser/QRSelectionView.h"
#include "app/views/qrchooser/QRTexts.h"
#include "core/recognition/Recognition.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>

using namespace ostrel;

namespace {

// Draws a 29 × 29 image, one pixel per module. Each pixel is black when an integer hash of its
// coordinates and the seed is divisible by 3, so each seed gives a repeatable pattern. Finder
// squares are then drawn at three corners; 22 = 29 − 7.
QByteArray codePicture(int seed)
{
    QImage image(29, 29, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 29; ++x)
            if (((x * 7 + y * 13 + seed) * 2654435761u >> 7) % 3 == 0)
                image.setPixel(x, y, qRgb(0, 0, 0));
    QPainter painter(&image);
    for (const QPoint corner : {QPoint(0, 0), QPoint(22, 0), QPoint(0, 22)}) {
        painter.fillRect(QRect(corner, QSize(7, 7)), Qt::black);
        painter.fillRect(QRect(corner + QPoint(1, 1), QSize(5, 5)), Qt::white);
        painter.fillRect(QRect(corner + QPoint(2, 2), QSize(3, 3)), Qt::black);
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Ignores the image it is given. Every QR request yields the same two barcode clips, and every
// text request yields an empty result.
class TwoCodes final : public Recognition {
public:
    Result<QList<Clip>> qr(const RecognitionImage &, RecognitionCancellation &) override
    {
        return QList<Clip>{
            barcodeClip(QStringLiteral("https://example.com/menu?table=12"), true, codePicture(1)),
            barcodeClip(QStringLiteral("<b>Wi-Fi</b> WIFI:S:Ostrel-Guest;T:WPA;P:correct-horse-battery-staple;; "
                                       "ゲスト用ネットワークの接続情報です。受付でお尋ねください。")
                            + QString(400, QLatin1Char('x')),
                        true, codePicture(2)),
        };
    }
    Result<TextResult> text(const RecognitionImage &, bool, const QStringList &, RecognitionCancellation &) override
    {
        return TextResult{};
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the output path, is accepted. Anything else exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrel-qr-chooser-shot <out.png>\n");
        return 2;
    }
    QApplication app(argc, argv);
    // Uses the Fusion style when it exists, so the window does not take on whatever native style
    // the machine provides.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    // The temporary folder holds the application directory and the vault, and is removed when dir
    // goes out of scope.
    QTemporaryDir dir;
    AppModel::Services services;
    services.pasteboard = std::make_shared<MemoryPasteboard>();
    services.keyStore = std::make_shared<MemoryKeyStore>();
    services.settings = SettingsStore::openNone();
    services.recognition = std::make_shared<TwoCodes>();
    services.applicationDirectory = dir.path();
    AppModel model(std::move(services), dir.path() + QStringLiteral("/vault"));
    // A blank 64 × 64 image is enough, because the recognizer never looks at it.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::white);
    model.capture().recognize(picture, true, std::nullopt);
    QElapsedTimer timer;
    timer.start();
    // Waits up to 5 s for the capture to list both candidates. After a timeout the shot is taken
    // anyway.
    while (model.capture().qrCandidates().size() != 2 && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    Theme theme(nullptr);
    theme.applyToApplication(true);
    // The chooser gets a callback that does nothing. WindowHost wraps it in a window with the
    // chooser's title and size.
    auto *view = new QRSelectionView(model.capture(), model.preferenceState(), [] {});
    QWidget *window = WindowHost::hostWindow(&theme, QRTexts::windowTitle, QRSelectionView::size, view);
    window->show();
    timer.restart();
    // Gives the window 800 ms of events to lay out and paint before the grab.
    while (timer.elapsed() < 800)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // A failed save returns 1 before the window is deleted.
    if (!window->grab().save(QString::fromLocal8Bit(argv[1]), "PNG"))
        return 1;
    delete window;
    return 0;
}
