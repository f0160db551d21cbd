// A window with a focused line edit whose caret the accessibility tests read
// through AT-SPI from another process. Prints "<window id> <x> <y> <w> <h>"
// (the caret rectangle in screen pixels) once shown, then runs until killed.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("caret-fixture"));
    auto *layout = new QVBoxLayout(&window);
    QLineEdit other;
    QLineEdit edit;
    layout->addWidget(&other);
    layout->addWidget(&edit);
    edit.setText(QStringLiteral("abcdefgh"));
    window.resize(300, 80);
    window.move(200, 150);
    window.show();
    edit.setFocus();
    edit.setCursorPosition(3);
    QTimer::singleShot(300, &edit, [&edit, &window] {
        const QRect caret = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint topLeft = edit.mapToGlobal(caret.topLeft());
        const qreal ratio = edit.devicePixelRatio();
        std::printf("%llu %d %d %d %d\n", static_cast<unsigned long long>(window.winId()), int(topLeft.x() * ratio),
                    int(topLeft.y() * ratio), int(caret.width() * ratio), int(caret.height() * ratio));
        std::fflush(stdout);
    });
    return app.exec();
}
