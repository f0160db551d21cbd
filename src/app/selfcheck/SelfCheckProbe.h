#pragma once

#include "app/model/preferences/Preferences.h"
#include "core/capture/CaptureCommitGate.h"

#include <QString>

#include <functional>

namespace ostrel {

class AppModel;

// Small readings and steps of the checks on the test model.
namespace SelfCheckProbe {

// The plain text of the model's (private) pasteboard, or "" without one.
QString pasteboardString(const AppModel &model);
// Whether the model's pasteboard holds PNG data.
bool pasteboardHasPNG(const AppModel &model);
// Changes the preferences through the model's setter and its change handling.
void changePreferences(AppModel &model, const std::function<void(Preferences &)> &edit);
// The number of history clips (templates not counted).
qsizetype historyCount(const AppModel &model);
// Cancels the recognition, then makes a new pending capture ticket at the
// pasteboard's current change count.
CaptureCommitGate::Ticket beginTicket(AppModel &model);
// Writes `text` to the model's pasteboard as another application's copy would
// (no marker of ours); false outside the self-check mode.
bool externalCopy(AppModel &model, const QString &text);

} // namespace SelfCheckProbe

} // namespace ostrel
