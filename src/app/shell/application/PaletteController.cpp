#include "app/shell/application/PaletteController.h"

#include "app/shell/application/CommandActions.h"
#include "app/shell/application/FrontmostApplication.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/ScreenLookup.h"
#include "app/shell/panels/PalettePanel.h"
#include "app/shell/panels/PreviewPanel.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/shell/menus/NativeMenus.h"
#include "app/views/palette/QuickPaletteView.h"
#include "core/layout/PanelLayout.h"
#include "platform/desktop/Workspace.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

namespace ostrel {

namespace {

constexpr int paletteRows = 10;

using ScreenLookup::primaryGeometry;
using ScreenLookup::screenAt;
using ScreenLookup::screenOf;

// The focused control holds a selection of its own text (Ctrl+C copies that).
bool focusHasTextSelection(QWidget *window)
{
    QWidget *focus = window ? window->focusWidget() : nullptr;
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        return line->hasSelectedText();
    if (auto *text = qobject_cast<QTextEdit *>(focus))
        return text->textCursor().hasSelection();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return plain->textCursor().hasSelection();
    return false;
}

} // namespace

PaletteController::PaletteController(AppModel &model, MenuPresenter &menus, CommandActions &commands,
                                     std::shared_ptr<Workspace> workspace, QObject *parent)
    : QObject(parent), m_model(model), m_menus(menus), m_commands(commands), m_workspace(std::move(workspace))
{
    auto *view = new QuickPaletteView(m_model);
    view->setCommandActions(m_commands.actions());
    m_panel = new PalettePanel(view);
    m_panel->keyHandler = [this](QKeyEvent *event) { return handle(event); };
    connect(view, &QuickPaletteView::rowHovered, this, &PaletteController::trackHistoryRow);
    connect(view, &QuickPaletteView::layoutChanged, this, &PaletteController::resizePanel);
    connect(view, &QuickPaletteView::aiRequested, this, &PaletteController::aiRequested);
    m_dismissal.setSingleShot(true);
    m_dismissal.setInterval(dismissalMs);
    connect(&m_dismissal, &QTimer::timeout, this, [this] {
        if (m_model.previewState().previewPinned())
            return;
        const QPoint p = m_menus.pointer().toPoint();
        PreviewPanel *preview = m_menus.previewPanel();
        if (preview && preview->isVisible() && preview->frameGeometry().contains(p)) {
            m_model.previewState().setPreviewPointerActive(true); // reached the preview in time
            return;
        }
        if (!m_row || !m_row->second.contains(p)) {
            m_row.reset();
            m_model.previewState().select(std::nullopt, false);
        }
    });
}

PaletteController::~PaletteController() { delete m_panel; }

bool PaletteController::isVisible() const { return m_panel && m_panel->isVisible(); }

void PaletteController::hidePanel()
{
    if (!isVisible())
        return;
    // The palette took the focus: it goes back to the window it came from
    // (a paste that follows activates the same application).
    const bool hadFocus = QApplication::activeWindow() == m_panel;
    m_panel->hide();
    if (hadFocus && m_workspace && m_model.previousApplication()
        && m_model.previousApplication()->pid != QCoreApplication::applicationPid())
        m_workspace->activate(*m_model.previousApplication());
}

void PaletteController::forgetHoveredRow()
{
    m_dismissal.stop();
    m_row.reset();
}

void PaletteController::resizePanel()
{
    if (!isVisible())
        return;
    const QRectF reference = primaryGeometry();
    QScreen *screen = screenOf(m_panel);
    const QRectF visible = ScreenSpace::fromQt(QRectF(screen->availableGeometry()), reference);
    const bool itemRows = !m_model.palette().showsQuickHistoryGroups() && !m_model.palette().showsQuickFolders();
    const QRectF current = ScreenSpace::fromQt(QRectF(m_panel->geometry()), reference);
    const QRectF frame
        = PaletteLayout::frame(visible, paletteRows, current.x(), current.y() + current.height(), itemRows);
    m_panel->setGeometry(ScreenSpace::toQt(frame, reference).toAlignedRect());
    m_model.palette().setQuickPageCapacity(PaletteLayout::capacity(frame.height(), itemRows));
}

void PaletteController::togglePanel(bool forceOpen, bool nearPointer, bool openingLatestHistory,
                                    std::optional<QPoint> origin)
{
    if (!m_panel)
        return;
    if (m_panel->isVisible() && !forceOpen) {
        m_menus.closePanels();
        return;
    }
    rememberFrontmostApplication(m_model, m_workspace.get());
    m_menus.closePanels();
    m_commands.refresh();
    QuickPalette &palette = m_model.palette();
    PreviewState &state = m_model.previewState();
    palette.switchQuickScope(false);
    palette.setQuery(QString());
    state.setPreviewPinned(false);
    state.setSelectedID(std::nullopt);
    state.setPreview(std::nullopt);

    const QRectF reference = primaryGeometry();
    const QPointF base = origin ? QPointF(*origin) : m_menus.pointer();
    QScreen *screen = screenAt(base);
    const QRectF visible = ScreenSpace::fromQt(QRectF(screen->availableGeometry()), reference);
    const QPointF point = ScreenSpace::fromQt(base, reference);
    double x = 0;
    double top = 0;
    if (nearPointer) {
        x = point.x() - 12;
        top = point.y() + 12;
    } else {
        // Centred for a 350-wide palette, at the top of the screen.
        x = visible.center().x() + 175 - 350;
        top = visible.y() + visible.height() - 8;
    }
    const QRectF frame = PaletteLayout::frame(visible, paletteRows, x, top, false);
    palette.setQuickPageCapacity(PaletteLayout::capacity(frame.height(), false));
    if (openingLatestHistory) {
        palette.enterHistoryGroup(0);
        state.select(std::nullopt, false);
    }
    m_panel->showAt(ScreenSpace::toQt(frame, reference).toAlignedRect());
    // Opening may have switched the rows (the newest group open).
    resizePanel();
}

void PaletteController::trackHistoryRow(const Clip &clip, std::optional<QRect> frame)
{
    if (!isVisible())
        return;
    PreviewState &state = m_model.previewState();
    if (state.previewPinned())
        return;
    if (!m_model.preferences().previewAutomatically) {
        if (frame)
            state.select(clip, true);
        return;
    }
    if (!frame) {
        if (m_row && m_row->first == clip.id) {
            state.cancelHover();
            schedulePreviewDismissal();
        }
        return;
    }
    m_dismissal.stop();
    m_row = std::pair(clip.id, *frame);
    state.select(clip, true);
    if (state.preview() && state.preview()->id == clip.id)
        m_menus.showPreview(clip); // beside the row at once
}

void PaletteController::trackPreviewPointer(bool inside)
{
    if (!isVisible())
        return;
    PreviewState &state = m_model.previewState();
    if (state.previewPinned())
        return;
    if (!inside) {
        schedulePreviewDismissal();
        return;
    }
    m_dismissal.stop();
    state.cancelHover();
    state.setPreviewPointerActive(true);
}

void PaletteController::showItemActions()
{
    if (!m_panel)
        return;
    const std::optional<Clip> clip = m_model.palette().selectedQuickClip();
    if (!clip)
        return;
    QMenu *menu = NativeMenus::makeItemActionsMenu(*clip);
    QWidget *content = m_panel->content() ? m_panel->content() : m_panel;
    // 32 from the left, 120 from the top of the palette's content.
    const QPoint position = content->mapToGlobal(QPoint(32, 120));
    QPointer<QMenu> guard(menu);
    QAction *chosen = m_menus.runPopup(menu, position);
    if (guard) {
        Q_EMIT itemChosen(NativeMenus::command(chosen), chosen);
        guard->deleteLater();
    }
}

bool PaletteController::handle(QKeyEvent *event)
{
    if (!event)
        return false;
    QuickPalette &palette = m_model.palette();
    PreviewState &state = m_model.previewState();
    const int key = event->key();
    const Qt::KeyboardModifiers m
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const auto keyboardStep = [&] {
        m_row.reset();
        m_dismissal.stop();
    };
    const bool historyGroupBrowsing
        = !palette.templateScope() && palette.quickHistoryGroupOpen() && palette.query().isEmpty();

    if (m == Qt::ControlModifier) {
        // The control-key and command-key tables in one: their keys differ.
        switch (key) {
        case Qt::Key_Tab: palette.switchQuickScope(!palette.templateScope()); return true;
        case Qt::Key_F: palette.requestSearchFocus(); return true;
        case Qt::Key_Comma: m_commands.trigger(Command::settings); return true;
        case Qt::Key_Q: m_commands.trigger(Command::quit); return true;
        case Qt::Key_1: palette.switchQuickScope(false); return true;
        case Qt::Key_2: palette.switchQuickScope(true); return true;
        case Qt::Key_C:
            if (focusHasTextSelection(m_panel))
                return false;
            if (const std::optional<Clip> clip = palette.selectedQuickClip()) {
                m_model.copy(*clip);
                return true;
            }
            return false;
        case Qt::Key_Backspace:
            if (!palette.query().isEmpty())
                return false;
            if (const std::optional<Clip> clip = palette.selectedQuickClip())
                m_model.editing().confirmDelete(*clip);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: showItemActions(); return true;
        default: return false;
        }
    }
    if (m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::MetaModifier))
        return false;
    if (m == Qt::AltModifier) {
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            keyboardStep();
            const qsizetype page = palette.quickCollectionPage().page();
            palette.changeQuickListPage(int(page + (key == Qt::Key_Down ? 1 : -1)));
            palette.requestQuickKeyboardScroll();
            return true;
        }
        if ((key == Qt::Key_Left || key == Qt::Key_Right) && historyGroupBrowsing) {
            const qsizetype page = palette.quickGrouping().page();
            palette.changeHistoryPage(int(page + (key == Qt::Key_Right ? 1 : -1)));
            return true;
        }
    }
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
    case Qt::Key_Enter: palette.activateQuickSelection(m.testFlag(Qt::AltModifier)); return true;
    case Qt::Key_Space: {
        if (!palette.query().isEmpty())
            return false;
        const std::optional<Clip> item = selectedItem();
        if (!item)
            return false;
        state.setPreviewPinned(!state.previewPinned());
        state.select(item, false);
        return true;
    }
    case Qt::Key_Escape: m_menus.closePanels(); return true;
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
        palette.moveSelection(key == Qt::Key_Down ? 1 : -1);
        palette.requestQuickKeyboardScroll();
        return true;
    default: return false;
    }
}

} // namespace ostrel
