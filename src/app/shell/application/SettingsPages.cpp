#include "app/shell/application/AppDelegate.h"

#include "app/model/appmodel/AppModel.h"
#include "app/views/appearance/AppearancePage.h"

namespace ostrel {

// One line a page: the page's view library makes its content from the model.
void AppDelegate::installSettingsPages()
{
    setSettingsPage(SettingsPage::appearance, [this] { return new AppearancePage(*m_model, *m_theme); });
}

} // namespace ostrel
