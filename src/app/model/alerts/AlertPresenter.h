#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

// What an alert is about; it decides the alert's icon.
enum class AlertKind {
    question, // asks for a choice (a destructive one shows the warning icon)
    information, // reports a result
    warning, // something the user can set right
    error, // something failed
};

// One application-modal question to the user.
struct Alert {
    QString message;
    QString informativeText;
    // In the order shown; the first is the default unless `defaultButton` says otherwise.
    QStringList buttons;
    // The index of the button that destroys something (shown as such), if any.
    std::optional<int> destructiveButton;
    AlertKind kind = AlertKind::question;
    // The index of the button Return chooses; none: the first. A confirmation
    // of something that cannot be undone has its safe button here.
    std::optional<int> defaultButton;

    friend bool operator==(const Alert &, const Alert &) = default;
};

// Runs modal alerts for the model. The application shows message boxes; tests
// and the self-check mode answer from a script.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert and waits for the answer: the index of the chosen button,
    // or nothing when the alert was dismissed without a choice.
    virtual std::optional<int> run(const Alert &alert) = 0;
    // The same with one text field under the message (placeholder shown while
    // empty), pre-filled with `text` and holding the typed text afterwards.
    // A presenter without fields answers like run() and leaves `text` alone.
    virtual std::optional<int> runWithText(const Alert &alert, const QString &placeholder, QString &text)
    {
        Q_UNUSED(placeholder);
        Q_UNUSED(text);
        return run(alert);
    }
};

} // namespace ostrel
