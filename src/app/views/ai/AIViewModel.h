#pragma once

#include "app/model/appmodel/ShellRequests.h"

namespace ostrel {

class AIController;
class CopyAndPaste;
class HistoryStore;
class PreferenceState;

// What the AI window reads of the model and asks of it (a copy is cheap).
struct AIViewModel {
    AIController &ai; // the jobs, their settings and the hand-off
    PreferenceState &preferences; // the content font of the text fields
    CopyAndPaste &copying; // copying a result
    HistoryStore &history; // saving a result to the history
    ShellRequests requests; // saving a result as a template
};

} // namespace ostrel
