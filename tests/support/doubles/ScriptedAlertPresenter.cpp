/*
 * Records each alert and takes scripted answers and typed texts from the front of their queues.
 */
#include "doubles/ScriptedAlertPresenter.h"

namespace ostrel {

std::optional<int> ScriptedAlertPresenter::run(const Alert &alert)
{
    shown.append(alert);
    if (answers.isEmpty())
        return std::nullopt;
    return answers.takeFirst();
}

std::optional<int> ScriptedAlertPresenter::runWithText(const Alert &alert, const QString &placeholder, QString &text)
{
    Q_UNUSED(placeholder);
    // The field is recorded as passed in, before any queued text replaces it.
    fieldsShown.append(text);
    if (!typed.isEmpty())
        text = typed.takeFirst();
    return run(alert);
}

} // namespace ostrel
