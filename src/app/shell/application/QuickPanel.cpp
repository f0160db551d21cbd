// The quick palette panel: opening, sizing, the row-hover preview beside it
// and its keys.

#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/ScreenLookup.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/views/palette/QuickPaletteView.h"
#include "core/layout/PanelLayout.h"
#include "platform/desktop/Workspace.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

namespace ostrel {

namespace {

// The row count handed to PaletteLayout::frame for every palette frame in this file.
constexpr int paletteRows = 10;
// The single-shot interval of m_previewDismissal, counted from the last start.
constexpr int dismissalMs = 340;

using ScreenLookup::primaryGeometry;
using ScreenLookup::screenAt;
using ScreenLookup::screenOf;

// The focused control holds a selection of its own text (Ctrl+C copies that).
bool focusHasTextSelection(QWidget *window)
{
    // With no window or no focused widget, there is no selection.
    QWidget *focus = window ? window->focusWidget() : nullptr;
    // Only these three text controls count. Focus anywhere else lets Ctrl+C copy the selected
    // clip.
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        return line->hasSelectedText();
    if (auto *text = qobject_cast<QTextEdit *>(focus))
        return text->textCursor().hasSelection();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return plain->textCursor().hasSelection();
    return false;
}

} // namespace

void AppDelegate::makePalettePanel()
{
    auto *view = new QuickPaletteView(*m_model);
    m_palettePanel = new PalettePanel(view);
    // Every key the panel receives goes to handlePaletteKey, and its result says whether the panel
    // consumed the key.
    m_palettePanel->keyHandler = [this](QKeyEvent *event) { return handlePaletteKey(event); };
    connect(view, &QuickPaletteView::rowHovered, this, &AppDelegate::trackHistoryRow);
    connect(view, &QuickPaletteView::layoutChanged, this, &AppDelegate::resizePanel);
    connect(view, &QuickPaletteView::quitRequested, this, &AppDelegate::requestQuit);
    connect(view, &QuickPaletteView::aiRequested, this, &AppDelegate::showAI);
    // Single-shot, so each leave gives one check. Restarting the timer pushes that check back by
    // the full 340 ms.
    m_previewDismissal.setSingleShot(true);
    m_previewDismissal.setInterval(dismissalMs);
    // The check order is: a pinned preview always stays; the pointer inside the visible preview
    // marks it active and keeps it; the pointer back on the remembered row keeps everything. Any
    // other position forgets the row and clears the selection.
    connect(&m_previewDismissal, &QTimer::timeout, this, [this] {
        if (!m_model || m_model->previewState().previewPinned())
            return;
        const QPoint p = pointer().toPoint();
        if (m_previewPanel && m_previewPanel->isVisible() && m_previewPanel->frameGeometry().contains(p)) {
            m_model->previewState().setPreviewPointerActive(true); // reached the preview in time
            return;
        }
        // Example: the row was left at (100, 200), and after 340 ms the pointer is at (400, 50),
        // outside both the preview and the row, so the preview goes.
        if (!m_paletteRow || !m_paletteRow->second.contains(p)) {
            m_paletteRow.reset();
            m_model->previewState().select(std::nullopt, false);
        }
    });
}

void AppDelegate::resizePanel()
{
    if (!m_palettePanel || !m_palettePanel->isVisible() || !m_model)
        return;
    // Geometry is converted to ScreenSpace using the primary screen as reference, and converted
    // back with the same reference.
    const QRectF reference = primaryGeometry();
    QScreen *screen = screenOf(m_palettePanel);
    const QRectF visible = ScreenSpace::fromQt(QRectF(screen->availableGeometry()), reference);
    // Clip rows are laid out only when neither history groups nor folders are shown. That choice
    // changes both the frame and the page capacity.
    const bool itemRows = !m_model->palette().showsQuickHistoryGroups() && !m_model->palette().showsQuickFolders();
    const QRectF current = ScreenSpace::fromQt(QRectF(m_palettePanel->geometry()), reference);
    // In ScreenSpace the top edge is at y + height (togglePanel puts the screen-top palette at
    // visible.y() + visible.height() - 8). Passing that edge keeps the panel's top and x fixed
    // while its height changes.
    const QRectF frame
        = PaletteLayout::frame(visible, paletteRows, current.x(), current.y() + current.height(), itemRows);
    m_palettePanel->setGeometry(ScreenSpace::toQt(frame, reference).toAlignedRect());
    // The page capacity follows the new height, so one page fills exactly the rows that fit.
    m_model->palette().setQuickPageCapacity(PaletteLayout::capacity(frame.height(), itemRows));
}

void AppDelegate::togglePanel(bool forceOpen, bool nearPointer, bool openingLatestHistory, std::optional<QPoint> origin)
{
    if (!m_palettePanel || !m_model)
        return;
    // A visible palette closes on a plain toggle. A forced open instead reopens it, reset and
    // repositioned.
    if (m_palettePanel->isVisible() && !forceOpen) {
        closePanels();
        return;
    }
    // The front application is recorded before the palette shows, so the paste target is the
    // application the palette opened over.
    rememberFrontmostApplication();
    closePanels();
    QuickPalette &palette = m_model->palette();
    PreviewState &state = m_model->previewState();
    // Every opening starts in the history scope, with an empty query and no pinned, selected or
    // previewed clip.
    palette.switchQuickScope(false);
    palette.setQuery(QString());
    state.setPreviewPinned(false);
    state.setSelectedID(std::nullopt);
    state.setPreview(std::nullopt);

    const QRectF reference = primaryGeometry();
    // An explicit origin picks the screen and position; otherwise the pointer does.
    const QPointF base = origin ? QPointF(*origin) : pointer();
    QScreen *screen = screenAt(base);
    const QRectF visible = ScreenSpace::fromQt(QRectF(screen->availableGeometry()), reference);
    const QPointF point = ScreenSpace::fromQt(base, reference);
    double x = 0;
    double top = 0;
    if (nearPointer) {
        // The palette sits 12 points to the left of the pointer and 12 along y from it.
        x = point.x() - 12;
        top = point.y() + 12;
    } else {
        // Centred for a 350-wide palette, at the top of the screen.
        x = visible.center().x() + 175 - 350;
        // 8 points below the top of the available area.
        top = visible.y() + visible.height() - 8;
    }
    // The first frame is sized for group rows (itemRows false). The resizePanel call below refits
    // it once the rows are known.
    const QRectF frame = PaletteLayout::frame(visible, paletteRows, x, top, false);
    palette.setQuickPageCapacity(PaletteLayout::capacity(frame.height(), false));
    if (openingLatestHistory) {
        // Group 0 is the newest. The selection is cleared so no clip of the old view stays
        // selected.
        palette.enterHistoryGroup(0);
        state.select(std::nullopt, false);
    }
    m_palettePanel->showAt(ScreenSpace::toQt(frame, reference).toAlignedRect());
    // Opening may have switched the rows (the newest group open).
    resizePanel();
}

// Hover is ignored while the palette is hidden or the preview pinned. Without automatic preview,
// entering a row only selects it, with no row tracking or dismissal.
void AppDelegate::trackHistoryRow(const Clip &clip, std::optional<QRect> frame)
{
    if (!m_palettePanel || !m_palettePanel->isVisible() || !m_model)
        return;
    PreviewState &state = m_model->previewState();
    if (state.previewPinned())
        return;
    if (!m_model->preferences().previewAutomatically) {
        if (frame)
            state.select(clip, true);
        return;
    }
    // Leaving matters only for the tracked row. Leaving another row (for example when events
    // arrive out of order) changes nothing.
    if (!frame) {
        if (m_paletteRow && m_paletteRow->first == clip.id) {
            state.cancelHover();
            schedulePreviewDismissal();
        }
        return;
    }
    // A dismissal started by leaving the previous row must not remove the preview for this one.
    m_previewDismissal.stop();
    m_paletteRow = std::pair(clip.id, *frame);
    state.select(clip, true);
    // The preview is placed at once only when it already shows this clip; otherwise placement
    // waits for the preview to change.
    if (state.preview() && state.preview()->id == clip.id)
        showPreview(clip); // beside the row at once
}

void AppDelegate::trackPreviewPointer(bool inside)
{
    if (!m_model)
        return;
    // A standalone menu preview has its own timer: each call stops it, and leaving restarts it.
    if (m_standaloneMenuPreview) {
        m_standaloneDismissal.stop();
        if (!inside)
            m_standaloneDismissal.start();
        return;
    }
    // The palette path needs both panels visible.
    if (!m_palettePanel || !m_palettePanel->isVisible() || !m_previewPanel || !m_previewPanel->isVisible())
        return;
    PreviewState &state = m_model->previewState();
    if (state.previewPinned())
        return;
    if (!inside) {
        schedulePreviewDismissal();
        return;
    }
    // Reaching the preview cancels the pending dismissal and the hover, and marks the pointer as
    // inside it.
    m_previewDismissal.stop();
    state.cancelHover();
    state.setPreviewPointerActive(true);
}

void AppDelegate::schedulePreviewDismissal() { m_previewDismissal.start(); }

void AppDelegate::showItemActions()
{
    if (!m_model || !m_palettePanel)
        return;
    // With no selected clip there is no menu.
    const std::optional<Clip> clip = m_model->palette().selectedQuickClip();
    if (!clip)
        return;
    QMenu *menu = NativeMenus::makeItemActionsMenu(*clip);
    QWidget *content = m_palettePanel->content() ? m_palettePanel->content() : m_palettePanel;
    // 32 from the left, 120 from the top of the palette's content.
    const QPoint position = content->mapToGlobal(QPoint(32, 120));
    // The menu may be destroyed while it runs; only a live menu is acted on and then freed later.
    QPointer<QMenu> guard(menu);
    QAction *chosen = menuRunnerForTesting ? menuRunnerForTesting(menu, position) : menu->exec(position);
    if (guard) {
        // The chosen action may be null when the menu was dismissed.
        perform(NativeMenus::command(chosen), chosen);
        guard->deleteLater();
    }
}

bool AppDelegate::handlePaletteKey(QKeyEvent *event)
{
    if (!m_model || !event)
        return false;
    QuickPalette &palette = m_model->palette();
    PreviewState &state = m_model->previewState();
    const int key = event->key();
    // Only these four modifiers are compared, so keypad and similar flags never block a match.
    const Qt::KeyboardModifiers m
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // A keyboard step forgets the hovered row and any pending dismissal, so a later timeout cannot
    // undo the keyboard's selection.
    const auto keyboardStep = [&] {
        m_paletteRow.reset();
        m_previewDismissal.stop();
    };
    // True when the history scope has a group open and no query is typed.
    const bool historyGroupBrowsing
        = !palette.templateScope() && palette.quickHistoryGroupOpen() && palette.query().isEmpty();

    // Exactly Ctrl with no other modifier.
    if (m == Qt::ControlModifier) {
        // The control-key and command-key tables in one: their keys differ.
        switch (key) {
        case Qt::Key_Tab: palette.switchQuickScope(!palette.templateScope()); return true;
        case Qt::Key_F: palette.requestSearchFocus(); return true;
        case Qt::Key_Comma:
            m_model->setRequestedPage(SettingsPage::general);
            showSettings();
            return true;
        case Qt::Key_Q: requestQuit(); return true;
        case Qt::Key_1: palette.switchQuickScope(false); return true;
        case Qt::Key_2: palette.switchQuickScope(true); return true;
        // A selection in the focused text control takes precedence. Without one, Ctrl+C copies the
        // selected clip, and it is not consumed when no clip is selected.
        case Qt::Key_C:
            if (focusHasTextSelection(m_palettePanel))
                return false;
            if (const std::optional<Clip> clip = palette.selectedQuickClip()) {
                m_model->copy(*clip);
                return true;
            }
            return false;
        // With text in the query, the field handles Ctrl+Backspace. With an empty query the key is
        // consumed even when no clip is selected.
        case Qt::Key_Backspace:
            if (!palette.query().isEmpty())
                return false;
            if (const std::optional<Clip> clip = palette.selectedQuickClip())
                m_model->editing().confirmDelete(*clip);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: showItemActions(); return true;
        default: return false;
        }
    }
    // Any other combination with Ctrl or Meta is left unconsumed.
    if (m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::MetaModifier))
        return false;
    if (m == Qt::AltModifier) {
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            keyboardStep();
            // Example: page 2 with Alt+Down asks for page 3.
            const qsizetype page = palette.quickCollectionPage().page();
            palette.changeQuickListPage(int(page + (key == Qt::Key_Down ? 1 : -1)));
            palette.requestQuickKeyboardScroll();
            return true;
        }
        // Alt+Left and Alt+Right turn history pages only while a group is being browsed. Other Alt
        // keys fall through to the plain table below.
        if ((key == Qt::Key_Left || key == Qt::Key_Right) && historyGroupBrowsing) {
            const qsizetype page = palette.quickGrouping().page();
            palette.changeHistoryPage(int(page + (key == Qt::Key_Right ? 1 : -1)));
            return true;
        }
    }
    // Finds the clip whose id is the selected ID among the palette's current items; none when the
    // ID is unset or absent.
    const auto selectedItem = [&]() -> std::optional<Clip> {
        const std::optional<QUuid> id = state.selectedID();
        if (!id)
            return std::nullopt;
        for (const Clip &item : palette.quickItems())
            if (item.id == *id)
                return item;
        return std::nullopt;
    };
    switch (key) {
    case Qt::Key_Return:
    // Alt+Return passes true here, and Shift+Return passes false.
    case Qt::Key_Enter: palette.activateQuickSelection(m.testFlag(Qt::AltModifier)); return true;
    case Qt::Key_Space: {
        // While a query is typed, Space goes to the search field.
        if (!palette.query().isEmpty())
            return false;
        const std::optional<Clip> item = selectedItem();
        if (!item)
            return false;
        state.setPreviewPinned(!state.previewPinned());
        state.select(item, false);
        return true;
    }
    case Qt::Key_Escape: closePanels(); return true;
    // Left leaves an open history group, or a template folder when no query is typed; otherwise
    // the key is not consumed.
    case Qt::Key_Left:
        if (historyGroupBrowsing) {
            palette.leaveHistoryGroup();
            return true;
        }
        if (palette.templateScope() && palette.query().isEmpty() && palette.quickFolder()) {
            palette.leaveQuickFolder();
            return true;
        }
        return false;
    // Right enters a group or folder when those are listed, else pins the preview of the selected
    // clip.
    case Qt::Key_Right:
        if (palette.showsQuickHistoryGroups()) {
            palette.enterHistoryGroup(std::nullopt);
            return true;
        }
        if (palette.showsQuickFolders()) {
            palette.enterQuickFolder(std::nullopt);
            return true;
        }
        if (const std::optional<Clip> item = selectedItem()) {
            state.setPreviewPinned(true);
            state.select(item, false);
            return true;
        }
        return false;
    case Qt::Key_Down:
    case Qt::Key_Up:
        keyboardStep();
        // The selection moves by one row, and the list scrolls to follow it.
        palette.moveSelection(key == Qt::Key_Down ? 1 : -1);
        palette.requestQuickKeyboardScroll();
        return true;
    default: return false;
    }
}

} // namespace ostrel
