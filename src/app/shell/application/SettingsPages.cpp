#include "app/shell/application/AppDelegate.h"

#include "app/model/appmodel/AppModel.h"
#include "app/views/templates/TemplatesView.h"

namespace ostrel {

// One line a page: the page's view library makes its content from the model.
void AppDelegate::installSettingsPages()
{
    setSettingsPage(SettingsPage::templates, [this] { return new TemplatesView(*m_model, m_backends.alerts); });
}

} // namespace ostrel
