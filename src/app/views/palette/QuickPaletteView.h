#pragma once

#include "app/model/preferences/Commands.h"
#include "app/views/palette/PaletteModel.h"
#include "core/clip/Clip.h"

#include <QMap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ostrel {

class ClipListModel;
class PaletteClipList;
class PaletteCollectionList;
struct PaletteRowStyle;

// The quick palette: title, search field with its count, the history and
// template scopes, a back row out of an open group or folder, the notice, the
// list (storage block, history groups, folders, an empty state, or the clip
// rows) and the footer with paging, the key hints and the actions menu. Reads
// and calls the palette's state (QuickPalette) and the parts beside it
// (PaletteModel); the shell's key handler drives the same state.
class QuickPaletteView : public QWidget {
    Q_OBJECT
public:
    explicit QuickPaletteView(PaletteModel model, QWidget *parent = nullptr);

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
    // "AIで処理…" of a row (where the AI feature is offered).
    void aiRequested(const Clip &clip);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The parts above the list: title, search field, scopes, back row and notice.
    void buildTitleRow(QVBoxLayout *root);
    void buildSearchRow(QVBoxLayout *root);
    void buildScopeSwitch(QVBoxLayout *root);
    void buildBackRowAndNotice(QVBoxLayout *root);
    // Redraws on every change of what the palette shows.
    void followState();
    // refresh() once, on the next turn of the event loop.
    void refreshLater();

    // A list of anything but clip rows, groups and folders (storage block, empty state).
    QWidget *buildList();
    // The list shows clip rows (a page of them, or the open history group's).
    bool showsClipRows() const;
    // The list is the open history group's scrolling list.
    bool showsScrollingList() const;
    // Brings the clip rows to the palette's state.
    void refreshClipList();
    // The clip rows' look as the preferences set it now.
    PaletteRowStyle rowStyle() const;
    // The clip list over the history or the templates (made when first shown),
    // its hover and "AIで処理…" passed on as this view's signals.
    PaletteClipList &clipList(bool templates);
    // Shows the page of history groups or template folders when the state
    // lists them (else returns false and leaves the list alone).
    bool refreshCollections();
    // The pointer entered a row of that list; a row was clicked.
    void enterCollection(int row);
    void openCollection(int row);
    void rebuildFooter();
    void fillActionsMenu(QMenu *menu);
    void openSettings(int page);
    // Runs `colour` now and again on every change of the theme's colours.
    void tint(std::function<void()> colour);

    PaletteModel m_model;
    QLabel *m_count;
    QLineEdit *m_search;
    QPushButton *m_history;
    QPushButton *m_templates;
    QPushButton *m_back;
    QLabel *m_notice;
    QVBoxLayout *m_listHolder;
    QWidget *m_list = nullptr; // anything but clip rows
    PaletteClipList *m_clipList = nullptr; // the clip rows
    PaletteCollectionList *m_collections = nullptr; // the groups or folders (made when first shown)
    qsizetype m_collectionFirst = 0; // the index of its first row
    QStringList m_collectionFolders; // the folder of each row
    bool m_clipListOfTemplates = false;
    QString m_clipListShows; // which group or page the clip list shows
    QWidget *m_paging = nullptr;
    QVBoxLayout *m_footer;
    bool m_collectionLayout = false;
    qsizetype m_collectionCount = -1;
    bool m_refreshQueued = false;
    QMap<Command, QPointer<QAction>> m_commands;
    QList<std::function<void()>> m_tints;
    bool m_built = false; // the constructor is done
};

} // namespace ostrel
