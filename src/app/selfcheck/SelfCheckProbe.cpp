/*
 * Reads and nudges the application model for the self-check's checks. The pasteboard readers scan
 * the model's items for one type, and the ticket and preference helpers go through the model's own
 * capture and setter paths. The external copy writes straight into the in-memory pasteboard, which
 * the model hands out only in the self-check mode.
 */
#include "app/selfcheck/SelfCheckProbe.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "core/pasteboard/Pasteboard.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

namespace ostrel::SelfCheckProbe {

QString pasteboardString(const AppModel &model)
{
    const Pasteboard &board = model.pasteboard();
    // The first item with a string flavour wins and later items are not looked at; a board with no
    // string item gives an empty string.
    for (int item = 0; item < board.itemCount(); ++item) {
        if (const auto data = board.data(item, PasteboardType::string))
            return QString::fromUtf8(*data);
    }
    return QString();
}

bool pasteboardHasPNG(const AppModel &model)
{
    const Pasteboard &board = model.pasteboard();
    for (int item = 0; item < board.itemCount(); ++item) {
        // A PNG flavour with no bytes counts as no PNG.
        if (const auto data = board.data(item, PasteboardType::png); data && !data->isEmpty())
            return true;
    }
    return false;
}

qsizetype historyCount(const AppModel &model) { return model.editing().historyCount(); }

CaptureCommitGate::Ticket beginTicket(AppModel &model)
{
    model.capture().cancelRecognition();
    return model.capture().beginCapture();
}

bool externalCopy(AppModel &model, const QString &text)
{
    MemoryPasteboard *board = model.selfCheckPasteboard();
    if (!board)
        return false;
    board->setContents({PasteboardItem{PasteboardFlavour{PasteboardType::string, text.toUtf8()}}});
    return true;
}

void changePreferences(AppModel &model, const std::function<void(Preferences &)> &edit)
{
    // The model's preferences are copied, edited, then set back as a whole, so the setter's change
    // handling sees every edit at once.
    Preferences preferences = model.preferences();
    edit(preferences);
    model.setPreferences(preferences);
}

} // namespace ostrel::SelfCheckProbe
