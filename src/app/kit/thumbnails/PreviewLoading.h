#pragma once

#include "core/clip/Clip.h"
#include "core/previewload/ClipVisualPreviewLoad.h"

#include <QObject>

#include <functional>

namespace ostrel::PreviewLoading {

// Loads a clip's picture (ClipVisualPreview::load) on the previews' own pool of
// two low-priority threads and hands the result to `done` on the main thread,
// unless `context` was destroyed meanwhile; the caller drops a result that is
// no longer wanted (another clip, a newer request). Call on the main thread.
void load(QObject *context, const Clip &clip, int maxPixels, std::function<void(ClipVisualPreview::Preview)> done);

// Waits until every load started so far has finished and delivered (tests).
void waitForIdle();

} // namespace ostrel::PreviewLoading
