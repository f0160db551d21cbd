#pragma once

// The shell over fake back-ends with a few clips, its quick palette and its
// preview panel, as the palette's tests (and its screenshots) use them.
#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/PreviewState.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/shell/application/AppDelegate.h"
#include "app/shell/application/MenuPresenter.h"
#include "app/shell/application/PaletteController.h"
#include "app/shell/panels/PalettePanel.h"
#include "app/shell/panels/PreviewPanel.h"
#include "fixtures/TestShell.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

using namespace ostrel;

struct Palette {
    test::Shell shell;
    QPointF pointer{2000, 2000}; // away from every panel
    QList<Clip> clips;

    // `selfCheck`: the shell of the self-check mode (where the AI feature is offered).
    explicit Palette(int count = 3, bool selfCheck = false) : shell(selfCheck)
    {
        shell.delegate->menus()->setTestPointer([this] { return pointer; });
        for (int n = 1; n <= count; ++n) {
            Clip clip = Clip::fromText(QStringLiteral("clip %1").arg(n), QStringLiteral("test"));
            clip.usedAt = Timestamp{double(n)};
            clips.append(clip);
        }
        model().commit(clips);
        RunningApplication editor;
        editor.pid = 4242;
        editor.identifier = QStringLiteral("Editor");
        shell.workspace->frontmost = editor;
    }
    AppDelegate &delegate() { return *shell.delegate; }
    AppModel &model() { return *shell.delegate->model(); }
    QuickPalette &palette() { return model().palette(); }
    PreviewState &state() { return model().previewState(); }
    PalettePanel &panel() { return *delegate().palette()->panel(); }
    PreviewPanel &preview() { return *delegate().menus()->previewPanel(); }
    // Opens the palette on the newest history group with its newest clip selected.
    void open()
    {
        delegate().palette()->togglePanel(false, false, true, QPoint(100, 100));
        if (!clips.isEmpty())
            state().setSelectedID(clips.last().id);
    }
    bool key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return delegate().palette()->handle(&event);
    }
    std::optional<QString> selectedText()
    {
        const auto clip = palette().selectedQuickClip();
        return clip ? std::optional<QString>(clip->text) : std::nullopt;
    }
    bool boardHolds(const QString &text)
    {
        const MemoryPasteboard &board = *shell.pasteboard;
        for (int item = 0; item < board.itemCount(); ++item)
            for (const QString &type : board.itemTypes(item))
                if (const auto data = board.data(item, type); data && QString::fromUtf8(*data) == text)
                    return true;
        return false;
    }
    QLineEdit *search() { return panel().findChild<QLineEdit *>(QStringLiteral("Ostrel.quickSearch")); }
    void previewAutomatically()
    {
        Preferences preferences = model().preferences();
        preferences.previewAutomatically = true;
        model().setPreferences(preferences);
    }
    // Opens the palette with automatic previews and puts the pointer on a row
    // band of it showing `clip`; returns the row's frame.
    QRect hoverRowOfOpenPalette(const Clip &clip)
    {
        previewAutomatically();
        open();
        const QRect frame = panel().geometry();
        const QRect row(frame.left() + 10, frame.top() + 120, frame.width() - 20, 38);
        pointer = row.center();
        delegate().palette()->trackHistoryRow(clip, row);
        return row;
    }
};

} // namespace
