/*
 * Runs the "history" self-check: it sets fixed preferences, commits fixture clips, drives the
 * quick palette's grouping and paging, shows the library and quick panel for snapshots, and
 * records one verdict per key of Keys. Every operation that touches the app goes through a Paths
 * bundle, so tests can swap single paths; realPaths supplies the real ones. The probes in verify
 * run in a fixed order, and each depends on the query, page, selection, group size and committed
 * clips left by the ones before it. Reordering them changes what each one measures.
 */
#include "app/selfcheck/HistoryLayoutCheck.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/selfcheck/FullRun.h"
#include "app/selfcheck/SelfCheckKeys.h"
#include "app/selfcheck/SelfCheckProbe.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/menus/NativeMenus.h"
#include "core/clip/HistoryGrouping.h"
#include "core/common/Timestamp.h"
#include "core/pasteboard/Pasteboard.h"
#include "core/previewload/ClipVisualPreviewLoad.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace ostrel::HistoryLayoutCheck {

namespace {

// The check's name, handed to CheckRecord.
const QString check = QStringLiteral("history");
// Used both as the snapshot name and to build the file path that the minimumSnapshotSaved probe
// removes and then looks for.
const QString minimumSnapshot = QStringLiteral("history-minimum");

// The record's keys, declared in the order verify probes them; each Key registers itself with the
// RecordKeys base through `this`.
struct Keys : RecordKeys {
    Key legacyPreferencesPreserved{this, "legacyPreferencesPreserved"};
    Key historyStartsAtGroupsWithoutPasteTarget{this, "historyStartsAtGroupsWithoutPasteTarget"};
    Key returnOpensGroupWithoutCopy{this, "returnOpensGroupWithoutCopy"};
    Key defaultTwentyItems{this, "defaultTwentyItems"};
    Key nativeMenuKeepsTwentyItemBlock{this, "nativeMenuKeepsTwentyItemBlock"};
    Key secondGroupReturnCopiesItsSelection{this, "secondGroupReturnCopiesItsSelection"};
    Key lastGroupContainsRemainder{this, "lastGroupContainsRemainder"};
    Key searchResetsGroup{this, "searchResetsGroup"};
    Key twentyItemsSetting{this, "twentyItemsSetting"};
    Key libraryUsesInlinePreviewOnly{this, "libraryUsesInlinePreviewOnly"};
    Key minimumSnapshotSaved{this, "minimumSnapshotSaved"};
    Key popupCompactAndVisible{this, "popupCompactAndVisible"};
    Key smallPreviewVisible{this, "smallPreviewVisible"};
    Key fileImageResolved{this, "fileImageResolved"};
    Key ogpImageDecoded{this, "ogpImageDecoded"};
    Key ogpImageCleared{this, "ogpImageCleared"};
    Key tenFoldersWithoutScroll{this, "tenFoldersWithoutScroll"};
    Key eleventhFolderReachable{this, "eleventhFolderReachable"};
    Key lastFolderHasFiveItems{this, "lastFolderHasFiveItems"};
    Key keyboardCrossesFolderPage{this, "keyboardCrossesFolderPage"};
    Key fiveItemsSetting{this, "fiveItemsSetting"};
    Key twentyItemFolderSecondPage{this, "twentyItemFolderSecondPage"};
    Key commandFRequestsSearchFocus{this, "commandFRequestsSearchFocus"};
};

const Keys &keys() { return RecordKeys::of<Keys>(); }

// The clip items of a menu: the items that stand for a clip (separators and
// submenu items stand for none).
qsizetype clipItems(const QMenu *menu)
{
    // Counts only actions whose data holds a non-empty string.
    qsizetype count = 0;
    for (const QAction *action : menu->actions())
        count += action->data().toString().isEmpty() ? 0 : 1;
    return count;
}

// The submenu of the menu's last item, filled as when it is about to show.
QMenu *lastSubmenu(const QMenu *menu)
{
    // Null-tolerant on both a null menu and an empty one, so nativeMenuKeepsTwentyItemBlock can
    // chain two calls and still get nullptr when an outer level is missing.
    const QList<QAction *> actions = menu ? menu->actions() : QList<QAction *>();
    QMenu *submenu = actions.isEmpty() ? nullptr : actions.last()->menu();
    if (submenu)
        Q_EMIT submenu->aboutToShow();
    return submenu;
}

// With set A's 26 clips in groups of 20, the top menu must list 20 clips; its last item opens the
// groups submenu, whose last group must hold the remaining 26 − 20 = 6.
bool nativeMenuKeepsTwentyItemBlock(const QMenu *menu)
{
    if (!menu || clipItems(menu) != 20)
        return false;
    const QMenu *groups = lastSubmenu(menu);
    const QMenu *group = lastSubmenu(groups);
    return group && clipItems(group) == 6;
}

// Passes only for a frame exactly 350 wide, at most 590 tall, and lying wholly inside its screen's
// available area; no panel or no screen fails.
bool popupCompactAndVisible(const QWidget *panel)
{
    if (!panel || !panel->screen())
        return false;
    const QRect frame = panel->frameGeometry();
    return frame.width() == 350 && frame.height() <= 590 && panel->screen()->availableGeometry().contains(frame);
}

// Removing "historyGroupSize" makes the fixture look like preferences saved without that key;
// decoding must keep font size 17 and the one folder and leave the group size unset.
bool legacyPreferencesPreserved()
{
    QJsonObject fixture = FullRun::preferencesFixture();
    if (fixture.isEmpty())
        return false;
    fixture.remove(QStringLiteral("historyGroupSize"));
    const Result<Preferences> decoded = Preferences::decode(QJsonDocument(fixture).toJson(QJsonDocument::Compact));
    return decoded && decoded->fontSize == 17 && decoded->folders == QStringList{QStringLiteral("Personal")}
    && !decoded->historyGroupSize;
}

// Tolerates null because shell.settingsWindow() is passed straight in.
void orderOut(QWidget *window)
{
    if (window)
        window->hide();
}

// Encodes to an in-memory PNG first, so a failed encode writes no file at all.
void writeImageFixture(const QString &path)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !fixtureImage().save(&buffer, "PNG"))
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(png); // a failure leaves the file clip pointing at nothing
}

// The clip's only representation is the path's local file URL as UTF-8 text.
Clip fileClip(const QString &path)
{
    const QByteArray url = QUrl::fromLocalFile(path).toString().toUtf8();
    return Clip::make(ClipKind::file, ClipText(imageFixture), {Representation{PasteboardType::fileURL, url, 0}},
                      source);
}

} // namespace

QList<Expectation> expectations(const QStringList &arguments) { return keys().table(arguments); }

// The same names, in the same order, that verify passes to its snapshot calls; built once on first
// call.
const QStringList &snapshots()
{
    static const QStringList names{QStringLiteral("history-library"),  QStringLiteral("history-minimum"),
                                   QStringLiteral("history-groups"),   QStringLiteral("history-popup"),
                                   QStringLiteral("svg-small-window"), QStringLiteral("library-image-file"),
                                   QStringLiteral("library-svg"),      QStringLiteral("twenty-item-folder"),
                                   QStringLiteral("ten-folders"),      QStringLiteral("library-ten-folders")};
    return names;
}

// An SVG text clip that verify selects to show the library's inline preview and the small preview
// window.
Clip svgClip()
{
    return Clip::fromText(
        QStringLiteral(
            R"(<svg width="320" height="180" viewBox="0 0 320 180"><rect width="320" height="180" rx="16" fill="#EAF4FF"/>)"
            R"(<circle cx="82" cy="90" r="42" fill="#53AFFF"/><text x="140" y="99" font-size="25" fill="#222">Ostrel</text></svg>)"),
        QStringLiteral("SVG fixture"));
}

// Set A is 24 numbered meeting texts, the web address and the SVG: 26 clips. Times run from now −
// 26 for index 0 to now − 1 for index 25, so the SVG carries the latest time, and createdAt
// matches usedAt.
QList<Clip> fixtureSetA(const Clip &svg)
{
    QList<Clip> clips;
    for (int n = 1; n <= 24; ++n)
        clips.append(
            Clip::fromText(QStringLiteral("来週のミーティングについて %1\n確認用の文章です。").arg(n), source));
    clips.append(Clip::fromText(FullRun::webAddress, QStringLiteral("URL fixture")));
    clips.append(svg);
    for (qsizetype i = 0; i < clips.size(); ++i) {
        clips[i].usedAt = Clock::now() + double(i - 26);
        clips[i].createdAt = clips[i].usedAt;
    }
    return clips;
}

// Set B is 105 clips with the SVG at index 0 and times falling by one per index. In groups of 10
// that gives ten full folders plus one of 105 − 100 = 5, which the ten-folder probes rely on.
QList<Clip> fixtureSetB(const Clip &svg)
{
    QList<Clip> clips;
    for (int n = 1; n <= 105; ++n)
        clips.append(Clip::fromText(QStringLiteral("確認用の履歴 %1").arg(n), source));
    clips[0] = svg;
    for (qsizetype i = 0; i < clips.size(); ++i)
        clips[i].usedAt = Clock::now() - double(i);
    return clips;
}

// Each pixel gets green 110 when x < 160 and 200 otherwise, so the 320×180 picture has two halves.
QImage fixtureImage()
{
    QImage image(320, 180, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(40, x < 160 ? 110 : 200, 230, 255));
    }
    return image;
}

// Ignores the requested string and delivers the whole file's bytes, or nullopt when the file can't
// be opened; the returned cancel function is empty.
ArtworkProvider fileArtworkProvider(const QString &file)
{
    ArtworkProvider provider;
    provider.types = {QStringLiteral("public.png")};
    provider.load = [file](const QString &, ArtworkProvider::Delivery deliver) -> std::function<void()> {
        QFile input(file);
        if (input.open(QIODevice::ReadOnly))
            deliver(input.readAll());
        else
            deliver(std::nullopt);
        return {};
    };
    return provider;
}

// Each path calls the app's own entry point.
Paths realPaths()
{
    Paths paths;
    paths.historyMenu = [](AppDelegate &shell) { return NativeMenus::makeNativeHistoryItemsMenu(shell.menuContent()); };
    paths.setGroupSize = [](AppModel &model, std::optional<qint64> size) {
        SelfCheckProbe::changePreferences(model,
                                          [size](Preferences &preferences) { preferences.historyGroupSize = size; });
    };
    paths.commit = [](AppModel &model, const QList<Clip> &clips) { model.commit(clips); };
    paths.returnKey = [](AppModel &model) { model.palette().activateQuickSelection(false); };
    paths.setQuery = [](AppModel &model, const QString &text) { model.palette().setQuery(text); };
    paths.selectInLibrary
        = [](AppDelegate &shell, const Clip &clip) { shell.model()->previewState().select(clip, false); };
    paths.artworkProvider = fileArtworkProvider;
    paths.key = [](AppDelegate &shell, QKeyEvent *event) { return shell.palette()->handle(event); };
    paths.snapshot = [](SelfCheckRun &run, const QString &name, QWidget *window) { return run.snapshot(name, window); };
    return paths;
}

QJsonObject verify(SelfCheckRun &run) { return verify(run, realPaths()); }

// Probes are recorded under their keys through CheckRecord, and step marks the stage before each
// named snapshot.
QJsonObject verify(SelfCheckRun &run, const Paths &paths)
{
    AppDelegate &shell = run.shell();
    AppModel &model = run.model();
    QuickPalette &palette = model.palette();
    PreviewState &preview = model.previewState();
    PaletteController &quick = *shell.palette();
    const Keys &k = keys();
    CheckRecord record(run, check, k);
    const auto step = [&record](const char *name) { record.step(QString::fromLatin1(name)); };
    const auto snapshot = [&](const QString &name, QWidget *window) { return paths.snapshot(run, name, window); };
    const auto previewPanel = [&shell]() -> QWidget * { return shell.menus()->previewPanel(); };

    // Taken first, before this check changes any preference.
    record.probe(k.legacyPreferencesPreserved, [] { return legacyPreferencesPreserved(); });

    // Three separate changes: light appearance, manual link preview and no expiry, applied before
    // any fixture is committed.
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.appearance = Preferences::Appearance::light; });
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.linkPreview = Preferences::LinkPreview::manual; });
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.expire = false; });

    const Clip svg = svgClip();
    const QList<Clip> setA = fixtureSetA(svg);
    paths.commit(model, setA);

    record.probe(k.historyStartsAtGroupsWithoutPasteTarget,
                 [&] { return palette.showsQuickHistoryGroups() && !palette.selectedQuickClip(); });

    // Return on the group list must open a group while leaving the pasteboard's change count
    // exactly as it was.
    record.probe(k.returnOpensGroupWithoutCopy, [&] {
        const qint64 changes = model.pasteboard().changeCount();
        paths.returnKey(model);
        return palette.quickHistoryGroupOpen() && model.pasteboard().changeCount() == changes;
    });

    // The default grouping must show 20 items labelled "1–20件".
    record.probe(k.defaultTwentyItems, [&] {
        return palette.quickItems().size() == 20 && palette.quickGrouping().label() == QStringLiteral("1–20件");
    });

    record.probe(k.nativeMenuKeepsTwentyItemBlock, [&] {
        const std::unique_ptr<QMenu> menu(paths.historyMenu(shell));
        return nativeMenuKeepsTwentyItemBlock(menu.get());
    });

    // An empty group fails without pressing Return; otherwise the pasteboard must end up holding
    // the text of the group's first item.
    record.probe(k.secondGroupReturnCopiesItsSelection, [&] {
        palette.changeHistoryPage(1);
        palette.moveSelection(1);
        const QList<Clip> secondGroup = palette.quickItems();
        if (secondGroup.isEmpty())
            return false;
        paths.returnKey(model);
        return SelfCheckProbe::pasteboardString(model) == secondGroup.first().text.toString();
    });

    record.probe(k.lastGroupContainsRemainder, [&] {
        palette.changeHistoryPage(2);
        return palette.quickItems().size() == 6;
    });

    // The query matches the 24 meeting texts, which must all be listed with the grouping back on
    // page 0.
    record.probe(k.searchResetsGroup, [&] {
        paths.setQuery(model, QStringLiteral("来週"));
        return palette.quickGrouping().page() == 0 && palette.quickItems().size() == 24;
    });

    // Clears the query, sets 20 explicitly and returns to page 0, so the verdict reflects the
    // setting and not the default.
    record.probe(k.twentyItemsSetting, [&] {
        paths.setQuery(model, QString());
        paths.setGroupSize(model, 20);
        palette.changeHistoryPage(0);
        return palette.quickItems().size() == 20;
    });

    // The history library.
    paths.setGroupSize(model, std::nullopt);
    palette.changeHistoryPage(0);
    shell.showHistory();
    step("history-library");
    // The waits give windows time to lay out before each snapshot or check.
    SelfCheckRun::wait(700);
    snapshot(QStringLiteral("history-library"), shell.settingsWindow());
    paths.selectInLibrary(shell, svg);
    SelfCheckRun::wait(250);

    // The library must show its preview inline: settings window visible, with neither the quick
    // panel nor the small preview panel shown.
    record.probe(k.libraryUsesInlinePreviewOnly, [&] {
        QWidget *settings = shell.settingsWindow();
        return settings && settings->isVisible() && !quick.isVisible() && !previewPanel()->isVisible();
    });
    // Shrinks the settings window to 780×580 for the minimum-size snapshot.
    if (QWidget *settings = shell.settingsWindow())
        settings->resize(780, 580);
    SelfCheckRun::wait(350);

    record.probe(k.minimumSnapshotSaved, [&] {
        // This run's picture: one left by an earlier run proves nothing.
        const QString minimum = run.path(minimumSnapshot + QStringLiteral(".png"));
        QFile::remove(minimum);
        // Passes only when the snapshot reports written and the file is actually on disk.
        const bool written = snapshot(minimumSnapshot, shell.settingsWindow()) == SelfCheckRun::Snapshot::written;
        return written && QFile::exists(minimum);
    });
    orderOut(shell.settingsWindow());
    quick.togglePanel(true, false, false);
    model.clearNotice();
    SelfCheckRun::wait(400);

    // The quick panel and the small preview.
    step("history-groups");
    snapshot(QStringLiteral("history-groups"), quick.panel());
    // Opens the first group, keeps the preview from being dismissed, pins it and selects the SVG,
    // so the small preview panel shows it.
    palette.enterHistoryGroup(0);
    quick.cancelPreviewDismissal();
    preview.setPreviewPinned(true);
    preview.select(svg, false);
    SelfCheckRun::wait(700);

    // Both snapshots are taken inside the probe; only the panel's visibility and frame decide the
    // verdict.
    record.probe(k.popupCompactAndVisible, [&] {
        snapshot(QStringLiteral("history-popup"), quick.panel());
        snapshot(QStringLiteral("svg-small-window"), previewPanel());
        return quick.isVisible() && popupCompactAndVisible(quick.panel());
    });
    record.probe(k.smallPreviewVisible, [&] {
        QWidget *small = previewPanel();
        // The small preview must be visible at exactly 360×400.
        return small->isVisible() && small->frameGeometry().size() == QSize(360, 400);
    });
    shell.menus()->closePanels();

    // The image file clip and the library's variants.
    const QString fixturePath = run.path(imageFixture);
    const Clip file = fileClip(fixturePath);
    // The verdict comes from loading the file clip's thumbnail directly, not from the snapshot; if
    // the fixture file wasn't written, the load yields a null image and fails.
    record.probe(k.fileImageResolved, [&] {
        writeImageFixture(fixturePath);
        paths.commit(model, {file});
        shell.showHistory();
        SelfCheckRun::wait(500);
        snapshot(QStringLiteral("library-image-file"), shell.settingsWindow());
        return !ClipVisualPreview::load(file, ClipVisualPreview::maxThumbnailPixels).image.isNull();
    });
    // Shows the SVG alone for the library-svg snapshot, then puts set A back.
    paths.commit(model, {svg});
    SelfCheckRun::wait(600);
    step("library-svg");
    snapshot(QStringLiteral("library-svg"), shell.settingsWindow());
    paths.commit(model, setA);
    orderOut(shell.settingsWindow());

    // The link artwork.
    {
        LinkArtwork artwork;
        // Waits 50 ms per round only while loading, for at most 30 rounds (1.5 s), then needs a
        // decoded image.
        record.probe(k.ogpImageDecoded, [&] {
            artwork.load({paths.artworkProvider(fixturePath)});
            for (int i = 0; i < 30; ++i) {
                if (artwork.loading())
                    SelfCheckRun::wait(50);
            }
            return !artwork.image().isNull();
        });
        // Cancelling must clear both the image and the loading state.
        record.probe(k.ogpImageCleared, [&] {
            artwork.cancel();
            return artwork.image().isNull() && !artwork.loading();
        });
    }

    // Groups of ten, five and twenty.
    record.probe(k.tenFoldersWithoutScroll, [&] {
        // Switches to set B in groups of 10 before reopening the panel: 11 folders, with the first
        // page holding folders 0 to 10.
        paths.commit(model, fixtureSetB(svg));
        paths.setGroupSize(model, 10);
        quick.togglePanel(true, false, false);
        model.clearNotice();
        const IndexRange firstPage = palette.quickCollectionPage().range();
        return firstPage == IndexRange{0, 10} && palette.quickGrouping().pageCount() == 11;
    });

    record.probe(k.eleventhFolderReachable, [&] {
        palette.changeQuickListPage(1);
        // The second folder page must hold only the eleventh folder.
        return palette.quickCollectionPage().range() == IndexRange{10, 11};
    });

    record.probe(k.lastFolderHasFiveItems, [&] {
        // Return opens the selected folder, which must hold the 5 remaining clips.
        paths.returnKey(model);
        return palette.quickItems().size() == 5;
    });

    // Moving down from folder 9, the last on the first page, must select folder 10 and turn the
    // folder list to page 1.
    record.probe(k.keyboardCrossesFolderPage, [&] {
        palette.leaveHistoryGroup();
        palette.changeQuickListPage(0);
        palette.setSelectedHistoryGroup(9);
        palette.moveSelection(1);
        return palette.selectedHistoryGroup() == 10 && palette.quickCollectionPage().page() == 1;
    });

    record.probe(k.fiveItemsSetting, [&] {
        paths.setGroupSize(model, 5);
        palette.enterHistoryGroup(0);
        return palette.quickItems().size() == 5;
    });

    // A folder of 20 must show 10 at a time, with the second list page starting at item 10.
    record.probe(k.twentyItemFolderSecondPage, [&] {
        paths.setGroupSize(model, 20);
        palette.enterHistoryGroup(0);
        palette.changeQuickListPage(1);
        const QList<Clip> items = palette.quickItems();
        const QList<Clip> visible = palette.visibleQuickItems();
        return items.size() == 20 && visible.size() == 10 && visible.first().id == items.at(10).id;
    });
    SelfCheckRun::wait(350);

    step("twenty-item-folder");
    snapshot(QStringLiteral("twenty-item-folder"), quick.panel());
    paths.setGroupSize(model, 10);
    palette.switchQuickScope(false);
    model.clearNotice();
    SelfCheckRun::wait(350);

    // Ctrl+F (the command key inside our windows) and the final library view.
    record.probe(k.commandFRequestsSearchFocus, [&] {
        snapshot(QStringLiteral("ten-folders"), quick.panel());
        // Ctrl+F through paths.key must raise the search-focus request count by exactly one.
        const int requests = palette.searchFocusRequest();
        QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
        paths.key(shell, &find);
        return palette.searchFocusRequest() == requests + 1;
    });
    shell.showHistory();
    SelfCheckRun::wait(400);

    step("library-ten-folders");
    snapshot(QStringLiteral("library-ten-folders"), shell.settingsWindow());
    // Returns the record's JSON with every probe's verdict.
    return record.record();
}

} // namespace ostrel::HistoryLayoutCheck
