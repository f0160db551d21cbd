/*
 * Builds the general settings page: history limits, history block size, and behaviour switches,
 * one of which is launching at login. Most controls are tied to Preferences fields by a
 * PreferenceBindings. The login switch and the apply button go through the injected
 * SettingsPageServices instead, and each service member is checked for emptiness before use.
 * refresh runs on every PreferenceState change. tick re-reads the login state once at construction
 * and then every 2 s through a Tick that runs only between showEvent and hideEvent. Applying
 * limits asks through the alert presenter before it prunes the history store.
 */
#include "app/kit/forms/SettingsForm.h"
#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/views/settingspages/PageSupport.h"
#include "app/views/settingspages/PreferenceBindings.h"
#include "app/views/settingspages/SettingsPages.h"
#include "app/views/settingspages/SettingsTexts.h"
#include "core/clip/HistoryGrouping.h"

#include <QCheckBox>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostrel {

GeneralPage::GeneralPage(PreferenceState &preferences, HistoryStore &store, QuickPalette &palette,
                         SettingsPageServices services, QWidget *parent)
    : QWidget(parent), m_preferences(preferences), m_history(store), m_palette(palette), m_services(std::move(services))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    QVBoxLayout *history = form->addSection(SettingsTexts::historySection);
    // Shown only while the limits on the page stand in for settings that could not be read;
    // showLimitsNote decides its visibility and whether it keeps its space when hidden.
    m_limitsStandIn = SettingsForm::addText(history, SettingsTexts::limitsStandIn);
    m_limitsStandIn->setObjectName(QStringLiteral("general.limitsStandIn"));
    m_maxCount = new GridStepper(20, 2000, 20, SettingsTexts::countUnit);
    m_maxCount->setObjectName(QStringLiteral("general.maxCount"));
    SettingsForm::addRow(history, SettingsTexts::maxCount, m_maxCount);
    m_groupSize = new QComboBox;
    m_groupSize->setObjectName(QStringLiteral("general.groupSize"));
    // One item per entry of HistoryGrouping::sizes, with the number as the item's data, which is
    // what the choice binding below reads and writes. Each label is the number followed by the
    // count unit text.
    for (int size : HistoryGrouping::sizes)
        m_groupSize->addItem(QString::number(size) + SettingsTexts::countUnit, size);
    SettingsForm::addRow(history, SettingsTexts::groupSize, m_groupSize);
    m_expire = SettingsForm::addToggle(history, SettingsTexts::expire);
    m_expire->setObjectName(QStringLiteral("general.expire"));
    m_days = new GridStepper(1, 365, 1, SettingsTexts::dayUnit);
    m_days->setObjectName(QStringLiteral("general.days"));
    SettingsForm::addRow(history, SettingsTexts::days, m_days);
    m_maxMiB = new GridStepper(50, 2000, 50, SettingsTexts::mibUnit);
    m_maxMiB->setObjectName(QStringLiteral("general.maxMiB"));
    SettingsForm::addRow(history, SettingsTexts::maxMiB, m_maxMiB);
    SettingsForm::addCaption(history, SettingsTexts::limitsCaption);
    // The button does not write preferences. It asks for confirmation and then prunes the history
    // (see applyLimits).
    QPushButton *apply = SettingsForm::addButton(history, SettingsTexts::applyLimits);
    apply->setObjectName(QStringLiteral("general.applyLimits"));

    QVBoxLayout *behaviour = form->addSection(SettingsTexts::behaviourSection);
    SettingsForm::addValue(behaviour, SettingsTexts::historyClick, SettingsTexts::historyClickValue);
    m_moveToFront = SettingsForm::addToggle(behaviour, SettingsTexts::moveToFront);
    m_moveToFront->setObjectName(QStringLiteral("general.moveToFront"));
    m_deduplicate = SettingsForm::addToggle(behaviour, SettingsTexts::deduplicate);
    m_deduplicate->setObjectName(QStringLiteral("general.deduplicate"));
    m_login = SettingsForm::addToggle(behaviour, SettingsTexts::login);
    m_login->setObjectName(QStringLiteral("general.login"));
    // With no setter among the services the switch is disabled, so it never offers a change that
    // nothing would carry out.
    m_login->setEnabled(bool(m_services.setLogin));
    m_loginMessage = SettingsForm::addCaption(behaviour, QString());
    m_loginMessage->setObjectName(QStringLiteral("general.loginMessage"));
    // It stays hidden until setLogin gets a failure back.
    m_loginMessage->hide();
    SettingsForm::addCaption(behaviour, SettingsTexts::behaviourCaption);
    form->finish();

    auto *bindings = new PreferenceBindings(m_preferences, this);
    bindings->stepper(m_maxCount, &Preferences::maxCount);
    // The block size shows the effective size (an absent or unknown one is 20);
    // choosing one also starts the palette's history at its first block.
    bindings->choice(m_groupSize,
                     {[](const Preferences &p) {
                          // The stored size, if any, is converted to optional<int>, and
                          // HistoryGrouping's size() turns it into the size actually in effect.
                          // The first and last constructor arguments are 0 because only size() is
                          // used.
                          const auto stored
                              = p.historyGroupSize ? std::optional<int>(int(*p.historyGroupSize)) : std::nullopt;
                          return HistoryGrouping(0, stored, 0).size();
                      },
                      [](Preferences &p, int size) { p.historyGroupSize = size; }},
                     [this](int) { m_palette.changeHistoryPage(0); });
    bindings->toggle(m_expire, &Preferences::expire);
    bindings->stepper(m_days, &Preferences::days);
    bindings->stepper(m_maxMiB, &Preferences::maxMiB);
    bindings->toggle(m_moveToFront, &Preferences::moveToFront);
    bindings->toggle(m_deduplicate, &Preferences::deduplicate);
    // Login is not a preference, so its switch is wired to setLogin rather than to the bindings.
    connect(m_login, &QCheckBox::toggled, this, &GeneralPage::setLogin);
    connect(apply, &QPushButton::clicked, this, &GeneralPage::applyLimits);
    connect(&m_preferences, &PreferenceState::changed, this, &GeneralPage::refresh);

    // refresh and tick run once now so the page is right before it is first shown. The Tick is
    // made last, and it only starts in showEvent.
    refresh();
    tick();
    m_tick = std::make_unique<SettingsPageSupport::Tick>(m_services, [this] { tick(); });
}

GeneralPage::~GeneralPage() = default;

void GeneralPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Passing true drops any space the hidden note was keeping, so a fresh show has no gap where
    // the note was.
    showLimitsNote(true);
    tick();
    // start does nothing while a task already exists, so a repeated show does not stack timers.
    m_tick->start();
}

void GeneralPage::hideEvent(QHideEvent *event)
{
    // Stopping releases the task handle, so a hidden page runs no timer.
    m_tick->stop();
    QWidget::hideEvent(event);
}

void GeneralPage::refresh()
{
    // Days can only be edited while expiry is on.
    m_days->setEnabled(m_preferences.value().expire);
    showLimitsNote(false);
}

void GeneralPage::showLimitsNote(bool pageShown)
{
    // While the history is still awaited, the note is never shown, even if limits stand in.
    const bool standIn = m_preferences.limitsStandIn() && !m_preferences.awaitingHistory();
    QSizePolicy policy = m_limitsStandIn->sizePolicy();
    const bool shownOrKept = m_limitsStandIn->isVisible() || policy.retainSizeWhenHidden();
    policy.setRetainSizeWhenHidden(!standIn && !pageShown && isVisible() && shownOrKept);
    m_limitsStandIn->setSizePolicy(policy);
    m_limitsStandIn->setVisible(standIn);
}

void GeneralPage::tick()
{
    // Without a loginEnabled query, the switch keeps whatever the user last set.
    if (!m_services.loginEnabled)
        return;
    // The blocker keeps setChecked from emitting toggled, which would call setLogin and the
    // service again.
    const QSignalBlocker blocker(m_login);
    m_login->setChecked(m_services.loginEnabled());
}

void GeneralPage::setLogin(bool enabled)
{
    if (!m_services.setLogin)
        return;
    // The setter returns a failure text or nothing. A failure "x" shows the prefix followed by
    // "x"; success clears and hides the message.
    const std::optional<QString> failure = m_services.setLogin(enabled);
    m_loginMessage->setText(failure ? SettingsTexts::loginFailedPrefix + *failure : QString());
    m_loginMessage->setVisible(failure.has_value());
    // tick re-reads the real state, so after a failed change the switch goes back to what the
    // system reports.
    tick();
}

void GeneralPage::applyLimits()
{
    Alert alert;
    alert.message = SettingsTexts::applyLimitsQuestion;
    alert.informativeText = SettingsTexts::applyLimitsInformative;
    alert.buttons = {SettingsTexts::apply, SettingsTexts::cancel};
    // Only an answer of 0, the position of Apply in the buttons list, goes on. Cancel's 1, or
    // nullopt when there is no presenter, returns with nothing changed.
    const std::optional<int> answer = m_services.alerts ? m_services.alerts->run(alert) : std::nullopt;
    if (answer != 0)
        return;
    // The limits shown are the user's from now on, also where they stood in
    // for settings that could not be read.
    if (m_preferences.limitsStandIn())
        m_preferences.adoptLimits();
    // The store is pruned whether or not the limits were standing in; adoption, when needed, comes
    // first.
    m_history.prune();
}

} // namespace ostrel
