/*
 * Builds the setup settings page: an intro section with a headline, a storage error line, a
 * reconnect button and a ready mark, then three numbered steps whose buttons open history, the
 * shortcuts page and the permissions page. Button clicks go to the history store, the request
 * services or the optional page switcher. refresh reads the store's storage error and connecting
 * state and runs once at the end of construction and again on each change signal of either value.
 */
#include "app/kit/forms/SettingsForm.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/views/settingspages/PageSupport.h"
#include "app/views/settingspages/SettingsPages.h"
#include "app/views/settingspages/SettingsTexts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {

SetupPage::SetupPage(HistoryStore &history, SettingsPageServices services, QWidget *parent)
    : QWidget(parent), m_history(history), m_services(std::move(services))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    QVBoxLayout *intro = form->addSection();
    QLabel *headline = SettingsForm::addText(intro, SettingsTexts::setupHeadline);
    QFont font = headline->font();
    font.setWeight(QFont::DemiBold);
    headline->setFont(font);
    SettingsForm::addCaption(intro, SettingsTexts::setupIntro);
    // Starts empty; refresh fills it only while the store reports an error.
    m_error = SettingsForm::addText(intro, QString());
    m_error->setObjectName(QStringLiteral("setup.storageError"));
    QPalette red = m_error->palette();
    // Red text, the same colour the shortcuts page uses for its status lines.
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x2D, 0x2D));
    m_error->setPalette(red);
    m_reconnect = SettingsForm::addButton(intro, SettingsTexts::reconnect);
    m_reconnect->setObjectName(QStringLiteral("setup.reconnect"));
    m_ready = SettingsForm::addText(intro, QStringLiteral("✓ ") + SettingsTexts::storageReady);
    m_ready->setObjectName(QStringLiteral("setup.ready"));

    QVBoxLayout *step1 = form->addSection(SettingsTexts::step1);
    SettingsForm::addText(step1, SettingsTexts::step1Text);
    QPushButton *openHistory = SettingsForm::addButton(step1, SettingsTexts::openHistory);
    openHistory->setObjectName(QStringLiteral("setup.openHistory"));
    SettingsForm::addCaption(step1, SettingsTexts::step1Caption);

    QVBoxLayout *step2 = form->addSection(SettingsTexts::step2);
    SettingsForm::addText(step2, SettingsTexts::step2Text);
    QPushButton *shortcuts = SettingsForm::addButton(step2, SettingsTexts::openShortcuts);
    shortcuts->setObjectName(QStringLiteral("setup.openShortcuts"));

    QVBoxLayout *step3 = form->addSection(SettingsTexts::step3);
    SettingsForm::addText(step3, SettingsTexts::step3Text);
    QPushButton *permissions = SettingsForm::addButton(step3, SettingsTexts::openPermissions);
    permissions->setObjectName(QStringLiteral("setup.openPermissions"));
    form->finish();

    // Checks showPage on each click, so the two page buttons do nothing when no switcher was
    // supplied.
    const auto show = [this](SettingsPage page) {
        if (m_services.showPage)
            m_services.showPage(page);
    };
    connect(m_reconnect, &QPushButton::clicked, this, [this] { m_history.reconnectStorage(); });
    connect(openHistory, &QPushButton::clicked, this, [this] { m_services.requests.openHistory(); });
    connect(shortcuts, &QPushButton::clicked, this, [show] { show(SettingsPage::shortcuts); });
    connect(permissions, &QPushButton::clicked, this, [show] { show(SettingsPage::permissions); });
    // Both signals lead to the same refresh, which reads the error and the connecting flag
    // together, so either change redraws every storage widget.
    connect(&m_history, &HistoryStore::storageErrorChanged, this, &SetupPage::refresh);
    connect(&m_history, &HistoryStore::storageConnectingChanged, this, &SetupPage::refresh);
    // Without this first call every storage widget would show its unset state until the store
    // emits a signal.
    refresh();
}

void SetupPage::refresh()
{
    const auto &error = m_history.storageError();
    const bool connecting = m_history.storageConnecting();
    // The optional carries the message; with no error the label gets an empty string and is hidden
    // below.
    m_error->setText(error ? QStringLiteral("⚠ ") + *error : QString());
    m_error->setVisible(error.has_value());
    // The reconnect button belongs to the error state only.
    m_reconnect->setVisible(error.has_value());
    // Disabled while a reconnect is in progress so a second click cannot start another.
    m_reconnect->setEnabled(!connecting);
    m_reconnect->setText(connecting ? SettingsTexts::reconnecting : SettingsTexts::reconnect);
    // The ready mark and the error line are never visible together: exactly one depends on
    // has_value.
    m_ready->setVisible(!error.has_value());
}

} // namespace ostrel
