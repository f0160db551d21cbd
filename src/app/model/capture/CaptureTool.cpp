/*
 * Builds the tool that runs this executable's own selection and colour-pick modes.
 */
#include "app/model/capture/CaptureTool.h"

namespace ostrel {

CaptureTool CaptureTool::ownOverlay(const QString &executable)
{
    return CaptureTool{executable, {QStringLiteral("--capture-selection")}, {QStringLiteral("--capture-color")}};
}

} // namespace ostrel
