/*
 * Builds the privacy page from three sections: the link preview menu, the list of excluded
 * applications, and the pause switch with the clear-history button. The menu and the switch are
 * bound through PreferenceBindings. refresh() rebuilds the excluded rows only when the stored list
 * differs from the copy it last showed, and it also enables the clear button by the history count.
 * Adding asks the services' chooser with the known window classes, checks the answer with
 * cleanClassName and appends it through PreferenceState::edit, whose changed signal then rebuilds
 * the list. Clearing asks for confirmation through the alert service first.
 */
#include "app/kit/forms/SettingsForm.h"
#include "app/model/alerts/AlertPresenter.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/HistoryStore.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/views/settingspages/PreferenceBindings.h"
#include "app/views/settingspages/SettingsPages.h"
#include "app/views/settingspages/SettingsTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// A class name as WM_CLASS carries it: printable, without spaces at the ends.
std::optional<QString> cleanClassName(const QString &text)
{
    // Surrounding whitespace is dropped, e.g. "  term  " becomes "term"; an empty result or one
    // longer than 256 characters is refused.
    const QString name = text.trimmed();
    if (name.isEmpty() || name.size() > 256)
        return std::nullopt;
    for (QChar c : name) {
        // Any control character such as a tab or newline, or any format character such as a
        // zero-width space, refuses the whole name.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return std::nullopt;
    }
    return name;
}

} // namespace

PrivacyPage::PrivacyPage(PreferenceState &preferences, HistoryStore &history, ClipEditing &editing,
                         SettingsPageServices services, QWidget *parent)
    : QWidget(parent), m_preferences(preferences), m_editing(editing), m_services(std::move(services))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);

    QVBoxLayout *link = form->addSection(SettingsTexts::linkSection);
    m_linkPreview = new QComboBox;
    m_linkPreview->setObjectName(QStringLiteral("privacy.linkPreview"));
    m_linkPreview->addItem(SettingsTexts::linkAutomatic, int(Preferences::LinkPreview::automatic));
    m_linkPreview->addItem(SettingsTexts::linkManual, int(Preferences::LinkPreview::manual));
    m_linkPreview->addItem(SettingsTexts::linkOff, int(Preferences::LinkPreview::off));
    SettingsForm::addRow(link, SettingsTexts::linkPreview, m_linkPreview);
    SettingsForm::addCaption(link, SettingsTexts::linkCaption);

    QVBoxLayout *excluded = form->addSection(SettingsTexts::excludedSection);
    m_excludedList = new QWidget;
    m_excludedList->setObjectName(QStringLiteral("privacy.excludedList"));
    m_excludedRows = new QVBoxLayout(m_excludedList);
    m_excludedRows->setContentsMargins(0, 0, 0, 0);
    excluded->addWidget(m_excludedList);
    QPushButton *add = SettingsForm::addButton(excluded, SettingsTexts::addExcluded);
    add->setObjectName(QStringLiteral("privacy.addApplication"));
    // Without a chooser the button stays disabled; addApplication() checks again.
    add->setEnabled(bool(m_services.chooseApplication));
    SettingsForm::addCaption(excluded, SettingsTexts::excludedCaption);

    QVBoxLayout *record = form->addSection(SettingsTexts::recordSection);
    m_paused = SettingsForm::addToggle(record, SettingsTexts::paused);
    m_paused->setObjectName(QStringLiteral("privacy.paused"));
    m_clear = SettingsForm::addButton(record, SettingsTexts::clearHistory, true);
    m_clear->setObjectName(QStringLiteral("privacy.clearHistory"));
    SettingsForm::addCaption(record, SettingsTexts::recordCaption);
    form->finish();

    // Parented to the page, so the bindings are deleted with it.
    auto *bindings = new PreferenceBindings(m_preferences, this);
    bindings->choice(m_linkPreview, &Preferences::linkPreview);
    bindings->toggle(m_paused, &Preferences::paused);
    connect(add, &QPushButton::clicked, this, &PrivacyPage::addApplication);
    connect(m_clear, &QPushButton::clicked, this, &PrivacyPage::clearHistory);
    connect(&m_preferences, &PreferenceState::changed, this, &PrivacyPage::refresh);
    // A change of history affects only the clear button's state, but it goes through the same
    // refresh.
    connect(&history, &HistoryStore::clipsChanged, this, &PrivacyPage::refresh);
    refresh();
}

void PrivacyPage::refresh()
{
    const Preferences &p = m_preferences.value();
    // Set before the early return, so the button follows the count even when the list is
    // unchanged.
    m_clear->setEnabled(m_editing.historyCount() > 0);
    // Rebuilding only on a real difference keeps the rows, and a remove button under the pointer,
    // from being recreated on every unrelated preference change or history change.
    if (m_shownExcluded == p.excludedApps)
        return;
    m_shownExcluded = p.excludedApps;
    // takeAt(0) until it returns null empties the layout; deleting a row's widget also deletes its
    // label and button.
    while (QLayoutItem *item = m_excludedRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &name : p.excludedApps) {
        auto *row = new QWidget(m_excludedList);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(name, row);
        // Plain text, so a class name is always shown literally and never read as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        layout->addStretch(1);
        auto *remove = new QPushButton(SettingsTexts::removeExcluded, row);
        remove->setObjectName(QStringLiteral("privacy.remove"));
        // Every remove button has the same text and object name, so the accessible description
        // names the application it removes.
        remove->setAccessibleDescription(name);
        // The name is captured by value, so the slot still works after m_shownExcluded is
        // replaced.
        connect(remove, &QPushButton::clicked, this, [this, name] { removeApplication(name); });
        layout->addWidget(remove);
        m_excludedRows->addWidget(row);
    }
    // The container is hidden when the list is empty, so it leaves no gap above the add button.
    m_excludedList->setVisible(!p.excludedApps.isEmpty());
}

void PrivacyPage::addApplication()
{
    if (!m_services.chooseApplication)
        return;
    // The class list is optional; duplicates are removed and the rest sorted case-insensitively
    // before it is offered.
    QStringList candidates = m_services.applicationClasses ? m_services.applicationClasses() : QStringList();
    candidates.removeDuplicates();
    candidates.sort(Qt::CaseInsensitive);
    // A nullopt answer means the user cancelled.
    const std::optional<QString> chosen = m_services.chooseApplication(
        window(), {SettingsTexts::addExcludedTitle, SettingsTexts::addExcludedLabel, candidates});
    if (!chosen)
        return;
    const std::optional<QString> name = cleanClassName(*chosen);
    // An invalid name, or one already excluded under the exact same case, is dropped without a
    // message.
    if (!name || m_preferences.value().excludedApps.contains(*name))
        return;
    m_preferences.edit([&](Preferences &p) { p.excludedApps.append(*name); });
}

void PrivacyPage::removeApplication(const QString &name)
{
    // removeAll removes every equal entry, and does nothing if the name is already gone.
    m_preferences.edit([&](Preferences &p) { p.excludedApps.removeAll(name); });
}

void PrivacyPage::clearHistory()
{
    // The count is read again at click time, so the question states the current number.
    const qsizetype count = m_editing.historyCount();
    if (count == 0)
        return;
    Alert alert;
    // For example, a count of 42 gives clearQuestionPrefix, then "42", then clearQuestionSuffix.
    alert.message = SettingsTexts::clearQuestionPrefix + QString::number(count) + SettingsTexts::clearQuestionSuffix;
    alert.informativeText = SettingsTexts::clearInformative;
    alert.buttons = {SettingsTexts::cancel, SettingsTexts::clearButton};
    // Index 1 is clearButton, the second of the two buttons.
    alert.destructiveButton = 1;
    // Without an alert service the answer is nullopt, which never equals 1, so nothing is cleared.
    const std::optional<int> answer = m_services.alerts ? m_services.alerts->run(alert) : std::nullopt;
    if (answer == 1)
        m_editing.clearHistory();
}

} // namespace ostrel
