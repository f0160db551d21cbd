#pragma once

#include "core/common/Error.h"
#include "core/recognition/OCRExchange.h"
#include "core/recognition/RecognitionCancellation.h"
#include "core/recognition/RecognitionImage.h"
#include "core/recognition/TextResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace ostrel {

// The OCR child process, the parent's half: sends an image to a fresh
// `ostrel-ocr-worker` (the executable installed beside the application; its
// half of the exchange is platform/ocrworker) and reads its reply.
//
// The child is started without a shell: standard input the request file,
// standard output the reply file, standard error the null device, every other
// descriptor closed, core dumps off, no display or session bus in its
// environment, OMP_THREAD_LIMIT=1 (the engine's thread pool reads it when it
// loads), and killed with its parent. Both files are unnamed files in a
// private folder (0700) of the runtime folder. Cancellation and the time limit
// kill the child through a pidfd, so a late kill never reaches a reused pid,
// and the child is always reaped.
namespace OCRWorker {

// The worker executable's file name, in the application's own folder.
constexpr char workerExecutableName[] = "ostrel-ocr-worker";

// The worker executable beside the application's executable in `directory`.
QString workerExecutable(const QString &applicationDirectory);

struct Options {
    QString executable; // the worker executable
    QStringList arguments{QStringLiteral("--ocr-worker")};
    QString exchangeDirectory; // empty: privateDirectory()
    std::chrono::milliseconds timeout{45'000}; // from the launch
    std::chrono::milliseconds killWait{2'000}; // after the kill
};

// The error domain of system failures (files, launch); the code is the errno.
inline const QString systemDomain = QStringLiteral("Ostrel.OCRWorker.System");

// The text of an image read in a child process. Blocks its thread (never the
// main thread) for at most the time limit plus the wait after the kill.
Result<TextResult> recognize(const RecognitionImage &image, const Options &options, bool correction,
                             const QStringList &languages, RecognitionCancellation &cancellation);

// Starts the child with `input` as its standard input and returns what it
// wrote, at most the reply limit. Errors: the cancellation error (also for a
// cancel before the launch: then nothing is launched), timedOut,
// recognitionFailed for a non-zero exit or a signal, invalidResponse for an
// empty reply, imageTooLarge for an over-long one.
Result<QByteArray> execute(const Options &options, int input, RecognitionCancellation &cancellation);

// An open read-write file without a name in `directory` (close-on-exec); the
// caller closes it. unreadableImage when it cannot be made.
Result<int> anonymousFile(const QString &directory);

// The private folder of the exchange files: "ostrel-ocr" in the runtime
// folder, made 0700 and checked to be ours; none when no safe one can be had.
std::optional<QString> privateDirectory();

} // namespace OCRWorker

} // namespace ostrel
