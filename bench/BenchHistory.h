#pragma once

#include "core/clip/Clip.h"

#include <QList>

namespace ostrel::bench {

// The standard benchmark history (see scripts/run-benchmarks): every .txt file of
// the folder named by OSTREL_STANDARD_HISTORY becomes a text clip built as a copied
// string is, every .png an image clip with one PNG representation, oldest first.
// Read once and kept; an empty list (and a line saying why) when the folder is not there.
const QList<Clip> &standardHistory();

// The two search queries of the standard history.
QStringList standardQueries();

// This process's resident memory now (VmRSS), in MiB; 0 when unreadable.
double residentMiB();

} // namespace ostrel::bench
