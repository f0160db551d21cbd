#pragma once

#include "app/model/alerts/AlertPresenter.h"

#include <QList>

namespace ostrel {

// Answers alerts from a queue of scripted choices and records every alert it was
// shown. With the queue empty it answers "dismissed".
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    std::optional<int> run(const Alert &alert) override;

    // Queues the answer to the next alert.
    void answer(std::optional<int> button) { answers.append(button); }

    QList<Alert> shown;
    QList<std::optional<int>> answers;
};

} // namespace ostrel
