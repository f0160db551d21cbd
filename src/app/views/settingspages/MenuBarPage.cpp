/*
 * Builds the menu bar page: one switch bound to Preferences::showIcon, a caption explaining why
 * the icon stays, and two fixed texts. refresh re-reads every bound control through the page's
 * PreferenceBindings.
 */
#include "app/kit/forms/SettingsForm.h"
#include "app/model/appmodel/PreferenceState.h"
#include "app/views/settingspages/PageSupport.h"
#include "app/views/settingspages/PreferenceBindings.h"
#include "app/views/settingspages/SettingsPages.h"
#include "app/views/settingspages/SettingsTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace ostrel {

MenuBarPage::MenuBarPage(PreferenceState &preferences, QWidget *parent) : QWidget(parent), m_preferences(preferences)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    outer->addWidget(form);
    QVBoxLayout *section = form->addSection();
    m_showIcon = SettingsForm::addToggle(section, SettingsTexts::showIcon);
    m_showIcon->setObjectName(QStringLiteral("menubar.showIcon"));
    m_kept = SettingsForm::addCaption(section, SettingsTexts::iconKeptShown);
    m_kept->setObjectName(QStringLiteral("menubar.iconKept"));
    m_kept->setForegroundRole(QPalette::WindowText);
    m_kept->hide();
    SettingsForm::addValue(section, SettingsTexts::click, SettingsTexts::clickValue);
    SettingsForm::addCaption(section, SettingsTexts::menuBarCaption);
    form->finish();

    // The bindings are kept as a member so refresh can reach them later.
    m_bindings = new PreferenceBindings(m_preferences, this);
    m_bindings->toggle(m_showIcon, &Preferences::showIcon, [this](bool on) {
        // The shell keeps the icon while no history hot key is registered: say why.
        m_kept->setVisible(!on && m_preferences.value().showIcon);
        refresh();
    });
}

// Only the bound switch is re-read; the caption's visibility changes only in the toggle callback.
void MenuBarPage::refresh() { m_bindings->refresh(); }

} // namespace ostrel
