/*
 * Answers alerts from a list of message-to-button rules without showing anything. The constructor
 * adds the save-changes rule, and answer appends more. run records each alert, takes the first
 * rule whose message matches, and returns the index of that rule's button in the alert, or no
 * choice. Each answer is logged.
 */
#include "app/selfcheck/SelfCheckAlerts.h"

#include "app/shell/application/ShellTexts.h"
#include "core/diagnostics/DiagnosticLog.h"

namespace ostrel {

SelfCheckAlerts::SelfCheckAlerts() { answer(ShellTexts::saveChangesMessage, ShellTexts::discardButton); }

void SelfCheckAlerts::answer(const QString &message, const QString &button) { m_rules.append({message, button}); }

std::optional<int> SelfCheckAlerts::run(const Alert &alert)
{
    m_asked.append(alert);
    std::optional<int> choice;
    // The first rule whose message matches decides. If its button is not among the alert's
    // buttons, no choice is made and later rules for that message are not tried. Example: buttons
    // {Save, Discard, Cancel} with a Discard rule give 1.
    for (const Rule &rule : std::as_const(m_rules)) {
        if (rule.message != alert.message)
            continue;
        const qsizetype index = alert.buttons.indexOf(rule.button);
        if (index >= 0)
            choice = int(index);
        break;
    }
    DiagnosticLog::record(QStringLiteral("selfcheck.alert"),
                          {{QStringLiteral("message"), alert.message},
                           {QStringLiteral("answer"), choice ? alert.buttons.at(*choice) : QStringLiteral("(none)")}});
    return choice;
}

} // namespace ostrel
