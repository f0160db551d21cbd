#include "app/shell/application/ViewParts.h"

#include "app/model/appmodel/AppModel.h"

namespace ostrel {

AboutModel aboutModel(AppModel &model)
{
    return {model.history(), model.copying(), model.requests(), model.directory()};
}

AIViewModel aiViewModel(AppModel &model)
{
    return {model.ai(), model.preferenceState(), model.copying(), model.history(), model.requests()};
}

PermissionRecoveryModel permissionRecoveryModel(AppModel &model)
{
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

} // namespace ostrel
