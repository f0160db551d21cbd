/*
 * Maps each settings page to its title and keeps the fixed page order used by the sidebar.
 * fromTitle looks a page up by its title. pageFor and visible apply the rule that the "ai" page
 * exists only when offersAI is true, and pageFor falls back to the first page.
 */
#include "app/model/preferences/SettingsPage.h"

#include "app/model/preferences/PreferencesTexts.h"

namespace ostrel {

QString title(SettingsPage page)
{
    switch (page) {
    case SettingsPage::history: return SettingsPageTexts::history;
    case SettingsPage::templates: return SettingsPageTexts::templates;
    case SettingsPage::setup: return SettingsPageTexts::setup;
    case SettingsPage::general: return SettingsPageTexts::general;
    case SettingsPage::appearance: return SettingsPageTexts::appearance;
    case SettingsPage::shortcuts: return SettingsPageTexts::shortcuts;
    case SettingsPage::recognition: return SettingsPageTexts::recognition;
    case SettingsPage::ai: return SettingsPageTexts::ai;
    case SettingsPage::privacy: return SettingsPageTexts::privacy;
    case SettingsPage::permissions: return SettingsPageTexts::permissions;
    case SettingsPage::menuBar: return SettingsPageTexts::menuBar;
    case SettingsPage::advanced: return SettingsPageTexts::advanced;
    case SettingsPage::about: return SettingsPageTexts::about;
    }
    // Reached only for a value outside the enumerators, which gets an empty title.
    return QString();
}

namespace SettingsPages {

const QList<SettingsPage> &all()
{
    // The order here is the order shown and used by the lookups below, and its first entry,
    // history, is the fallback page.
    static const QList<SettingsPage> pages{
        SettingsPage::history,    SettingsPage::templates,   SettingsPage::setup,       SettingsPage::general,
        SettingsPage::appearance, SettingsPage::shortcuts,   SettingsPage::recognition, SettingsPage::ai,
        SettingsPage::privacy,    SettingsPage::permissions, SettingsPage::menuBar,     SettingsPage::advanced,
        SettingsPage::about,
    };
    return pages;
}

// A linear search in page order that compares exact titles; text naming no page gives nothing.
std::optional<SettingsPage> fromTitle(const QString &text)
{
    for (SettingsPage page : all()) {
        if (title(page) == text)
            return page;
    }
    return std::nullopt;
}

SettingsPage pageFor(SettingsPage requested, bool offersAI)
{
    // An unknown value, or ai while it is hidden, falls back to history; pageFor(ai, false)
    // returns history.
    if (!all().contains(requested) || (requested == SettingsPage::ai && !offersAI))
        return all().first();
    return requested;
}

QList<SettingsPage> visible(bool offersAI)
{
    QList<SettingsPage> pages = all();
    // The other pages keep their relative order.
    if (!offersAI)
        pages.removeAll(SettingsPage::ai);
    return pages;
}

} // namespace SettingsPages
} // namespace ostrel
