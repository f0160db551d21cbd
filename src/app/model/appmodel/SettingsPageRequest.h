#pragma once

#include "app/model/preferences/SettingsPage.h"

#include <QObject>

namespace ostrel {

// The settings page the application asks to show: a request (open the
// templates, the permissions...) sets it, the settings window follows it and
// writes back a page the user picks. Owned by the model (AppModel::pageRequest()).
class SettingsPageRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    SettingsPage page() const { return m_page; }
    // Emits changed() when the page differs from the current one.
    void setPage(SettingsPage page);

Q_SIGNALS:
    void changed();

private:
    SettingsPage m_page = SettingsPage::history;
};

} // namespace ostrel
