#include "app/model/appmodel/CopyAndPaste.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipboardWatch.h"
#include "app/model/appmodel/HistoryStore.h"

#include "app/model/appmodel/AppModelTexts.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/pasteboard/Pasteboard.h"
#include "platform/desktop/Accessibility.h"
#include "platform/desktop/KeySynthesizer.h"
#include "platform/desktop/Workspace.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>

namespace ostrel {

namespace {

constexpr int pasteCheckIntervalMs = 25;
constexpr int pasteChecks = 40;
// Shift, Control, Option and Command as a Carbon mask.
constexpr quint32 heldModifierMask = 0x200 | 0x1000 | 0x800 | 0x100;

const QString stageWrite = QStringLiteral("clipboard.write");
const QString stageCancelled = QStringLiteral("paste.cancelled");

// The key that pastes in an application (Ctrl+V where it is not known).
PasteChord chordOf(const std::optional<RunningApplication> &application)
{
    return application ? pasteChordForWindowClass(QString(), application->identifier) : PasteChord::ControlV;
}

// Why a paste whose keys would not reach the target is given up.
QString keyboardCancelReason(Workspace::KeyboardInput keyboard)
{
    switch (keyboard) {
    case Workspace::KeyboardInput::grabbed: return QStringLiteral("keyboard-grabbed");
    case Workspace::KeyboardInput::pasteKeyGrabbed: return QStringLiteral("paste-key-grabbed");
    case Workspace::KeyboardInput::focusElsewhere:
    case Workspace::KeyboardInput::reachesWindow: break;
    }
    return QStringLiteral("keyboard-focus-elsewhere");
}

} // namespace

CopyAndPaste::CopyAndPaste(AppModel &model, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Workspace> workspace,
                           std::shared_ptr<KeySynthesizer> keys)
    : m_model(model), m_scheduler(std::move(scheduler)), m_workspace(std::move(workspace)), m_keys(std::move(keys))
{}

// Stops the waiting keystrokes before the rest goes.
CopyAndPaste::~CopyAndPaste() { m_pasteTasks.clear(); }

std::optional<QByteArray> CopyAndPaste::exportablePNG(const Clip &clip)
{
    const std::optional<QByteArray> data = clip.imageData();
    if (!data || data->isEmpty())
        return std::nullopt;
    return encodedPNG(QImage::fromData(*data));
}

std::optional<QByteArray> CopyAndPaste::encodedPNG(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

Result<void> CopyAndPaste::writeExport(const QByteArray &png, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return fail(Error{QStringLiteral("Ostrel.Export"), int(file.error()), file.errorString()});
    return {};
}

bool CopyAndPaste::copy(Clip clip, CopyOptions options)
{
    const auto [plain, imageOnly, paste] = options;
    // An empty template opens the editor instead.
    if (clip.isEmptyTemplate()) {
        Q_EMIT m_model.saveTemplateRequested(clip);
        return false;
    }

    // A paste needs the right to send keys.
    if (paste && !m_model.isSelfCheck() && !m_model.accessibilityTrusted()) {
        m_model.setPasteAvailable(false);
        DiagnosticLog::record(QStringLiteral("paste.blocked"),
                              {{QStringLiteral("reason"), QStringLiteral("accessibility-not-granted")}});
        m_model.flash(AppModelTexts::pasteNeedsAccessibility);
        return false;
    }

    // The bodies left in the store are read back first: a clip whose picture
    // is gone from the store is not written without it.
    if (clip.hasBodiesInStore()) {
        Result<Clip> held = clip.holdingBodies();
        if (!held) {
            DiagnosticLog::failure(stageWrite, held.error());
            m_model.flash(AppModelTexts::copyFailed);
            return false;
        }
        clip = std::move(*held);
    }

    // 3.-4. The items to write.
    QList<PasteboardItem> items;
    if (imageOnly) {
        const std::optional<QByteArray> png = exportablePNG(clip);
        if (!png) {
            m_model.flash(AppModelTexts::noImage);
            return false;
        }
        items.append(PasteboardItem{PasteboardFlavour{PasteboardType::png, *png}});
    } else if (plain || clip.kind == ClipKind::qr) {
        items.append(PasteboardItem{PasteboardFlavour{PasteboardType::string, clip.text.utf8()}});
    } else {
        items = pasteboardItems(clip.representations);
    }
    if (items.isEmpty())
        return false;
    // Writing only empty flavours (an empty text) would replace the user's
    // clipboard with nothing and claim success: refuse it like a failed write.
    const bool anyData = std::any_of(items.cbegin(), items.cend(), [](const PasteboardItem &item) {
        return std::any_of(item.cbegin(), item.cend(), [](const PasteboardFlavour &f) { return !f.data.isEmpty(); });
    });
    if (!anyData) {
        m_model.flash(AppModelTexts::copyFailed);
        return false;
    }

    // 5.-7. Write (the board adds the marker to every item) and take the new
    // change count, so neither the poll nor the paste task sees our own write.
    const bool written = m_model.pasteboard().write(items);
    const qint64 changeCount = m_model.pasteboard().changeCount();
    if (written)
        m_model.watch().acknowledge(changeCount);
    DiagnosticLog::record(stageWrite,
                          {{QStringLiteral("success"), written ? QStringLiteral("true") : QStringLiteral("false")},
                           {QStringLiteral("intent"), paste ? QStringLiteral("paste") : QStringLiteral("copy")}});
    if (!written) {
        m_model.flash(AppModelTexts::copyFailed);
        return false;
    }

    // 9a. Move the stored clip to the front.
    if (m_model.preferences().moveToFront) {
        QList<Clip> list = m_model.clips();
        for (Clip &stored : list) {
            if (stored.id != clip.id)
                continue;
            stored.usedAt = Clock::now();
            const QSet<QUuid> changed{stored.id};
            m_model.history().commitList(list, &changed);
            break;
        }
    }

    // 9b. Paste into the previous application.
    if (paste && !m_model.isSelfCheck()) {
        Q_EMIT pasteBegins();
        Q_EMIT m_model.closePanelRequested();
        pasteCopiedContent(changeCount);
        return true;
    }
    m_model.flash(AppModelTexts::copied);
    return true;
}

std::optional<RunningApplication> CopyAndPaste::pasteTarget() const
{
    const std::optional<RunningApplication> &target = m_model.previousApplication();
    if (!target || !m_workspace || target->window == 0 || target->pid == QCoreApplication::applicationPid()
        || !m_workspace->windowExists(target->window))
        return std::nullopt;
    return target;
}

void CopyAndPaste::pasteCopiedContent(qint64 changeCount)
{
    const std::optional<RunningApplication> target = pasteTarget();
    if (!m_model.accessibilityTrusted()) {
        m_model.setPasteAvailable(false);
        if (target)
            m_workspace->activateWindow(target->window);
        Q_EMIT m_model.feedbackRequested(AppModelTexts::copied, true);
        return;
    }
    // The keystroke goes to the window the user left, or nowhere: never to
    // another window of its application, nor to whatever is in front.
    if (!target || !m_keys || !m_workspace->activateWindow(target->window)) {
        DiagnosticLog::record(stageCancelled, {{QStringLiteral("reason"), QStringLiteral("no-target-window")}});
        leavePasteToTheUser(chordOf(m_model.previousApplication()), false);
        return;
    }
    auto task = std::make_unique<PasteTask>();
    task->id = ++m_nextPasteTaskId;
    task->target = *target;
    task->changeCount = changeCount;
    const quint64 id = task->id;
    QPointer<CopyAndPaste> self(this);
    task->next = m_scheduler->after(pasteCheckIntervalMs, [self, id] {
        if (self)
            self->checkPaste(id);
    });
    m_pasteTasks.push_back(std::move(task));
}

void CopyAndPaste::checkPaste(quint64 taskId)
{
    auto found = std::find_if(m_pasteTasks.begin(), m_pasteTasks.end(),
                              [taskId](const auto &task) { return task->id == taskId; });
    if (found == m_pasteTasks.end())
        return;
    PasteTask &task = **found;
    ++task.checks;
    Workspace &workspace = *m_workspace;

    if (!workspace.windowExists(task.target.window) || m_model.pasteboard().changeCount() != task.changeCount
        || !m_model.accessibilityTrusted()) {
        finishPaste(taskId);
        m_model.flash(AppModelTexts::pasteStoppedStateChanged);
        return;
    }

    // In front with no modifier held, and the input focus in it: a look that
    // leaves the keyboard alone, made at each check while the paste waits.
    const std::optional<RunningApplication> front = workspace.frontmostApplication();
    const bool inFront
        = front && front->window == task.target.window && (workspace.modifierFlags() & heldModifierMask) == 0;
    task.focusElsewhere = inFront && !workspace.holdsKeyboardFocus(task.target.window);
    if (inFront && !task.focusElsewhere) {
        // Then the keys must reach it: no other client grabs the keyboard nor
        // a key of the chord. That check takes the keyboard from the target
        // for an instant, so it is made once, just before the keys, and its
        // answer decides: a grab is given up at once, not waited out.
        const RunningApplication target = task.target;
        const Workspace::KeyboardInput keyboard = workspace.keyboardInput(target.window, m_keys->pasteChord(target));
        finishPaste(taskId);
        if (keyboard != Workspace::KeyboardInput::reachesWindow) {
            // The keys would have gone to another window or client: copied
            // only, as when the window is gone.
            DiagnosticLog::record(stageCancelled, {{QStringLiteral("reason"), keyboardCancelReason(keyboard)}});
            leavePasteToTheUser(chordOf(target), false);
            return;
        }
        if (!m_keys->sendPaste(target)) {
            leavePasteToTheUser(chordOf(target), true);
            return;
        }
        DiagnosticLog::record(QStringLiteral("paste.sent"),
                              {{QStringLiteral("targetPID"), QString::number(target.pid)},
                               {QStringLiteral("targetWindow"), QString::number(target.window)}});
        return;
    }

    if (task.checks >= pasteChecks) {
        const PasteChord chord = chordOf(task.target);
        const bool focusElsewhere = task.focusElsewhere;
        finishPaste(taskId);
        if (focusElsewhere) {
            DiagnosticLog::record(
                stageCancelled,
                {{QStringLiteral("reason"), keyboardCancelReason(Workspace::KeyboardInput::focusElsewhere)}});
            leavePasteToTheUser(chord, false);
            return;
        }
        DiagnosticLog::record(stageCancelled,
                              {{QStringLiteral("reason"), QStringLiteral("target-or-modifiers-timeout")}});
        leavePasteToTheUser(chord, true);
        return;
    }

    QPointer<CopyAndPaste> self(this);
    task.next = m_scheduler->after(pasteCheckIntervalMs, [self, taskId] {
        if (self)
            self->checkPaste(taskId);
    });
}

void CopyAndPaste::leavePasteToTheUser(PasteChord chord, bool afterTrying)
{
    // The key the notice names pastes the clip (Shift+Insert reads PRIMARY).
    if (m_keys)
        m_keys->preparePasteKey(chord);
    if (afterTrying)
        m_model.flash(AppModelTexts::pasteGaveUp(chord));
    else
        Q_EMIT m_model.feedbackRequested(AppModelTexts::copiedPasteManually(chord), true);
}

void CopyAndPaste::finishPaste(quint64 taskId)
{
    // May run inside the task's own timer action; the schedulers keep the
    // running action alive until it returns.
    for (auto it = m_pasteTasks.begin(); it != m_pasteTasks.end(); ++it) {
        if ((*it)->id == taskId) {
            m_pasteTasks.erase(it);
            return;
        }
    }
}

} // namespace ostrel
