#pragma once

#include "core/clip/Clip.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace ostrel {

// The hover preview of an open pop-up menu: which highlighted clip item the
// preview panel shows, after how long, and when it hides; the pointer's
// journey between the menu windows and the panel. The shell feeds it the
// menu's highlights and calls tick() every 35 ms while the menu is open; every
// reading of the desktop (clock, pointer, windows) goes through Environment,
// so tests drive it with a clock and a pointer of their own. Main thread only.
class MenuHoverPreview {
public:
    static constexpr double tickSeconds = 0.035;
    static constexpr double dwellSeconds = 0.14;
    static constexpr double clearDelaySeconds = 0.3;
    // The last previewed row still counts within these margins.
    static constexpr double rowMarginX = 16;
    static constexpr double rowMarginY = 5;
    // The pointer counts as over a menu window within these margins.
    static constexpr double menuMarginX = 10;
    static constexpr double menuMarginY = 5;

    struct Environment {
        std::function<double()> now; // seconds, monotonic
        std::function<QPointF()> pointer; // screen coordinates
        std::function<QList<QRectF>()> menuWindowFrames; // the open menu windows
        std::function<std::optional<QRectF>(QMenu *, QAction *)> rowFrame; // an item's row on screen
        std::function<QAction *(QMenu *)> activeAction; // the menu's highlight now
        std::function<std::optional<Clip>(QAction *)> clipOf; // the clip an item stands for
        std::function<bool()> automaticPreview;
        std::function<bool()> panelVisible;
        std::function<QRectF()> panelFrame;
        std::function<std::optional<Clip>()> preview; // the model's previewed clip
        std::function<void(const std::optional<Clip> &)> displayPreview; // the model shows (or hides) a clip
        std::function<void(const Clip &)> placePreview; // the panel moves beside the current row
        std::function<void(std::optional<QPointF>)> pointerOnPreview; // none: the pointer left it
        std::function<void()> cancelMenu; // closes the whole menu run
    };

    struct Row {
        QUuid id;
        QRectF frame;
    };

    explicit MenuHoverPreview(Environment environment) : m_env(std::move(environment)) {}

    // A menu (or submenu) highlighted `action` (null: nothing).
    void highlight(QMenu *menu, QAction *action);
    // One tracking step at the pointer (or at `point`).
    void tick(std::optional<QPointF> point = std::nullopt);

    bool previewHovered() const { return m_previewHovered; }
    const std::optional<Row> &hoveredRow() const { return m_hoveredRow; }
    void clearHoveredRow() { m_hoveredRow.reset(); }
    std::optional<QUuid> hoverId() const;

private:
    struct Hover {
        Clip clip;
        QPointer<QMenu> menu;
        QPointer<QAction> action;
        double recorded = 0;
    };

    static bool within(const QRectF &frame, QPointF point, double dx, double dy);

    Environment m_env;
    std::optional<Hover> m_hover;
    std::optional<Row> m_hoveredRow;
    // Where the pointer was when the preview last appeared or moved, until
    // the pointer moves: a preview that appears under a resting pointer is not
    // pointed at (the keyboard's Return stays the menu's).
    std::optional<QPointF> m_pointerWhenShown;
    bool m_previewHovered = false;
    double m_clearedAt = -1e9;
};

} // namespace ostrel
