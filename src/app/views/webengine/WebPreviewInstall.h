#pragma once

#include "app/views/webpreview/WebPreviewModule.h"

namespace ostrel {

// Before the application object exists, where the engine is linked into the
// executable (tests): what the engine needs set first (shared OpenGL contexts,
// our URL scheme). Creates no web object.
void prepareWebPreviews();

// The engine's pages and page snapshotter (what the module gives the
// application). The engine itself starts with the first page shown.
WebPreviewEngine makeWebPreviewEngine(const WebPreviewHost &host);

} // namespace ostrel
