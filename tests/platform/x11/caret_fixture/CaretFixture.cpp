// A window with a focused text field whose caret the accessibility tests read
// through AT-SPI from another process. Without an argument a line edit, the
// caret within its text; with an argument:
//   empty-line         a plain text edit whose caret stands on an empty line
//                      after a line of text;
//   text-edit          a rich text edit whose caret stands at the end of its
//                      third line (a plain text edit tells every caret on its
//                      first line);
//   end-of-text        the line edit, the caret after its last character (no
//                      box at the caret; the character before is on its line);
//   focus-proxies      the line edit after a button and inside a frame that
//                      both hand their focus on to it, so that they count as
//                      focused too, ahead of it (as in KDE Frameworks editors);
//   line-break-before  a text that tells no box at its caret, which stands on
//                      an empty line after a line break whose box lies at the
//                      end of the line above (as some browsers do);
//   negative-size      a text that tells its caret's place on an empty line
//                      with a negative size (as KDE Frameworks editors do);
//   wrapped-before     a text that tells no box at its caret, which stands at
//                      the start of a line the text wraps to, after the last
//                      character of the line above.
// Prints "<window id> <x> <y> <w> <h>" (the caret rectangle in screen pixels)
// once shown, then runs until killed.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// A text drawn nowhere whose accessibility tells its characters' boxes, its
// lines and its caret as given: no box at the caret.
class GivenText : public QWidget {
public:
    struct Line {
        int start;
        int end;
    };
    GivenText(QString givenText, int givenCaret, QList<Line> givenLines, QList<QRect> givenBoxes)
        : text(std::move(givenText)), caret(givenCaret), lines(std::move(givenLines)), boxes(std::move(givenBoxes))
    {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(200, 60);
    }
    QString text;
    int caret;
    QList<Line> lines;
    QList<QRect> boxes; // in the widget's pixels, one per character before the caret
    QRect caretBox; // a box of negative size at the caret, in the widget's pixels; else none
};

class GivenTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit GivenTextAccessible(GivenText *widget) : QAccessibleWidget(widget, QAccessible::EditableText) {}
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return view()->caret; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return view()->text.mid(start, end - start); }
    int characterCount() const override { return int(view()->text.size()); }
    QRect characterRect(int offset) const override
    {
        if (offset == view()->caret && view()->caretBox.width() < 0)
            return QRect(view()->mapToGlobal(view()->caretBox.topLeft()), view()->caretBox.size());
        if (offset < 0 || offset >= view()->boxes.size())
            return {};
        const QRect box = view()->boxes.at(offset);
        return QRect(view()->mapToGlobal(box.topLeft()), box.size());
    }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
        // The last line that begins at or before the offset.
        for (auto line = view()->lines.crbegin(); line != view()->lines.crend(); ++line) {
            if (line->start <= offset) {
                *start = line->start;
                *end = line->end;
                return view()->text.mid(line->start, line->end - line->start);
            }
        }
        *start = *end = -1;
        return {};
    }

private:
    GivenText *view() const { return static_cast<GivenText *>(widget()); }
};

QAccessibleInterface *givenTextAccessible(const QString &, QObject *object)
{
    if (auto *text = dynamic_cast<GivenText *>(object))
        return new GivenTextAccessible(text);
    return nullptr;
}

// Characters 8 pixels wide on lines 20 pixels high, from the given offset.
QList<QRect> boxesOnLine(int count, int line, int firstColumn = 0)
{
    QList<QRect> boxes;
    for (int i = 0; i < count; ++i)
        boxes.append(QRect(4 + 8 * (firstColumn + i), 4 + 20 * line, 8, 16));
    return boxes;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QAccessible::installFactory(givenTextAccessible);
    const QString mode = app.arguments().value(1);
    QWidget window;
    window.setWindowTitle(QStringLiteral("caret-fixture"));
    auto *layout = new QVBoxLayout(&window);
    QLineEdit other;
    QLineEdit edit;
    QPlainTextEdit lines;
    QTextEdit rich;
    QPushButton button(QStringLiteral("button"));
    QFrame frame;
    GivenText *given = nullptr;
    layout->addWidget(&other);
    QWidget *focused = &edit;
    if (mode == QStringLiteral("text-edit")) {
        layout->addWidget(&rich);
        rich.setPlainText(QStringLiteral("abcdefgh\nabcdefgh\nabc"));
        rich.moveCursor(QTextCursor::End);
        focused = &rich;
        window.resize(300, 160);
    } else if (mode == QStringLiteral("empty-line")) {
        layout->addWidget(&lines);
        lines.setPlainText(QStringLiteral("abcdefgh\n"));
        lines.moveCursor(QTextCursor::End);
        focused = &lines;
        window.resize(300, 120);
    } else if (mode == QStringLiteral("line-break-before")) {
        // "abcdefgh\n", the caret after the line break; the line break's box
        // one pixel wide at the end of the first line.
        QList<QRect> boxes = boxesOnLine(8, 0);
        boxes.append(QRect(4 + 8 * 8, 4, 1, 16));
        given = new GivenText(QStringLiteral("abcdefgh\n"), 9, {{0, 9}, {9, 9}}, boxes);
    } else if (mode == QStringLiteral("negative-size")) {
        // "abcdefgh\n", the caret after the line break at the right place but
        // with a negative size (as KDE Frameworks editors tell it).
        QList<QRect> boxes = boxesOnLine(8, 0);
        boxes.append(QRect(4 + 8 * 8, 4, -68, -4));
        given = new GivenText(QStringLiteral("abcdefgh\n"), 9, {{0, 9}, {9, 9}}, boxes);
        given->caretBox = QRect(4, 24, -5, -25);
    } else if (mode == QStringLiteral("wrapped-before")) {
        // "abcdefghijkl" wrapped after "abcdefgh", the caret before "i".
        given = new GivenText(QStringLiteral("abcdefghijkl"), 8, {{0, 8}, {8, 12}}, boxesOnLine(8, 0));
    } else {
        if (mode == QStringLiteral("focus-proxies")) {
            layout->addWidget(&button);
            button.setFocusProxy(&edit);
            frame.setFocusProxy(&edit);
        }
        auto *inFrame = new QVBoxLayout(&frame);
        inFrame->setContentsMargins(0, 0, 0, 0);
        inFrame->addWidget(&edit);
        layout->addWidget(&frame);
        edit.setText(QStringLiteral("abcdefgh"));
        window.resize(300, 80);
    }
    if (given) {
        layout->addWidget(given);
        focused = given;
        window.resize(300, 120);
    }
    window.move(200, 150);
    window.show();
    focused->setFocus();
    edit.setCursorPosition(mode == QStringLiteral("end-of-text") ? 8 : 3);
    QTimer::singleShot(300, focused, [&] {
        QRect caret;
        QPoint topLeft;
        if (given) {
            // At the start of the second line.
            caret = QRect(4, 24, 1, 16);
            topLeft = given->mapToGlobal(caret.topLeft());
        } else if (focused == &rich) {
            caret = rich.cursorRect();
            topLeft = rich.viewport()->mapToGlobal(caret.topLeft());
        } else if (focused == &lines) {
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
