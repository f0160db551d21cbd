/*
 * Wraps a content view in a themed top-level window and places it: hostWindow sets flags, title,
 * minimum size and size, then passes the primary screen's usable area to centre.
 */
#include "app/kit/windows/WindowHost.h"

#include "app/kit/theme/ThemeRoot.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ostrel::WindowHost {

QWidget *hostWindow(Theme *theme, const QString &title, QSize size, QWidget *content, std::optional<QSize> minimum)
{
    auto *window = new ThemeRoot(theme, content);
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(title);
    // Without `minimum`, each dimension is capped separately: a 1000 × 400 size gives a 780 × 400
    // minimum.
    window->setMinimumSize(minimum.value_or(
        QSize(std::min(size.width(), minimumCap.width()), std::min(size.height(), minimumCap.height()))));
    window->resize(size);
    // With no primary screen the window keeps its default position.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        centre(window, screen->availableGeometry());
    return window;
}

void centre(QWidget *window, const QRect &area)
{
    // The larger of frame and client size in each dimension, so centring never works from a size
    // below the window's own.
    const QSize size = window->frameGeometry().size().expandedTo(window->size());
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

} // namespace ostrel::WindowHost
