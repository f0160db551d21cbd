#pragma once

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

// The look of the screen pipeline check's fixture windows (the check's own and
// the external fixture program's): titled only, above normal windows, a white
// area of a fixed size with two lines of black text in the system font, in a
// leading-aligned column with 24 between the lines, centred. Qt Widgets only,
// so the external fixture program shares it without the application's code.
namespace ostrel::TextFixtureWindow {

inline constexpr Qt::WindowFlags flags
    = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;

struct Line {
    QString text;
    int pixelSize = 0;
};

inline QLabel *label(const Line &line)
{
    auto *label = new QLabel(line.text);
    QFont font = QApplication::font();
    font.setPixelSize(line.pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

// Gives `window` (made with `flags`) its title, size, background and lines.
inline void build(QWidget &window, const QString &title, QSize size, const Line &first, const Line &second)
{
    window.setWindowTitle(title);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(palette);
    window.setFixedSize(size);
    auto *stack = new QWidget;
    auto *column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(label(first), 0, Qt::AlignLeft);
    column->addWidget(label(second), 0, Qt::AlignLeft);
    auto *centre = new QVBoxLayout(&window);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(stack, 0, Qt::AlignCenter);
}

} // namespace ostrel::TextFixtureWindow
