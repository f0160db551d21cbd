#include "app/shell/application/AppDelegate.h"

#include "app/model/appmodel/AppModel.h"
#include "app/views/permissions/PermissionRecoveryView.h"

namespace ostrel {

// One line a page: the page's view library makes its content from the model.
void AppDelegate::installSettingsPages()
{
    setSettingsPage(SettingsPage::permissions,
                    [this] { return new PermissionRecoveryView(*m_model, m_model->permissions()); });
}

} // namespace ostrel
