#pragma once

#include "app/shell/application/PanelNeighbour.h"
#include "app/shell/panels/PalettePanel.h"
#include "core/clip/Clip.h"

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QKeyEvent;
class QMenu;

namespace ostrel {

class AppModel;
class CommandActions;
class Workspace;
enum class Command;

// The quick palette panel: opening it (at the pointer or at the top of a
// screen), fitting it to its rows, the preview beside a hovered row with its
// delayed dismissal, the palette's key table and the small action menu of the
// selected clip. The panel's view offers the command actions in its own menu.
// It knows the panels beside it only through `Surroundings` and its signals.
class PaletteController : public QObject, public PanelNeighbour {
    Q_OBJECT
public:
    // The milliseconds the preview stays after the pointer left its row.
    static constexpr int dismissalMs = 340;

    // What the palette reads of the panels beside it.
    struct Surroundings {
        // Where the pointer is (Qt screen coordinates).
        std::function<QPointF()> pointer;
        // The preview panel's frame while it is visible.
        std::function<std::optional<QRect>()> previewFrame;
        // Runs a pop-up menu at a point and returns the chosen action (or null).
        std::function<QAction *(QMenu *menu, QPoint position)> runPopup;
    };

    PaletteController(AppModel &model, Surroundings surroundings, CommandActions &commands,
                      std::shared_ptr<Workspace> workspace, QObject *parent = nullptr);
    ~PaletteController() override;

    PalettePanel *panel() const { return m_panel; }
    QWidget *neighbourPanel() const override { return m_panel; }
    bool isVisible() const;
    // Opens the palette (at the pointer with `nearPointer`, else centred at the
    // top of the screen of `origin` or the pointer), or closes the panels when
    // it is visible and opening is not forced. With `openingLatestHistory` the
    // newest history group opens.
    void togglePanel(bool forceOpen, bool nearPointer, bool openingLatestHistory,
                     std::optional<QPoint> origin = std::nullopt);
    // Fits the visible palette to its content (group/folder rows or clip rows).
    void resizePanel();
    // Hides the panel; when it had the focus, the application it was opened
    // over comes back to the front.
    void hidePanel() override;

    // The pointer entered a palette row (its frame, Qt screen coordinates) or left it (none).
    void trackHistoryRow(const Clip &clip, std::optional<QRect> frame);
    // The pointer entered or left the visible preview's content.
    void trackPreviewPointer(bool inside) override;
    // Removes the palette's preview 0.34 s later unless the pointer reached the
    // preview or went back to its row.
    void schedulePreviewDismissal() { m_dismissal.start(); }
    bool previewDismissalPending() const { return m_dismissal.isActive(); }
    // Self-check operation: drops the pending dismissal of the preview (the
    // hovered row stays).
    void cancelPreviewDismissal() { m_dismissal.stop(); }
    // The palette row the preview stands beside (Qt screen coordinates).
    std::optional<std::pair<QUuid, QRect>> hoveredRow() const override { return m_row; }
    // Forgets the hovered row and the pending dismissal.
    void forgetHoveredRow() override;

    // A key pressed in the panel: true when it was consumed. The keys of the
    // command actions (Ctrl+, and Ctrl+Q) trigger them; the others are the
    // palette's key table (keyTable).
    bool handle(QKeyEvent *event);
    // The small action menu of the selected clip.
    void showItemActions();

Q_SIGNALS:
    // An item of the clip's action menu was chosen.
    void itemChosen(Command command, const QAction *action);
    // A row or the palette's preview asks for the AI window on its clip.
    void aiRequested(const Clip &clip);
    // Every panel closes (the palette's with them).
    void closePanelsRequested();
    // The preview of `clip` is placed beside its hovered row at once.
    void previewPlacementRequested(const Clip &clip);

private:
    // The modifiers a row of the key table is for: Ctrl alone, Alt alone, or
    // any of none, Shift and Alt.
    enum class Held { control, alt, plain };
    struct KeyRow {
        Held held;
        int key;
        bool (PaletteController::*run)(int key, Qt::KeyboardModifiers modifiers);
    };
    static const KeyRow keyTable[];

    bool historyGroupBrowsing() const;
    // A step by the keyboard forgets the hovered row.
    void keyboardStep();
    // The selected clip among the palette's items.
    std::optional<Clip> selectedItem() const;
    bool switchScope(int key, Qt::KeyboardModifiers modifiers);
    bool focusSearch(int key, Qt::KeyboardModifiers modifiers);
    bool showHistoryScope(int key, Qt::KeyboardModifiers modifiers);
    bool showTemplateScope(int key, Qt::KeyboardModifiers modifiers);
    bool copySelected(int key, Qt::KeyboardModifiers modifiers);
    bool deleteSelected(int key, Qt::KeyboardModifiers modifiers);
    bool openItemActions(int key, Qt::KeyboardModifiers modifiers);
    bool turnListPage(int key, Qt::KeyboardModifiers modifiers);
    bool turnGroupPage(int key, Qt::KeyboardModifiers modifiers);
    bool activateSelection(int key, Qt::KeyboardModifiers modifiers);
    bool togglePin(int key, Qt::KeyboardModifiers modifiers);
    bool closeAll(int key, Qt::KeyboardModifiers modifiers);
    bool goBack(int key, Qt::KeyboardModifiers modifiers);
    bool goInto(int key, Qt::KeyboardModifiers modifiers);
    bool moveSelection(int key, Qt::KeyboardModifiers modifiers);

    AppModel &m_model;
    Surroundings m_surroundings;
    CommandActions &m_commands;
    std::shared_ptr<Workspace> m_workspace;
    PalettePanel *m_panel = nullptr;
    std::optional<std::pair<QUuid, QRect>> m_row;
    QTimer m_dismissal;
};

} // namespace ostrel
