/*
 * Tests for the settings pages, each built over the fixture's model and services and driven the
 * way a user would drive it, then checked through the model's preferences, through stored() (which
 * reads the settings back from the store) and through what the page shows. Controls are found by
 * object name through child, so a renamed control fails the tests that use it. alerts answers the
 * next dialog with a preset button index. scheduler->advance moves the clock behind a page's
 * periodic refresh. services holds function hooks, and each test sets the hooks it needs before it
 * builds the page.
 */
#include "PagesFixture.h"

#include "app/kit/forms/SettingsForm.h"
#include "app/model/agent/TemplateAgentController.h"
#include "app/model/appmodel/CaptureSession.h"
#include "app/model/appmodel/ClipEditing.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/appmodel/SettingsPageRequest.h"
#include "app/views/settingsframe/SettingsFrame.h"
#include "app/views/settingspages/SettingsTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// findChild searches all descendants, not only direct children. EXPECT_NE records a missing name
// but lets the test go on, so a caller that must stop on a missing control adds its own ASSERT_NE.
template <typename T>
T *child(QWidget &page, const QString &name)
{
    T *found = page.findChild<T *>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Types into a stepper and presses Enter, as a user does.
void typeInto(GridStepper *stepper, int value)
{
    // The stepper's first QLineEdit descendant is the field that gets typed into. selectAll makes
    // the typed digits replace the current text instead of being appended to it. ASSERT_NE in a
    // void helper only returns from the helper.
    auto *edit = stepper->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    // The digits go to the edit one key at a time, while Return goes to the stepper itself rather
    // than to the edit.
    QTest::keyClicks(edit, QString::number(value));
    QTest::keyClick(stepper, Qt::Key_Return);
}

void clickCombo(QComboBox *combo, int index)
{
    // setCurrentIndex alone emits currentIndexChanged but not activated, which Qt emits only for a
    // user's choice. Emitting activated by hand makes a page that listens to activated react as if
    // the user had picked the item.
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// Gives the encoded form of a whole Preferences, used only in failure messages so that a mismatch
// prints every field.
std::string text(const Preferences &p) { return p.encoded().toStdString(); }

// One row of the control table. page builds a fresh page, control is the object name looked up on
// it, act drives that control, and expected applies the one change the act should make to a copy
// of the defaults.
struct ControlCase {
    const char *name;
    std::function<QWidget *(AppModel &, const SettingsPageServices &)> page;
    QString control;
    std::function<void(QWidget *)> act;
    std::function<void(Preferences &)> expected;
};

// Page factories with the signature ControlCase::page expects. Each returns a new unparented
// widget that the caller owns. menuBar and advanced ignore the services.
QWidget *general(AppModel &m, const SettingsPageServices &s)
{
    return new GeneralPage(m.preferenceState(), m.history(), m.palette(), s);
}
QWidget *privacy(AppModel &m, const SettingsPageServices &s)
{
    return new PrivacyPage(m.preferenceState(), m.history(), m.editing(), s);
}
QWidget *recognition(AppModel &m, const SettingsPageServices &s)
{
    return new RecognitionPage(m.preferenceState(), m.capture(), s);
}
QWidget *menuBar(AppModel &m, const SettingsPageServices &) { return new MenuBarPage(m.preferenceState()); }
QWidget *advanced(AppModel &m, const SettingsPageServices &)
{
    return new AdvancedPage(m.preferenceState(), m.agents());
}

// The static_cast assumes the control is a button. Only cases whose control toggles on a click use
// it.
void click(QWidget *w) { static_cast<QAbstractButton *>(w)->click(); }

// An empty subclass of the pages fixture, so these tests are grouped under their own name.
class SettingsPagesTest : public PagesFixture {};

TEST_F(SettingsPagesTest, EveryControlWritesExactlyItsOnePreferenceAndItSurvivesReopeningTheStore)
{
    // Click cases invert a default, so the expected value is the opposite of it: expire turns
    // false and paused turns true. Combo cases pair an index with a stored value, for example
    // index 4 of the block size combo with historyGroupSize 50, and index 2 of the link preview
    // combo with LinkPreview::off.
    const QList<ControlCase> cases{
        {"max count", general, QStringLiteral("general.maxCount"),
         [](QWidget *w) { typeInto(static_cast<GridStepper *>(w), 240); }, [](Preferences &p) { p.maxCount = 240; }},
        {"days", general, QStringLiteral("general.days"),
         [](QWidget *w) { typeInto(static_cast<GridStepper *>(w), 7); }, [](Preferences &p) { p.days = 7; }},
        {"size", general, QStringLiteral("general.maxMiB"),
         [](QWidget *w) { typeInto(static_cast<GridStepper *>(w), 150); }, [](Preferences &p) { p.maxMiB = 150; }},
        {"block size", general, QStringLiteral("general.groupSize"),
         [](QWidget *w) { clickCombo(static_cast<QComboBox *>(w), 4); },
         [](Preferences &p) { p.historyGroupSize = 50; }},
        {"expire", general, QStringLiteral("general.expire"), click, [](Preferences &p) { p.expire = false; }},
        {"move to front", general, QStringLiteral("general.moveToFront"), click,
         [](Preferences &p) { p.moveToFront = false; }},
        {"deduplicate", general, QStringLiteral("general.deduplicate"), click,
         [](Preferences &p) { p.deduplicate = false; }},
        {"link preview", privacy, QStringLiteral("privacy.linkPreview"),
         [](QWidget *w) { clickCombo(static_cast<QComboBox *>(w), 2); },
         [](Preferences &p) { p.linkPreview = Preferences::LinkPreview::off; }},
        {"paused", privacy, QStringLiteral("privacy.paused"), click, [](Preferences &p) { p.paused = true; }},
        {"ocr", recognition, QStringLiteral("recognition.ocrEnabled"), click,
         [](Preferences &p) { p.ocrEnabled = false; }},
        {"language", recognition, QStringLiteral("recognition.language"),
         [](QWidget *w) { clickCombo(static_cast<QComboBox *>(w), 1); },
         [](Preferences &p) { p.ocrLanguage = Preferences::OcrLanguage::english; }},
        {"correction", recognition, QStringLiteral("recognition.correction"), click,
         [](Preferences &p) { p.correction = true; }},
        {"lines", recognition, QStringLiteral("recognition.preserveLines"), click,
         [](Preferences &p) { p.preserveLines = false; }},
        {"ocr image", recognition, QStringLiteral("recognition.saveOCRImage"), click,
         [](Preferences &p) { p.saveOCRImage = true; }},
        {"qr", recognition, QStringLiteral("recognition.qrEnabled"), click,
         [](Preferences &p) { p.qrEnabled = false; }},
        {"icon", menuBar, QStringLiteral("menubar.showIcon"), click, [](Preferences &p) { p.showIcon = false; }},
        {"kind url", advanced, QStringLiteral("advanced.kind.url"), click,
         [](Preferences &p) { p.enabledTypes.remove(QStringLiteral("url")); }},
        {"title length", advanced, QStringLiteral("advanced.titleLength"),
         [](QWidget *w) { typeInto(static_cast<GridStepper *>(w), 60); }, [](Preferences &p) { p.titleLength = 60; }},
        {"numbers", advanced, QStringLiteral("advanced.showNumbers"), click,
         [](Preferences &p) { p.showNumbers = false; }},
        {"auto preview", advanced, QStringLiteral("advanced.previewAutomatically"), click,
         [](Preferences &p) { p.previewAutomatically = false; }},
        {"image preview", advanced, QStringLiteral("advanced.previewImages"), click,
         [](Preferences &p) { p.previewImages = false; }},
    };
    for (const ControlCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the stored defaults.
        model->setPreferences(Preferences());
        // expected starts from what the model holds after the reset, so only the case's own edit
        // separates it from the current state.
        Preferences expected = model->preferences();
        c.expected(expected);
        // Each case gets a new page, destroyed at the end of the iteration, so earlier signal
        // connections cannot add writes.
        std::unique_ptr<QWidget> page(c.page(*model, services));
        page->show();
        QWidget *control = child<QWidget>(*page, c.control);
        ASSERT_NE(control, nullptr);
        // The spy starts after the page is built, so anything written while the page is set up is
        // not counted. Only the act is measured.
        QSignalSpy changes(model.get(), &AppModel::preferencesChanged);
        c.act(control);
        // Exactly one preferencesChanged per act: a control that writes twice, or writes nothing,
        // fails here.
        EXPECT_EQ(changes.size(), 1) << "one write";
        // The whole Preferences is compared, so a control that also changes some other field fails
        // this check.
        EXPECT_TRUE(model->preferences() == expected) << text(model->preferences());
        // Reading back from the store shows that the single write reached it, not only the model
        // in memory.
        EXPECT_TRUE(stored() == expected) << text(stored());
    }
}

TEST_F(SettingsPagesTest, SteppersKeepTheirValuesOnTheGridWithinTheRange)
{
    // One stepper case: the value entered, the Preferences field it lands in (a pointer to
    // member), and the value expected after snapping and clamping.
    struct Case {
        const char *name;
        QString control;
        int value;
        qint64 Preferences::*field;
        qint64 expected;
        // typed defaults to true. Cases above the range set false and call setValue, because
        // typing will not take digits beyond the range.
        bool typed = true; // else set as the arrows and the wheel do (typing refuses digits beyond the range)
    };
    // Worked values: an off-grid count snaps to the nearest grid point (25 gives 20, 131 gives
    // 140). A value below the range becomes its minimum (5 gives 20, 0 days gives 1), and one
    // above it becomes its maximum (5000 gives 2000, 400 days gives 365).
    const Case cases[] = {
        {"count off grid", QStringLiteral("general.maxCount"), 25, &Preferences::maxCount, 20},
        {"count rounds up", QStringLiteral("general.maxCount"), 131, &Preferences::maxCount, 140},
        {"count below", QStringLiteral("general.maxCount"), 5, &Preferences::maxCount, 20},
        {"count above", QStringLiteral("general.maxCount"), 5000, &Preferences::maxCount, 2000, false},
        {"size off grid", QStringLiteral("general.maxMiB"), 120, &Preferences::maxMiB, 100},
        {"size above", QStringLiteral("general.maxMiB"), 9999, &Preferences::maxMiB, 2000, false},
        {"days above", QStringLiteral("general.days"), 400, &Preferences::days, 365, false},
        {"days below", QStringLiteral("general.days"), 0, &Preferences::days, 1},
        {"title off grid", QStringLiteral("advanced.titleLength"), 45, &Preferences::titleLength, 50},
        {"title below", QStringLiteral("advanced.titleLength"), 3, &Preferences::titleLength, 20},
        {"title above", QStringLiteral("advanced.titleLength"), 250, &Preferences::titleLength, 100, false},
    };
    // Both pages are built once and shared by all cases. Each case ends with its control holding
    // its own expected value, so the order of the cases does not matter.
    GeneralPage generalPage(preferences(), model->history(), model->palette(), services);
    AdvancedPage advancedPage(preferences(), model->agents());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The object-name prefix picks the page: names starting with "general" are on the general
        // page, all others on the advanced page.
        QWidget &page = c.control.startsWith(QStringLiteral("general")) ? static_cast<QWidget &>(generalPage)
                                                                        : static_cast<QWidget &>(advancedPage);
        auto *stepper = child<GridStepper>(page, c.control);
        ASSERT_NE(stepper, nullptr);
        QSignalSpy changes(model.get(), &AppModel::preferencesChanged);
        if (c.typed)
            typeInto(stepper, c.value);
        else
            stepper->setValue(c.value);
        // The model, the store and the widget must all hold the same snapped value, so the stepper
        // cannot show one number while saving another.
        EXPECT_EQ(model->preferences().*c.field, c.expected);
        EXPECT_EQ(stored().*c.field, c.expected);
        EXPECT_EQ(stepper->value(), c.expected);
    }
    // The arrows move by the step.
    auto *count = child<GridStepper>(generalPage, QStringLiteral("general.maxCount"));
    // The stepUp checks start from the defaults. One step from there gives 120, and at the maximum
    // of 2000 a step up stays at 2000.
    model->setPreferences(Preferences());
    count->stepUp();
    EXPECT_EQ(model->preferences().maxCount, 120);
    count->setValue(2000);
    count->stepUp();
    EXPECT_EQ(model->preferences().maxCount, 2000);
}

TEST_F(SettingsPagesTest, TheAgeStepperIsDisabledWithoutAutomaticDeletionAndKeepsItsValue)
{
    // Clicking general.expire turns automatic deletion off. The days stepper then becomes
    // disabled, but both the widget and the stored preference keep 30.
    GeneralPage page(preferences(), model->history(), model->palette(), services);
    auto *days = child<GridStepper>(page, QStringLiteral("general.days"));
    child<QCheckBox>(page, QStringLiteral("general.expire"))->click();
    EXPECT_FALSE(days->isEnabled());
    EXPECT_EQ(days->value(), 30);
    EXPECT_EQ(model->preferences().days, 30);
}

TEST_F(SettingsPagesTest, AStoredBlockSizeOffTheChoicesShowsTwentyAndChoosingOneResetsTheBlock)
{
    // A stored group size of 7 matches none of the combo's items. The combo then shows the 20
    // item, while the model still holds 7.
    Preferences p = model->preferences();
    p.historyGroupSize = 7;
    model->setPreferences(p);
    addHistory(30);
    GeneralPage page(preferences(), model->history(), model->palette(), services);
    auto *combo = child<QComboBox>(page, QStringLiteral("general.groupSize"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("20件"));
    // Moving the palette to history page 2 first gives the block reset something to undo. The
    // ASSERT_NE makes sure the page really moved, so the later check for page 0 means something.
    model->palette().changeHistoryPage(2);
    ASSERT_NE(model->palette().quickGrouping().page(), 0);
    // Choosing index 0 stores 5 and brings the palette's grouping back to page 0.
    clickCombo(combo, 0);
    EXPECT_EQ(model->preferences().historyGroupSize, 5);
    EXPECT_EQ(model->palette().quickGrouping().page(), 0);
}

TEST_F(SettingsPagesTest, ApplyingTheLimitsAsksFirstAndCancelDeletesNothing)
{
    addHistory(30);
    GeneralPage page(preferences(), model->history(), model->palette(), services);
    // Typing 20 over 30 items changes only the limit. Items are deleted only by the confirmed
    // apply button below.
    typeInto(child<GridStepper>(page, QStringLiteral("general.maxCount")), 20);
    EXPECT_EQ(model->editing().historyCount(), 30) << "lowering the limit deletes nothing by itself";

    // In this dialog 適用 is button 0 and キャンセル is button 1. alerts->answer sets the index the next
    // alert returns.
    alerts->answer(1); // キャンセル
    child<QPushButton>(page, QStringLiteral("general.applyLimits"))->click();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, QStringLiteral("履歴の保存上限を適用しますか？"));
    EXPECT_EQ(alerts->shown[0].informativeText,
              QStringLiteral("上限を超えた履歴は削除されます。テンプレートは残ります。"));
    EXPECT_EQ(alerts->shown[0].buttons, (QStringList{QStringLiteral("適用"), QStringLiteral("キャンセル")}));
    EXPECT_EQ(model->editing().historyCount(), 30);

    // A dismissed dialog (no button index) leaves all 30 items, like a cancel.
    alerts->answer(std::nullopt); // dismissed
    child<QPushButton>(page, QStringLiteral("general.applyLimits"))->click();
    EXPECT_EQ(model->editing().historyCount(), 30);

    // Confirming applies the limit of 20, deleting the 10 oldest-counted items beyond it.
    alerts->answer(0); // 適用
    child<QPushButton>(page, QStringLiteral("general.applyLimits"))->click();
    EXPECT_EQ(model->editing().historyCount(), 20);
}

// While the limits stand in for settings that could not be read, the page says
// they are not applied yet; another setting leaves them so, and a limit the
// user sets or the confirmed 「今の上限を適用…」 applies the limits shown.
TEST_F(SettingsPagesTest, LimitsStandingInForUnreadSettingsAreSaidUntilTheUserSetsOrConfirmsThem)
{
    // Each case sets the limits one way. kept is how many of the 110 items remain afterwards: a
    // confirmed apply of the limit shown leaves 100, and typing 80 leaves 80.
    const struct {
        const char *title;
        std::function<void(GeneralPage &)> set;
        int kept;
    } cases[] = {
        {"the limits shown confirmed",
         [this](GeneralPage &page) {
             // Button 0 is 適用 in the apply dialog.
             alerts->answer(0); // 適用
             child<QPushButton>(page, QStringLiteral("general.applyLimits"))->click();
         },
         100},
        {"a limit set",
         [](GeneralPage &page) { typeInto(child<GridStepper>(page, QStringLiteral("general.maxCount")), 80); }, 80},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        // Tops the history up to exactly 110, whatever the previous case left. The first case adds
        // 110; the second adds 10 after the first case kept 100.
        addHistory(110 - int(model->editing().historyCount()));
        // Loading defaults with Unread::recordUnreadable marks the limits as not read from the
        // store. That mark is what makes the page show the general.limitsStandIn note.
        preferences().load(Preferences(), SettingsStore::Unread::recordUnreadable, std::nullopt);
        GeneralPage page(preferences(), model->history(), model->palette(), services);
        page.show();
        const QLabel *note = child<QLabel>(page, QStringLiteral("general.limitsStandIn"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(), SettingsTexts::limitsStandIn);

        // An unrelated toggle and a cancelled apply must both leave the note shown. The prune
        // right after shows that nothing beyond 110 is deleted while the mark stands.
        child<QCheckBox>(page, QStringLiteral("general.moveToFront"))->click();
        alerts->answer(1); // キャンセル
        child<QPushButton>(page, QStringLiteral("general.applyLimits"))->click();
        model->history().prune();
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(model->editing().historyCount(), 110);
        // Saving and reopening the settings file shows that the mark is stored with the
        // preferences, not only held in memory.
        model->savePendingPreferences();
        {
            auto reopened = SettingsStore::openFile(settingsPath());
            reopened->loadPreferences();
            EXPECT_EQ(reopened->limitsStandIn(), SettingsStore::Unread::recordUnreadable)
                << "stored with the mark that its limits stand in";
        }

        // No control moves under the pointer as the note goes; its place
        // closes when the page is shown again.
        const auto laidOut = [&page](const char *name) {
            // Posted LayoutRequest events are flushed first, so the positions read are the ones
            // after the last change has been laid out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return child<QWidget>(page, QString::fromLatin1(name))->mapTo(&page, QPoint());
        };
        // The positions are recorded while the note is shown and compared after it hides, so a
        // control under the pointer does not jump while the page stays open.
        const QPoint toggle = laidOut("general.expire");
        const QPoint button = laidOut("general.applyLimits");
        // Either the confirmed apply or a typed limit clears the mark. The prune then runs with
        // the limits now in force.
        c.set(page);
        model->history().prune();
        EXPECT_FALSE(note->isVisible());
        EXPECT_EQ(laidOut("general.expire"), toggle);
        EXPECT_EQ(laidOut("general.applyLimits"), button);
        // Hiding and showing the page again lets the layout close the note's space, so
        // general.expire now sits higher than it did before.
        page.hide();
        page.show();
        EXPECT_FALSE(note->isVisible());
        EXPECT_LT(laidOut("general.expire").y(), toggle.y());
        EXPECT_EQ(model->editing().historyCount(), c.kept);
        model->savePendingPreferences();
        auto reopened = SettingsStore::openFile(settingsPath());
        reopened->loadPreferences();
        // After saving, the reopened store no longer carries the mark.
        EXPECT_FALSE(reopened->limitsStandIn().has_value());
    }
}

TEST_F(SettingsPagesTest, ClearingTheHistoryAsksWithTheCountAndCancelKeepsEverything)
{
    // With an empty history the clear button starts disabled.
    PrivacyPage page(preferences(), model->history(), model->editing(), services);
    auto *clear = child<QPushButton>(page, QStringLiteral("privacy.clearHistory"));
    EXPECT_FALSE(clear->isEnabled()) << "nothing to clear";
    addHistory(12);
    // A template clip is committed beside the 12 history items. It is not counted in the dialog's
    // number and it survives the clear.
    QList<Clip> withTemplate = model->clips();
    Clip kept = Clip::fromText(QStringLiteral("template"), QString());
    kept.isTemplate = true;
    withTemplate.append(kept);
    ASSERT_TRUE(model->commit(withTemplate));
    EXPECT_TRUE(clear->isEnabled());

    // This dialog orders its buttons the other way round from the limits dialog: キャンセル is index 0
    // and the destructive button is index 1, so index 0 cancels here.
    alerts->answer(0); // キャンセル
    clear->click();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].message, QStringLiteral("履歴12件を消去しますか？"));
    EXPECT_EQ(alerts->shown[0].buttons, (QStringList{QStringLiteral("キャンセル"), QStringLiteral("履歴を消去")}));
    EXPECT_EQ(alerts->shown[0].destructiveButton, 1);
    EXPECT_EQ(model->editing().historyCount(), 12);

    // Index 1 clears the history. Only the template remains, and with no history left the button
    // turns disabled again.
    alerts->answer(1);
    clear->click();
    EXPECT_EQ(model->editing().historyCount(), 0);
    ASSERT_EQ(model->clips().size(), 1);
    EXPECT_TRUE(model->clips().first().isTemplate);
    EXPECT_FALSE(clear->isEnabled());
}

TEST_F(SettingsPagesTest, ExcludedApplicationsAreAddedOnceTrimmedAndRemovedEverywhere)
{
    QStringList offered;
    std::optional<QString> answer;
    // The class list deliberately holds firefox twice, so the test can check that the chooser is
    // offered each name once, in first-seen order.
    services.applicationClasses = [] {
        return QStringList{QStringLiteral("firefox"), QStringLiteral("Gnome-terminal"), QStringLiteral("firefox")};
    };
    // The hook records what the page offers and returns whatever answer the add helper has set; an
    // empty optional stands for a cancelled chooser.
    services.chooseApplication = [&](QWidget *, const ApplicationRequest &request) {
        offered = request.candidates;
        return answer;
    };
    PrivacyPage page(preferences(), model->history(), model->editing(), services);
    auto add = [&](std::optional<QString> typed) {
        answer = std::move(typed);
        child<QPushButton>(page, QStringLiteral("privacy.addApplication"))->click();
    };
    // The name is trimmed before it is stored, so it is saved as KeePassXC.
    add(QStringLiteral("  KeePassXC "));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("firefox"), QStringLiteral("Gnome-terminal")}));
    // A duplicate, a cancel, a blank name and a name holding a newline are all refused, so of
    // these only the later firefox is added.
    add(QStringLiteral("KeePassXC")); // already there
    add(std::nullopt); // cancelled
    add(QStringLiteral("   ")); // nothing typed
    add(QStringLiteral("bad\nname")); // a control character
    add(QStringLiteral("firefox"));
    EXPECT_EQ(model->preferences().excludedApps, (QStringList{QStringLiteral("KeePassXC"), QStringLiteral("firefox")}));
    EXPECT_EQ(stored().excludedApps, model->preferences().excludedApps);
    // The page draws one privacy.remove button per excluded name.
    EXPECT_EQ(page.findChildren<QPushButton *>(QStringLiteral("privacy.remove")).size(), 2);

    // "解除" removes every copy of the name, keeping the others in order.
    Preferences p = model->preferences();
    // The list is set with firefox twice, so the test can show that one remove button drops every
    // copy of the name.
    p.excludedApps = {QStringLiteral("a"), QStringLiteral("firefox"), QStringLiteral("b"), QStringLiteral("firefox")};
    model->setPreferences(p);
    const auto removes = page.findChildren<QPushButton *>(QStringLiteral("privacy.remove"));
    ASSERT_EQ(removes.size(), 4);
    // removes[1] belongs to the first firefox. Both copies go, and a and b keep their order.
    removes[1]->click();
    EXPECT_EQ(model->preferences().excludedApps, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(stored().excludedApps, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(SettingsPagesTest, TheMenuBarPageSaysWhyTheIconStaysWhenTheShellTurnsItBackOn)
{
    bool historyKeyRegistered = true;
    // The shell's reaction to a preference change: the icon stays while no history hot key is registered.
    QObject::connect(model.get(), &AppModel::preferencesApplied, model.get(), [&] {
        if (!model->preferences().showIcon && !historyKeyRegistered) {
            Preferences p = model->preferences();
            p.showIcon = true;
            model->setPreferences(p);
        }
    });
    MenuBarPage page(preferences());
    auto *toggle = child<QCheckBox>(page, QStringLiteral("menubar.showIcon"));
    auto *kept = child<QLabel>(page, QStringLiteral("menubar.iconKept"));
    // While the key is registered, the icon can be turned off and the explanation stays hidden.
    toggle->click();
    EXPECT_FALSE(model->preferences().showIcon);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(kept->isVisibleTo(&page));
    // The second click turns the icon back on. The third click, made after the key is
    // unregistered, is undone by the handler.
    toggle->click();
    historyKeyRegistered = false;
    toggle->click();
    EXPECT_TRUE(model->preferences().showIcon);
    // The toggle shows the preference as the shell rewrote it, not the user's click, and the
    // menubar.iconKept label explains why.
    EXPECT_TRUE(toggle->isChecked()) << "the toggle follows the stored preference";
    EXPECT_TRUE(kept->isVisibleTo(&page));
    EXPECT_EQ(kept->text(), QStringLiteral("有効な呼び出しキーがないため、アイコンを表示します。"));
}

TEST_F(SettingsPagesTest, TheLoginToggleShowsTheRealStateAndFollowsItWithinOneTick)
{
    bool enabled = false;
    std::optional<QString> failure;
    services.loginEnabled = [&] { return enabled; };
    // The setLogin hook returns an error text to refuse a change, or an empty optional to accept
    // it and record the new state.
    services.setLogin = [&](bool wanted) -> std::optional<QString> {
        if (failure)
            return failure;
        enabled = wanted;
        return std::nullopt;
    };
    GeneralPage page(preferences(), model->history(), model->palette(), services);
    page.show();
    auto *toggle = child<QCheckBox>(page, QStringLiteral("general.login"));
    auto *message = child<QLabel>(page, QStringLiteral("general.loginMessage"));
    EXPECT_FALSE(toggle->isChecked());
    // A successful switch changes the real state, and the toggle follows it with no message.
    toggle->click();
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(message->isVisibleTo(&page));

    // A refused switch sends the toggle back to the real state and shows the hook's text after the
    // fixed prefix.
    failure = QStringLiteral("書き込めません");
    toggle->click();
    EXPECT_TRUE(toggle->isChecked()) << "back to the real state";
    EXPECT_TRUE(message->isVisibleTo(&page));
    EXPECT_EQ(message->text(), QStringLiteral("設定を変更できませんでした：書き込めません"));

    enabled = false; // removed outside the application
    // The refresh interval is 2000 ms: at 1999 ms the outside change is not yet seen, and one more
    // millisecond brings the tick that reads it.
    scheduler->advance(1999);
    EXPECT_TRUE(toggle->isChecked());
    scheduler->advance(1);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(message->isVisibleTo(&page)) << "the tick keeps the last message";
    // Refresh and login clicks leave the preferences at their defaults, so the login state is
    // never stored as a preference.
    EXPECT_TRUE(model->preferences() == Preferences()) << "the login item is no preference";

    // A hidden page does not tick; it reads the state again when shown.
    page.hide();
    enabled = true;
    // Ten seconds pass while the page is hidden and no tick reads the new state. show() rereads it
    // at once.
    scheduler->advance(10'000);
    EXPECT_FALSE(toggle->isChecked());
    page.show();
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(SettingsPagesTest, ShortcutRowsShowTheBindingsAndARefusalUnderItsRowOnly)
{
    QList<std::pair<QString, std::optional<KeyBinding>>> calls;
    // The hook refuses only the ⌘C binding, by recording a status for that row. Any other binding,
    // or a removal, is written to the preferences and clears that row's status.
    services.changeShortcut = [&](const QString &name, const std::optional<KeyBinding> &binding) {
        calls.append({name, binding});
        if (binding && binding->display == QStringLiteral("⌘C")) {
            QMap<QString, QString> status = model->shortcutsStatus();
            status.insert(name, QStringLiteral("refused"));
            model->setShortcutsStatus(status);
            return;
        }
        Preferences p = model->preferences();
        if (binding)
            p.shortcuts.insert(name, *binding);
        else
            p.shortcuts.remove(name);
        model->setPreferences(p);
        QMap<QString, QString> status = model->shortcutsStatus();
        status.remove(name);
        model->setShortcutsStatus(status);
    };
    QMap<QString, std::function<void(const std::optional<KeyBinding> &)>> recorders;
    // Each created recorder stores its callback under its creation index as a string, so "0" is
    // the first row made (history) and "4" is the color row. The display setter shows the
    // placeholder text when the display string is empty.
    services.makeRecorder = [&](QWidget *parent, std::function<void(const std::optional<KeyBinding> &)> onRecord) {
        auto *button = new QPushButton(parent);
        recorders.insert(QString::number(recorders.size()), onRecord);
        return ShortcutRecorder{button, [button](const QString &display) {
                                    button->setText(display.isEmpty() ? QStringLiteral("クリックして記録") : display);
                                }};
    };
    ShortcutsPage page(preferences(), services);
    // The page reads status only in refresh, so the test connects it the way the shell does;
    // without this no status line would change.
    QObject::connect(model.get(), &AppModel::shortcutsStatusChanged, &page,
                     &ShortcutsPage::refresh); // as the shell does
    auto recorder = [&](const char *name) {
        return child<QPushButton>(page, QStringLiteral("shortcuts.") + QLatin1String(name));
    };
    auto status = [&](const char *name) {
        return child<QLabel>(page, QStringLiteral("shortcuts.status.") + QLatin1String(name));
    };
    // history shows a binding from the start, while color has none and shows the placeholder.
    EXPECT_EQ(recorder("history")->text(), QStringLiteral("⇧⌘V"));
    EXPECT_EQ(recorder("color")->text(), QStringLiteral("クリックして記録"));
    // Where the keys are set, the page says what their glyphs stand for.
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("shortcuts.modifierGlyphs"))->text(), SettingsTexts::modifierGlyphs);

    // Recording ⌘C on the history row is refused. Its old binding stays and the refusal is shown
    // only under that row.
    recorders.value(QStringLiteral("0"))(KeyBinding{8, KeyBinding::command, QStringLiteral("⌘C")});
    EXPECT_EQ(recorder("history")->text(), QStringLiteral("⇧⌘V")) << "the old binding stays";
    EXPECT_TRUE(status("history")->isVisibleTo(&page));
    EXPECT_EQ(status("history")->text(), QStringLiteral("refused"));
    EXPECT_FALSE(status("templates")->isVisibleTo(&page));

    // Delete on "color" (row 4) removes nothing there and shows nothing.
    recorders.value(QStringLiteral("4"))(std::nullopt);
    EXPECT_EQ(calls.last().first, QStringLiteral("color"));
    EXPECT_FALSE(calls.last().second.has_value());
    EXPECT_FALSE(status("color")->isVisibleTo(&page));

    // A later success clears that row's message only.
    recorders.value(QStringLiteral("0"))(
        KeyBinding{9, KeyBinding::command | KeyBinding::option, QStringLiteral("⌥⌘V")});
    EXPECT_EQ(recorder("history")->text(), QStringLiteral("⌥⌘V"));
    EXPECT_FALSE(status("history")->isVisibleTo(&page));
    EXPECT_EQ(stored().shortcuts.value(QStringLiteral("history")).display, QStringLiteral("⌥⌘V"));
}

TEST_F(SettingsPagesTest, RecognitionButtonsFollowTheSwitchesTheCapturesAndTheRunningRecognition)
{
    // Any file request is answered with an empty optional, as if the user cancelled, so no dialog
    // opens.
    services.chooseFile = [](QWidget *, const FileRequest &) { return std::nullopt; };
    // Both values of capturesAvailable are checked: the capture buttons depend on it, and the
    // import buttons never do.
    for (bool captures : {false, true}) {
        SCOPED_TRACE(captures ? "captures installed" : "no captures");
        services.capturesAvailable = captures;
        model->setPreferences(Preferences());
        RecognitionPage page(preferences(), model->capture(), services);
        auto enabled = [&](const char *name) {
            return child<QPushButton>(page, QStringLiteral("recognition.") + QLatin1String(name))->isEnabled();
        };
        EXPECT_EQ(enabled("captureText"), captures);
        EXPECT_TRUE(enabled("importText"));
        // Turning OCR off disables both text buttons but leaves the color, image and QR captures
        // as they were.
        child<QCheckBox>(page, QStringLiteral("recognition.ocrEnabled"))->click();
        EXPECT_FALSE(enabled("captureText"));
        EXPECT_FALSE(enabled("importText"));
        EXPECT_EQ(enabled("captureColor"), captures);
        EXPECT_EQ(enabled("captureImage"), captures);
        EXPECT_EQ(enabled("captureQR"), captures);
        // Turning QR off disables both QR buttons and does not touch color capture.
        child<QCheckBox>(page, QStringLiteral("recognition.qrEnabled"))->click();
        EXPECT_FALSE(enabled("captureQR"));
        EXPECT_FALSE(enabled("importQR"));
        EXPECT_EQ(enabled("captureColor"), captures);
    }
    services.capturesAvailable = true;
    model->setPreferences(Preferences());
    RecognitionPage page(preferences(), model->capture(), services);
    // A QR capture click emits captureRequested once, with a first argument of true.
    QSignalSpy requested(model.get(), &AppModel::captureRequested);
    child<QPushButton>(page, QStringLiteral("recognition.captureQR"))->click();
    ASSERT_EQ(requested.size(), 1);
    EXPECT_TRUE(requested.first().first().toBool());
}

TEST_F(SettingsPagesTest, SetupButtonsOpenTheirPagesAndTheStoreStateIsShown)
{
    SettingsFrame frame(false);
    // The frame is bound to the model's page request, so a setup button that sets the requested
    // page also moves the frame.
    frame.bindTo(model->pageRequest());
    SetupPage page(model->history(), services);
    // With the store working, setup.ready is shown and setup.reconnect is hidden.
    EXPECT_TRUE(child<QLabel>(page, QStringLiteral("setup.ready"))->isVisibleTo(&page));
    EXPECT_FALSE(child<QPushButton>(page, QStringLiteral("setup.reconnect"))->isVisibleTo(&page));
    child<QPushButton>(page, QStringLiteral("setup.openShortcuts"))->click();
    EXPECT_EQ(model->requestedPage(), SettingsPage::shortcuts);
    EXPECT_EQ(frame.currentPage(), SettingsPage::shortcuts);
    child<QPushButton>(page, QStringLiteral("setup.openPermissions"))->click();
    EXPECT_EQ(frame.currentPage(), SettingsPage::permissions);
    QSignalSpy history(model.get(), &AppModel::historyRequested);
    // The history button does not change the page. It emits historyRequested once.
    child<QPushButton>(page, QStringLiteral("setup.openHistory"))->click();
    EXPECT_EQ(history.size(), 1);
}

TEST_F(SettingsPagesTest, ThePermissionsPageShowsTheFallbackStatusAndOpensTheDiagnosticsFolder)
{
    auto folders = std::make_shared<RecordingUrlOpener>();
    // opened refers to the opener's list. It stays valid because folders, the shared pointer,
    // lives to the end of the test.
    const QStringList &opened = folders->openedFolders;
    services.urlOpener = folders;
    PermissionsPage page(model->capture(), services);
    EXPECT_EQ(child<QLabel>(page, QStringLiteral("permissions.clipboardStatus"))->text(),
              QStringLiteral("アプリごとの制限なし"));
    EXPECT_FALSE(child<QLabel>(page, QStringLiteral("permissions.captureIssue"))->isVisibleTo(&page));
    // Removing the directory first means the click must create it before opening it.
    QDir(DiagnosticLog::directory()).removeRecursively();
    child<QPushButton>(page, QStringLiteral("permissions.openDiagnostics"))->click();
    ASSERT_EQ(opened, QStringList{DiagnosticLog::directory()});
    const QFileInfo folder(DiagnosticLog::directory());
    EXPECT_TRUE(folder.isDir());
    // The folder the click creates gives no read or write permission to group or others.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

// A failed capture is shown as a row of its own beside the diagnostics, not
// inside the clipboard's card, and goes once a new capture starts.
TEST_F(SettingsPagesTest, ACaptureFailureIsShownOutsideTheClipboardCard)
{
    PermissionsPage page(model->capture(), services);
    page.resize(700, 600);
    page.show();
    const QString issue = QStringLiteral("Ostrel.NativeCapture / 137: 画面取得ツールが画像を返さずに終了しました。");
    // Setting an issue text shows it word for word in permissions.captureIssue.
    model->capture().setCaptureIssueText(issue);
    auto *label = child<QLabel>(page, QStringLiteral("permissions.captureIssue"));
    EXPECT_TRUE(label->isVisibleTo(&page));
    EXPECT_EQ(label->text(), issue);
    // Walks up the parent chain to the nearest widget named settingsSection, the card that holds
    // the widget, or returns null when there is none.
    const auto card = [](QWidget *widget) -> QWidget * {
        for (QWidget *w = widget; w; w = w->parentWidget()) {
            if (w->objectName() == QStringLiteral("settingsSection"))
                return w;
        }
        return nullptr;
    };
    QWidget *clipboardCard = card(child<QLabel>(page, QStringLiteral("permissions.clipboardStatus")));
    ASSERT_NE(clipboardCard, nullptr);
    ASSERT_NE(card(label), nullptr);
    // The issue shares a card with the diagnostics button, not with the clipboard status.
    EXPECT_NE(card(label), clipboardCard);
    EXPECT_EQ(card(label), card(child<QPushButton>(page, QStringLiteral("permissions.openDiagnostics"))));
    // Clearing the issue text hides the label again.
    model->capture().setCaptureIssueText(std::nullopt);
    EXPECT_FALSE(label->isVisibleTo(&page));
}

// The two-way link of the sidebar and the model's requested page.
TEST_F(SettingsPagesTest, TheSidebarAndTheRequestedPageFollowEachOtherWithoutEcho)
{
    SettingsFrame frame(false);
    frame.bindTo(model->pageRequest());
    // A frame that is just bound starts on the history page.
    EXPECT_EQ(frame.currentPage(), SettingsPage::history);
    QSignalSpy modelChanges(model.get(), &AppModel::requestedPageChanged);
    QSignalSpy frameChanges(&frame, &SettingsFrame::pageChanged);

    // The model's change moves the frame and is counted once on each side. If the frame wrote the
    // page back, modelChanges would reach 2.
    model->setRequestedPage(SettingsPage::general);
    EXPECT_EQ(frame.currentPage(), SettingsPage::general);
    EXPECT_EQ(modelChanges.size(), 1) << "no write back";
    EXPECT_EQ(frameChanges.size(), 1);

    // The sidebar row is chosen by its shown text, so the test does not depend on the order of the
    // rows.
    for (int row = 0; row < frame.sidebar()->count(); ++row) {
        if (frame.sidebar()->item(row)->text() == QStringLiteral("外観"))
            frame.sidebar()->setCurrentRow(row);
    }
    EXPECT_EQ(model->requestedPage(), SettingsPage::appearance);
    EXPECT_EQ(modelChanges.size(), 2);
    EXPECT_EQ(frameChanges.size(), 2) << "the model's change does not come back";

    // The AI page outside the self-check mode shows the history and stays requested.
    model->setRequestedPage(SettingsPage::ai);
    EXPECT_EQ(frame.currentPage(), SettingsPage::history);
    EXPECT_EQ(model->requestedPage(), SettingsPage::ai);
    // fromTitle gives an empty optional for a title no page has.
    EXPECT_FALSE(SettingsPages::fromTitle(QStringLiteral("存在しない")).has_value());
}

TEST_F(SettingsPagesTest, TheAgentSectionSwitchesTheIntegrationAndShowsEachSkillNotice)
{
    // Temporary home and resource folders keep every install inside this test.
    QTemporaryDir home;
    QTemporaryDir resources;
    ASSERT_TRUE(home.isValid() && resources.isValid());
    TemplateAgentController &agent = model->agents();
    agent.setHomeDirectory(home.path());
    agent.setResourceDirectory(resources.path());
    AdvancedPage page(preferences(), model->agents());
    auto *toggle = child<QCheckBox>(page, QStringLiteral("Ostrel.enableTemplateAgent"));
    auto *notice = child<QLabel>(page, QStringLiteral("agent.notice"));
    auto *codex = child<QPushButton>(page, QStringLiteral("agent.installCodex"));
    auto *claude = child<QPushButton>(page, QStringLiteral("agent.installClaude"));
    EXPECT_FALSE(notice->isVisibleTo(&page));

    // With no skill file among the resources, the install reports that nothing is bundled and
    // creates no .codex folder.
    codex->click();
    EXPECT_EQ(notice->text(), QStringLiteral("アプリにSkillが同梱されていません。最新版をインストールしてください。"));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".codex"))));

    // A SKILL.md under AgentSupport/ostrel-templates in the resource folder is what lets the
    // install succeed.
    QDir(resources.path()).mkpath(QStringLiteral("AgentSupport/ostrel-templates"));
    QFile skill(resources.filePath(QStringLiteral("AgentSupport/ostrel-templates/SKILL.md")));
    ASSERT_TRUE(skill.open(QIODevice::WriteOnly));
    skill.write("skill");
    skill.close();
    codex->click();
    EXPECT_EQ(notice->text(),
              QStringLiteral("登録しました。新しいタスクで「Ostrelにテンプレートを登録して」と依頼できます。"));
    EXPECT_FALSE(toggle->isChecked()) << "installing leaves the integration off";
    // A second install of the same skill reports that it is already installed instead of failing.
    codex->click();
    EXPECT_EQ(notice->text(), QStringLiteral("登録済みです。Codexで新しいタスクから利用できます。"));

    QDir(home.path()).mkpath(QStringLiteral(".claude"));
    // A plain file at .claude/skills takes the place of the folder the install needs, so the
    // Claude install fails with the permissions notice.
    QFile blocker(home.filePath(QStringLiteral(".claude/skills")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder belongs
    blocker.close();
    claude->click();
    EXPECT_EQ(notice->text(), QStringLiteral("Skillを登録できませんでした。保存先の権限を確認してください。"));

    // Switched on, the server listens in this test's runtime folder, never at
    // the user's real endpoint.
    EXPECT_TRUE(agent.socketDirectory().startsWith(dir.path() + QLatin1Char('/')))
        << agent.socketDirectory().toStdString();
    // The switch turns the integration on and off, and the switch follows each change.
    toggle->click();
    EXPECT_TRUE(agent.enabled());
    toggle->click();
    EXPECT_FALSE(agent.enabled());
    EXPECT_FALSE(toggle->isChecked());
}

} // namespace

TEST_F(SettingsPagesTest, ASwitchChangesFromItsSwitchAndTheKeyboardButNotFromItsLabel)
{
    // Points the agent controller's home at a temporary folder, so the agent case runs inside it.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    model->agents().setHomeDirectory(home.path());
    struct Case {
        const char *name;
        std::function<QWidget *(AppModel &, const SettingsPageServices &)> page;
        QString control;
        // state reads the setting the switch controls, so each check sees the real effect and not
        // only the widget.
        std::function<bool()> state;
    };
    const Case cases[] = {
        {"general", general, QStringLiteral("general.moveToFront"),
         [this] { return model->preferences().moveToFront; }},
        {"agent", advanced, QStringLiteral("Ostrel.enableTemplateAgent"), [this] { return model->agents().enabled(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> page(c.page(*model, services));
        page->resize(700, 900);
        page->show();
        // Waiting until the window is exposed makes the mouse clicks land on a mapped window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        auto *toggle = child<SwitchToggle>(*page, c.control);
        ASSERT_NE(toggle, nullptr);
        const bool before = c.state();
        ASSERT_EQ(toggle->isChecked(), before);

        // The label's text, its start and the gap before the switch.
        for (const QPoint at : {QPoint(4, toggle->height() / 2), QPoint(toggle->width() / 3, toggle->height() / 2),
                                QPoint(toggle->switchRect().left() - 6, toggle->height() / 2)}) {
            QTest::mouseClick(toggle, Qt::LeftButton, {}, at);
            EXPECT_EQ(toggle->isChecked(), before) << at.x();
            EXPECT_EQ(c.state(), before) << at.x();
        }
        // A click at the center of switchRect toggles both the switch and the setting.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->switchRect().center());
        EXPECT_EQ(toggle->isChecked(), !before);
        EXPECT_EQ(c.state(), !before);
        // With focus, Space toggles the setting back to where it started.
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        EXPECT_EQ(toggle->isChecked(), before);
        EXPECT_EQ(c.state(), before);
    }
}
