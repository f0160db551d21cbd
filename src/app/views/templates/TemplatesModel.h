#pragma once

#include "app/model/appmodel/ShellRequests.h"

#include <memory>

namespace ostrel {

class ClipEditing;
class ClipListModel;
class EditorDraft;
class HistoryStore;
class PreferenceState;

// What the template manager reads of the model and changes in it (a copy is cheap).
struct TemplatesModel {
    HistoryStore &history; // the clips, their commit and change signal
    ClipEditing &editing; // the templates and folders, their order, moving and deleting
    PreferenceState &preferences; // the folder order and the content font of the edit sheet
    ClipListModel &templates; // the one template list the rows show
    ShellRequests requests; // a new template or an imported image opens the template editor
    // The draft of the open edit sheet, for the quit path (empty while no sheet is open).
    std::shared_ptr<EditorDraft> &openDraft;
};

} // namespace ostrel
