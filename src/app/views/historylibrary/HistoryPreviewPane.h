#pragma once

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

class AppModel;
class FirstFitBox;
class HistoryLibraryState;

// The preview pane: the selected clip with its kind, preview and age and every
// action on it (copy, plain copy, save as template, delete, and for pictures
// copy as image, PNG export and text or QR recognition), or a hint when no
// clip is selected. Pictures are decoded off the main thread; a result that
// arrives after the selection moved on is dropped.
class HistoryPreviewPane : public QWidget {
    Q_OBJECT
public:
    HistoryPreviewPane(AppModel &model, HistoryLibraryState &state, const HistoryLibrarySeams &seams,
                       QWidget *parent = nullptr);

    // Shows the selected clip (a new preview for another clip) or the empty state.
    void refresh();
    const std::optional<Clip> &shownClip() const { return shown_; }

    // The actions, callable as the controls call them.
    void copy(bool plain);
    void saveAsTemplate();
    void deleteClip();
    void copyImage();
    void exportImage();
    void recognize(bool qr);

    // The controls of the shown clip (null in the empty state).
    QWidget *emptyState() const { return empty_; }
    QWidget *clipView() const { return clipView_; }
    QPushButton *copyButton() const { return copyButton_; }
    QPushButton *saveButton() const { return saveButton_; }
    QPushButton *deleteButton() const { return deleteButton_; }
    QToolButton *imageMenuButton() const { return imageMenuButton_; }
    QMenu *imageMenu() const { return imageMenu_; }
    QPushButton *aiButton() const { return aiButton_; }
    FirstFitBox *actionArea() const { return actionArea_; }
    FirstFitBox *detailActions() const { return detailActions_; }
    QWidget *preview() const { return preview_; }

Q_SIGNALS:
    // A background decode of the pane finished (applied or dropped).
    void decodeFinished();

private:
    void build(const Clip &clip);
    void updateImageMenu();
    // Decodes the shown clip's picture off the main thread and hands it to `use`
    // unless the pane shows another clip by then.
    void decodeShown(std::function<void(const QImage &)> use);

    AppModel &model_;
    HistoryLibraryState &state_;
    const HistoryLibrarySeams &seams_;
    std::optional<Clip> shown_;
    quint64 generation_ = 0;
    QStackedLayout *stack_;
    QWidget *empty_;
    QWidget *clipView_ = nullptr;
    QLabel *kindLabel_ = nullptr;
    QLabel *dateLabel_ = nullptr;
    QWidget *preview_ = nullptr;
    QPushButton *copyButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QPushButton *deleteButton_ = nullptr;
    QPushButton *aiButton_ = nullptr;
    QToolButton *imageMenuButton_ = nullptr;
    QMenu *imageMenu_ = nullptr;
    QAction *readText_ = nullptr;
    QAction *readQR_ = nullptr;
    FirstFitBox *actionArea_ = nullptr;
    FirstFitBox *detailActions_ = nullptr;
};

// The plain stand-in preview: the text (its first part), or the picture
// decoded in the background and scaled to the width.
QWidget *makeStandInPreview(AppModel &model, const Clip &clip, QWidget *parent);

} // namespace ostrel
