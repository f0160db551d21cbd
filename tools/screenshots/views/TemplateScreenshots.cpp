// With OSTREL_TEMPLATE_SHOTS set to a folder, saves pictures of
// the template manager, light and dark, for a person to look at
// (tools/screenshots/templates; the dark ones end in "-dark").
#include "TemplatesFixture.h"

#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/Theme.h"
#include "app/shell/application/ViewParts.h"
#include "app/views/templates/EditorWindowController.h"
#include "app/views/templates/TemplateEditSheet.h"
#include "app/views/templates/TemplateImportReview.h"
#include "app/views/templates/TemplatesView.h"
#include "core/import/ClipyImport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>

namespace ostrel::test {
namespace {

// An empty subclass gives these pictures their own test name while reusing the fixture's model and
// its helpers, such as settleEvents, setFolders, addTemplate and viewServices.
class TemplateScreenshots : public TemplatesFixture {};

TEST_F(TemplateScreenshots, Save)
{
    const QString out = qEnvironmentVariable("OSTREL_TEMPLATE_SHOTS");
    // Without the variable the test is skipped rather than failed, so normal test runs write no
    // files.
    if (out.isEmpty())
        GTEST_SKIP() << "set OSTREL_TEMPLATE_SHOTS to a folder to save the pictures";
    // The result is not checked; if the folder cannot be made, each save below fails its own
    // EXPECT, which names the file.
    QDir().mkpath(out);
    // Settling events first lets the layout and repaint from the step before land in the picture;
    // a failed save is reported with the file name and the test goes on.
    const auto save = [&](QWidget *widget, const QString &name) {
        settleEvents();
        EXPECT_TRUE(widget->grab().save(out + QLatin1Char('/') + name)) << name.toStdString();
    };
    // The named folders are the ones the templates below are filed under; "メール定型文" gets three
    // entries, so opening it shows a list worth a picture.
    setFolders({defaultFolder, QStringLiteral("仕事"), QStringLiteral("メール定型文"), QStringLiteral("開発")});
    addTemplate(QStringLiteral("お世話になっております"), QStringLiteral("メール定型文"),
                QStringLiteral("お世話になっております。\n株式会社オストレルの山田です。"));
    addTemplate(QStringLiteral("会議の日程調整"), QStringLiteral("メール定型文"),
                QStringLiteral("来週の会議の日程についてご相談です。"));
    addTemplate(QStringLiteral("署名"), QStringLiteral("メール定型文"), QStringLiteral("山田 太郎 <taro@example.com>"));
    addTemplate(QStringLiteral("社内ポータル"), QStringLiteral("仕事"), QStringLiteral("https://example.com/portal"));
    addTemplate(QStringLiteral("ブランドカラー"), QStringLiteral("開発"), QStringLiteral("#1D6FE0"));
    addTemplate(QStringLiteral("SQL: 直近の履歴"), QStringLiteral("開発"),
                QStringLiteral("SELECT id FROM clips WHERE used_at > now() - interval '1 day';"));

    picked = QStringLiteral(OSTREL_TEST_DATA_DIR "/clipy/docker-python-snippets.xml");
    SystemColorScheme system;
    Theme theme(&system);
    // Two passes with the same steps: the light pass writes plain names and the dark pass adds
    // "-dark", e.g. templates-folders.png and templates-folders-dark.png.
    for (const bool dark : {false, true}) {
        theme.setAppearance(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // The theme is applied before any widget of this pass is made, so the new window is built
        // in that pass's appearance.
        theme.applyToApplication(true);
        const QString suffix = dark ? QStringLiteral("-dark") : QString();
        QWidget window;
        window.resize(760, 560);
        // The page is a child of window, so it is destroyed with window at the end of each pass.
        auto *page = new TemplatesView(templatesModel(*model), viewServices(), &window);
        page->setGeometry(0, 0, 760, 560);
        window.show();
        save(&window, QStringLiteral("templates-folders%1.png").arg(suffix));
        page->openFolder(QStringLiteral("メール定型文"));
        save(&window, QStringLiteral("templates-folder%1.png").arg(suffix));
        page->goBack();
        page->setQuery(QStringLiteral("山田"));
        save(&window, QStringLiteral("templates-search%1.png").arg(suffix));
        // "com" matches the portal address and the signature's mail address, so the results show
        // more than one kind of template.
        page->setQuery(QStringLiteral("com"));
        save(&window, QStringLiteral("templates-kinds%1.png").arg(suffix));
        page->setQuery(QStringLiteral("該当なし"));
        save(&window, QStringLiteral("templates-empty%1.png").arg(suffix));
        page->goBack();

        page->openFolder(QStringLiteral("メール定型文"));
        // Row 0 opens the edit sheet; the ASSERT ends the test if it did not open, since the next
        // lines use sheet() directly.
        page->activateRow(0);
        ASSERT_NE(page->sheet(), nullptr);
        save(page->sheet(), QStringLiteral("templates-sheet%1.png").arg(suffix));
        // The sheet is closed and events settled before the editor window appears, so it is not
        // left over in later pictures.
        page->sheet()->cancelAction();
        settleEvents();

        EditorWindowController editor(
            TemplateStore{model->history(), model->editing()}, model->contentFont(),
            Clip::fromText(QStringLiteral("明日の打ち合わせは10時からでお願いします。"), QStringLiteral("test")),
            viewServices());
        editor.bringToFront();
        save(editor.window(), QStringLiteral("templates-editor-window%1.png").arg(suffix));
        // The editor is discarded once the picture is taken.
        editor.discard();

        page->importXML();
        ASSERT_NE(page->review(), nullptr);
        save(page->review(), QStringLiteral("templates-import-review%1.png").arg(suffix));
        // Rejecting the review leaves the import unfinished, so the second pass starts from the
        // same templates.
        page->review()->reject();
        settleEvents();
    }
    // The stylesheet and palette are reset so that later tests in the same process do not inherit
    // the last (dark) pass.
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QPalette());
}

} // namespace
} // namespace ostrel::test
