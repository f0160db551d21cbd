#include "app/shell/panels/MenuHoverPreview.h"

#include <QAction>
#include <QMenu>

namespace ostrel {

bool MenuHoverPreview::within(const QRectF &frame, QPointF point, double dx, double dy)
{
    return frame.adjusted(-dx, -dy, dx, dy).contains(point);
}

std::optional<QUuid> MenuHoverPreview::hoverId() const
{
    return m_hover ? std::optional<QUuid>(m_hover->clip.id) : std::nullopt;
}

void MenuHoverPreview::highlight(QMenu *menu, QAction *action)
{
    // Highlights the menu makes while the pointer rests on the preview are ignored.
    if (m_previewHovered && m_env.panelFrame().contains(m_env.pointer()))
        return;
    const std::optional<Clip> clip = action ? m_env.clipOf(action) : std::nullopt;
    if (clip && m_env.automaticPreview()) {
        if (m_hover && m_hover->clip.id == clip->id)
            return;
        m_hover = Hover{*clip, menu, action, m_env.now()};
        return;
    }
    // Leaving the clip items clears the hover only in the menu that held it.
    if (m_hover && m_hover->menu == menu) {
        m_hover.reset();
        m_clearedAt = m_env.now();
    }
}

void MenuHoverPreview::tick(std::optional<QPointF> point)
{
    const QPointF p = point ? *point : m_env.pointer();
    const std::optional<Clip> shown = m_env.preview();

    // The pointer on the preview comes first: leaving the menu for the preview
    // clears the menu's highlight within a few milliseconds, and handling
    // that first would hide the preview under the pointer.
    const bool visible = m_env.panelVisible();
    if (!visible || (m_pointerWhenShown && *m_pointerWhenShown != p))
        m_pointerWhenShown.reset();
    if (visible && !m_pointerWhenShown && m_env.panelFrame().contains(p) && shown
        && !(m_hoveredRow && m_hoveredRow->frame.contains(p))) {
        m_previewHovered = true;
        m_env.pointerOnPreview(p);
        return;
    }
    if (m_previewHovered) {
        m_previewHovered = false;
        m_env.pointerOnPreview(std::nullopt);
        bool overMenu = false;
        for (const QRectF &frame : m_env.menuWindowFrames())
            overMenu = overMenu || within(frame, p, menuMarginX, menuMarginY);
        if (!overMenu) {
            m_env.cancelMenu();
            return;
        }
        m_env.displayPreview(std::nullopt);
    }
    // Nothing signals the end of a highlight: read it.
    if (m_hover && m_hover->menu) {
        QAction *active = m_env.activeAction(m_hover->menu);
        if (active != m_hover->action)
            highlight(m_hover->menu, active);
    } else if (m_hover) {
        m_hover.reset(); // its menu is gone
        m_clearedAt = m_env.now();
    }

    if (!m_hover) {
        if (m_hoveredRow && within(m_hoveredRow->frame, p, rowMarginX, rowMarginY))
            return;
        if (m_env.now() - m_clearedAt <= clearDelaySeconds)
            return;
        if (shown)
            m_env.displayPreview(std::nullopt);
        return;
    }
    if (m_env.now() - m_hover->recorded < dwellSeconds)
        return;
    const bool sameClip = shown && shown->id == m_hover->clip.id;
    const bool sameRow = m_hoveredRow && m_hoveredRow->id == m_hover->clip.id;
    if (sameClip && sameRow)
        return;
    if (const auto frame = m_env.rowFrame(m_hover->menu, m_hover->action))
        m_hoveredRow = Row{m_hover->clip.id, *frame};
    if (sameClip)
        m_env.placePreview(m_hover->clip);
    else
        m_env.displayPreview(m_hover->clip);
    m_pointerWhenShown = p;
}

} // namespace ostrel
