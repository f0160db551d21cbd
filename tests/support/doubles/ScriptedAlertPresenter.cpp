#include "doubles/ScriptedAlertPresenter.h"

namespace ostrel {

std::optional<int> ScriptedAlertPresenter::run(const Alert &alert)
{
    shown.append(alert);
    if (answers.isEmpty())
        return std::nullopt;
    return answers.takeFirst();
}

} // namespace ostrel
