#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel {

// One application-modal question to the user.
struct Alert {
    QString message;
    QString informativeText;
    // In the order shown; the first is the default.
    QStringList buttons;
    // The index of the button that destroys something (shown as such), if any.
    std::optional<int> destructiveButton;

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
};

} // namespace ostrel
