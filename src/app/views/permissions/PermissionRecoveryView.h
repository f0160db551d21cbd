#pragma once

#include "app/model/appmodel/ShellRequests.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ostrel {

class ClipEditing;
class HistoryStore;
class PermissionController;

// What the recovery blocks read of the model and ask of it.
struct PermissionRecoveryModel {
    HistoryStore &history;
    ClipEditing &editing; // the counts of clips and templates
    PermissionController &permissions;
    ShellRequests requests; // the relaunch
    // Takes the paste right the user just answered; absent (the self-check
    // mode): the paste button asks nothing.
    std::function<void(bool available)> setPasteAvailable;
};

// The recovery blocks of the settings window's permissions page: access to
// the saved history (the store's key in the keyring), screen capture, the
// automatic paste, and a re-check with a relaunch. It holds no state of its
// own: it shows what the model and the permission controller publish, and
// refreshes the permissions when it is shown and when the application
// becomes active.
class PermissionRecoveryView : public QWidget {
    Q_OBJECT
public:
    explicit PermissionRecoveryView(PermissionRecoveryModel model, QWidget *parent = nullptr);

    // Shows the current state (called on every change).
    void refreshView();

protected:
    void showEvent(QShowEvent *event) override;

private:
    PermissionRecoveryModel m_model;
    PermissionController &m_permissions;
    QLabel *m_storageStatus = nullptr;
    QLabel *m_storageCounts = nullptr;
    QLabel *m_unopened = nullptr;
    QWidget *m_waiting = nullptr;
    QWidget *m_error = nullptr;
    QLabel *m_errorText = nullptr;
    QLabel *m_restored = nullptr;
    QLabel *m_screenValue = nullptr;
    QPushButton *m_screenButton = nullptr;
    QProgressBar *m_screenProgress = nullptr;
    QLabel *m_screenMessage = nullptr;
    QLabel *m_pasteValue = nullptr;
    QPushButton *m_pasteButton = nullptr;
    QPushButton *m_restartButton = nullptr;
};

} // namespace ostrel
