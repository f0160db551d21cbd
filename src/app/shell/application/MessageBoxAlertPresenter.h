#pragma once

#include "app/model/alerts/AlertPresenter.h"

namespace ostrel {

// The model's confirmations as application-modal message boxes.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    std::optional<int> run(const Alert &alert) override;
};

} // namespace ostrel
