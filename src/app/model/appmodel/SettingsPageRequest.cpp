/*
 * Sets the requested settings page through publish(), with changed() as its signal.
 */
#include "app/model/appmodel/SettingsPageRequest.h"

#include "app/model/appmodel/Publish.h"

namespace ostrel {

void SettingsPageRequest::setPage(SettingsPage page) { publish(this, m_page, page, &SettingsPageRequest::changed); }

} // namespace ostrel
