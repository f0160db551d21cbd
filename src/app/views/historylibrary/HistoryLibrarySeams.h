#pragma once

#include "core/clip/Clip.h"

#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QRect;
class QColor;
class QWidget;

namespace ostrel {

// What the history library takes from its neighbours, each with a plain
// stand-in when absent, so the shell can put the real pieces in.
struct HistoryLibrarySeams {
    // The per-kind preview of one clip in its inline form; made anew for every
    // selected clip. Absent: a plain stand-in (text, or the decoded picture).
    std::function<QWidget *(const Clip &clip, QWidget *parent)> makePreview;
    // Draws a row's kind icon into `rect` in `color`. Absent: the clip's symbol.
    std::function<void(QPainter &painter, const QRect &rect, const Clip &clip, const QColor &color)> paintKindIcon;
    // Hands a clip to the AI feature (self-check mode only). Absent: no AI entries.
    std::function<void(const Clip &clip)> onAI;
};

} // namespace ostrel
