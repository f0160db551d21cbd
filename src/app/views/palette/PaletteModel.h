#pragma once

#include "app/model/appmodel/ShellRequests.h"
#include "app/model/preferences/SettingsPage.h"
#include "core/clip/Clip.h"

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace ostrel {

class ClipEditing;
class ClipLists;
class CopyAndPaste;
class HistoryStore;
class PreferenceState;
class PreviewState;
class QuickPalette;

// What the quick palette and its rows' menu read of the model and ask of it
// (a copy is cheap).
struct PaletteModel {
    QuickPalette &state; // the search, scope, open group or folder and paging
    HistoryStore &history; // the store's failure, its reconnection and the change of the clips
    ClipEditing &editing; // the templates, folders and history count; deleting a clip
    PreferenceState &preferences; // the grouping, the title length and the content font
    PreviewState &preview; // the selected clip and its pinned preview
    CopyAndPaste &copying; // a row's copy and paste
    ClipLists &lists; // the one history list and template list the rows show
    ShellRequests requests; // saving a clip as a template
    // Opens the settings window on a page.
    std::function<void(SettingsPage page)> openSettings;
    // The passing notice (none: no notice), and a way to follow it: runs
    // `changed` on every change of it while `receiver` lives.
    std::function<std::optional<QString>()> notice;
    std::function<void(QObject *receiver, std::function<void()> changed)> followNotice;
    // Whether a clip is offered to the AI window ("AIで処理…"); absent: none is.
    std::function<bool(const Clip &clip)> offersAI;
};

} // namespace ostrel
