#pragma once

#include "app/model/alerts/AlertPresenter.h"

#include <QMessageBox>

namespace ostrel {

// The model's confirmations as application-modal message boxes.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    std::optional<int> run(const Alert &alert) override;
    std::optional<int> runWithText(const Alert &alert, const QString &placeholder, QString &text) override;
    // The icon of the alert's kind.
    static QMessageBox::Icon icon(const Alert &alert);
};

} // namespace ostrel
