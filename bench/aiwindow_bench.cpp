// The AI window's API mode: one keystroke in the input editor holding 40,000
// user-perceived characters (kana, kanji, ASCII, combining marks, emoji): the
// editor's edit, the job's input, the counter, the buttons' enablement and the
// repaint that follows. The goal is one frame (16 ms).
#include "BenchMain.h"

#include "app/model/ai/AIJob.h"
#include "app/model/appmodel/AppModel.h"
#include "app/views/ai/AITransformView.h"
#include "app/views/ai/AIWindowController.h"
#include "core/common/Text.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include "BenchTexts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

using namespace ostrel;

// Both events are delivered synchronously to the widget, so the edit has happened when the call
// returns.
void press(QWidget *target, int key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &up);
}

// Builds a model with faked desktop services and an in-memory key store under a temporary folder,
// then opens the AI window in API mode over a 40,000-character clip.
void BM_APIInputKeystroke_40000(benchmark::State &state)
{
    QTemporaryDir root;
    DiagnosticLog::setDirectory(root.filePath(QStringLiteral("diagnostics")));
    AppModel::Services s;
    s.pasteboard = std::make_shared<MemoryPasteboard>();
    s.workspace = std::make_shared<FakeWorkspace>();
    s.keys = std::make_shared<FakeKeySynthesizer>();
    s.accessibility = std::make_shared<FakeAccessibility>();
    s.keyStore = std::make_shared<MemoryKeyStore>();
    s.fontAvailable = [](const QString &, double) { return true; };
    auto model = std::make_unique<AppModel>(std::move(s), root.filePath(QStringLiteral("check/vault")));
    {
        const AIViewModel parts{model->ai(), model->preferenceState(), model->copying(), model->history(),
                                model->requests()};
        AIWindowController window(parts, Clip::fromText(bench::mixedText40000(), QStringLiteral("bench")), [] {});
        window.view()->setAPIMode(true);
        window.window()->show();
        auto *input = window.window()->findChild<QPlainTextEdit *>(QStringLiteral("Ostrel.aiInput"));
        input->setFocus();
        input->moveCursor(QTextCursor::End);
        // Lets showing, focus and the cursor move settle before timing, so the first iteration
        // does not pay for them.
        QCoreApplication::processEvents();
        bool typed = false;
        for (auto _ : state) {
            // Alternately a character and its deletion, so the length stays at 40,000.
            if (typed)
                press(input, Qt::Key_Backspace, QString());
            else
                press(input, Qt::Key_A, QStringLiteral("a"));
            typed = !typed;
            // Counted in the iteration, so the repaint and the counter and button updates that
            // follow the keystroke are measured.
            QCoreApplication::processEvents();
        }
        // Checked after the loop: the job's input must still hold at least 40,000 characters, or
        // the result is marked as an error.
        if (text::graphemeCount(window.job().input()) < 40000)
            state.SkipWithError("input shorter than 40,000 characters");
    }
    // The window has already gone with its scope; the model goes next, before the diagnostics
    // folder is unset, while the temporary root still exists.
    model.reset();
    DiagnosticLog::setDirectory(QString());
}
BENCHMARK(BM_APIInputKeystroke_40000)->Unit(benchmark::kMillisecond);

} // namespace

// Runs under a QApplication, offscreen unless QT_QPA_PLATFORM names a platform, with no extra step
// before the benchmarks.
int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QApplication>(argc, argv); }
