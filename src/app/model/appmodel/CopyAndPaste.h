#pragma once

#include "app/model/appmodel/CopyOptions.h"
#include "core/clip/Clip.h"
#include "core/common/Error.h"
#include "platform/desktop/PasteChord.h"
#include "platform/desktop/RunningApplication.h"
#include "platform/desktop/Workspace.h"
#include "platform/scheduler/Scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <list>
#include <memory>
#include <optional>

class QImage;

namespace ostrel {

class AppModel;
class KeySynthesizer;

// Copying a clip back to the pasteboard and the automatic paste into the
// window that was active before ours. Owned by the model (AppModel::copying(); AppModel::copy
// forwards to copy()).
class CopyAndPaste : public QObject {
    Q_OBJECT
public:
    CopyAndPaste(AppModel &model, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Workspace> workspace,
                 std::shared_ptr<KeySynthesizer> keys);
    ~CopyAndPaste() override;

    // Writes the clip to the pasteboard (and, with `options.paste`, types the paste
    // chord into the previous application). True when the pasteboard was written.
    bool copy(Clip clip, CopyOptions options = {});

    // The PNG an image clip is exported as, or nothing when the clip has no usable image.
    static std::optional<QByteArray> exportablePNG(const Clip &clip);
    // An image as PNG bytes, or nothing for a null image or a failed encoding.
    static std::optional<QByteArray> encodedPNG(const QImage &image);
    // Writes an exported image atomically; the view chooses the path and shows the failure.
    static Result<void> writeExport(const QByteArray &png, const QString &path);

Q_SIGNALS:
    // A paste begins into the previous application as it is now, before the
    // panels are asked to close (closing them must not change where it goes).
    void pasteBegins();

private:
    // Automatic paste: one waiting keystroke (two may overlap).
    struct PasteTask {
        quint64 id = 0;
        RunningApplication target;
        qint64 changeCount = 0;
        int checks = 0;
        // The last check found the target in front with no modifier held, but
        // the input focus in another window.
        bool focusElsewhere = false;
        TaskHandle next;
    };
    // The window the paste goes to: the one that was active before ours came
    // forward, while it exists; nothing when it is unknown, ours or closed.
    std::optional<RunningApplication> pasteTarget() const;
    void pasteCopiedContent(qint64 changeCount);
    void checkPaste(quint64 taskId);
    void finishPaste(quint64 taskId);
    // Copied only: the notice names the target's paste key (after an attempt:
    // the one that gave up), and that key is made to paste the clip.
    void leavePasteToTheUser(PasteChord chord, bool afterTrying);

    AppModel &m_model;
    std::shared_ptr<Scheduler> m_scheduler;
    std::shared_ptr<Workspace> m_workspace;
    std::shared_ptr<KeySynthesizer> m_keys;
    std::list<std::unique_ptr<PasteTask>> m_pasteTasks;
    quint64 m_nextPasteTaskId = 0;
};

} // namespace ostrel
