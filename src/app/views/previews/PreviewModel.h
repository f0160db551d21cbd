#pragma once

#include "app/model/appmodel/ShellRequests.h"

namespace ostrel {

class CopyAndPaste;
class PreferenceState;
class PreviewState;

// What a clip preview reads of the model and asks of it (the previews, the
// link card and the web page views share it; a copy is cheap).
struct PreviewModel {
    PreferenceState &preferences; // the content font, pictures and link previews
    PreviewState &state; // the preview shown, its pin and pointer, the link card, page snapshots
    CopyAndPaste &copying; // the copy and paste buttons
    ShellRequests requests; // closing the panel, saving as a template
    bool offersAI = false; // the card's "AIに相談"
};

} // namespace ostrel
