#pragma once

#include "app/views/webpreview/WebLinkPreview.h"

#include <QUrl>

#include <functional>
#include <memory>

namespace ostrel {

class Scheduler;

// Before the application object exists: what the web engine needs set first
// (shared OpenGL contexts, our URL scheme). Creates no web object.
void prepareWebPreviews();

// Sets the web parts of the clip previews (WebPreviewParts::current()): the SVG
// page, the live page and the link preview (its card's artwork through
// `artwork`; none: no artwork). The engine itself starts with the first page
// shown.
void installWebPreviewParts(std::shared_ptr<Scheduler> scheduler, std::function<void(const QUrl &)> openURL,
                            ArtworkFetch artwork = {});

} // namespace ostrel
