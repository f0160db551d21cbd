#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ostrel {

// The settings window's pages, in the sidebar's order.
enum class SettingsPage {
    history,
    templates,
    setup,
    general,
    appearance,
    shortcuts,
    recognition,
    ai,
    privacy,
    permissions,
    menuBar,
    advanced,
    about,
};

// The page's title as the sidebar and its heading show it.
QString title(SettingsPage page);

namespace SettingsPages {

// The thirteen pages in their order.
const QList<SettingsPage> &all();

// The page of a title; none for a text that is no page's title.
std::optional<SettingsPage> fromTitle(const QString &title);

// The page a request opens: the requested page; the first page (history) for
// the AI page where the AI feature is not offered (AppModel::offersAI).
SettingsPage pageFor(SettingsPage requested, bool offersAI);

// The pages the sidebar lists (the AI page only where it is offered).
QList<SettingsPage> visible(bool offersAI);

} // namespace SettingsPages

} // namespace ostrel
