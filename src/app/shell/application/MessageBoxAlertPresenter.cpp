/*
 * Shows the model's alerts as application-modal dialogs and reports the chosen button by its index
 * in the alert's button list. run uses a QMessageBox whose button roles follow from each button's
 * position and the alert's destructive index. runWithText builds its own dialog with a line edit
 * and writes the edited text back through its reference parameter. Both widen their explanatory
 * labels with fitWidth before showing. Both return nullopt when the dialog ends without one of
 * their buttons.
 */
#include "app/shell/application/MessageBoxAlertPresenter.h"

#include "app/shell/application/ShellTexts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrel {

QMessageBox::Icon MessageBoxAlertPresenter::icon(const Alert &alert)
{
    switch (alert.kind) {
    case AlertKind::information: return QMessageBox::Information;
    case AlertKind::warning: return QMessageBox::Warning;
    case AlertKind::error: return QMessageBox::Critical;
    case AlertKind::question: break;
    }
    // A question alert has no icon of its own. It shows the warning icon when it names a
    // destructive button and the question icon otherwise.
    return alert.destructiveButton ? QMessageBox::Warning : QMessageBox::Question;
}

void MessageBoxAlertPresenter::fitWidth(QLabel *label)
{
    if (!label || label->text().isEmpty())
        return;
    const QScreen *screen = label->screen();
    // The limit is the smaller of widestText and two thirds of the screen's available width. On a
    // 1200-wide screen that is min(560, 800) = 560; on a 660-wide one it is 440.
    const int limit = screen ? qMin(widestText, screen->availableGeometry().width() * 2 / 3) : widestText;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString &line : label->text().split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // The longest line plus one average character, capped at the limit. A 300 px line in a font
    // averaging 7 px per character gives a 307 px minimum width.
    label->setMinimumWidth(qMin(widest + metrics.averageCharWidth(), limit));
}

std::optional<int> MessageBoxAlertPresenter::run(const Alert &alert)
{
    QMessageBox box;
    box.setWindowTitle(ShellTexts::displayName);
    box.setIcon(MessageBoxAlertPresenter::icon(alert));
    // Messages may quote names and texts the user typed: never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    // The object names Qt gives its message box's two labels. When a label is absent, findChild
    // yields null and fitWidth returns at once.
    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"})
        fitWidth(box.findChild<QLabel *>(QLatin1String(name)));
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        // The destructive role wins over the last-button rule. A lone button that is not
        // destructive is the reject button and also the default.
        const bool destructive = alert.destructiveButton == i;
        // The last button cancels (Escape); the first is the default unless the alert names another.
        const QMessageBox::ButtonRole role = destructive ? QMessageBox::DestructiveRole
            : i + 1 == alert.buttons.size()              ? QMessageBox::RejectRole
                                                         : QMessageBox::AcceptRole;
        QPushButton *button = box.addButton(alert.buttons.at(i), role);
        // With no default named, index 0 is the default.
        if (i == alert.defaultButton.value_or(0))
            box.setDefaultButton(button);
        buttons.append(button);
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    // A clicked button not among those added, or no clicked button at all, gives -1 and so
    // nullopt.
    const int index = int(buttons.indexOf(box.clickedButton()));
    if (index < 0)
        return std::nullopt;
    return index;
}

std::optional<int> MessageBoxAlertPresenter::runWithText(const Alert &alert, const QString &placeholder, QString &text)
{
    QDialog dialog;
    dialog.setWindowTitle(ShellTexts::displayName);
    auto *layout = new QVBoxLayout(&dialog);
    auto *message = new QLabel(alert.message, &dialog);
    message->setTextFormat(Qt::PlainText);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    if (!alert.informativeText.isEmpty()) {
        auto *informative = new QLabel(alert.informativeText, &dialog);
        informative->setTextFormat(Qt::PlainText);
        informative->setWordWrap(true);
        fitWidth(informative);
        layout->addWidget(informative);
    }
    auto *field = new QLineEdit(text, &dialog);
    field->setPlaceholderText(placeholder);
    field->setMinimumSize(280, 26);
    layout->addWidget(field);
    auto *row = new QDialogButtonBox(&dialog);
    QList<QAbstractButton *> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        // Unlike run, a lone button here accepts. Only the last of two or more buttons rejects.
        const QDialogButtonBox::ButtonRole role
            = i + 1 == alert.buttons.size() && i > 0 ? QDialogButtonBox::RejectRole : QDialogButtonBox::AcceptRole;
        QPushButton *button = row->addButton(alert.buttons.at(i), role);
        if (i == 0)
            button->setDefault(true);
        buttons.append(button);
    }
    std::optional<int> chosen;
    // Any button ends the dialog. Escape or the close box rejects it without a click, so chosen
    // stays empty.
    QObject::connect(row, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton *button) {
        const int index = int(buttons.indexOf(button));
        if (index >= 0)
            chosen = index;
        dialog.done(0);
    });
    layout->addWidget(row);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.exec();
    // The field's text is handed back whichever way the dialog ended, including a cancel.
    text = field->text();
    return chosen;
}

} // namespace ostrel
