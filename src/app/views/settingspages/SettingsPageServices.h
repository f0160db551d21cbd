#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/model/appmodel/ShellRequests.h"
#include "app/model/preferences/KeyBinding.h"
#include "app/model/preferences/SettingsPage.h"

#include <QMap>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ostrel {

// A hot-key recorder made by the shell: its widget, and how to show a binding.
struct ShortcutRecorder {
    QWidget *widget = nullptr;
    std::function<void(const QString &display)> setValue;
};

// What the settings pages need beyond the model parts they read: the views' desktop services
// (alerts; the scheduler of the 2 s refresh of the login state and the
// permission status; the URL opener's folders; the image file and application
// choosers) and the shell's operations of the pages, given by the shell and by
// tests (fakes). A missing service or operation disables the control that needs it.
struct SettingsPageServices : ViewServices {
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
    // The screen-capture actions are installed (their buttons are enabled).
    bool capturesAvailable = false;

    // The model's requests the pages make (the history, the captures).
    ShellRequests requests;
    // Shows another page of the settings window (the model's requested page).
    std::function<void(SettingsPage page)> showPage;
    // Why a hot key is not registered, by action name (the shell's state; it
    // refreshes the shortcuts page when that changes).
    std::function<QMap<QString, QString>()> shortcutsStatus;
};

} // namespace ostrel
