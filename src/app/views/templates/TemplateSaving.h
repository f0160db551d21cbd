#pragma once

#include "app/model/appmodel/NeighbourServices.h"
#include "core/clip/Clip.h"

#include <optional>

namespace ostrel {

class AlertPresenter;
class ClipEditing;
class HistoryStore;
class TemplateDraft;

// What saving a template reads and changes: the stored clips and their editing.
struct TemplateStore {
    const HistoryStore &history;
    ClipEditing &editing;
};

// The save rules the edit sheet and the editor window share.
namespace TemplateSaving {

// The stored version of the template a draft was made from, when it is still
// the same apart from its last-use time (copying or pasting a template may
// update that); otherwise — changed, moved by a folder rename or removal, or
// deleted — tells the user "テンプレートが更新されています" and gives nothing.
std::optional<Clip> currentClip(const TemplateStore &store, const Clip &original, AlertPresenter *alerts);

// Stores the draft as a template, or refuses: a draft already saved saves
// nothing more (true); a template that changed meanwhile is not overwritten
// (false, the user is told); the stored last-use time is kept.
bool store(const TemplateStore &store, TemplateDraft &draft, AlertPresenter *alerts);

// The same without any question or message, for the end of the session: a
// draft without a name is not stored.
TemplateEditor::QuietSave storeWithoutQuestions(const TemplateStore &store, TemplateDraft &draft);

// Shows a message with the single default button.
void inform(AlertPresenter *alerts, const QString &message, const QString &informative);

} // namespace TemplateSaving
} // namespace ostrel
