#pragma once

#include "app/views/webpreview/WebPreviewModule.h"

#include <QString>

#include <memory>

namespace ostrel {

// Loads the web-engine module on first use and stands in for it until then.
namespace WebPreviewLoader {

enum class State {
    notLoaded, // nothing of the engine is in the process
    loaded,
    failed, // the module is missing or refused: plain stand-ins are shown
};

// Sets WebPreviewParts::current(): the link card at once; the SVG page and the
// live page load the module when the first of them is made (without it, the
// SVG drawn by Qt SVG, and the address's card with the link card in place of
// the page). `modulePath` empty: the module beside the executable.
void install(WebPreviewHost host, const QString &modulePath = {});

// A page snapshotter that loads the module with its first load() and hands
// everything to the module's snapshotter from then on (without the module it
// says that the web engine could not be started).
std::unique_ptr<PageSnapshotter> makePageSnapshotter();

// For a process that links the engine itself (the tests of the previews and of
// the self-check): install() with `engine` taken as the loaded module's.
void installEngine(WebPreviewHost host, WebPreviewEngine engine);

State state();
// Why the module was not loaded (failed), else empty.
QString failureReason();
// Loads the module now, if it is not loaded yet (install() first).
State load();

// lib/ostrel/ostrel-web.so beside the executable's bin/.
QString defaultModulePath();

} // namespace WebPreviewLoader
} // namespace ostrel
