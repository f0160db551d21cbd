// The entry point of the web-engine module (lib/ostrel/ostrel-web.so) that the
// application loads with its first web preview.

#include "app/views/webengine/WebContent.h"
#include "app/views/webengine/WebPreviewInstall.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool ostrel_web_previews(const ostrel::WebPreviewHost &host,
                                                                           ostrel::WebPreviewEngine &engine)
{
    static_assert(std::is_same_v<decltype(&ostrel_web_previews), ostrel::WebPreviewEntry>);
    if (!host.services.scheduler)
        return false;
    // Loaded once, before any web object exists.
    ostrel::WebContent::registerScheme();
    engine = ostrel::makeWebPreviewEngine(host);
    return true;
}
