/*
 * Builds the AI settings page from SettingsForm sections: the hand-off application picker, then a
 * disclosure button whose state creates or destroys an APISettingsView placed in a slot below the
 * form. APISettingsView builds one section per provider, each with a model field, a key draft
 * field, buttons, a busy bar and a status line. Its refresh recomputes every section from the
 * controller whenever preferences, connection results or running checks change. A key save runs
 * from saveKey, which marks the provider in m_saving, until the controller's keySaveFinished
 * reaches finishSave.
 */
#include "app/views/ai/AISettingsView.h"

#include "app/kit/forms/SettingsForm.h"
#include "app/kit/theme/ControlStyles.h"
#include "app/model/ai/AIController.h"
#include "app/views/ai/AIApplicationPicker.h"
#include "app/views/ai/AIViewFonts.h"
#include "app/views/ai/AIViewTexts.h"
#include "core/common/Text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Adds a text line to the section and applies the callout font; `secondary` selects the quieter
// variant.
QLabel *callout(QVBoxLayout *section, const QString &text, bool secondary)
{
    QLabel *label = SettingsForm::addText(section, text);
    AIViewFonts::callout(label, secondary);
    return label;
}

} // namespace

AISettingsView::AISettingsView(AIController &ai, const ViewServices &services, QWidget *parent)
    : QWidget(parent), m_ai(ai), m_services(services)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    QVBoxLayout *handoff = form->addSection(AIViewTexts::handoffHeader);
    SettingsForm::addText(handoff, AIViewTexts::handoffIntro);
    m_applications = new AIApplicationPicker(ai.handoff());
    handoff->addWidget(m_applications);
    callout(handoff, AIViewTexts::localNote, true);

    // A section with no heading, holding only the disclosure button and its explanation.
    QVBoxLayout *disclosure = form->addSection();
    m_disclosure = new QToolButton;
    m_disclosure->setObjectName(QStringLiteral("Ostrel.aiDisclosure"));
    m_disclosure->setText(AIViewTexts::apiDisclosure);
    m_disclosure->setCheckable(true);
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setArrowType(Qt::RightArrow);
    m_disclosure->setAutoRaise(true);
    disclosure->addWidget(m_disclosure);
    m_disclosureText = callout(disclosure, AIViewTexts::apiDisclosureText, false);
    m_disclosureText->setVisible(false);

    // The API section goes in this slot after the form; the stretch added after it keeps both
    // packed at the top.
    m_apiSlot = new QVBoxLayout;
    m_apiSlot->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_apiSlot);
    outer->addStretch(1);

    connect(m_disclosure, &QToolButton::toggled, this, &AISettingsView::setAPIShown);
}

// Called both by the button's toggled signal and directly, so it syncs the button first. The
// blocker stops that setChecked from emitting toggled and re-entering. The arrow and text always
// follow `shown`, even when the section already matches.
void AISettingsView::setAPIShown(bool shown)
{
    {
        const QSignalBlocker blocker(m_disclosure);
        m_disclosure->setChecked(shown);
    }
    m_disclosure->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    m_disclosureText->setVisible(shown);
    if (shown == apiShown())
        return;
    if (shown) {
        m_api = new APISettingsView(m_ai, m_services, this);
        m_apiSlot->addWidget(m_api);
        // A child added to an already visible widget stays hidden unless shown explicitly, so its
        // visibility is matched to the page's.
        m_api->setVisible(isVisible());
    } else {
        // The section goes with its drafts; its destructor cancels the checks.
        delete m_api;
        m_api = nullptr;
    }
}

// Any hide, whether another page or a closed window, removes the API section, so reopening the
// page starts with the disclosure closed.
void AISettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Another page, a hidden window: the disclosure is closed when the page comes back.
    setAPIShown(false);
}

APISettingsView::APISettingsView(AIController &ai, const ViewServices &services, QWidget *parent)
    : QWidget(parent), m_ai(ai)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    // The 28-pixel side margins indent the API section under the disclosure.
    form->layout()->setContentsMargins(28, 0, 28, 0);
    outer->addWidget(form);

    QVBoxLayout *intro = form->addSection();
    SettingsForm::addText(intro, AIViewTexts::apiIntro);
    m_provider = new QComboBox;
    m_provider->setObjectName(QStringLiteral("Ostrel.aiDefaultProvider"));
    for (AIProvider provider : AIProviders::all())
        m_provider->addItem(AIProviders::label(provider), int(provider));
    SettingsForm::addRow(intro, AIViewTexts::defaultProvider, m_provider);
    callout(intro, AIViewTexts::sendNote, true);
    // Preferences are copied, changed and written back whole. Item data holds the provider's enum
    // value as an int.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        AIPreferences preferences = m_ai.preferences();
        preferences.provider = AIProvider(m_provider->itemData(index).toInt());
        m_ai.setPreferences(preferences);
    });

    // One section per provider. The raw value suffixes every object name and keys the preferences'
    // models map.
    for (AIProvider provider : AIProviders::all()) {
        const QString raw = AIProviders::rawValue(provider);
        QVBoxLayout *layout = form->addSection(AIProviders::label(provider));
        Section section;
        section.model = new QLineEdit;
        section.model->setObjectName(QStringLiteral("Ostrel.aiModel.") + raw);
        section.model->setPlaceholderText(AIViewTexts::modelIdentifier);
        section.model->setAccessibleName(AIViewTexts::modelIdentifier);
        SettingsForm::addRow(layout, AIViewTexts::modelIdentifier, section.model);
        section.model->setMinimumWidth(260);
        connect(section.model, &QLineEdit::textEdited, this, [this, provider, raw](const QString &text) {
            // Stored as typed, untrimmed (an empty identifier stays empty).
            AIPreferences preferences = m_ai.preferences();
            preferences.models.insert(raw, text);
            m_ai.setPreferences(preferences);
            m_ai.clearStatus(provider);
        });

        // The draft: a password field that never publishes its text (no copy,
        // no selection clipboard, no prediction, a masked accessible value).
        section.key = new QLineEdit;
        section.key->setObjectName(QStringLiteral("Ostrel.aiKey.") + raw);
        section.key->setEchoMode(QLineEdit::Password);
        section.key->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                         | Qt::ImhNoAutoUppercase);
        section.key->setContextMenuPolicy(Qt::NoContextMenu);
        section.key->setDragEnabled(false);
        section.key->setMinimumWidth(260);
        layout->addWidget(section.key);
        // Every change to the draft re-runs refresh, so the save and check buttons follow whether
        // a draft exists.
        connect(section.key, &QLineEdit::textChanged, this, &APISettingsView::refresh);

        auto *buttons = new QHBoxLayout;
        section.save = new QPushButton(AIViewTexts::saveKey);
        section.save->setObjectName(QStringLiteral("Ostrel.aiSaveKey.") + raw);
        section.check = new QPushButton(AIViewTexts::checkConnection);
        section.check->setObjectName(QStringLiteral("Ostrel.aiCheck.") + raw);
        section.remove = new QPushButton(AIViewTexts::removeKey);
        section.remove->setObjectName(QStringLiteral("Ostrel.aiRemoveKey.") + raw);
        ControlStyles::actionButton(section.save);
        ControlStyles::actionButton(section.check);
        ControlStyles::actionButton(section.remove, true);
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("Ostrel.aiChecking.") + raw);
        // A 0..0 range makes QProgressBar show an indeterminate busy animation.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(40, 8);
        section.spinner = spinner;
        buttons->addWidget(section.save);
        buttons->addWidget(section.check);
        buttons->addWidget(section.spinner);
        buttons->addStretch(1);
        buttons->addWidget(section.remove);
        layout->addLayout(buttons);
        connect(section.save, &QPushButton::clicked, this, [this, provider] { saveKey(provider); });
        connect(section.check, &QPushButton::clicked, this, [this, provider] { m_ai.check(provider); });
        connect(section.remove, &QPushButton::clicked, this, [this, provider] { m_ai.removeKey(provider); });

        section.status = callout(layout, QString(), false);
        section.status->setObjectName(QStringLiteral("Ostrel.aiStatus.") + raw);
        QLabel *note = SettingsForm::addCaption(layout, AIViewTexts::keyNote);
        note->setObjectName(QStringLiteral("Ostrel.aiKeyNote.") + raw);
        // The provider's key page is put into the link already percent-encoded; the label opens it
        // through linkActivated, not by itself.
        auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                    .arg(keysPage(provider).toString(QUrl::FullyEncoded), AIViewTexts::manageKeys));
        link->setObjectName(QStringLiteral("Ostrel.aiManageKeys.") + raw);
        link->setTextFormat(Qt::RichText);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // ViewServices is captured by value, so the link works after the constructor's reference
        // is gone.
        connect(link, &QLabel::linkActivated, this, [services, provider] { services.openUrl(keysPage(provider)); });
        layout->addWidget(link);
        // Section holds only widget pointers; the map keeps copies of them for refresh and the
        // save methods.
        m_sections.insert(provider, section);
    }

    connect(&m_ai, &AIController::preferencesChanged, this, &APISettingsView::refresh);
    connect(&m_ai, &AIController::connectionChanged, this, &APISettingsView::refresh);
    connect(&m_ai, &AIController::checkingChanged, this, &APISettingsView::refresh);
    connect(&m_ai, &AIController::keySaveFinished, this, &APISettingsView::finishSave);
    // An initial refresh, so the widgets show the current preferences before any signal arrives.
    refresh();
}

// Destroying the section, as the disclosure does on close, cancels the controller's running
// checks.
APISettingsView::~APISettingsView() { m_ai.cancelChecks(); }

// The switch covers both providers; any other value falls through to an empty QUrl.
QUrl APISettingsView::keysPage(AIProvider provider)
{
    switch (provider) {
    case AIProvider::openai: return QUrl(QStringLiteral("https://platform.openai.com/api-keys"));
    case AIProvider::anthropic: return QUrl(QStringLiteral("https://console.anthropic.com/settings/keys"));
    }
    return {};
}

// Recomputes every widget from the controller, leaving the draft text untouched. The model field
// is rewritten only when it differs, so typing keeps its cursor; its blocker stops setText from
// emitting signals.
void APISettingsView::refresh()
{
    const AIPreferences &preferences = m_ai.preferences();
    {
        const QSignalBlocker blocker(m_provider);
        m_provider->setCurrentIndex(m_provider->findData(int(preferences.provider)));
    }
    for (auto it = m_sections.cbegin(); it != m_sections.cend(); ++it) {
        const AIProvider provider = it.key();
        const Section &section = it.value();
        const QString model = preferences.model(provider);
        if (section.model->text() != model) {
            const QSignalBlocker blocker(section.model);
            section.model->setText(model);
        }
        // A key counts as stored when the provider's raw value is in the preferences' configured
        // set.
        const bool stored = preferences.configured.contains(AIProviders::rawValue(provider));
        const bool checking = m_ai.checking().contains(provider);
        const QString draft = section.key->text();
        section.key->setPlaceholderText(stored ? AIViewTexts::keyStored : AIViewTexts::keyEnter);
        section.key->setAccessibleName(stored ? AIViewTexts::keyStored : AIViewTexts::keyEnter);
        // Saving needs a draft that is not blank after trimming, no check running and no save
        // already pending. For example, a draft of "  " leaves the button disabled.
        section.save->setEnabled(!text::trimmed(draft).isEmpty() && !checking && !m_saving.contains(provider));
        // A check runs only against the stored key, so any typed draft, even spaces only, disables
        // it.
        section.check->setEnabled(stored && !checking && draft.isEmpty());
        section.remove->setEnabled(stored && !checking);
        section.spinner->setVisible(checking);
        const QString status = m_ai.connection(provider);
        section.status->setText(status);
        // The status line shows only once the controller holds a connection result for this
        // provider.
        section.status->setVisible(m_ai.connection().contains(provider));
    }
}

void APISettingsView::saveKey(AIProvider provider)
{
    QLineEdit *field = m_sections.value(provider).key;
    // QMap::value returns a default Section, with a null key field, for an unknown provider. A
    // second save while one is pending is also ignored.
    if (!field || m_saving.contains(provider))
        return;
    // The key leaves the view once it is stored; a refused one, or one the key
    // store did not take, stays for correction. It cannot change meanwhile.
    if (m_ai.saveKey(field->text(), provider)) {
        // The field turns read-only until finishSave, so the draft being stored cannot change
        // meanwhile.
        m_saving.insert(provider);
        field->setReadOnly(true);
        refresh();
    }
}

// QSet::remove returns false when the provider was not marked, which filters out saves this
// section did not start.
void APISettingsView::finishSave(AIProvider provider, bool stored)
{
    // A save this section did not start (one before the section was made) leaves its drafts alone.
    if (!m_saving.remove(provider))
        return;
    if (QLineEdit *field = m_sections.value(provider).key) {
        field->setReadOnly(false);
        // The draft is cleared only on success; after a failure the field becomes editable again
        // with the text kept for correction.
        if (stored)
            field->clear();
    }
    refresh();
}

} // namespace ostrel
