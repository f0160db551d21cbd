// Template manager benchmarks with 10,000 templates in 50 folders: the page's
// folder list, one search keystroke, one reorder written to the settings, and
// a 5,000-snippet import in its three stages (parse, duplicate check, commit).
// The page runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "BenchMain.h"
#include "BenchStore.h"
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/VaultClipStore.h"
#include "app/model/preferences/SettingsStore.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/templates/TemplateImport.h"
#include "app/views/templates/TemplatesView.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/import/ClipyImport.h"
#include "core/vault/Vault.h"
#include "doubles/ManualScheduler.h"
#include "platform/desktop/fake/FakeAccessibility.h"
#include "platform/desktop/fake/FakeKeySynthesizer.h"
#include "platform/desktop/fake/FakeWorkspace.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

using namespace ostrel;

// makeTemplates puts template i in folder i % 50, so 10,000 templates give 200 per folder.
constexpr int folderCount = 50;

// One key for the process: Setup seals its vault with it and the model's store opener opens that
// vault with it.
const SymmetricKey &benchKey()
{
    static const SymmetricKey key = *SymmetricKey::fromBytes(QByteArray(32, 't'));
    return key;
}

// Two digits, zero-padded: i = 7 gives フォルダ07.
QString folderName(int i) { return QStringLiteral("フォルダ%1").arg(i, 2, 10, QLatin1Char('0')); }

// Each template's body, title and createdAt carry i; with i = 53 it lands in フォルダ03 with createdAt
// 700,000,053.
QList<Clip> makeTemplates(int count, const QString &prefix)
{
    QList<Clip> clips;
    clips.reserve(count);
    for (int i = 0; i < count; ++i) {
        Clip clip
            = Clip::fromText(QStringLiteral("%1 本文 %2\n二行目の説明 %2").arg(prefix).arg(i), QStringLiteral("bench"))
                  .asTemplate(QStringLiteral("%1 テンプレート %2").arg(prefix).arg(i), folderName(i % folderCount), {});
        clip.createdAt = Timestamp{700'000'000.0 + i};
        clips.append(clip);
    }
    return clips;
}

// A model over a vault holding `templates` templates in 50 saved folders.
struct Setup {
    // On any failure model stays null, the one sign callers check. The vault is filled and leaves
    // scope in its own block, the folders are saved to settings, and only then is the model made
    // over the same folder.
    explicit Setup(const QList<Clip> &templates)
    {
        const QString folder = root.filePath(QStringLiteral("Ostrel"));
        {
            auto vault = Vault::open(folder, benchKey(), false, nullptr);
            if (!vault || !(*vault)->apply(templates, {}))
                return;
        }
        DiagnosticLog::setDirectory(root.filePath(QStringLiteral("diagnostics")));
        auto settings
            = std::shared_ptr<SettingsStore>(SettingsStore::openFile(root.filePath(QStringLiteral("settings.conf"))));
        Preferences preferences;
        preferences.folders.clear();
        for (int i = 0; i < folderCount; ++i)
            preferences.folders.append(folderName(i));
        settings->savePreferences(preferences);
        settings->setFlag(SettingsStore::captureMigrationKey, true);

        AppModel::Services services;
        services.pasteboard = std::make_shared<MemoryPasteboard>();
        services.workspace = std::make_shared<FakeWorkspace>();
        services.keys = std::make_shared<FakeKeySynthesizer>();
        services.accessibility = std::make_shared<FakeAccessibility>();
        services.scheduler = std::make_shared<ManualScheduler>();
        services.settings = settings;
        services.applicationDirectory = folder;
        services.openStore = bench::vaultStoreOpener(benchKey());
        model = std::make_unique<AppModel>(std::move(services));
        // A store error or a clip count other than templates.size() drops the model, so a
        // surviving model holds exactly the templates given.
        if (model->storageError() || model->clips().size() != templates.size())
            model.reset();
    }
    // The model goes before the diagnostics directory is cleared; root, declared first, is removed
    // last.
    ~Setup()
    {
        model.reset();
        DiagnosticLog::setDirectory({});
    }

    QTemporaryDir root;
    std::unique_ptr<AppModel> model;
};

// The model over the standard 10,000 templates, made once; null (and the
// benchmark skipped) when it could not be set up.
AppModel *standardModel(benchmark::State &state)
{
    // Built on the first call, then shared by every benchmark calling this, so a reorder made by
    // one stays for the ones after it.
    static Setup setup(makeTemplates(10'000, QStringLiteral("定型")));
    // SkipWithError only marks the state; the null return is what makes the caller stop.
    if (!setup.model)
        state.SkipWithError("could not set up the model");
    return setup.model.get();
}

void BM_TemplateFolderList(benchmark::State &state)
{
    AppModel *model = standardModel(state);
    if (!model)
        return;
    TemplatesView page(templatesModel(*model), ViewServices{});
    page.resize(700, 600);
    for (auto _ : state) {
        // Both opening one folder and going back are timed.
        page.openFolder(folderName(7));
        page.goBack(); // builds the folder list with its counts
    }
    // Reports the model's folder count next to the timing; Setup saves 50.
    state.counters["folders"] = double(model->folders().size());
}
BENCHMARK(BM_TemplateFolderList)->Unit(benchmark::kMillisecond);

void BM_TemplateSearchKeystroke(benchmark::State &state)
{
    AppModel *model = standardModel(state);
    if (!model)
        return;
    TemplatesView page(templatesModel(*model), ViewServices{});
    page.resize(700, 600);
    const QStringList typed{QStringLiteral("テ"), QStringLiteral("テン"), QStringLiteral("テンプレート 12"),
                            QStringLiteral("テンプレート 123"), QStringLiteral("説明 99")};
    // n cycles through the five queries, so each keystroke differs from the one before; the sixth
    // goes back to テ.
    int n = 0;
    for (auto _ : state)
        page.setQuery(typed.at(n++ % typed.size()));
}
BENCHMARK(BM_TemplateSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_TemplateReorderWritten(benchmark::State &state)
{
    AppModel *model = standardModel(state);
    if (!model)
        return;
    // The templates of フォルダ03 as held before the loop: 200 of them (i = 3, 53, 103 …), so index 5
    // exists.
    const QList<Clip> inFolder = [&] {
        QList<Clip> found;
        for (const Clip &clip : model->templates()) {
            if (clip.folder == folderName(3))
                found.append(clip);
        }
        return found;
    }();
    // Arg 1: the settings file is written too (as the model does 500 ms later).
    const bool write = state.range(0) == 1;
    bool flip = false;
    for (auto _ : state) {
        // The ids are taken once, so iterations alternate between moving the first and the second
        // listed template against the sixth.
        flip = !flip;
        model->editing().reorderTemplate(inFolder.at(flip ? 0 : 1).id, inFolder.at(5).id, true);
        if (write)
            model->savePendingPreferences();
    }
    // One last save, untimed, so no change from this run stays pending for what follows.
    model->savePendingPreferences();
}
BENCHMARK(BM_TemplateReorderWritten)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Ten folders, 取込0 to 取込9; snippet i goes into folder i % 10, so every i below count appears once:
// 5,000 gives 500 per folder.
QByteArray snippetFile(int count)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><folders>");
    for (int f = 0; f < 10; ++f) {
        xml += QStringLiteral("<folder><title>取込%1</title><snippets>").arg(f);
        for (int i = f; i < count; i += 10) {
            xml += QStringLiteral("<snippet><title>スニペット %1</title><content>本文 %1 &amp; 説明\n二行目</content>"
                                  "</snippet>")
                       .arg(i);
        }
        xml += QStringLiteral("</snippets></folder>");
    }
    return (xml + QStringLiteral("</folders>")).toUtf8();
}

// One import of 5,000 snippets into a model with 5,000 templates: each stage timed.
void BM_SnippetImport(benchmark::State &state)
{
    const QByteArray file = snippetFile(5'000);
    double parseMs = 0, checkMs = 0, commitMs = 0;
    for (auto _ : state) {
        // A fresh Setup, made while paused, so each import meets 5,000 existing templates and none
        // of the previous run's snippets.
        state.PauseTiming();
        Setup setup(makeTemplates(5'000, QStringLiteral("既存")));
        if (!setup.model) {
            state.SkipWithError("could not set up the model");
            return;
        }
        state.ResumeTiming();
        // Each stage also sums its own QElapsedTimer time, turned into per-run averages after the
        // loop.
        QElapsedTimer timer;
        timer.start();
        const auto parsed = ClipyImport::parse(file);
        parseMs += double(timer.nsecsElapsed()) / 1e6;
        if (!parsed || parsed->size() != 5'000) {
            state.SkipWithError("the snippet file did not parse");
            return;
        }
        timer.restart();
        // The check runs against every clip the model holds; the commit below must then save all
        // 5,000.
        const TemplateImport::Plan plan = TemplateImport::plan(setup.model->clips(), *parsed, true);
        checkMs += double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        const bool committed = setup.model->commit(plan.clips);
        commitMs += double(timer.nsecsElapsed()) / 1e6;
        if (!committed || plan.saved != 5'000) {
            state.SkipWithError("the import was not committed");
            return;
        }
    }
    // With Iterations(3), each counter is the mean over three imports.
    const double runs = double(state.iterations());
    state.counters["parse_ms"] = parseMs / runs;
    state.counters["check_ms"] = checkMs / runs;
    state.counters["commit_ms"] = commitMs / runs;
}
BENCHMARK(BM_SnippetImport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return ostrel::bench::runBenchmarks<QApplication>(argc, argv); }
