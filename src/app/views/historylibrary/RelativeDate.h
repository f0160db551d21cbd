#pragma once

#include "core/common/Timestamp.h"

#include <QString>

namespace ostrel::RelativeDate {

// `date` relative to `now` in Japanese words, in the largest whole unit
// (seconds, minutes, hours, days, weeks, months, years), with the named forms
// where the language has them ("昨日", "今"), through ICU's relative formatter.
QString format(Timestamp date, Timestamp now);

} // namespace ostrel::RelativeDate
