#include "app/shell/application/MessageBoxAlertPresenter.h"

#include "app/shell/application/ShellTexts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace ostrel {

std::optional<int> MessageBoxAlertPresenter::run(const Alert &alert)
{
    QMessageBox box;
    box.setWindowTitle(ShellTexts::displayName);
    box.setIcon(alert.destructiveButton ? QMessageBox::Warning : QMessageBox::Question);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        const bool destructive = alert.destructiveButton == i;
        // The last button cancels (Escape); the first is the default.
        const QMessageBox::ButtonRole role = destructive ? QMessageBox::DestructiveRole
            : i + 1 == alert.buttons.size()              ? QMessageBox::RejectRole
                                                         : QMessageBox::AcceptRole;
        QPushButton *button = box.addButton(alert.buttons.at(i), role);
        if (i == 0)
            box.setDefaultButton(button);
        buttons.append(button);
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    const int index = int(buttons.indexOf(box.clickedButton()));
    if (index < 0)
        return std::nullopt;
    return index;
}

} // namespace ostrel
