#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QUrl;
class QWidget;

namespace ostrel {

class AlertPresenter;
class Scheduler;
class UrlOpener;

// What the choosers ask for: each chooser takes the window it belongs to and
// one of these, and answers nothing when the user cancelled.
struct FileRequest {
    enum class Mode { open, save };
    Mode mode = Mode::open;
    QString filter; // name filters, for example "PNG (*.png)"
    QString proposedName; // the name a save proposes
};

struct ApplicationRequest {
    QString title;
    QString label;
    QStringList candidates; // offered in a list; another name may be typed
};

struct ColorRequest {
    QColor initial;
    QString title;
};

// The desktop services a view uses beyond the model, built once by the shell
// and handed to every view that needs one (a copy is cheap: shared backends and
// functions). Tests set the members they drive. Each member may be absent: a
// chooser then answers nothing (a settings page disables the control instead),
// the others do what their comment says.
struct ViewServices {
    using FileChooser = std::function<std::optional<QString>(QWidget *parent, const FileRequest &request)>;
    using ApplicationChooser
        = std::function<std::optional<QString>(QWidget *parent, const ApplicationRequest &request)>;
    using ColorChooser = std::function<std::optional<QColor>(QWidget *parent, const ColorRequest &request)>;

    // Web addresses in the browser, folders in the file manager; absent: nothing opens.
    std::shared_ptr<UrlOpener> urlOpener;
    // The confirmations and failure alerts; absent: every confirmation answers "cancel"
    // and a failure is not shown.
    std::shared_ptr<AlertPresenter> alerts;
    // The timers of views (refreshes, delays); absent: Qt timers (timers()).
    std::shared_ptr<Scheduler> scheduler;
    // One file to open or to save as.
    FileChooser chooseFile;
    // A window class name of an application.
    ApplicationChooser chooseApplication;
    // A colour (no alpha).
    ColorChooser chooseColor;

    // The services of the application's windows: these backends, and the
    // desktop's standard dialogs as the three choosers.
    static ViewServices withDialogs(std::shared_ptr<UrlOpener> urlOpener, std::shared_ptr<AlertPresenter> alerts,
                                    std::shared_ptr<Scheduler> scheduler);

    // True when the URL opener accepted the address (false without one).
    bool openUrl(const QUrl &url) const;
    bool canOpenFolders() const { return bool(urlOpener); }
    // True when the file manager accepted the folder (false without an opener).
    bool openFolder(const QString &path) const;
    // The scheduler, or one of Qt timers when none was given.
    std::shared_ptr<Scheduler> timers() const;
};

} // namespace ostrel
