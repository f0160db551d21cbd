#pragma once

#include "core/clip/Clip.h"

#include <QList>
#include <QUuid>

namespace ostrel::TemplateOrder {

// The template clips of `clips` (never history clips): those named in `saved`
// in that order, then the others from the oldest to the newest (stable for equal
// dates). Ids of missing templates and repeated ids are skipped. Should two
// templates share an id, both are placed where that id stands.
QList<Clip> resolve(const QList<Clip> &clips, const QList<QUuid> &saved);

} // namespace ostrel::TemplateOrder
