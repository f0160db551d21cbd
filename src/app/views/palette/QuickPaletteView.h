#pragma once

#include "app/model/preferences/Commands.h"
#include "core/clip/Clip.h"

#include <QMap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ostrel {

class AppModel;
class ClipRow;
class PaletteClipList;

// The quick palette: title, search field with its count, the history and
// template scopes, a back row out of an open group or folder, the notice, the
// list (storage block, history groups, folders, an empty state, or the clip
// rows) and the footer with paging, the key hints and the actions menu. Reads
// and calls the model's QuickPalette; the shell's key handler drives the same state.
class QuickPaletteView : public QWidget {
    Q_OBJECT
public:
    explicit QuickPaletteView(AppModel &model, QWidget *parent = nullptr);

    // The list and footer as the state says now (called on every change).
    void refresh();
    // The number beside the search field: every template in the templates
    // scope, the whole history while no group is open and nothing is searched,
    // else the items listed.
    qsizetype shownCount() const;
    // The application's command actions the actions menu offers (capture,
    // clear the history, history, templates, settings, quit); its items follow
    // their enabled state and trigger them. Given by whoever hosts the palette.
    void setCommandActions(QMap<Command, QAction *> actions);

Q_SIGNALS:
    // A row was entered (its visible rectangle, global coordinates) or left (none).
    void rowHovered(const Clip &clip, std::optional<QRect> globalRect);
    // The list switched between group/folder rows and clip rows (another row height).
    void layoutChanged();
    // "AIで処理…" of a row (self-check mode only).
    void aiRequested(const Clip &clip);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildList();
    // The list is the open history group's scrolling list.
    bool showsScrollingList() const;
    // A clip's row, its hover and "AIで処理…" passed on as this view's signals.
    ClipRow *clipRow(const Clip &clip, QWidget *parent);
    QWidget *collectionRow(const QString &title, const std::optional<QString> &count, bool selected,
                           const QString &objectName, std::function<void()> hover, std::function<void()> open);
    void rebuildFooter();
    void fillActionsMenu(QMenu *menu);
    void openSettings(int page);

    AppModel &m_model;
    QLabel *m_count;
    QLineEdit *m_search;
    QPushButton *m_history;
    QPushButton *m_templates;
    QPushButton *m_back;
    QLabel *m_notice;
    QVBoxLayout *m_listHolder;
    QWidget *m_list = nullptr;
    PaletteClipList *m_clipList = nullptr; // inside m_list while it shows an open group
    QString m_rowStyle; // what the rows were made with (content font, title length)
    QWidget *m_paging = nullptr;
    QVBoxLayout *m_footer;
    bool m_collectionLayout = false;
    qsizetype m_collectionCount = -1;
    bool m_refreshQueued = false;
    QMap<Command, QPointer<QAction>> m_commands;
};

} // namespace ostrel
