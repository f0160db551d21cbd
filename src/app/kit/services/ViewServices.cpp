/*
 * Builds the view services with the desktop's standard dialogs as the choosers. Each dialog
 * wrapper turns a cancelled dialog into an empty optional, and the open helpers and timers() fill
 * in for absent backends.
 */
#include "app/kit/services/ViewServices.h"

#include "platform/scheduler/QtScheduler.h"
#include "platform/urlopener/UrlOpener.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>

namespace ostrel {

namespace {

std::optional<QString> fileDialog(QWidget *parent, const FileRequest &request)
{
    const QString path = request.mode == FileRequest::Mode::save
        ? QFileDialog::getSaveFileName(parent, QString(), request.proposedName, request.filter)
        : QFileDialog::getOpenFileName(parent, QString(), QString(), request.filter);
    // The dialog returns an empty path on cancel; open mode ignores proposedName.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> applicationDialog(QWidget *parent, const ApplicationRequest &request)
{
    bool accepted = false;
    // The list is editable with the first candidate preselected; the accepted flag, not the text,
    // tells a cancel apart from an accepted empty name.
    const QString chosen
        = QInputDialog::getItem(parent, request.title, request.label, request.candidates, 0, true, &accepted);
    if (!accepted)
        return std::nullopt;
    return chosen;
}

std::optional<QColor> colorDialog(QWidget *parent, const ColorRequest &request)
{
    const QColor chosen = QColorDialog::getColor(request.initial, parent, request.title);
    // The dialog returns an invalid colour on cancel.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

} // namespace

ViewServices ViewServices::withDialogs(std::shared_ptr<UrlOpener> urlOpener, std::shared_ptr<AlertPresenter> alerts,
                                       std::shared_ptr<Scheduler> scheduler)
{
    ViewServices services;
    services.urlOpener = std::move(urlOpener);
    services.alerts = std::move(alerts);
    services.scheduler = std::move(scheduler);
    services.chooseFile = fileDialog;
    services.chooseApplication = applicationDialog;
    services.chooseColor = colorDialog;
    return services;
}

bool ViewServices::openUrl(const QUrl &url) const { return urlOpener && urlOpener->open(url); }

bool ViewServices::openFolder(const QString &path) const { return urlOpener && urlOpener->openFolder(path); }

std::shared_ptr<Scheduler> ViewServices::timers() const
{
    // Without a scheduler, each call makes a new QtScheduler, so two calls get separate
    // schedulers.
    return scheduler ? scheduler : std::make_shared<QtScheduler>();
}

} // namespace ostrel
