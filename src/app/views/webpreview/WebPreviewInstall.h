#pragma once

#include <QUrl>

#include <functional>
#include <memory>

namespace ostrel {

class Scheduler;

// Before the application object exists: what the web engine needs set first
// (shared OpenGL contexts, our URL scheme). Creates no web object.
void prepareWebPreviews();

// Sets the web parts of the clip previews (WebPreviewParts::current()): the SVG
// page and the live page. The engine itself starts with the first page shown.
void installWebPreviewParts(std::shared_ptr<Scheduler> scheduler, std::function<void(const QUrl &)> openURL);

} // namespace ostrel
