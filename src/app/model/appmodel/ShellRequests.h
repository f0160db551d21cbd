#pragma once

#include "core/clip/Clip.h"

#include <QString>

#include <functional>
#include <utility>

namespace ostrel {

// The model's requests to the shell, as a view makes them: each opens or shows
// something the view does not own. AppModel::requests() gives the model's own
// (each emits the model's request signal of the same meaning); a test sets the
// ones it watches. A request that is not set does nothing.
struct ShellRequests {
    std::function<void(bool qr)> capture; // a text (or QR code) recognition capture
    std::function<void()> imageCapture;
    std::function<void()> colorPick;
    std::function<void(const QString &message, bool success)> feedback; // a toast with an outcome
    std::function<void()> history; // the settings window on the history page
    std::function<void()> settings; // the settings window on its current page
    std::function<void()> templates; // the template manager
    std::function<void()> closePanel; // the open panel (a paste goes to the previous application)
    std::function<void(const Clip &clip)> saveTemplate; // the template editor on this clip
    std::function<void()> restart; // the application starts again

    void requestCapture(bool qr) const { call(capture, qr); }
    void requestImageCapture() const { call(imageCapture); }
    void requestColorPick() const { call(colorPick); }
    void showFeedback(const QString &message, bool success) const { call(feedback, message, success); }
    void openHistory() const { call(history); }
    void openSettings() const { call(settings); }
    void openTemplates() const { call(templates); }
    void requestClosePanel() const { call(closePanel); }
    void saveAsTemplate(const Clip &clip) const { call(saveTemplate, clip); }
    void requestRestart() const { call(restart); }

private:
    template <typename Request, typename... Args>
    static void call(const Request &request, Args &&...args)
    {
        if (request)
            request(std::forward<Args>(args)...);
    }
};

} // namespace ostrel
