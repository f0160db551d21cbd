/*
 * Formats how far a timestamp lies before or after now, as words from ICU's relative formatter in
 * the locale the library texts name. Up to a week, format picks the largest whole unit from the
 * raw second difference. From a week on it counts calendar months between the two local dates to
 * choose weeks, months or years, then hands a signed count to the shared formatter. When the
 * formatter cannot be made or fails, the local date and time in ISO form is returned instead.
 */
#include "app/views/historylibrary/RelativeDate.h"

#include "app/views/historylibrary/HistoryLibraryTexts.h"

#include <QDate>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace ostrel::RelativeDate {

namespace {

// Built once, on the first call; a failed construction stores null, and format then returns the
// ISO text.
icu::RelativeDateTimeFormatter *formatter()
{
    // One formatter for the main thread, made on first use.
    static std::unique_ptr<icu::RelativeDateTimeFormatter> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto result
            = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale(HistoryLibraryTexts::dateLocale), nullptr,
                                                               UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status))
            result.reset();
        return result;
    }();
    return made.get();
}

// Whole calendar months from `from` to `to` (both local dates, from <= to).
int monthsBetween(const QDate &from, const QDate &to)
{
    // Months by calendar fields, less one when the day of month is not yet reached; e.g. 31
    // January to 28 February gives 1 - 1 = 0, and 15 March to 15 April gives 1.
    int months = (to.year() - from.year()) * 12 + (to.month() - from.month());
    if (to.day() < from.day())
        --months;
    return std::max(months, 0);
}

} // namespace

QString format(Timestamp date, Timestamp now)
{
    const double delta = now - date; // positive: in the past
    const double distance = std::fabs(delta);
    // ICU takes negative counts for the past, so a past date (positive delta) gets sign -1.
    const double sign = delta >= 0 ? -1 : 1;
    double value = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Below a week the unit comes from the raw seconds, floored; e.g. 5,400 s is 1 hour and
    // 172,800 s is 2 days.
    if (distance < 60) {
        value = std::floor(distance);
    } else if (distance < 3600) {
        value = std::floor(distance / 60);
        unit = UDAT_REL_UNIT_MINUTE;
    } else if (distance < 86400) {
        value = std::floor(distance / 3600);
        unit = UDAT_REL_UNIT_HOUR;
    } else if (distance < 7 * 86400) {
        value = std::floor(distance / 86400);
        unit = UDAT_REL_UNIT_DAY;
    } else {
        // From a week on, local calendar dates decide, so month lengths and the day of month
        // count.
        QDate earlier = date.toDateTime().toLocalTime().date();
        QDate later = now.toDateTime().toLocalTime().date();
        // A future date swaps the two so monthsBetween still gets from <= to.
        if (delta < 0)
            std::swap(earlier, later);
        const int months = monthsBetween(earlier, later);
        // Less than a whole calendar month stays in weeks; e.g. 25 January to 14 February is 0
        // months and 2 weeks, while 31 January to 1 March is 1 month.
        if (months < 1) {
            value = std::floor(distance / (7 * 86400));
            unit = UDAT_REL_UNIT_WEEK;
        } else if (months < 12) {
            value = months;
            unit = UDAT_REL_UNIT_MONTH;
        } else {
            // Whole months divided by 12, truncated; 23 months gives 1 year.
            value = months / 12;
            unit = UDAT_REL_UNIT_YEAR;
        }
    }
    icu::RelativeDateTimeFormatter *icu = formatter();
    if (!icu)
        return date.toDateTime().toLocalTime().toString(Qt::ISODate);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // A zero count goes as plain 0.0, since sign times zero would give -0.0 for a past date.
    icu->format(value == 0 ? 0.0 : sign * value, unit, text, status);
    if (U_FAILURE(status))
        return date.toDateTime().toLocalTime().toString(Qt::ISODate);
    // UnicodeString holds UTF-16 code units, the same as QChar, so its buffer converts directly
    // with its length.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace ostrel::RelativeDate
