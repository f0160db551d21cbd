/*
 * Free functions that build the small per-view model structs from one AppModel. Each result holds
 * the model's parts and lambdas that capture the model by reference, so the AppModel must outlive
 * every view made from them. In self-check mode the functions that offer a permission callback
 * (history library and permission recovery) leave it empty.
 */
#include "app/shell/application/ViewParts.h"

#include "app/model/appmodel/AppModel.h"
#include "app/model/appmodel/QuickPalette.h"
#include "app/model/itemmodels/AppModelClipLists.h"
#include "app/model/itemmodels/ClipLists.h"
#include "app/model/permissions/PermissionController.h"

namespace ostrel {

AboutModel aboutModel(AppModel &model)
{
    return {model.history(), model.copying(), model.requests(), model.directory()};
}

AIViewModel aiViewModel(AppModel &model)
{
    return {model.ai(), model.preferenceState(), model.copying(), model.history(), model.requests()};
}

HistoryLibraryModel historyLibraryModel(AppModel &model)
{
    // The last member, requestPaste, starts empty and is filled only outside self-check mode.
    HistoryLibraryModel parts{model.history(),
                              ClipLists::of(model),
                              model.palette().sharedSearchIndex(),
                              model.preferenceState(),
                              model.editing(),
                              model.copying(),
                              model.capture(),
                              model.watch(),
                              model.requests(),
                              [&model](std::function<void()> work, std::function<void()> finished) {
                                  // Background work and its completion both go through the model's
                                  // runner.
                                  model.runInBackground(std::move(work), std::move(finished));
                              },
                              [&model](const Clip &clip) { return model.offersAI(clip); },
                              [&model] { return model.pasteAvailable(); },
                              [&model](QObject *receiver, std::function<void()> changed) {
                                  // The connection is tied to the receiver, so it ends when the
                                  // receiver is destroyed.
                                  QObject::connect(&model, &AppModel::pasteAvailableChanged, receiver,
                                                   std::move(changed));
                              },
                              {}};
    // The self-check mode never asks for a permission.
    if (!model.isSelfCheck())
        parts.requestPaste = [&model] {
            // After asking, the model's paste state is set from what was actually granted, which
            // may still be false.
            model.permissions().requestPaste();
            model.setPasteAvailable(model.permissions().pasteGranted());
        };
    return parts;
}

PaletteModel paletteModel(AppModel &model)
{
    // Built with designated initializers, so members are named in declaration order.
    return {.state = model.palette(),
            .history = model.history(),
            .editing = model.editing(),
            .preferences = model.preferenceState(),
            .preview = model.previewState(),
            .copying = model.copying(),
            .lists = ClipLists::of(model),
            .requests = model.requests(),
            .openSettings =
                [&model](SettingsPage page) {
                    // The page is chosen before the window opens, so it opens on that page.
                    model.setRequestedPage(page);
                    model.openSettings();
                },
            .notice = [&model] { return model.notice(); },
            .followNotice =
                [&model](QObject *receiver, std::function<void()> changed) {
                    QObject::connect(&model, &AppModel::noticeChanged, receiver, std::move(changed));
                },
            .offersAI = [&model](const Clip &clip) { return model.offersAI(clip); }};
}

PermissionRecoveryModel permissionRecoveryModel(AppModel &model)
{
    // The trailing empty member is setPasteAvailable, left empty in self-check mode.
    PermissionRecoveryModel parts{model.history(), model.editing(), model.permissions(), model.requests(), {}};
    // The self-check mode never asks for a permission.
    if (!model.isSelfCheck())
        parts.setPasteAvailable = [&model](bool available) { model.setPasteAvailable(available); };
    return parts;
}

PreviewModel previewModel(AppModel &model)
{
    return {model.preferenceState(), model.previewState(), model.copying(), model.requests(), model.offersAI()};
}

TemplatesModel templatesModel(AppModel &model)
{
    // The settings draft is handed over as the model's own member, so the templates view and the
    // settings window share it.
    return {model.history(),         model.editing(),
            model.preferenceState(), ClipLists::of(model).templates(),
            model.requests(),        model.settingsTemplateDraft};
}

} // namespace ostrel
