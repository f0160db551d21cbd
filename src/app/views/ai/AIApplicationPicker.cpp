/*
 * A row widget for picking the application a prompt is handed to: a combo box listing a copy-only
 * entry and then the hand-off controller's choices, and a button that asks for another
 * application. User picks write the path into the controller. The controller's
 * applicationPathChanged signal rebuilds the combo, so the list always follows the controller. The
 * dialog behind the button is a replaceable chooser function; the default is askForApplication.
 */
#include "app/views/ai/AIApplicationPicker.h"

#include "app/model/ai/AIHandoffController.h"
#include "app/views/ai/AIViewTexts.h"
#include "core/ai/AITexts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace ostrel {

AIApplicationPicker::AIApplicationPicker(AIHandoffController &handoff, QWidget *parent)
    : QWidget(parent), m_handoff(handoff)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *label = new QLabel(AIViewTexts::applicationPicker, this);
    m_applications = new QComboBox(this);
    m_applications->setObjectName(QStringLiteral("Ostrel.handoffApplication"));
    m_applications->setAccessibleName(AIViewTexts::applicationPicker);
    m_applications->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(m_applications);
    m_choose = new QPushButton(AIViewTexts::chooseApplication, this);
    m_choose->setObjectName(QStringLiteral("Ostrel.handoffChoose"));
    row->addWidget(label);
    row->addWidget(m_applications, 1);
    row->addWidget(m_choose);

    // activated fires only on user selection, not on the programmatic index changes made in
    // refresh; each item's data is its path, and the copy-only entry holds an empty string.
    connect(m_applications, &QComboBox::activated, this,
            [this](int index) { m_handoff.setApplicationPath(m_applications->itemData(index).toString()); });
    connect(m_choose, &QPushButton::clicked, this, &AIApplicationPicker::chooseApplication);
    connect(&m_handoff, &AIHandoffController::applicationPathChanged, this, &AIApplicationPicker::refresh);
    refresh();
}

void AIApplicationPicker::refresh()
{
    const QSignalBlocker blocker(m_applications);
    m_applications->clear();
    m_applications->addItem(AIViewTexts::copyOnly, QString());
    for (const DesktopApplication &entry : m_handoff.choices())
        m_applications->addItem(entry.name, entry.path);
    // findData gives -1 when the controller's path is not among the listed items; std::max turns
    // that into 0, the copy-only entry.
    m_applications->setCurrentIndex(std::max(0, m_applications->findData(m_handoff.applicationPath())));
}

void AIApplicationPicker::chooseApplication()
{
    // An empty chooser set through setChooser makes the button do nothing.
    if (!m_chooser)
        return;
    if (const std::optional<QString> path = m_chooser(window(), m_handoff.pickableApplications()))
        m_handoff.chooseApplication(*path);
}

std::optional<QString> AIApplicationPicker::askForApplication(QWidget *parent, const QList<DesktopApplication> &offered)
{
    // With no installed entries to offer, a file dialog opens on the desktop-entries folder
    // instead; cancelling it returns an empty path, mapped to nullopt.
    if (offered.isEmpty()) {
        const QString path
            = QFileDialog::getOpenFileName(parent, AIViewTexts::chooseApplicationTitle,
                                           QStringLiteral("/usr/share/applications"), AIViewTexts::desktopEntries);
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    }
    QStringList names;
    for (const DesktopApplication &entry : offered)
        names.append(entry.name);
    bool accepted = false;
    const QString chosen = QInputDialog::getItem(parent, AIViewTexts::chooseApplicationTitle,
                                                 AITexts::chooseApplicationMessage, names, 0, false, &accepted);
    // The chosen name is mapped back by indexOf, which finds the first match, so two entries
    // sharing a name both resolve to the first one's path.
    const qsizetype index = names.indexOf(chosen);
    if (!accepted || index < 0)
        return std::nullopt;
    return offered.at(index).path;
}

} // namespace ostrel
