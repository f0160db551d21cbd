#pragma once

#include "app/views/about/AboutPage.h"
#include "app/views/ai/AIViewModel.h"
#include "app/views/historylibrary/HistoryLibraryModel.h"
#include "app/views/palette/PaletteModel.h"
#include "app/views/permissions/PermissionRecoveryView.h"
#include "app/views/previews/PreviewModel.h"
#include "app/views/templates/TemplatesModel.h"

namespace ostrel {

class AppModel;

// What a view reads of the model, taken from the application's model: the
// shell, its tests and the screenshot makers build the views with these.
AboutModel aboutModel(AppModel &model);
AIViewModel aiViewModel(AppModel &model);
HistoryLibraryModel historyLibraryModel(AppModel &model);
PaletteModel paletteModel(AppModel &model);
PermissionRecoveryModel permissionRecoveryModel(AppModel &model);
PreviewModel previewModel(AppModel &model);
TemplatesModel templatesModel(AppModel &model);

} // namespace ostrel
