#include "app/shell/application/MenuPreviewInput.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/preferences/Preferences.h"
#include "app/shell/panels/PreviewPanel.h"
#include "app/views/previews/WebPreviewParts.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace ostrel {

namespace {

// The widget of the panel under a screen point (the panel itself when none).
QWidget *widgetAt(QWidget *panel, QPointF global)
{
    const QPoint local = panel->mapFromGlobal(global.toPoint());
    QWidget *child = panel->childAt(local);
    return child ? child : panel;
}

} // namespace

MenuPreviewInput::MenuPreviewInput(AppModel &model, PreviewPanel *panel, Environment environment, QObject *parent)
    : QObject(parent), m_model(model), m_panel(panel), m_env(std::move(environment))
{
    m_deferredTimer.setSingleShot(true);
    connect(&m_deferredTimer, &QTimer::timeout, this, &MenuPreviewInput::checkDeferredScroll);
}

MenuPreviewInput::~MenuPreviewInput() { qApp->removeEventFilter(this); }

bool MenuPreviewInput::isPlainReturn(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held
        = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && !held;
}

void MenuPreviewInput::start()
{
    m_commit.reset();
    m_pressedControl.clear();
    m_scroll = {};
    qApp->installEventFilter(this);
}

MenuPreviewInput::Outcome MenuPreviewInput::finish()
{
    qApp->removeEventFilter(this);
    m_pressedControl.clear();
    return {.commit = std::exchange(m_commit, std::nullopt), .scroll = std::exchange(m_scroll, QPointF())};
}

void MenuPreviewInput::pointerOnPreview(bool inside)
{
    if (!inside) {
        m_pressedControl.clear();
        m_scroll = {};
    } else if (!m_scroll.isNull() && webPageReady()) {
        scrollWebPage(std::exchange(m_scroll, QPointF()));
    }
}

void MenuPreviewInput::closeMenuLater()
{
    // After this event, while the menu is still open.
    QTimer::singleShot(0, this, [this] {
        if (QMenu *menu = m_env.openMenu())
            menu->close();
    });
}

// While a menu is open it holds the pointer and the keyboard: every event
// reaches the menu. The presses, releases, wheel turns and Return that fall on
// the preview panel are handed to it instead.
bool MenuPreviewInput::eventFilter(QObject *watched, QEvent *event)
{
    if (!qobject_cast<QMenu *>(watched))
        return false;
    if (m_env.openMenu())
        ++m_menuHookEvents;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::KeyPress: return handle(event);
    case QEvent::Show:
        // A submenu mapped above the panel: raise the panel once it is on screen.
        if (m_panel && m_panel->isVisible())
            QTimer::singleShot(0, m_panel, [panel = m_panel] {
                if (panel->isVisible())
                    panel->raise();
            });
        return false;
    default: return false;
    }
}

bool MenuPreviewInput::coversMenu(QPointF point) const
{
    if (!m_env.menuFrames)
        return false;
    const QList<QRectF> frames = m_env.menuFrames();
    return std::any_of(frames.begin(), frames.end(), [point](const QRectF &frame) { return frame.contains(point); });
}

bool MenuPreviewInput::handle(QEvent *event)
{
    if (!m_env.openMenu() || !m_panel->isVisible())
        return false;
    const QPointF p = m_env.pointer();
    if (!m_panel->frameGeometry().contains(p.toPoint())) {
        m_pressedControl.clear();
        return false;
    }
    // The panel stands above the menus: where it lies over one, the pointer's
    // events there are the panel's, not the hidden item's beneath.
    const bool overMenu = coversMenu(p);
    const bool hovered = m_env.previewHovered();
    switch (event->type()) {
    case QEvent::MouseMove: return overMenu;
    case QEvent::MouseButtonPress: {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return overMenu;
        QWidget *hit = hovered ? widgetAt(m_panel, p) : nullptr;
        for (int depth = 0; hit && depth < 4; ++depth, hit = hit->parentWidget()) {
            if (auto *button = qobject_cast<QAbstractButton *>(hit); button && button->isEnabled()) {
                m_pressedControl = button;
                return true;
            }
        }
        // As a press outside the menus: the menu closes (and the preview
        // under the pointer stays).
        if (overMenu)
            closeMenuLater();
        return overMenu;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_pressedControl)
            return overMenu;
        QPointer<QWidget> pressed = m_pressedControl;
        m_pressedControl.clear();
        const QRect frame(pressed->mapToGlobal(QPoint(0, 0)), pressed->size());
        if (frame.contains(p.toPoint())) {
            // After this event, and only while the menu is still open.
            QTimer::singleShot(0, this, [this, pressed] {
                if (m_env.openMenu() && pressed)
                    if (auto *button = qobject_cast<QAbstractButton *>(pressed.data()))
                        button->click();
            });
        }
        return true;
    }
    case QEvent::KeyPress: {
        if (!hovered)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!isPlainReturn(key->key(), key->modifiers()))
            return false;
        const std::optional<Clip> &clip = m_model.previewState().preview();
        if (!clip)
            return false;
        m_commit = clip;
        closeMenuLater();
        return true;
    }
    case QEvent::Wheel: {
        if (!hovered)
            return false;
        const auto *wheel = static_cast<QWheelEvent *>(event);
        if (m_model.isSelfCheck())
            ++m_testWheelCount;
        // A web page: its view takes no wheel events from here, so the scroll is
        // collected and run in the page as a script (on the next tracking step
        // when the page is there; else the menu closes, keeping the preview,
        // and the scroll waits for the page).
        const std::optional<Clip> &shown = m_model.previewState().preview();
        if (shown && Clip::isWebURL(shown->text)
            && m_model.preferences().linkPreview != Preferences::LinkPreview::off) {
            const bool precise = !wheel->pixelDelta().isNull();
            const QPointF delta = precise ? QPointF(wheel->pixelDelta()) : QPointF(wheel->angleDelta()) / 120.0 * 16;
            m_scroll -= delta;
            if (!webPageReady())
                closeMenuLater();
            return true;
        }
        for (QWidget *hit = widgetAt(m_panel, p); hit; hit = hit->parentWidget()) {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(hit)) {
                // Scrolled here: the application drops wheel events for
                // windows other than an open pop-up menu.
                const auto scroll = [](QScrollBar *bar, int pixels, int angle) {
                    if (!bar || (!pixels && !angle))
                        return;
                    const int delta
                        = pixels ? pixels : int(angle / 120.0 * QApplication::wheelScrollLines() * bar->singleStep());
                    bar->setValue(bar->value() - delta);
                };
                scroll(area->verticalScrollBar(), wheel->pixelDelta().y(), wheel->angleDelta().y());
                scroll(area->horizontalScrollBar(), wheel->pixelDelta().x(), wheel->angleDelta().x());
                return true;
            }
        }
        return false;
    }
    default: return false;
    }
}

bool MenuPreviewInput::webPageReady() const
{
    const WebPreviewParts &parts = WebPreviewParts::current();
    return m_panel && m_panel->content() && parts.webPageReady && parts.webPageReady(m_panel->content());
}

void MenuPreviewInput::scrollWebPage(QPointF distance)
{
    const WebPreviewParts &parts = WebPreviewParts::current();
    if (!m_panel || !m_panel->content() || !parts.scrollWebPage)
        return;
    // Whole numbers, truncated towards zero.
    const auto axis = [](qreal value) { return int(std::clamp<qreal>(value, -2400, 2400)); };
    parts.scrollWebPage(m_panel->content(), axis(distance.x()), axis(distance.y()));
}

void MenuPreviewInput::scrollWhenReady(QPointF distance)
{
    const std::optional<Clip> &shown = m_model.previewState().preview();
    m_deferred = {.distance = distance, .preview = shown ? std::optional<QUuid>(shown->id) : std::nullopt};
    m_deferredTimer.start(0);
}

void MenuPreviewInput::checkDeferredScroll()
{
    const std::optional<Clip> &shown = m_model.previewState().preview();
    if (!m_panel->isVisible() || (shown ? std::optional<QUuid>(shown->id) : std::nullopt) != m_deferred.preview)
        return;
    if (webPageReady())
        return scrollWebPage(m_deferred.distance);
    if (++m_deferred.checks < 100)
        m_deferredTimer.start(100);
}

} // namespace ostrel
