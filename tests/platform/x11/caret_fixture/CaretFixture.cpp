// A window with a focused text field whose caret the accessibility tests read
// through AT-SPI from another process: a line edit, or with the argument
// "empty-line" a plain text edit whose caret stands on an empty line after a
// line of text, or with "text-edit" a rich text edit whose caret stands at the
// end of its third line (a plain text edit tells every caret on its first
// line over AT-SPI). Prints "<window id> <x> <y> <w> <h>" (the caret rectangle in
// screen pixels) once shown, then runs until killed.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    const bool emptyLine = app.arguments().value(1) == QStringLiteral("empty-line");
    const bool textEdit = app.arguments().value(1) == QStringLiteral("text-edit");
    QWidget window;
    window.setWindowTitle(QStringLiteral("caret-fixture"));
    auto *layout = new QVBoxLayout(&window);
    QLineEdit other;
    QLineEdit edit;
    QPlainTextEdit lines;
    QTextEdit rich;
    layout->addWidget(&other);
    QWidget *focused = &edit;
    if (textEdit) {
        layout->addWidget(&rich);
        rich.setPlainText(QStringLiteral("abcdefgh\nabcdefgh\nabc"));
        rich.moveCursor(QTextCursor::End);
        focused = &rich;
        window.resize(300, 160);
    } else if (emptyLine) {
        layout->addWidget(&lines);
        lines.setPlainText(QStringLiteral("abcdefgh\n"));
        lines.moveCursor(QTextCursor::End);
        focused = &lines;
        window.resize(300, 120);
    } else {
        layout->addWidget(&edit);
        edit.setText(QStringLiteral("abcdefgh"));
        window.resize(300, 80);
    }
    window.move(200, 150);
    window.show();
    focused->setFocus();
    edit.setCursorPosition(3);
    QTimer::singleShot(300, focused, [&] {
        QRect caret;
        QPoint topLeft;
        if (textEdit) {
            caret = rich.cursorRect();
            topLeft = rich.viewport()->mapToGlobal(caret.topLeft());
        } else if (emptyLine) {
            caret = lines.cursorRect();
            topLeft = lines.viewport()->mapToGlobal(caret.topLeft());
        } else {
            caret = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect();
            topLeft = edit.mapToGlobal(caret.topLeft());
        }
        const qreal ratio = focused->devicePixelRatio();
        std::printf("%llu %d %d %d %d\n", static_cast<unsigned long long>(window.winId()), int(topLeft.x() * ratio),
                    int(topLeft.y() * ratio), int(caret.width() * ratio), int(caret.height() * ratio));
        std::fflush(stdout);
    });
    return app.exec();
}
