#pragma once

#include "core/clip/Clip.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace ostrel {

class AppModel;
class PreviewPanel;

// The input that falls on the preview panel while a native menu holds the
// pointer and the keyboard: presses and releases on its buttons, Return (the
// previewed clip is pasted once the menu closed) and wheel turns, scrolled in
// the preview's list or, over a web page, collected and run in the page.
// Where the panel lies over a menu, the pointer's moves, presses and releases
// there are the panel's, never the hidden menu item's: a press that is not on a
// button closes the menu as a press outside it does. It watches every event
// while a menu runs (start() to finish()).
class MenuPreviewInput : public QObject {
    Q_OBJECT
public:
    // What it reads of the menus around it.
    struct Environment {
        // Where the pointer is (Qt screen coordinates).
        std::function<QPointF()> pointer;
        // The native menu open now; null when none.
        std::function<QMenu *()> openMenu;
        // The open menu's hover preview shows a clip in the panel.
        std::function<bool()> previewHovered;
        // The frames of the menu windows open now (Qt screen coordinates).
        std::function<QList<QRectF>()> menuFrames;
    };

    MenuPreviewInput(AppModel &model, PreviewPanel *panel, Environment environment, QObject *parent = nullptr);
    ~MenuPreviewInput() override;

    // Return or Enter without Shift, Control, Alt or Meta held.
    static bool isPlainReturn(int key, Qt::KeyboardModifiers modifiers);

    // A menu opens: nothing of the last one is kept, every event is watched.
    void start();
    // What the menu's run left: the clip Return chose over the preview and
    // the wheel turns collected over a web page, not yet scrolled.
    struct Outcome {
        std::optional<Clip> commit;
        QPointF scroll;
    };
    // The menu closed: the watching ends and what it left is handed over.
    Outcome finish();
    // The wheel turns collected over a web page preview, not yet scrolled.
    QPointF pendingScroll() const { return m_scroll; }
    // The preview stays open after the menu: `distance` is scrolled once its
    // page is there.
    void scrollWhenReady(QPointF distance);
    // The pointer entered (or left) the preview's content while the menu was
    // open: the collected scroll runs once the page is there; leaving drops it.
    void pointerOnPreview(bool inside);
    // The panels closed: a waiting scroll is dropped.
    void cancelDeferredScroll() { m_deferredTimer.stop(); }

    // Self-check operation: the wheel turns handled over the preview while a
    // menu was open, counted in the self-check mode only (set back to 0 here).
    int testWheelCount() const { return m_testWheelCount; }
    void resetTestWheelCount() { m_testWheelCount = 0; }
    // Self-check operation: how many events of an open native menu the hook
    // has seen since this part was made.
    qint64 menuHookEvents() const { return m_menuHookEvents; }

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool handle(QEvent *event);
    // The point lies on an open menu.
    bool coversMenu(QPointF point) const;
    void closeMenuLater();
    // A web page in the preview scrolled from outside (wheel events over the
    // preview go to an open menu): whether the preview's web view shows a
    // page, the scroll itself (each axis within ±2400), and the scroll left
    // over when the menu closed, applied once the page is there.
    bool webPageReady() const;
    void scrollWebPage(QPointF distance);
    void checkDeferredScroll();

    AppModel &m_model;
    PreviewPanel *m_panel;
    Environment m_env;
    std::optional<Clip> m_commit;
    QPointer<QWidget> m_pressedControl;
    QPointF m_scroll;
    int m_testWheelCount = 0;
    qint64 m_menuHookEvents = 0;
    // The scroll waiting for the kept preview's page (checked every 0.1 s, 100
    // times at most, for the preview it was meant for).
    struct DeferredScroll {
        QPointF distance;
        std::optional<QUuid> preview;
        int checks = 0;
    } m_deferred;
    QTimer m_deferredTimer;
};

} // namespace ostrel
