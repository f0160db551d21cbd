#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace ostrel {

class Theme;

// Ordinary titled windows around a content view: the settings window and the
// windows other features open.
namespace WindowHost {

// Builds, without showing it, a titled, closable, minimisable, resizable
// window with the theme around `content`; its minimum size is `minimum` when
// given, else the given size capped at 780 × 580; centred on its screen;
// hidden (not destroyed) when closed.
QWidget *hostWindow(Theme *theme, const QString &title, QSize size, QWidget *content,
                    std::optional<QSize> minimum = std::nullopt);

inline constexpr QSize minimumCap{780, 580};

// Centres `window` in the usable area of `screenArea`.
void centre(QWidget *window, const QRect &screenArea);

} // namespace WindowHost
} // namespace ostrel
