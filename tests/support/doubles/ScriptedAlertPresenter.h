#pragma once

#include "app/model/alerts/AlertPresenter.h"

#include <QList>
#include <QStringList>

namespace ostrel {

// Answers alerts from a queue of scripted choices and records every alert it was
// shown. With the queue empty it answers "dismissed".
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    std::optional<int> run(const Alert &alert) override;
    // Also records the field's text as shown and, when a text is queued, types it.
    std::optional<int> runWithText(const Alert &alert, const QString &placeholder, QString &text) override;

    // Queues the answer to the next alert.
    void answer(std::optional<int> button) { answers.append(button); }

    QList<Alert> shown;
    QList<std::optional<int>> answers;
    // The texts typed into the next alerts with a field, and the fields as shown.
    QStringList typed;
    QStringList fieldsShown;
};

} // namespace ostrel
