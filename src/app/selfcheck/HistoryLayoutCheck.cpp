#include "app/selfcheck/HistoryLayoutCheck.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/selfcheck/FullRun.h"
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

const QString check = QStringLiteral("history");
const QString minimumSnapshot = QStringLiteral("history-minimum");

// The clip items of a menu: the items that stand for a clip (separators and
// submenu items stand for none).
qsizetype clipItems(const QMenu *menu)
{
    qsizetype count = 0;
    for (const QAction *action : menu->actions())
        count += action->data().toString().isEmpty() ? 0 : 1;
    return count;
}

// The submenu of the menu's last item, filled as when it is about to show.
QMenu *lastSubmenu(const QMenu *menu)
{
    const QList<QAction *> actions = menu ? menu->actions() : QList<QAction *>();
    QMenu *submenu = actions.isEmpty() ? nullptr : actions.last()->menu();
    if (submenu)
        Q_EMIT submenu->aboutToShow();
    return submenu;
}

bool nativeMenuKeepsTwentyItemBlock(const QMenu *menu)
{
    if (!menu || clipItems(menu) != 20)
        return false;
    const QMenu *groups = lastSubmenu(menu);
    const QMenu *group = lastSubmenu(groups);
    return group && clipItems(group) == 6;
}

bool popupCompactAndVisible(const QWidget *panel)
{
    if (!panel || !panel->screen())
        return false;
    const QRect frame = panel->frameGeometry();
    return frame.width() == 350 && frame.height() <= 590 && panel->screen()->availableGeometry().contains(frame);
}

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

void orderOut(QWidget *window)
{
    if (window)
        window->hide();
}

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

Clip fileClip(const QString &path)
{
    const QByteArray url = QUrl::fromLocalFile(path).toString().toUtf8();
    return Clip::make(ClipKind::file, ClipText(imageFixture), {Representation{PasteboardType::fileURL, url, 0}},
                      source);
}

} // namespace

QList<Expectation> expectations(const QStringList &)
{
    static const QList<Expectation> table = [] {
        QList<Expectation> keys;
        for (const char *key : {"legacyPreferencesPreserved",
                                "historyStartsAtGroupsWithoutPasteTarget",
                                "returnOpensGroupWithoutCopy",
                                "defaultTwentyItems",
                                "nativeMenuKeepsTwentyItemBlock",
                                "secondGroupReturnCopiesItsSelection",
                                "lastGroupContainsRemainder",
                                "searchResetsGroup",
                                "twentyItemsSetting",
                                "libraryUsesInlinePreviewOnly",
                                "minimumSnapshotSaved",
                                "popupCompactAndVisible",
                                "smallPreviewVisible",
                                "fileImageResolved",
                                "ogpImageDecoded",
                                "ogpImageCleared",
                                "tenFoldersWithoutScroll",
                                "eleventhFolderReachable",
                                "lastFolderHasFiveItems",
                                "keyboardCrossesFolderPage",
                                "fiveItemsSetting",
                                "twentyItemFolderSecondPage",
                                "commandFRequestsSearchFocus"})
            keys.append({QString::fromLatin1(key), Expectation::Kind::isTrue});
        return keys;
    }();
    return table;
}

const QStringList &snapshots()
{
    static const QStringList names{QStringLiteral("history-library"),  QStringLiteral("history-minimum"),
                                   QStringLiteral("history-groups"),   QStringLiteral("history-popup"),
                                   QStringLiteral("svg-small-window"), QStringLiteral("library-image-file"),
                                   QStringLiteral("library-svg"),      QStringLiteral("twenty-item-folder"),
                                   QStringLiteral("ten-folders"),      QStringLiteral("library-ten-folders")};
    return names;
}

Clip svgClip()
{
    return Clip::fromText(
        QStringLiteral(
            R"(<svg width="320" height="180" viewBox="0 0 320 180"><rect width="320" height="180" rx="16" fill="#EAF4FF"/>)"
            R"(<circle cx="82" cy="90" r="42" fill="#53AFFF"/><text x="140" y="99" font-size="25" fill="#222">Ostrel</text></svg>)"),
        QStringLiteral("SVG fixture"));
}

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

QImage fixtureImage()
{
    QImage image(320, 180, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(40, x < 160 ? 110 : 200, 230, 255));
    }
    return image;
}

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

QJsonObject verify(SelfCheckRun &run, const Paths &paths)
{
    AppDelegate &shell = run.shell();
    AppModel &model = run.model();
    QuickPalette &palette = model.palette();
    PreviewState &preview = model.previewState();
    PaletteController &quick = *shell.palette();
    const auto step = [&run](const char *name) { run.step(check, QString::fromLatin1(name)); };
    const auto snapshot = [&](const QString &name, QWidget *window) { return paths.snapshot(run, name, window); };
    const auto previewPanel = [&shell]() -> QWidget * { return shell.menus()->previewPanel(); };
    QJsonObject record;

    step("legacyPreferencesPreserved");
    record.insert(QStringLiteral("legacyPreferencesPreserved"), legacyPreferencesPreserved());

    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.appearance = Preferences::Appearance::light; });
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.linkPreview = Preferences::LinkPreview::manual; });
    SelfCheckProbe::changePreferences(model, [](Preferences &p) { p.expire = false; });

    const Clip svg = svgClip();
    const QList<Clip> setA = fixtureSetA(svg);
    paths.commit(model, setA);

    step("historyStartsAtGroupsWithoutPasteTarget");
    record.insert(QStringLiteral("historyStartsAtGroupsWithoutPasteTarget"),
                  palette.showsQuickHistoryGroups() && !palette.selectedQuickClip());

    step("returnOpensGroupWithoutCopy");
    const qint64 changes = model.pasteboard().changeCount();
    paths.returnKey(model);
    record.insert(QStringLiteral("returnOpensGroupWithoutCopy"),
                  palette.quickHistoryGroupOpen() && model.pasteboard().changeCount() == changes);

    step("defaultTwentyItems");
    record.insert(QStringLiteral("defaultTwentyItems"),
                  palette.quickItems().size() == 20 && palette.quickGrouping().label() == QStringLiteral("1–20件"));

    step("nativeMenuKeepsTwentyItemBlock");
    {
        const std::unique_ptr<QMenu> menu(paths.historyMenu(shell));
        record.insert(QStringLiteral("nativeMenuKeepsTwentyItemBlock"), nativeMenuKeepsTwentyItemBlock(menu.get()));
    }

    step("secondGroupReturnCopiesItsSelection");
    palette.changeHistoryPage(1);
    palette.moveSelection(1);
    const QList<Clip> secondGroup = palette.quickItems();
    bool copied = false;
    if (!secondGroup.isEmpty()) {
        paths.returnKey(model);
        copied = SelfCheckProbe::pasteboardString(model) == secondGroup.first().text.toString();
    }
    record.insert(QStringLiteral("secondGroupReturnCopiesItsSelection"), copied);

    step("lastGroupContainsRemainder");
    palette.changeHistoryPage(2);
    record.insert(QStringLiteral("lastGroupContainsRemainder"), palette.quickItems().size() == 6);

    step("searchResetsGroup");
    paths.setQuery(model, QStringLiteral("来週"));
    record.insert(QStringLiteral("searchResetsGroup"),
                  palette.quickGrouping().page() == 0 && palette.quickItems().size() == 24);

    step("twentyItemsSetting");
    paths.setQuery(model, QString());
    paths.setGroupSize(model, 20);
    palette.changeHistoryPage(0);
    record.insert(QStringLiteral("twentyItemsSetting"), palette.quickItems().size() == 20);

    // The history library.
    paths.setGroupSize(model, std::nullopt);
    palette.changeHistoryPage(0);
    shell.showHistory();
    step("history-library");
    SelfCheckRun::wait(700);
    snapshot(QStringLiteral("history-library"), shell.settingsWindow());
    paths.selectInLibrary(shell, svg);
    SelfCheckRun::wait(250);

    step("libraryUsesInlinePreviewOnly");
    QWidget *settings = shell.settingsWindow();
    record.insert(QStringLiteral("libraryUsesInlinePreviewOnly"),
                  settings && settings->isVisible() && !quick.isVisible() && !previewPanel()->isVisible());
    if (settings)
        settings->resize(780, 580);
    SelfCheckRun::wait(350);

    step("minimumSnapshotSaved");
    // This run's picture: one left by an earlier run proves nothing.
    const QString minimum = run.path(minimumSnapshot + QStringLiteral(".png"));
    QFile::remove(minimum);
    const bool minimumWritten = snapshot(minimumSnapshot, shell.settingsWindow()) == SelfCheckRun::Snapshot::written;
    record.insert(QStringLiteral("minimumSnapshotSaved"), minimumWritten && QFile::exists(minimum));
    orderOut(shell.settingsWindow());
    quick.togglePanel(true, false, false);
    model.clearNotice();
    SelfCheckRun::wait(400);

    // The quick panel and the small preview.
    step("history-groups");
    snapshot(QStringLiteral("history-groups"), quick.panel());
    palette.enterHistoryGroup(0);
    quick.cancelPreviewDismissal();
    preview.setPreviewPinned(true);
    preview.select(svg, false);
    SelfCheckRun::wait(700);

    step("popupCompactAndVisible");
    snapshot(QStringLiteral("history-popup"), quick.panel());
    snapshot(QStringLiteral("svg-small-window"), previewPanel());
    record.insert(QStringLiteral("popupCompactAndVisible"), quick.isVisible() && popupCompactAndVisible(quick.panel()));
    QWidget *small = previewPanel();
    record.insert(QStringLiteral("smallPreviewVisible"),
                  small->isVisible() && small->frameGeometry().size() == QSize(360, 400));
    shell.menus()->closePanels();

    // The image file clip and the library's variants.
    step("fileImageResolved");
    const QString fixturePath = run.path(imageFixture);
    writeImageFixture(fixturePath);
    const Clip file = fileClip(fixturePath);
    paths.commit(model, {file});
    shell.showHistory();
    SelfCheckRun::wait(500);
    snapshot(QStringLiteral("library-image-file"), shell.settingsWindow());
    record.insert(QStringLiteral("fileImageResolved"),
                  !ClipVisualPreview::load(file, ClipVisualPreview::maxThumbnailPixels).image.isNull());
    paths.commit(model, {svg});
    SelfCheckRun::wait(600);
    step("library-svg");
    snapshot(QStringLiteral("library-svg"), shell.settingsWindow());
    paths.commit(model, setA);
    orderOut(shell.settingsWindow());

    // The link artwork.
    step("ogpImageDecoded");
    {
        LinkArtwork artwork;
        artwork.load({paths.artworkProvider(fixturePath)});
        for (int i = 0; i < 30; ++i) {
            if (artwork.loading())
                SelfCheckRun::wait(50);
        }
        record.insert(QStringLiteral("ogpImageDecoded"), !artwork.image().isNull());
        artwork.cancel();
        record.insert(QStringLiteral("ogpImageCleared"), artwork.image().isNull() && !artwork.loading());
    }

    // Groups of ten, five and twenty.
    step("tenFoldersWithoutScroll");
    paths.commit(model, fixtureSetB(svg));
    paths.setGroupSize(model, 10);
    quick.togglePanel(true, false, false);
    model.clearNotice();
    const IndexRange firstPage = palette.quickCollectionPage().range();
    record.insert(QStringLiteral("tenFoldersWithoutScroll"),
                  firstPage == IndexRange{0, 10} && palette.quickGrouping().pageCount() == 11);

    step("eleventhFolderReachable");
    palette.changeQuickListPage(1);
    record.insert(QStringLiteral("eleventhFolderReachable"),
                  palette.quickCollectionPage().range() == IndexRange{10, 11});

    step("lastFolderHasFiveItems");
    paths.returnKey(model);
    record.insert(QStringLiteral("lastFolderHasFiveItems"), palette.quickItems().size() == 5);

    step("keyboardCrossesFolderPage");
    palette.leaveHistoryGroup();
    palette.changeQuickListPage(0);
    palette.setSelectedHistoryGroup(9);
    palette.moveSelection(1);
    record.insert(QStringLiteral("keyboardCrossesFolderPage"),
                  palette.selectedHistoryGroup() == 10 && palette.quickCollectionPage().page() == 1);

    step("fiveItemsSetting");
    paths.setGroupSize(model, 5);
    palette.enterHistoryGroup(0);
    record.insert(QStringLiteral("fiveItemsSetting"), palette.quickItems().size() == 5);

    step("twentyItemFolderSecondPage");
    paths.setGroupSize(model, 20);
    palette.enterHistoryGroup(0);
    palette.changeQuickListPage(1);
    const QList<Clip> items = palette.quickItems();
    const QList<Clip> visible = palette.visibleQuickItems();
    record.insert(QStringLiteral("twentyItemFolderSecondPage"),
                  items.size() == 20 && visible.size() == 10 && visible.first().id == items.at(10).id);
    SelfCheckRun::wait(350);

    step("twenty-item-folder");
    snapshot(QStringLiteral("twenty-item-folder"), quick.panel());
    paths.setGroupSize(model, 10);
    palette.switchQuickScope(false);
    model.clearNotice();
    SelfCheckRun::wait(350);

    // Ctrl+F (the command key inside our windows) and the final library view.
    step("commandFRequestsSearchFocus");
    snapshot(QStringLiteral("ten-folders"), quick.panel());
    const int requests = palette.searchFocusRequest();
    QKeyEvent find(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
    paths.key(shell, &find);
    record.insert(QStringLiteral("commandFRequestsSearchFocus"), palette.searchFocusRequest() == requests + 1);
    shell.showHistory();
    SelfCheckRun::wait(400);

    step("library-ten-folders");
    snapshot(QStringLiteral("library-ten-folders"), shell.settingsWindow());
    return record;
}

} // namespace ostrel::HistoryLayoutCheck
