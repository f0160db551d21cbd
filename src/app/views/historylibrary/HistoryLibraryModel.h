#pragma once

#include "app/model/appmodel/BackgroundWork.h"
#include "app/model/appmodel/ShellRequests.h"
#include "core/clip/Clip.h"

#include <functional>

class QObject;

namespace ostrel {

class CaptureSession;
class ClipEditing;
class ClipLists;
class ClipSearchIndex;
class ClipboardWatch;
class CopyAndPaste;
class HistoryStore;
class PreferenceState;

// What the history library page reads of the model and asks of it (its page
// state, clip list and preview pane share it; a copy is cheap).
struct HistoryLibraryModel {
    HistoryStore &history; // the clips, the storage notice and its reconnection
    ClipLists &lists; // the history list the clip list shows (made when first shown)
    ClipSearchIndex &searchIndex; // the search of the page, shared with the palette
    PreferenceState &preferences; // the content font, group size, recognition switches, capture key
    ClipEditing &editing; // deleting a clip and its undo
    CopyAndPaste &copying; // copying and pasting a clip
    CaptureSession &capture; // recognising a picture, and whether a recognition runs
    ClipboardWatch &watch; // the clipboard's issue notice
    ShellRequests requests; // the capture buttons, saving as a template
    // Runs `work` off the main thread, then `finished` on it (the pictures'
    // decoding); absent: a new thread per job.
    BackgroundRunner runInBackground;
    // Whether a clip is offered to the AI window; absent: none is.
    std::function<bool(const Clip &clip)> offersAI;
    // Whether a paste can be typed now (absent: it can), a way to follow its
    // changes (calls `changed` while `receiver` lives), and asking the user for
    // the right (absent, as in the self-check mode: the notice asks nothing).
    std::function<bool()> pasteAvailable;
    std::function<void(QObject *receiver, std::function<void()> changed)> followPasteAvailable;
    std::function<void()> requestPaste;
};

} // namespace ostrel
