/*
 * Builds the advanced settings page and the template agent view it embeds. The agent view holds no
 * state of its own: its switch and two install buttons call TemplateAgentController, and each of
 * the controller's three change signals reruns refresh, which redraws the switch, the status
 * caption and the notice. The page lays out a SettingsForm of three sections and ties its controls
 * to Preferences fields through one PreferenceBindings; the kind toggles come from the static
 * kinds table. placeholderPage is a free helper that makes a page holding one wrapped, dimmed line
 * of text.
 */
#include "app/kit/forms/SettingsForm.h"
#include "app/kit/theme/ControlStyles.h"
#include "app/model/agent/TemplateAgentController.h"
#include "app/views/settingspages/PageSupport.h"
#include "app/views/settingspages/PreferenceBindings.h"
#include "app/views/settingspages/SettingsPages.h"
#include "app/views/settingspages/SettingsTexts.h"

#include <QCheckBox>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace ostrel {

TemplateAgentSettingsView::TemplateAgentSettingsView(TemplateAgentController &agent, QWidget *parent)
    : QWidget(parent), m_agent(agent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The status and notice labels are made empty here; the refresh call at the end of the
    // constructor fills them, so the view is correct before any signal arrives.
    m_enabled = new SwitchToggle(SettingsTexts::agentToggle, this);
    m_enabled->setObjectName(QStringLiteral("Ostrel.enableTemplateAgent"));
    layout->addWidget(m_enabled);
    SettingsForm::addText(layout, SettingsTexts::agentIntro);
    SettingsForm::addCaption(layout, SettingsTexts::agentLimits);
    m_status = SettingsForm::addCaption(layout, QString());
    m_status->setObjectName(QStringLiteral("agent.status"));
    m_status->setForegroundRole(QPalette::WindowText);
    auto *buttons = new QHBoxLayout;
    auto *codex = new QPushButton(SettingsTexts::installCodex, this);
    codex->setObjectName(QStringLiteral("agent.installCodex"));
    auto *claude = new QPushButton(SettingsTexts::installClaude, this);
    claude->setObjectName(QStringLiteral("agent.installClaude"));
    ControlStyles::actionButton(codex);
    ControlStyles::actionButton(claude);
    buttons->addWidget(codex);
    buttons->addWidget(claude);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    m_notice = SettingsForm::addText(layout, QString());
    m_notice->setObjectName(QStringLiteral("agent.notice"));

    // A user toggle goes to the controller, whose enabledChanged then comes back into refresh;
    // refresh sets the switch under a signal blocker, so the round trip ends there.
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_agent.setEnabled(on); });
    // Both buttons call the same installSkill: false for the Codex button, true for the Claude
    // button.
    connect(codex, &QPushButton::clicked, this, [this] { m_agent.installSkill(false); });
    connect(claude, &QPushButton::clicked, this, [this] { m_agent.installSkill(true); });
    // Each of the three signals reruns the whole refresh rather than updating a single label.
    connect(&m_agent, &TemplateAgentController::enabledChanged, this, &TemplateAgentSettingsView::refresh);
    connect(&m_agent, &TemplateAgentController::statusChanged, this, &TemplateAgentSettingsView::refresh);
    connect(&m_agent, &TemplateAgentController::skillNoticeChanged, this, &TemplateAgentSettingsView::refresh);
    refresh();
}

void TemplateAgentSettingsView::refresh()
{
    {
        // Without the blocker, setChecked would emit toggled and call setEnabled on the controller
        // with the value just read from it.
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(m_agent.enabled());
    }
    m_status->setText(m_agent.status());
    const auto notice = m_agent.skillNotice();
    // Only has_value decides visibility: no notice hides the label, while a notice holding an
    // empty string still shows it, empty.
    m_notice->setText(notice.value_or(QString()));
    m_notice->setVisible(notice.has_value());
}

// Pairs of stored key and shown label, in the order the toggles appear. The key is what goes into
// Preferences::enabledTypes and into each toggle's object name, so "image" gives
// "advanced.kind.image". The function-local static is built once, on the first call.
const QList<std::pair<QString, QString>> &AdvancedPage::kinds()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("text"), SettingsTexts::kindText},   {QStringLiteral("rich"), SettingsTexts::kindRich},
        {QStringLiteral("image"), SettingsTexts::kindImage}, {QStringLiteral("url"), SettingsTexts::kindUrl},
        {QStringLiteral("file"), SettingsTexts::kindFile},
    };
    return table;
}

AdvancedPage::AdvancedPage(PreferenceState &preferences, TemplateAgentController &agents, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    QVBoxLayout *agent = form->addSection(SettingsTexts::agentHeader);
    // The view is made without a parent; adding it to the section's layout reparents it into the
    // form.
    agent->addWidget(new TemplateAgentSettingsView(agents));

    // One bindings object, a child of the page, serves every control here, so it lives exactly as
    // long as the page.
    auto *bindings = new PreferenceBindings(preferences, this);
    QVBoxLayout *kindsSection = form->addSection(SettingsTexts::kindsSection);
    for (const auto &[key, label] : kinds()) {
        QCheckBox *box = SettingsForm::addToggle(kindsSection, label);
        box->setObjectName(QStringLiteral("advanced.kind.") + key);
        // The key is copied into a plain QString that each lambda captures by value, so every
        // toggle's getter and setter keep their own kind after the loop moves on.
        const QString kind = key;
        bindings->toggle(box,
                         {[kind](const Preferences &p) { return p.enabledTypes.contains(kind); },
                          [kind](Preferences &p, bool on) {
                              // Checking inserts this toggle's kind into the set and unchecking
                              // removes it; other kinds in the set are left alone.
                              if (on)
                                  p.enabledTypes.insert(kind);
                              else
                                  p.enabledTypes.remove(kind);
                          }});
    }
    SettingsForm::addCaption(kindsSection, SettingsTexts::kindsCaption);

    QVBoxLayout *menu = form->addSection(SettingsTexts::menuSection);
    // The menu controls are made here, but their bindings are set up further down, after
    // form->finish().
    m_titleLength = new GridStepper(20, 100, 10, SettingsTexts::titleUnit);
    m_titleLength->setObjectName(QStringLiteral("advanced.titleLength"));
    SettingsForm::addRow(menu, SettingsTexts::titleLength, m_titleLength);
    m_showNumbers = SettingsForm::addToggle(menu, SettingsTexts::showNumbers);
    m_showNumbers->setObjectName(QStringLiteral("advanced.showNumbers"));
    m_previewAutomatically = SettingsForm::addToggle(menu, SettingsTexts::previewAutomatically);
    m_previewAutomatically->setObjectName(QStringLiteral("advanced.previewAutomatically"));
    m_previewImages = SettingsForm::addToggle(menu, SettingsTexts::previewImages);
    m_previewImages->setObjectName(QStringLiteral("advanced.previewImages"));
    SettingsForm::addCaption(menu, SettingsTexts::menuCaption);
    form->finish();

    // The title length stepper is created with 20, 100 and 10; whatever it shows comes from
    // Preferences::titleLength through this binding.
    bindings->stepper(m_titleLength, &Preferences::titleLength);
    bindings->toggle(m_showNumbers, &Preferences::showNumbers);
    bindings->toggle(m_previewAutomatically, &Preferences::previewAutomatically);
    bindings->toggle(m_previewImages, &Preferences::previewImages);
}

// Margins of 28 px at the sides and 8 px at top and bottom; the stretch added after the label
// keeps it at the top however tall the page is.
QWidget *placeholderPage(const QString &text, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 8, 28, 8);
    auto *label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("settings.placeholder"));
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(label);
    layout->addStretch(1);
    return page;
}

} // namespace ostrel
