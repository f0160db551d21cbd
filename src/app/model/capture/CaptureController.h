#pragma once

#include "app/model/capture/CaptureTool.h"
#include "core/common/Error.h"
#include "core/common/Timestamp.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

class ToolProcess;

// Lets the user select an area of the screen and returns it as an image. Runs
// the selection tool (CaptureTool) as a child that writes "selection.png" into a
// private folder "Ostrel-Capture-<UUID>" of the runtime folder, checks the file,
// removes the folder and hands the image, nothing (the user cancelled) or an
// error to one completion. The shell owns one controller. Main thread only.
class CaptureController : public QObject {
    Q_OBJECT
public:
    // Success with an image, success without one (cancelled), or an error.
    using Outcome = Result<std::optional<QImage>>;
    using Completion = std::function<void(Outcome)>;

    static inline const QString folderPrefix = QStringLiteral("Ostrel-Capture-");
    static inline const QString fileName = QStringLiteral("selection.png");
    static constexpr qint64 fileLimit = 134'217'728; // 128 MiB
    static constexpr double abandonedAge = 86'400; // seconds

    // `screenGranted` answers whether the screen can be read now (asked after a
    // failed run); `directory` empty: the runtime folder (AppPaths).
    CaptureController(CaptureTool tool, std::function<bool()> screenGranted, QString directory = QString(),
                      QObject *parent = nullptr);
    ~CaptureController() override;

    // Starts one capture; `completion` is called exactly once, on the main thread.
    // While a capture runs the call does nothing and `completion` is never called.
    void start(Completion completion);
    bool isRunning() const { return bool(m_completion); }
    // Ends the current capture: removes the folder and calls the completion (if
    // any) with `outcome`.
    void finish(Outcome outcome);
    // Stops a running capture (quit, sleep, another session): the tool gets
    // SIGTERM and, when it still runs a second later, SIGKILL; the completion is
    // called with success and no image.
    void stop();
    // The running tool's process id (0 when none).
    qint64 toolProcessId() const;

    // Removes capture folders of earlier runs from `directory` (empty: the
    // runtime folder): owned by this user, older than a day and holding only
    // "selection.png". Works relative to an opened directory and follows no
    // link. Never fails.
    static void removeAbandonedCaptureFiles(Timestamp now, const QString &directory = QString());

    // The reading of the tool's error text: "permission", "image-unavailable" or "native-error".
    static QString classify(const QByteArray &errors);
    // Reads and checks the tool's file: the size limit, then the header's pixel
    // size against the size rule, then the decoded image.
    static Result<QImage> readSelection(const QString &path);

    // One direct capture of a rectangle of the screen (global coordinates,
    // logical pixels), without the selection tool: the screen that holds the
    // rectangle's centre is read from the display. invalidSelection for an
    // empty rectangle, one outside every screen or over the size rule;
    // noDisplays without a screen; missingImage when the display gave nothing.
    static Result<QImage> snapshot(const QRect &rect);

private:
    void toolEnded(int status, bool crashed, const QByteArray &errors);

    CaptureTool m_tool;
    std::function<bool()> m_screenGranted;
    QString m_directory;
    std::unique_ptr<ToolProcess> m_process;
    Completion m_completion;
    std::optional<QString> m_folder;
};

} // namespace ostrel
