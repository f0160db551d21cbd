#pragma once

#include "app/model/preferences/KeyBinding.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ostrel {

class AlertPresenter;
class Scheduler;

// A hot-key recorder made by the shell: its widget, and how to show a binding.
struct ShortcutRecorder {
    QWidget *widget = nullptr;
    std::function<void(const QString &display)> setValue;
};

// What the settings pages need beyond the model, given by the shell (the
// desktop's backends behind small seams) and by tests (fakes). A missing
// service disables the control that needs it.
struct SettingsPageServices {
    // The window's confirmations; absent: every confirmation answers "cancel".
    std::shared_ptr<AlertPresenter> alerts;
    // The 2 s refresh of the login state and the permission status; absent: a Qt timer.
    std::shared_ptr<Scheduler> scheduler;

    // Registers one hot key (or removes it, with no binding) and stores it; a
    // refusal lands in the model's shortcutsStatus.
    std::function<void(const QString &name, const std::optional<KeyBinding> &binding)> changeShortcut;
    // Makes a recorder that reports each recorded binding (none: removed).
    std::function<ShortcutRecorder(QWidget *parent, std::function<void(const std::optional<KeyBinding> &)> onRecord)>
        makeRecorder;

    // The login item: whether it starts the application now, and the change
    // (nothing on success, else the reason in Japanese).
    std::function<bool()> loginEnabled;
    std::function<std::optional<QString>(bool enabled)> setLogin;

    // The window class names of the applications open now and of those
    // activated this session (the candidates of an excluded application).
    std::function<QStringList()> applicationClasses;
    // Asks for a class name typed by the user; nothing when cancelled.
    std::function<std::optional<QString>(const QStringList &candidates)> chooseApplicationClass;

    // Opens a local folder in the desktop's file manager.
    std::function<bool(const QString &path)> openFolder;
    // Asks for one image file among these name filters; nothing when cancelled.
    std::function<std::optional<QString>(const QString &filter)> chooseImageFile;

    // The screen-capture actions are installed (their buttons are enabled).
    bool capturesAvailable = false;
};

} // namespace ostrel
