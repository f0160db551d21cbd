#pragma once

#include "core/clip/Clip.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace ostrel {

class AIWindowController;
class AppModel;
class Theme;

// The shell's AI windows: one per request, opened only in the self-check mode
// for a clip with text, kept (closed ones too) until the next one opens.
class AIWindows : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> closePanels;
        std::function<void()> showSettings;
    };

    AIWindows(AppModel &model, Theme *theme, Actions actions, QObject *parent = nullptr);
    ~AIWindows() override;

    // Opens a window on the clip: nothing outside the self-check mode or for a
    // clip whose text is blank. Drops the windows closed or hidden meanwhile,
    // then shows the new one in front. Returns it (null when refused).
    AIWindowController *show(const Clip &clip);
    // The AI window's settings action: the settings window on the AI page.
    void showSettings();

    // Open windows and closed ones not yet released, the newest last.
    const QList<std::shared_ptr<AIWindowController>> &windows() const { return m_windows; }

private:
    AppModel &m_model;
    Theme *m_theme;
    Actions m_actions;
    QList<std::shared_ptr<AIWindowController>> m_windows;
};

} // namespace ostrel
