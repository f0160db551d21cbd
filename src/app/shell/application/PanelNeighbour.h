#pragma once

#include <QRect>
#include <QUuid>

#include <optional>
#include <utility>

class QWidget;

namespace ostrel {

// What the preview panel needs of the palette beside it: where its panel is,
// the row the preview stands beside, and closing it with the other panels.
// The palette implements it; the menus and the preview reach it only so.
class PanelNeighbour {
public:
    virtual ~PanelNeighbour() = default;
    // The palette's panel; null when there is none.
    virtual QWidget *neighbourPanel() const = 0;
    // The palette row the preview stands beside (Qt screen coordinates).
    virtual std::optional<std::pair<QUuid, QRect>> hoveredRow() const = 0;
    // Forgets the hovered row and the pending dismissal.
    virtual void forgetHoveredRow() = 0;
    virtual void hidePanel() = 0;
    // The pointer entered or left the visible preview's content.
    virtual void trackPreviewPointer(bool inside) = 0;
};

} // namespace ostrel
