#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/views/previews/WebPreviewParts.h"
#include "app/views/webpreview/WebLinkPreview.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace ostrel {

// The web engine's half of the previews (the SVG page, the live page and the
// page snapshotter) is a module of its own, lib/ostrel/ostrel-web.so beside
// bin/, loaded when the first of them is needed: linking the engine into the
// application would start part of it inside the application object's
// construction (a shared OpenGL context and its driver, some 70 MB) on every
// launch. The module resolves the application's own code from the executable,
// so both share one copy of every static.

// What the application gives the module.
struct WebPreviewHost {
    ViewServices services; // the scheduler (required by the module) and the URL opener
    ArtworkFetch artwork; // none: link cards without artwork
};

// What the module gives back.
struct WebPreviewEngine {
    WebPreviewParts parts;
    std::function<std::unique_ptr<PageSnapshotter>()> makePageSnapshotter;
};

// The module's entry point, exported under this name; false when the engine
// cannot be used.
inline constexpr char webPreviewEntryName[] = "ostrel_web_previews";
using WebPreviewEntry = bool (*)(const WebPreviewHost &host, WebPreviewEngine &engine);

} // namespace ostrel
