#include "SettingsFrameFixture.h"
#include "TestSupport.h"

#include "app/kit/theme/SystemColorScheme.h"
#include "app/kit/theme/Theme.h"
#include "app/shell/shortcuts/KeyRecorder.h"
#include "app/views/settingsframe/SettingsFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// At the window's default and minimum sizes no text of a page is cut: every
// label and button that does not wrap is as wide as it asks to be, and
// nothing runs past the page's right edge.
TEST_F(SettingsLayoutTest, NoTextIsCutAtTheDefaultOrTheMinimumSize)
{
    for (QSize size : {QSize(960, 700), QSize(780, 580)}) {
        SettingsFrame frame(false);
        install(frame);
        frame.resize(size);
        frame.show();
        for (SettingsPage page : ownPages()) {
            SCOPED_TRACE(title(page).toStdString() + " at " + std::to_string(size.width()));
            frame.showPage(page);
            QCoreApplication::processEvents();
            QWidget *content = frame.pageWidget(page);
            ASSERT_NE(content, nullptr);
            auto *scroll = qobject_cast<QScrollArea *>(content->parentWidget()->parentWidget());
            ASSERT_NE(scroll, nullptr);
            const int visibleWidth = scroll->viewport()->width();
            EXPECT_LE(content->width(), visibleWidth) << "no horizontal overflow";
            for (QWidget *widget : content->findChildren<QWidget *>()) {
                if (!widget->isVisibleTo(content))
                    continue;
                const QRect box(widget->mapTo(content, QPoint(0, 0)), widget->size());
                EXPECT_LE(box.right(), content->width()) << widget->objectName().toStdString();
                auto *label = qobject_cast<QLabel *>(widget);
                if ((label && !label->wordWrap()) || qobject_cast<QAbstractButton *>(widget)) {
                    EXPECT_GE(widget->width(), widget->minimumSizeHint().width())
                        << (label ? label->text() : static_cast<QAbstractButton *>(widget)->text()).toStdString();
                }
            }
        }
    }
}

// The first frame makes the page it shows and no other; a switch makes the
// page it shows (a page is made when first needed, which keeps both quick; the
// time they take is measured by bench/settings_bench.cpp).
TEST_F(SettingsLayoutTest, TheFirstFrameAndASwitchMakeOnlyThePageTheyShow)
{
    addHistory(200);
    SettingsFrame frame(false);
    install(frame);
    frame.resize(960, 700);
    frame.showPage(SettingsPage::general);
    frame.show();
    (void)frame.grab();
    for (SettingsPage page : ownPages()) {
        SCOPED_TRACE(title(page).toStdString());
        EXPECT_EQ(frame.pageWidget(page) != nullptr, page == SettingsPage::general);
    }
    QList<SettingsPage> made{SettingsPage::general};
    for (SettingsPage page : ownPages()) {
        SCOPED_TRACE(title(page).toStdString());
        frame.showPage(page);
        (void)frame.grab();
        if (!made.contains(page))
            made.append(page);
        ASSERT_NE(frame.pageWidget(page), nullptr);
        EXPECT_TRUE(frame.pageWidget(page)->isVisible());
        for (SettingsPage other : ownPages())
            EXPECT_EQ(frame.pageWidget(other) != nullptr, made.contains(other)) << title(other).toStdString();
    }
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const QList<QWidget *> &widgets)
    {
        for (QWidget *widget : widgets)
            widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Delivers every repaint waiting in the window: the marker is repainted with
// them, in the same pass.
void deliverPaints(QWidget *marker)
{
    PaintCounter painted({marker});
    marker->update();
    ASSERT_TRUE(waitUntil([&] { return painted.count > 0; }, 30000));
}

// Only the page on show ticks (the 2 s refresh), a tick reads what it shows
// once, and a tick that finds nothing changed repaints nothing (the time a
// tick takes is measured by bench/settings_bench.cpp).
TEST_F(SettingsLayoutTest, OnlyTheShownPageTicksAndATickWithoutChangeRepaintsNothing)
{
    int loginReads = 0;
    bool loginEnabled = false;
    services.loginEnabled = [&] {
        ++loginReads;
        return loginEnabled;
    };
    SettingsFrame frame(false);
    install(frame);
    frame.resize(960, 700);
    frame.show();
    frame.showPage(SettingsPage::permissions);
    frame.showPage(SettingsPage::general);
    QWidget *marker = frame.sidebarToggle();
    deliverPaints(marker);
    auto *login = frame.pageWidget(SettingsPage::general)->findChild<QCheckBox *>(QStringLiteral("general.login"));
    ASSERT_NE(login, nullptr);

    // Five ticks: the login state read `reads` times (once a tick of the
    // general page), `watched` not repainted.
    const auto fiveTicksWithoutChange = [&](QWidget *watched, int reads) {
        PaintCounter painted({watched});
        loginReads = 0;
        scheduler->advance(5 * 2000);
        deliverPaints(marker);
        EXPECT_EQ(loginReads, reads);
        EXPECT_EQ(painted.count, 0) << "nothing changed, nothing repainted";
    };
    fiveTicksWithoutChange(login, 5);
    PaintCounter loginPainted({login});
    loginEnabled = true; // switched on outside the application
    scheduler->advance(2000);
    EXPECT_TRUE(login->isChecked());
    deliverPaints(marker);
    EXPECT_GT(loginPainted.count, 0) << "a change is repainted";

    frame.showPage(SettingsPage::permissions);
    auto *status = frame.pageWidget(SettingsPage::permissions)
                       ->findChild<QLabel *>(QStringLiteral("permissions.clipboardStatus"));
    ASSERT_NE(status, nullptr);
    deliverPaints(marker);
    // The general page, hidden, does not tick.
    fiveTicksWithoutChange(status, 0);
}

} // namespace
