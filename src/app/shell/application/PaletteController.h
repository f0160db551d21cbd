#pragma once

#include "app/shell/panels/PalettePanel.h"
#include "core/clip/Clip.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

class QAction;
class QKeyEvent;

namespace ostrel {

class AppModel;
class CommandActions;
class MenuPresenter;
class Workspace;
enum class Command;

// The quick palette panel: opening it (at the pointer or at the top of a
// screen), fitting it to its rows, the preview beside a hovered row with its
// delayed dismissal, the palette's key table and the small action menu of the
// selected clip. The panel's view offers the command actions in its own menu.
class PaletteController : public QObject {
    Q_OBJECT
public:
    // The milliseconds the preview stays after the pointer left its row.
    static constexpr int dismissalMs = 340;

    PaletteController(AppModel &model, MenuPresenter &menus, CommandActions &commands,
                      std::shared_ptr<Workspace> workspace, QObject *parent = nullptr);
    ~PaletteController() override;

    PalettePanel *panel() const { return m_panel; }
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
    void hidePanel();

    // The pointer entered a palette row (its frame, Qt screen coordinates) or left it (none).
    void trackHistoryRow(const Clip &clip, std::optional<QRect> frame);
    // The pointer entered or left the visible preview's content.
    void trackPreviewPointer(bool inside);
    // Removes the palette's preview 0.34 s later unless the pointer reached the
    // preview or went back to its row.
    void schedulePreviewDismissal() { m_dismissal.start(); }
    bool previewDismissalPending() const { return m_dismissal.isActive(); }
    // Self-check operation: drops the pending dismissal of the preview (the
    // hovered row stays).
    void cancelPreviewDismissal() { m_dismissal.stop(); }
    // The palette row the preview stands beside (Qt screen coordinates).
    std::optional<std::pair<QUuid, QRect>> hoveredRow() const { return m_row; }
    // Forgets the hovered row and the pending dismissal.
    void forgetHoveredRow();

    // A key pressed in the panel: true when it was consumed. Inside our
    // windows Ctrl stands for both the command and the control key of the
    // palette's key table.
    bool handle(QKeyEvent *event);
    // The small action menu of the selected clip.
    void showItemActions();

Q_SIGNALS:
    // An item of the clip's action menu was chosen.
    void itemChosen(Command command, const QAction *action);
    // A row or the palette's preview asks for the AI window on its clip.
    void aiRequested(const Clip &clip);

private:
    AppModel &m_model;
    MenuPresenter &m_menus;
    CommandActions &m_commands;
    std::shared_ptr<Workspace> m_workspace;
    PalettePanel *m_panel = nullptr;
    std::optional<std::pair<QUuid, QRect>> m_row;
    QTimer m_dismissal;
};

} // namespace ostrel
