// ostrel-grab <out.png>: saves the whole screen of $DISPLAY as a PNG.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

// Forces the X11 platform, grabs the primary screen's whole desktop window and saves it as PNG;
// exit status 2 on bad usage, 1 when grabbing or saving fails.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrel-grab <out.png>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "ostrel-grab: could not grab the screen\n");
        return 1;
    }
    return 0;
}
