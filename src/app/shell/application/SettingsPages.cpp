#include "app/shell/application/AppDelegate.h"

#include "app/model/appmodel/AppModel.h"

namespace ostrel {

// One line a page: the page's view library makes its content from the model.
void AppDelegate::installSettingsPages() {}

} // namespace ostrel
