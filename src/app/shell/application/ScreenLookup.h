#pragma once

#include <QGuiApplication>
#include <QPointF>
#include <QRectF>
#include <QScreen>
#include <QWidget>

// The screens the shell's windows and panels are placed on.
namespace ostrel::ScreenLookup {

// The primary screen's geometry (empty without a screen).
inline QRectF primaryGeometry()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? QRectF(screen->geometry()) : QRectF();
}

// The screen under a point, else the primary one.
inline QScreen *screenAt(QPointF point)
{
    if (QScreen *screen = QGuiApplication::screenAt(point.toPoint()))
        return screen;
    return QGuiApplication::primaryScreen();
}

// The screen a window is on, else the primary one.
inline QScreen *screenOf(const QWidget *window)
{
    if (QScreen *screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace ostrel::ScreenLookup
