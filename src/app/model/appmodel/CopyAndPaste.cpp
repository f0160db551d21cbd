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

} // namespace

CopyAndPaste::CopyAndPaste(AppModel &model, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Workspace> workspace,
                           std::shared_ptr<KeySynthesizer> keys)
    : model_(model), scheduler_(std::move(scheduler)), workspace_(std::move(workspace)), keys_(std::move(keys))
{}

// Stops the waiting keystrokes before the rest goes.
CopyAndPaste::~CopyAndPaste() { pasteTasks_.clear(); }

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
    // 1. An empty template opens the editor instead.
    if (clip.isEmptyTemplate()) {
        Q_EMIT model_.saveTemplateRequested(clip);
        return false;
    }

    // 2. A paste needs the right to send keys.
    if (paste && !model_.isSelfCheck() && !model_.accessibilityTrusted()) {
        model_.setPasteAvailable(false);
        DiagnosticLog::record(QStringLiteral("paste.blocked"),
                              {{QStringLiteral("reason"), QStringLiteral("accessibility-not-granted")}});
        model_.flash(AppModelTexts::pasteNeedsAccessibility);
        return false;
    }

    // 3.-4. The items to write.
    QList<PasteboardItem> items;
    if (imageOnly) {
        const std::optional<QByteArray> png = exportablePNG(clip);
        if (!png) {
            model_.flash(AppModelTexts::noImage);
            return false;
        }
        items.append(PasteboardItem{PasteboardFlavour{PasteboardType::png, *png}});
    } else if (plain || clip.kind == ClipKind::qr) {
        items.append(PasteboardItem{PasteboardFlavour{PasteboardType::string, clip.text.toUtf8()}});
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
        model_.flash(AppModelTexts::copyFailed);
        return false;
    }

    // 5.-7. Write (the board adds the marker to every item) and take the new
    // change count, so neither the poll nor the paste task sees our own write.
    const bool written = model_.pasteboard().write(items);
    const qint64 changeCount = model_.pasteboard().changeCount();
    if (written)
        model_.watch().acknowledge(changeCount);
    DiagnosticLog::record(stageWrite,
                          {{QStringLiteral("success"), written ? QStringLiteral("true") : QStringLiteral("false")},
                           {QStringLiteral("intent"), paste ? QStringLiteral("paste") : QStringLiteral("copy")}});
    if (!written) {
        model_.flash(AppModelTexts::copyFailed);
        return false;
    }

    // 9a. Move the stored clip to the front.
    if (model_.preferences().moveToFront) {
        QList<Clip> list = model_.clips();
        for (Clip &stored : list) {
            if (stored.id != clip.id)
                continue;
            stored.usedAt = Clock::now();
            const QSet<QUuid> changed{stored.id};
            model_.history().commitList(list, &changed);
            break;
        }
    }

    // 9b. Paste into the previous application.
    if (paste && !model_.isSelfCheck()) {
        Q_EMIT model_.closePanelRequested();
        pasteCopiedContent(changeCount);
        return true;
    }
    model_.flash(AppModelTexts::copied);
    return true;
}

void CopyAndPaste::pasteCopiedContent(qint64 changeCount)
{
    Workspace *workspace = workspace_.get();
    if (!model_.accessibilityTrusted()) {
        model_.setPasteAvailable(false);
        if (model_.previousApplication() && workspace)
            workspace->activate(*model_.previousApplication());
        Q_EMIT model_.feedbackRequested(AppModelTexts::copied, true);
        return;
    }
    const qint64 ownPid = QCoreApplication::applicationPid();
    if (model_.previousApplication() && workspace && keys_ && workspace->isRunning(*model_.previousApplication())
        && model_.previousApplication()->pid != ownPid) {
        workspace->activate(*model_.previousApplication());
        auto task = std::make_unique<PasteTask>();
        task->id = ++nextPasteTaskId_;
        task->target = *model_.previousApplication();
        task->changeCount = changeCount;
        const quint64 id = task->id;
        QPointer<CopyAndPaste> self(this);
        task->next = scheduler_->after(pasteCheckIntervalMs, [self, id] {
            if (self)
                self->checkPaste(id);
        });
        pasteTasks_.push_back(std::move(task));
        return;
    }
    Q_EMIT model_.feedbackRequested(AppModelTexts::copiedPasteManually, true);
}

void CopyAndPaste::checkPaste(quint64 taskId)
{
    auto found = std::find_if(pasteTasks_.begin(), pasteTasks_.end(),
                              [taskId](const auto &task) { return task->id == taskId; });
    if (found == pasteTasks_.end())
        return;
    PasteTask &task = **found;
    ++task.checks;
    Workspace &workspace = *workspace_;

    if (!workspace.isRunning(task.target) || model_.pasteboard().changeCount() != task.changeCount
        || !model_.accessibilityTrusted()) {
        finishPaste(taskId);
        model_.flash(AppModelTexts::pasteStoppedStateChanged);
        return;
    }

    const std::optional<RunningApplication> front = workspace.frontmostApplication();
    if (front && front->isSameApplication(task.target) && (workspace.modifierFlags() & heldModifierMask) == 0) {
        const RunningApplication target = task.target;
        finishPaste(taskId);
        if (!keys_->sendPaste(target)) {
            model_.flash(AppModelTexts::pasteGaveUp);
            return;
        }
        DiagnosticLog::record(QStringLiteral("paste.sent"),
                              {{QStringLiteral("targetPID"), QString::number(target.pid)}});
        return;
    }

    if (task.checks >= pasteChecks) {
        finishPaste(taskId);
        DiagnosticLog::record(QStringLiteral("paste.cancelled"),
                              {{QStringLiteral("reason"), QStringLiteral("target-or-modifiers-timeout")}});
        model_.flash(AppModelTexts::pasteGaveUp);
        return;
    }

    QPointer<CopyAndPaste> self(this);
    task.next = scheduler_->after(pasteCheckIntervalMs, [self, taskId] {
        if (self)
            self->checkPaste(taskId);
    });
}

void CopyAndPaste::finishPaste(quint64 taskId)
{
    // May run inside the task's own timer action; the schedulers keep the
    // running action alive until it returns.
    for (auto it = pasteTasks_.begin(); it != pasteTasks_.end(); ++it) {
        if ((*it)->id == taskId) {
            pasteTasks_.erase(it);
            return;
        }
    }
}

} // namespace ostrel
