#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/views/historylibrary/HistoryLibraryModel.h"
#include "app/views/historylibrary/HistoryLibrarySeams.h"
#include "core/clip/Clip.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace ostrel {

class FirstFitBox;
class HistoryLibraryState;

// The preview pane: the selected clip with its kind, preview and age and every
// action on it (copy, plain copy, save as template, delete, and for pictures
// copy as image, PNG export and text or QR recognition), or a hint when no
// clip is selected. Pictures are decoded off the main thread; a result that
// arrives after the selection moved on is dropped. The model parts, the state,
// the services and the seams outlive the pane.
class HistoryPreviewPane : public QWidget {
    Q_OBJECT
public:
    HistoryPreviewPane(const HistoryLibraryModel &model, HistoryLibraryState &state, const ViewServices &services,
                       const HistoryLibrarySeams &seams, QWidget *parent = nullptr);

    // Shows the selected clip (a new preview for another clip) or the empty state.
    void refresh();
    const std::optional<Clip> &shownClip() const { return m_shown; }

    // The actions, callable as the controls call them.
    void copy(bool plain);
    void saveAsTemplate();
    void deleteClip();
    void copyImage();
    void exportImage();
    void recognize(bool qr);

    // The controls of the shown clip (null in the empty state).
    QWidget *emptyState() const { return m_empty; }
    QWidget *clipView() const { return m_clipView; }
    QPushButton *copyButton() const { return m_copyButton; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *deleteButton() const { return m_deleteButton; }
    QToolButton *imageMenuButton() const { return m_imageMenuButton; }
    QMenu *imageMenu() const { return m_imageMenu; }
    QPushButton *aiButton() const { return m_aiButton; }
    FirstFitBox *actionArea() const { return m_actionArea; }
    FirstFitBox *detailActions() const { return m_detailActions; }
    QWidget *preview() const { return m_preview; }

Q_SIGNALS:
    // A background decode of the pane finished (applied or dropped).
    void decodeFinished();

private:
    void build(const Clip &clip);
    void updateImageMenu();
    // Decodes the shown clip's picture off the main thread and hands it to `use`
    // unless the pane shows another clip by then.
    void decodeShown(std::function<void(const QImage &)> use);

    const HistoryLibraryModel &m_model;
    HistoryLibraryState &m_state;
    const ViewServices &m_services;
    const HistoryLibrarySeams &m_seams;
    std::optional<Clip> m_shown;
    quint64 m_generation = 0;
    QStackedLayout *m_stack;
    QWidget *m_empty;
    QWidget *m_clipView = nullptr;
    QLabel *m_kindLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QWidget *m_preview = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPushButton *m_aiButton = nullptr;
    QToolButton *m_imageMenuButton = nullptr;
    QMenu *m_imageMenu = nullptr;
    QAction *m_readText = nullptr;
    QAction *m_readQR = nullptr;
    FirstFitBox *m_actionArea = nullptr;
    FirstFitBox *m_detailActions = nullptr;
};

// The plain stand-in preview: the text (its first part) in `font`, or the
// picture decoded through `runInBackground` and scaled to the width.
QWidget *makeStandInPreview(const BackgroundRunner &runInBackground, const QFont &font, const Clip &clip,
                            QWidget *parent);

} // namespace ostrel
