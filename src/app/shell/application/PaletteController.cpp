/*
 * Runs the quick palette panel. It builds the palette's view, opens the panel near the pointer or
 * centred on the screen, and sizes it through PaletteLayout. It turns the panel's key presses into
 * model operations: first through the CommandActions shortcuts, then through keyTable rows chosen
 * by the modifiers held. Hovering history rows drives the preview through PreviewState. A
 * single-shot dismissal timer and the remembered row m_row decide whether a preview survives the
 * pointer leaving its row. Closing the panels is asked for through closePanelsRequested, not done
 * here.
 */
#include "app/shell/application/PaletteController.h"

#include "app/shell/application/CommandActions.h"
#include "app/shell/application/FrontmostApplication.h"
#include "app/shell/application/ScreenLookup.h"
#include "app/shell/application/ViewParts.h"
#include "app/shell/panels/PalettePanel.h"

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

// The row count handed to PaletteLayout both when opening and when resizing.
constexpr int paletteRows = 10;

using ScreenLookup::primaryGeometry;
using ScreenLookup::screenAt;
using ScreenLookup::screenOf;

// The focused control holds a selection of its own text (Ctrl+C copies that).
bool focusHasTextSelection(QWidget *window)
{
    // Only the three standard text editors count; any other focused widget reports no selection.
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

PaletteController::PaletteController(AppModel &model, Surroundings surroundings, CommandActions &commands,
                                     std::shared_ptr<Workspace> workspace, QObject *parent)
    : QObject(parent), m_model(model), m_surroundings(std::move(surroundings)), m_commands(commands),
      m_workspace(std::move(workspace))
{
    auto *view = new QuickPaletteView(paletteModel(m_model));
    view->setCommandActions(m_commands.actions());
    m_panel = new PalettePanel(view);
    // The panel forwards each key press here; true means the palette used the key.
    m_panel->keyHandler = [this](QKeyEvent *event) { return handle(event); };
    connect(view, &QuickPaletteView::rowHovered, this, &PaletteController::trackHistoryRow);
    connect(view, &QuickPaletteView::layoutChanged, this, &PaletteController::resizePanel);
    connect(view, &QuickPaletteView::aiRequested, this, &PaletteController::aiRequested);
    m_dismissal.setSingleShot(true);
    m_dismissal.setInterval(dismissalMs);
    // When the timer fires, a pinned preview is left alone. A pointer inside the preview marks it
    // active. Otherwise the selection is cleared only if the pointer is outside the remembered
    // row's frame, so coming back onto the row keeps its preview.
    connect(&m_dismissal, &QTimer::timeout, this, [this] {
        if (m_model.previewState().previewPinned())
            return;
        const QPoint p = m_surroundings.pointer().toPoint();
        if (const std::optional<QRect> preview = m_surroundings.previewFrame(); preview && preview->contains(p)) {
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
    // Our own process is never activated, so a palette opened over this application leaves the
    // focus where hide put it.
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
    // Rows are plain items only when neither history groups nor template folders are listed. Frame
    // and capacity both depend on this.
    const bool itemRows = !m_model.palette().showsQuickHistoryGroups() && !m_model.palette().showsQuickFolders();
    const QRectF current = ScreenSpace::fromQt(QRectF(m_panel->geometry()), reference);
    // The current frame's y plus height is passed as the top edge, the same edge togglePanel sets
    // when opening.
    const QRectF frame
        = PaletteLayout::frame(visible, paletteRows, current.x(), current.y() + current.height(), itemRows);
    m_panel->setGeometry(ScreenSpace::toQt(frame, reference).toAlignedRect());
    // The page capacity follows the final frame height, so the model pages as many items as the
    // panel now fits.
    m_model.palette().setQuickPageCapacity(PaletteLayout::capacity(frame.height(), itemRows));
}

void PaletteController::togglePanel(bool forceOpen, bool nearPointer, bool openingLatestHistory,
                                    std::optional<QPoint> origin)
{
    if (!m_panel)
        return;
    // A second toggle on an open panel closes everything unless the caller forces it open.
    if (m_panel->isVisible() && !forceOpen) {
        Q_EMIT closePanelsRequested();
        return;
    }
    // The panels close first: a menu's preview left open ends its hold before
    // the application in front now becomes the palette's target.
    Q_EMIT closePanelsRequested();
    // Taken before the palette is shown, while the other application is still in front.
    rememberFrontmostApplication(m_model, m_workspace.get());
    m_commands.refresh();
    QuickPalette &palette = m_model.palette();
    PreviewState &state = m_model.previewState();
    // Each opening starts fresh: history scope, empty query, no pin, no selection, no preview.
    palette.switchQuickScope(false);
    palette.setQuery(QString());
    state.setPreviewPinned(false);
    state.setSelectedID(std::nullopt);
    state.setPreview(std::nullopt);

    const QRectF reference = primaryGeometry();
    // An explicit origin replaces the pointer when choosing the screen and the position.
    const QPointF base = origin ? QPointF(*origin) : m_surroundings.pointer();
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
    // The first frame assumes group rows (false). resizePanel below redoes it once the model shows
    // what it lists.
    const QRectF frame = PaletteLayout::frame(visible, paletteRows, x, top, false);
    palette.setQuickPageCapacity(PaletteLayout::capacity(frame.height(), false));
    if (openingLatestHistory) {
        // Opens the group at index 0 and clears the selection, so no row is previewed on opening.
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
    // Without automatic preview, only entering a row selects it; leaving does nothing.
    if (!m_model.preferences().previewAutomatically) {
        if (frame)
            state.select(clip, true);
        return;
    }
    if (!frame) {
        // A leave counts only for the remembered row. A leave from another row arrives after the
        // pointer is already on a newer row and is ignored.
        if (m_row && m_row->first == clip.id) {
            state.cancelHover();
            schedulePreviewDismissal();
        }
        return;
    }
    m_dismissal.stop();
    // Entering a row stops any pending dismissal and remembers the row's id and frame for the
    // timer's check.
    m_row = std::pair(clip.id, *frame);
    state.select(clip, true);
    // Placement is asked for only when the preview already shows this clip; otherwise nothing is
    // placed yet.
    if (state.preview() && state.preview()->id == clip.id)
        Q_EMIT previewPlacementRequested(clip); // beside the row at once
}

void PaletteController::trackPreviewPointer(bool inside)
{
    if (!isVisible())
        return;
    PreviewState &state = m_model.previewState();
    if (state.previewPinned())
        return;
    // Leaving the preview starts the dismissal delay. Entering it cancels the pending hover and
    // keeps the preview.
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
    // Falls back to the panel itself when it has no content widget.
    QWidget *content = m_panel->content() ? m_panel->content() : m_panel;
    // 32 from the left, 120 from the top of the palette's content.
    const QPoint position = content->mapToGlobal(QPoint(32, 120));
    // The guard turns null if the menu is destroyed while it runs. No choice is emitted then, and
    // the menu is not deleted twice.
    QPointer<QMenu> guard(menu);
    QAction *chosen = m_surroundings.runPopup(menu, position);
    if (guard) {
        Q_EMIT itemChosen(NativeMenus::command(chosen), chosen);
        guard->deleteLater();
    }
}

// The palette's keys: which modifiers, which key, what it does. A row's
// action answers whether it used the key; a key without a row passes. With
// Alt held a key without an Alt row is looked up among the plain ones.
const PaletteController::KeyRow PaletteController::keyTable[] = {
    {Held::control, Qt::Key_Tab, &PaletteController::switchScope},
    {Held::control, Qt::Key_F, &PaletteController::focusSearch},
    {Held::control, Qt::Key_1, &PaletteController::showHistoryScope},
    {Held::control, Qt::Key_2, &PaletteController::showTemplateScope},
    {Held::control, Qt::Key_C, &PaletteController::copySelected},
    {Held::control, Qt::Key_Backspace, &PaletteController::deleteSelected},
    {Held::control, Qt::Key_Return, &PaletteController::openItemActions},
    {Held::control, Qt::Key_Enter, &PaletteController::openItemActions},
    {Held::alt, Qt::Key_Down, &PaletteController::turnListPage},
    {Held::alt, Qt::Key_Up, &PaletteController::turnListPage},
    {Held::alt, Qt::Key_Left, &PaletteController::turnGroupPage},
    {Held::alt, Qt::Key_Right, &PaletteController::turnGroupPage},
    {Held::plain, Qt::Key_Return, &PaletteController::activateSelection},
    {Held::plain, Qt::Key_Enter, &PaletteController::activateSelection},
    {Held::plain, Qt::Key_Space, &PaletteController::togglePin},
    {Held::plain, Qt::Key_Escape, &PaletteController::closeAll},
    {Held::plain, Qt::Key_Left, &PaletteController::goBack},
    {Held::plain, Qt::Key_Right, &PaletteController::goInto},
    {Held::plain, Qt::Key_Down, &PaletteController::moveSelection},
    {Held::plain, Qt::Key_Up, &PaletteController::moveSelection},
};

bool PaletteController::handle(QKeyEvent *event)
{
    if (!event)
        return false;
    const int key = event->key();
    // Only Shift, Control, Alt and Meta are kept, so flags such as the keypad flag never stop a
    // match.
    const Qt::KeyboardModifiers m
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Inside our windows Ctrl stands for both the command and the control key.
    if (const std::optional<Command> command = m_commands.forKeys(QKeySequence(QKeyCombination(m, Qt::Key(key))))) {
        m_commands.trigger(*command);
        return true;
    }
    const auto lookUp = [&](Held held) -> const KeyRow * {
        for (const KeyRow &row : keyTable)
            if (row.held == held && row.key == key)
                return &row;
        return nullptr;
    };
    const KeyRow *row = nullptr;
    // Exactly Control picks the control rows. With neither Control nor Meta held, exactly Alt
    // tries the Alt rows first and then the plain ones. Other combinations, such as Shift+Alt, try
    // only the plain ones. For example, Alt+Return has no Alt row, so it runs activateSelection,
    // which sees Alt and passes true. Shift+Down also reaches moveSelection, because Shift is not
    // excluded.
    if (m == Qt::ControlModifier) {
        row = lookUp(Held::control);
    } else if (!m.testFlag(Qt::ControlModifier) && !m.testFlag(Qt::MetaModifier)) {
        if (m == Qt::AltModifier)
            row = lookUp(Held::alt);
        if (!row)
            row = lookUp(Held::plain);
    }
    // A row whose action declines returns false, and the key goes on to the focused widget (for
    // instance the search field).
    return row && (this->*row->run)(key, m);
}

bool PaletteController::historyGroupBrowsing() const
{
    const QuickPalette &palette = m_model.palette();
    // Group browsing means history scope, a group open and an empty query; Alt+Left/Right turn
    // group pages only then.
    return !palette.templateScope() && palette.quickHistoryGroupOpen() && palette.query().isEmpty();
}

void PaletteController::keyboardStep()
{
    // A keyboard move forgets the hovered row, so a pending dismissal cannot clear the selection
    // the keys just set.
    m_row.reset();
    m_dismissal.stop();
}

std::optional<Clip> PaletteController::selectedItem() const
{
    // Nothing is returned when the selected id is no longer among the listed quick items.
    const std::optional<QUuid> id = m_model.previewState().selectedID();
    if (!id)
        return std::nullopt;
    for (const Clip &item : m_model.palette().quickItems())
        if (item.id == *id)
            return item;
    return std::nullopt;
}

bool PaletteController::switchScope(int, Qt::KeyboardModifiers)
{
    m_model.palette().switchQuickScope(!m_model.palette().templateScope());
    return true;
}

bool PaletteController::focusSearch(int, Qt::KeyboardModifiers)
{
    m_model.palette().requestSearchFocus();
    return true;
}

bool PaletteController::showHistoryScope(int, Qt::KeyboardModifiers)
{
    m_model.palette().switchQuickScope(false);
    return true;
}

bool PaletteController::showTemplateScope(int, Qt::KeyboardModifiers)
{
    m_model.palette().switchQuickScope(true);
    return true;
}

bool PaletteController::copySelected(int, Qt::KeyboardModifiers)
{
    if (focusHasTextSelection(m_panel))
        return false; // the field's own copy
    const std::optional<Clip> clip = m_model.palette().selectedQuickClip();
    if (!clip)
        return false;
    m_model.copy(*clip);
    return true;
}

bool PaletteController::deleteSelected(int, Qt::KeyboardModifiers)
{
    // With an empty query the key is used even when nothing is selected.
    if (!m_model.palette().query().isEmpty())
        return false; // the field's own deletion
    if (const std::optional<Clip> clip = m_model.palette().selectedQuickClip())
        m_model.editing().confirmDelete(*clip);
    return true;
}

bool PaletteController::openItemActions(int, Qt::KeyboardModifiers)
{
    showItemActions();
    return true;
}

bool PaletteController::turnListPage(int key, Qt::KeyboardModifiers)
{
    QuickPalette &palette = m_model.palette();
    keyboardStep();
    const qsizetype page = palette.quickCollectionPage().page();
    // Alt+Down asks for the next page and Alt+Up for the previous; from page 2 that is 3 or 1.
    palette.changeQuickListPage(int(page + (key == Qt::Key_Down ? 1 : -1)));
    palette.requestQuickKeyboardScroll();
    return true;
}

bool PaletteController::turnGroupPage(int key, Qt::KeyboardModifiers modifiers)
{
    // Outside group browsing, Alt+Left and Alt+Right act as plain Left and Right.
    if (!historyGroupBrowsing())
        return key == Qt::Key_Left ? goBack(key, modifiers) : goInto(key, modifiers);
    QuickPalette &palette = m_model.palette();
    const qsizetype page = palette.quickGrouping().page();
    palette.changeHistoryPage(int(page + (key == Qt::Key_Right ? 1 : -1)));
    return true;
}

bool PaletteController::activateSelection(int, Qt::KeyboardModifiers modifiers)
{
    // Alt held, including Alt+Return reaching this plain row, is passed on to the activation.
    m_model.palette().activateQuickSelection(modifiers.testFlag(Qt::AltModifier));
    return true;
}

bool PaletteController::togglePin(int, Qt::KeyboardModifiers)
{
    // While typing, Space belongs to the search field.
    if (!m_model.palette().query().isEmpty())
        return false; // typed
    const std::optional<Clip> item = selectedItem();
    if (!item)
        return false;
    PreviewState &state = m_model.previewState();
    // The pin flips, and the item is selected again so the preview follows it.
    state.setPreviewPinned(!state.previewPinned());
    state.select(item, false);
    return true;
}

bool PaletteController::closeAll(int, Qt::KeyboardModifiers)
{
    Q_EMIT closePanelsRequested();
    return true;
}

bool PaletteController::goBack(int, Qt::KeyboardModifiers)
{
    QuickPalette &palette = m_model.palette();
    if (historyGroupBrowsing()) {
        palette.leaveHistoryGroup();
        return true;
    }
    // In template scope with an empty query, Left leaves the open folder; with no folder open the
    // key passes.
    if (palette.templateScope() && palette.query().isEmpty() && palette.quickFolder()) {
        palette.leaveQuickFolder();
        return true;
    }
    return false;
}

bool PaletteController::goInto(int, Qt::KeyboardModifiers)
{
    QuickPalette &palette = m_model.palette();
    // Tried in order: open a history group, open a template folder, else pin the selected item's
    // preview. With none of these, the key passes.
    if (palette.showsQuickHistoryGroups()) {
        palette.enterHistoryGroup(std::nullopt);
        return true;
    }
    if (palette.showsQuickFolders()) {
        palette.enterQuickFolder(std::nullopt);
        return true;
    }
    if (const std::optional<Clip> item = selectedItem()) {
        m_model.previewState().setPreviewPinned(true);
        m_model.previewState().select(item, false);
        return true;
    }
    return false;
}

bool PaletteController::moveSelection(int key, Qt::KeyboardModifiers)
{
    keyboardStep();
    // Down moves one row forward and Up one back.
    m_model.palette().moveSelection(key == Qt::Key_Down ? 1 : -1);
    m_model.palette().requestQuickKeyboardScroll();
    return true;
}

} // namespace ostrel
