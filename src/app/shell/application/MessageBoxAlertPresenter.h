#pragma once

#include "app/model/alerts/AlertPresenter.h"

#include <QMessageBox>

class QLabel;

namespace ostrel {

// The model's confirmations as application-modal message boxes.
class MessageBoxAlertPresenter : public AlertPresenter {
public:
    std::optional<int> run(const Alert &alert) override;
    std::optional<int> runWithText(const Alert &alert, const QString &placeholder, QString &text) override;
    // The icon of the alert's kind.
    static QMessageBox::Icon icon(const Alert &alert);
    // Japanese has no spaces to wrap at, so a box as narrow as its shortest text
    // breaks words anywhere: each text is given the width of its longest line,
    // up to a limit where it wraps.
    static void fitWidth(QLabel *label);
    static constexpr int widestText = 560;
};

} // namespace ostrel
