/*
 * Tests the appearance settings page against a real application model kept in a temporary folder.
 * They check that what the cards, hex field, colour well, pickers and reset button write reaches
 * the preferences, and that preference changes flow back into the widgets. The fixture builds the
 * model first, then a theme whose accent is computed from the model's preferences and a fixed
 * desktop colour, and only then the page, which is given the model's preference state and that
 * theme. Colour dialogs and confirmations go through doubles: the colour stub records what it is
 * offered and returns `chosen`, and the alert presenter answers with a preset button index.
 */
#include "app/views/appearance/AppearancePage.h"

#include "app/kit/theme/Theme.h"
#include "app/model/appmodel/AppModel.h"
#include "app/shell/application/AccentColor.h"
#include "app/views/appearance/AppearanceCards.h"
#include "app/views/appearance/AppearanceTexts.h"
#include "app/views/appearance/ContrastPreview.h"
#include "platform/keystore/fake/MemoryKeyStore.h"
#include "platform/pasteboard/fake/MemoryPasteboard.h"

#include "doubles/ScriptedAlertPresenter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

// A model in a private folder, a theme whose accent is the application's own
// rule, and the page on both.
class AppearancePageTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Stop at once if the folder could not be made, since the model's files and the private
        // application directory both live in it.
        ASSERT_TRUE(dir.isValid());
        AppModel::Services services;
        services.pasteboard = std::make_shared<MemoryPasteboard>();
        services.keyStore = std::make_shared<MemoryKeyStore>();
        services.applicationDirectory = dir.path();
        // Every family counts as installed except "Gone Sans", so the font test can store a family
        // that the picker has no entry for.
        services.fontAvailable = [](const QString &font, double) { return font != QLatin1String("Gone Sans"); };
        model = std::make_unique<AppModel>(std::move(services), dir.filePath(QStringLiteral("check")));
        // The provider reads the model's current preferences and `desktop` on each call, so a
        // later preference change shows in the accent once the theme asks again.
        theme.setAccentProvider([this](bool dark) { return accessibleAccent(model->preferences(), dark, desktop); });
        ViewServices views;
        views.alerts = alerts;
        // Stands in for the colour dialog: it records the colour the page opened it with and
        // returns `chosen`, where an empty optional acts as a cancelled dialog.
        views.chooseColor = [this](QWidget *, const ColorRequest &request) {
            offered = request.initial;
            return chosen;
        };
        // Built last because it needs both the model's preference state and the theme.
        page = std::make_unique<AppearancePage>(model->preferenceState(), theme, views);
        page->resize(760, 1200);
    }

    // Copies the current preferences, lets `edit` change the copy and stores the whole copy, so
    // fields that `edit` leaves alone keep their values.
    void change(const std::function<void(Preferences &)> &edit)
    {
        Preferences next = model->preferences();
        edit(next);
        model->setPreferences(next);
    }

    // Commits a value the way a user does, by typing it and pressing Return; the tests read the
    // model right after, with no event processing in between.
    void submit(const QString &text)
    {
        page->hexField()->setText(text);
        QTest::keyClick(page->hexField(), Qt::Key_Return);
    }

    // Members are destroyed in reverse order, so the page goes before the theme and model it was
    // built on, and the folder goes last, after the model that keeps its files there.
    QTemporaryDir dir;
    QColor desktop = QColor(0x35, 0x84, 0xE4);
    std::unique_ptr<AppModel> model;
    Theme theme{nullptr};
    std::unique_ptr<AppearancePage> page;
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    // What the stubbed colour dialog returns; reset it to act as a cancel.
    std::optional<QColor> chosen;
    // The initial colour of the last colour request, as the stub saw it.
    QColor offered;
};

// For each scheme, the preview's two labels give the mono accent and its ratio, and the swatch
// pixel must match that same hex value.
TEST_F(AppearancePageTest, ContrastPreviewShowsTheMonoAccentAsWindowsDrawItInEachScheme)
{
    struct Case {
        const char *appearance;
        QString value;
        QString ratio;
    };
    // The value label is a four-character prefix followed by the hex, so `mid(4)` of "表示色 #1C1C1C"
    // leaves "#1C1C1C" for the pixel comparison.
    const Case cases[] = {
        {"light", QStringLiteral("表示色 #1C1C1C"), QStringLiteral("文字 17.03 : 1")},
        {"dark", QStringLiteral("表示色 #F5F5F5"), QStringLiteral("文字 19.23 : 1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.appearance);
        // Switching the appearance on the theme alone is enough for the preview to change, with no
        // preference write.
        theme.setAppearance(QString::fromLatin1(c.appearance));
        ContrastPreview *preview = page->contrastPreview();
        EXPECT_EQ(preview->findChild<QLabel *>(QStringLiteral("Ostrel.appearancePage.accentValue"))->text(), c.value);
        EXPECT_EQ(preview->findChild<QLabel *>(QStringLiteral("Ostrel.appearancePage.ratio"))->text(), c.ratio);
        // The swatch is filled with that very colour.
        QWidget *swatch = preview->findChild<QWidget *>(QStringLiteral("Ostrel.appearancePage.swatch"));
        // Renders the swatch offscreen; pixel (14, 14) is taken as lying inside its filled area.
        const QImage grab = swatch->grab().toImage();
        // QColor::name gives lower-case digits, so the name is upper-cased to compare with the
        // label's form.
        EXPECT_EQ(grab.pixelColor(14, 14).name(QColor::HexRgb).toUpper(), c.value.mid(4));
    }
}

// A custom accent is shown after the theme corrects it: both texts are built from the colour
// actually drawn, not from the stored preference.
TEST_F(AppearancePageTest, ContrastPreviewFollowsACustomAccentAfterItsCorrection)
{
    theme.setAppearance(QStringLiteral("light"));
    // A pale yellow is darkened until it reaches 4.5 against the light window grey.
    change([](Preferences &p) {
        p.colorMode = Preferences::ColorMode::custom;
        p.hex = QStringLiteral("#FFFF00");
    });
    // The theme is refreshed after the preference write, so the accent comes from the provider
    // with the new custom hex.
    theme.refresh();
    const QColor drawn = page->contrastPreview()->accent();
    // The stored yellow must not survive as it is, which proves the correction ran.
    EXPECT_NE(drawn.name().toUpper(), QStringLiteral("#FFFF00"));
    EXPECT_EQ(page->contrastPreview()->valueText(), AppearanceTexts::shownColor + drawn.name().toUpper());
    EXPECT_EQ(page->contrastPreview()->ratioText(), AppearanceTexts::ratio(ContrastPreview::textRatio(drawn)));
}

TEST_F(AppearancePageTest, AutomaticThumbnailIsLightLeftOfTheMiddleAndDarkRightOfIt)
{
    // The automatic thumbnail is the light one in its left 58 columns and the dark one in the
    // rest, pixel for pixel within a small tolerance.
    const QImage automatic = AppearanceThumbnail::image(QStringLiteral("system"));
    const QImage light = AppearanceThumbnail::image(QStringLiteral("light"));
    const QImage dark = AppearanceThumbnail::image(QStringLiteral("dark"));
    // 116 × 76, so column 58 is the middle: x = 0 to 57 come from the light thumbnail and x = 58
    // to 115 from the dark one.
    ASSERT_EQ(automatic.size(), QSize(116, 76));
    EXPECT_NE(light, dark);
    for (int y = 0; y < automatic.height(); ++y) {
        for (int x = 0; x < automatic.width(); ++x) {
            const QImage &expected = x < 58 ? light : dark;
            // Gradients under a clip may differ by a rounding step.
            const QRgb a = automatic.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            // Summed absolute difference of red, green and blue; for example, channel gaps of 1, 1
            // and 1 give 3, the largest allowed.
            ASSERT_LE(std::abs(qRed(a) - qRed(e)) + std::abs(qGreen(a) - qGreen(e)) + std::abs(qBlue(a) - qBlue(e)), 3)
                << x << "," << y;
        }
    }
    // Light is light and dark is dark, on the panel.
    EXPECT_GT(qGray(light.pixel(80, 60)), 200);
    // Point (80, 60) lies in the right half, so it also checks the dark part of the automatic
    // thumbnail's source.
    EXPECT_LT(qGray(dark.pixel(80, 60)), 60);
}

TEST_F(AppearancePageTest, SelectedCardIsCheckedSaysSoAndHasTheThickBorder)
{
    // Selects the system card through the model, so the cards follow a preference change.
    change([](Preferences &p) { p.appearance = Preferences::Appearance::system; });
    page->show();
    // The window text colour is the ink the selected card's thick border is expected to use.
    const QColor ink = page->palette().color(QPalette::WindowText);
    for (AppearanceCard *card : page->cards()->cards()) {
        SCOPED_TRACE(card->value().toStdString());
        const bool selected = card->value() == QLatin1String("system");
        EXPECT_EQ(card->objectName(), QStringLiteral("Ostrel.appearance.") + card->value());
        EXPECT_EQ(card->isChecked(), selected);
        EXPECT_EQ(card->accessibleDescription(), selected ? AppearanceTexts::selected : QString());
        const QImage grab = card->grab().toImage();
        const QRectF frame = card->frameRect();
        const int y = int(frame.center().y());
        // Two pixels in from the frame's left edge: inside a 3 px line, outside a 1 px one.
        const QColor at = grab.pixelColor(int(frame.left()) + 2, y);
        if (selected)
            EXPECT_EQ(at.rgb(), ink.rgb());
        else
            EXPECT_NE(at.rgb(), ink.rgb());
    }
}

TEST_F(AppearancePageTest, OnlyTheThreeCardsCarryTheAppearanceIdentifierPrefix)
{
    // Collects every descendant whose name has the appearance prefix, so any other widget named
    // that way would show up as an extra entry.
    QStringList names;
    for (const QObject *object : page->findChildren<QObject *>()) {
        if (object->objectName().startsWith(QLatin1String("Ostrel.appearance.")))
            names << object->objectName();
    }
    // Sorted because findChildren gives no order the test can rely on.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Ostrel.appearance.dark"), QStringLiteral("Ostrel.appearance.light"),
                           QStringLiteral("Ostrel.appearance.system")}));
}

TEST_F(AppearancePageTest, PressingACardWritesItsValueAndAnUnknownValueMarksNone)
{
    // Index 1 is the dark card, as the model check below confirms.
    AppearanceCard *dark = page->cards()->cards().at(1);
    QTest::mouseClick(dark, Qt::LeftButton, {}, dark->rect().center());
    EXPECT_EQ(model->preferences().appearance, Preferences::Appearance::dark);
    EXPECT_TRUE(dark->isChecked());
    // Pressing it again keeps it selected.
    QTest::mouseClick(dark, Qt::LeftButton, {}, dark->rect().center());
    // The card acts like a radio button, not a checkbox: a second press does not clear it.
    EXPECT_TRUE(dark->isChecked());
    EXPECT_EQ(model->preferences().appearance, Preferences::Appearance::dark);
    // A value no card has leaves every card unchecked, and nothing is written to the model.
    page->cards()->setSelection(QStringLiteral("sepia"));
    for (AppearanceCard *card : page->cards()->cards())
        EXPECT_FALSE(card->isChecked());
}

TEST_F(AppearancePageTest, HexFieldAcceptsOnlyAHashAndSixDigitsAndStoresThemUpperCase)
{
    // Custom mode is set first, so the hex field is in use.
    change([](Preferences &p) {
        p.colorMode = Preferences::ColorMode::custom;
        p.hex = QStringLiteral("#123456");
    });
    struct Case {
        QString input;
        std::optional<QString> stored; // nothing: refused
    };
    const Case cases[] = {
        {QStringLiteral("#1d1d1d"), QStringLiteral("#1D1D1D")},
        {QStringLiteral("#aBcDeF"), QStringLiteral("#ABCDEF")},
        {QStringLiteral("1D1D1D"), std::nullopt},
        {QStringLiteral("#1D1D1"), std::nullopt},
        {QStringLiteral("#1D1D1D1"), std::nullopt},
        {QStringLiteral("#1D1D1G"), std::nullopt},
        {QStringLiteral(" #1D1D1D"), std::nullopt},
        {QStringLiteral("#1D1D1D "), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        // Each case starts from the same stored "#123456", so a refused input can be told apart
        // from an accepted one.
        change([](Preferences &p) { p.hex = QStringLiteral("#123456"); });
        submit(c.input);
        if (c.stored) {
            EXPECT_EQ(model->preferences().hex, *c.stored);
            // An accepted value is written back into the field in its upper-case form, for example
            // "#aBcDeF" becomes "#ABCDEF".
            EXPECT_EQ(page->hexField()->text(), *c.stored);
            EXPECT_TRUE(page->hexError()->text().isEmpty());
            EXPECT_TRUE(page->hexError()->isHidden());
        } else {
            EXPECT_EQ(model->preferences().hex, QStringLiteral("#123456"));
            EXPECT_EQ(page->hexField()->text(), c.input); // the draft stays
            EXPECT_EQ(page->hexError()->text(), AppearanceTexts::hexError);
            EXPECT_FALSE(page->hexError()->isHidden());
        }
    }
    // A good value after a refused one removes the message.
    submit(QStringLiteral("nope"));
    submit(QStringLiteral("#00ff00"));
    EXPECT_TRUE(page->hexError()->text().isEmpty());
}

TEST_F(AppearancePageTest, ColourWellRoundsEachChannelAndTheFieldFollows)
{
    // A custom colour is stored first, so each chosen colour replaces a known value.
    change([](Preferences &p) {
        p.colorMode = Preferences::ColorMode::custom;
        p.hex = QStringLiteral("#102030");
    });
    struct Case {
        QColor chosen;
        QString stored;
    };
    // Each channel is scaled to 0 to 255 and rounded. For 0.5, 0.2 and 0.999 that gives 127.5 to
    // 128 (80), 51 (33) and 254.7 to 255 (FF). For 0.0019 and 0.0021, 0.48 rounds to 0 and 0.54
    // rounds to 1.
    const Case cases[] = {
        {QColor::fromRgbF(0.5f, 0.2f, 0.999f), QStringLiteral("#8033FF")}, // 127.5 rounds up
        {QColor::fromRgbF(0.0f, 0.0019f, 0.0021f), QStringLiteral("#000001")},
        {QColor(Qt::white), QStringLiteral("#FFFFFF")},
        {QColor::fromHsvF(0.0f, 1.0f, 1.0f), QStringLiteral("#FF0000")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        chosen = c.chosen;
        // The click opens the stubbed dialog, which returns `chosen` at once.
        QTest::mouseClick(page->colorWell(), Qt::LeftButton);
        EXPECT_EQ(model->preferences().hex, c.stored);
        EXPECT_EQ(page->hexField()->text(), c.stored);
    }
    // The well offers the stored colour; cancelling keeps everything.
    chosen.reset();
    page->hexField()->setText(QStringLiteral("draft"));
    QTest::mouseClick(page->colorWell(), Qt::LeftButton);
    EXPECT_EQ(offered, QColor(Qt::red));
    EXPECT_EQ(model->preferences().hex, QStringLiteral("#FF0000"));
    EXPECT_EQ(page->hexField()->text(), QStringLiteral("draft"));
}

TEST_F(AppearancePageTest, CustomRowsShowOnlyForTheCustomModeAndTheColourStays)
{
    // Shown, because the custom rows are checked with isVisible, which is false for any widget
    // whose window is hidden.
    page->show();
    struct Case {
        int index;
        Preferences::ColorMode mode;
        bool rows;
    };
    // Combo index 0 is mono, 1 system and 2 custom; custom is visited twice, so the rows come back
    // after being hidden.
    const Case cases[] = {{2, Preferences::ColorMode::custom, true},
                          {0, Preferences::ColorMode::mono, false},
                          {1, Preferences::ColorMode::system, false},
                          {2, Preferences::ColorMode::custom, true}};
    change([](Preferences &p) { p.hex = QStringLiteral("#336699"); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        page->colorMode()->setCurrentIndex(c.index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice,
        // so the test emits it as a user's pick would.
        Q_EMIT page->colorMode()->activated(c.index);
        EXPECT_EQ(model->preferences().colorMode, c.mode);
        EXPECT_EQ(page->customRows()->isVisible(), c.rows);
        // Switching modes never touches the stored custom colour.
        EXPECT_EQ(model->preferences().hex, QStringLiteral("#336699"));
    }
    EXPECT_EQ(page->hexField()->text(), QStringLiteral("#336699"));
}

TEST_F(AppearancePageTest, FontPickerListsSystemFirstAndAMissingFamilySelectsNothing)
{
    // "system" leads and the rest are sorted by code point, not by locale: 'B' (0x42) before 'a'
    // (0x61) before 'b' (0x62) before 'Ä' (0xC4). Names that differ only in case are both kept.
    EXPECT_EQ(AppearancePage::fontEntries(
                  {QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("Ä")}),
              (QStringList{QStringLiteral("system"), QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b"),
                           QStringLiteral("Ä")}));
    QComboBox *fonts = page->fontPicker();
    ASSERT_GE(fonts->count(), 1);
    EXPECT_EQ(fonts->itemText(0), AppearanceTexts::systemFont);
    EXPECT_EQ(fonts->currentIndex(), 0);
    change([](Preferences &p) { p.font = QStringLiteral("Gone Sans"); });
    // A family with no entry selects nothing in the picker, yet the stored preference is kept as
    // it is.
    EXPECT_EQ(fonts->currentIndex(), -1);
    EXPECT_EQ(model->preferences().font, QStringLiteral("Gone Sans"));
    // The size picker and the sample follow the size.
    struct Size {
        int index;
        double points;
    };
    // Size picker index 0 is 13 points, 1 is 14 and 2 is 16; the sample's pixel size is the point
    // value truncated.
    for (const Size s : {Size{0, 13}, Size{2, 16}, Size{1, 14}}) {
        Q_EMIT page->sizePicker()->activated(s.index);
        EXPECT_EQ(model->preferences().fontSize, s.points);
        EXPECT_EQ(page->sample()->font().pixelSize(), int(s.points));
    }
    change([](Preferences &p) { p.fontSize = 20; });
    // A size with no entry leaves the size picker with no current item.
    EXPECT_EQ(page->sizePicker()->currentIndex(), -1);
}

TEST_F(AppearancePageTest, ResetRestoresTheFiveDefaultsOnlyAfterConfirmation)
{
    // Six fields are changed, but only five should return to their defaults; maxCount is the
    // control.
    change([](Preferences &p) {
        p.appearance = Preferences::Appearance::dark;
        p.colorMode = Preferences::ColorMode::custom;
        p.hex = QStringLiteral("#ABCDEF");
        p.font = QStringLiteral("Gone Sans");
        p.fontSize = 16;
        p.maxCount = 77;
    });
    // A refused draft is left in the field, so the reset must also replace it.
    submit(QStringLiteral("bad"));
    // Button 1 is the cancel button, as the button list checked below shows, so this first press
    // only asks.
    alerts->answer(1);
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, AppearanceTexts::resetQuestion);
    EXPECT_EQ(alerts->shown[0].buttons, (QStringList{AppearanceTexts::resetConfirm, AppearanceTexts::cancel}));
    // The default button is index 1, cancel, so an accidental Return does not reset.
    EXPECT_EQ(alerts->shown[0].defaultButton, 1);
    EXPECT_EQ(model->preferences().appearance, Preferences::Appearance::dark);
    EXPECT_EQ(model->preferences().hex, QStringLiteral("#ABCDEF"));

    // Now confirm with button 0.
    alerts->answer(0);
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    const Preferences &p = model->preferences();
    EXPECT_EQ(p.appearance, Preferences::Appearance::system);
    EXPECT_EQ(p.colorMode, Preferences::ColorMode::mono);
    EXPECT_EQ(p.hex, QStringLiteral("#1D1D1D"));
    EXPECT_EQ(p.font, QStringLiteral("system"));
    EXPECT_EQ(p.fontSize, 14.0);
    // maxCount is not one of the five defaults and keeps 77.
    EXPECT_EQ(p.maxCount, 77);
    EXPECT_EQ(page->hexField()->text(), QStringLiteral("#1D1D1D"));
    // Card index 2 is the system card, matching the restored appearance.
    EXPECT_TRUE(page->cards()->cards().at(2)->isChecked());
}

// How fast this is, is measured by the settings benchmark
// (BM_AppearancePageTwoThousandFamilies).
TEST_F(AppearancePageTest, PageWithTwoThousandFamiliesListsThemSortedAndFollowsASchemeSwitch)
{
    QStringList families;
    // 7919 shares no factor with 2000 (it is divisible by neither 2 nor 5), so `i * 7919 % 2000`
    // visits each of 0 to 1999 exactly once, in shuffled order. For example, i = 1 gives 1919.
    for (int i = 0; i < 2000; ++i)
        families << QStringLiteral("Family %1").arg((i * 7919) % 2000, 4, 10, QLatin1Char('0'));
    // A second page with an explicit family list and no services, built on the same model and
    // theme.
    AppearancePage another(model->preferenceState(), theme, ViewServices{}, families);
    another.resize(760, 900);
    // Grabbing forces layout and painting before the picker and preview are read.
    another.grab();
    // Entry 0 is the system font, so the first family in sorted order sits at index 1.
    EXPECT_EQ(another.fontPicker()->itemText(1), QStringLiteral("Family 0000"));
    EXPECT_EQ(another.fontPicker()->count() - 1, 2000);

    // Switching the scheme and the accent: the theme's palette and styles, then one full repaint.
    change([](Preferences &p) {
        p.appearance = Preferences::Appearance::dark;
        p.colorMode = Preferences::ColorMode::custom;
    });
    theme.setAppearance(QStringLiteral("dark"));
    // Applies the theme to the whole application and then repaints, so the preview must show the
    // theme's new accent.
    theme.applyToApplication(true);
    another.grab();
    EXPECT_EQ(another.contrastPreview()->accent(), theme.colors().accent);
}

} // namespace
} // namespace ostrel::test
