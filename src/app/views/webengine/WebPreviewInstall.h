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

// Sets every web part of the clip previews (WebPreviewParts::current()) at once
// from the linked engine: the SVG page, the live page and the link preview (its
// card's artwork through `artwork`; none: no artwork).
void installWebPreviewParts(std::shared_ptr<Scheduler> scheduler, std::function<void(const QUrl &)> openURL,
                            ArtworkFetch artwork = {});

} // namespace ostrel
