#pragma once

#include "app/model/alerts/AlertPresenter.h"

#include <QList>
#include <QString>

namespace ostrel {

// The alert presenter of the self-check mode: nothing may wait for a person,
// so every question is answered at once from a script and the answer is
// logged ("selfcheck.alert"). A question the script does not name is
// dismissed without a choice, which every asker takes as "cancel". The quit
// guard's question about an unsaved template is answered "保存せず閉じる"
// (close without saving): a run never keeps the application open.
class SelfCheckAlerts : public AlertPresenter {
public:
    SelfCheckAlerts();

    // Answers alerts with this message by the button with this title.
    void answer(const QString &message, const QString &button);

    std::optional<int> run(const Alert &alert) override;

    // The alerts asked so far, in order.
    const QList<Alert> &asked() const { return m_asked; }

private:
    struct Rule {
        QString message;
        QString button;
    };
    QList<Rule> m_rules;
    QList<Alert> m_asked;
};

} // namespace ostrel
