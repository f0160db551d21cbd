// The paste target of the model's X11 tests: a window of another process with
// one focused text field. Prints "READY <window id>" once shown and
// "TEXT:<text>" whenever the field's text changes; ends when the text equals
// its first argument, or after 30 s.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString expected = QApplication::arguments().value(1);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Ostrel paste target"));
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    layout->addWidget(field);
    window.resize(320, 80);
    QObject::connect(field, &QLineEdit::textChanged, &app, [expected](const QString &text) {
        std::printf("TEXT:%s\n", text.toUtf8().constData());
        std::fflush(stdout);
        if (text == expected)
            QCoreApplication::quit();
    });
    window.show();
    window.activateWindow();
    field->setFocus();
    std::printf("READY %llu\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return app.exec();
}
