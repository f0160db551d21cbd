#include "app/selfcheck/HistoryLayoutCheck.h"

namespace ostrel::HistoryLayoutCheck {

// Not built yet: the record lacks the one key its table requires.
const QList<Expectation> &expectations()
{
    static const QList<Expectation> table{{QStringLiteral("built"), Expectation::Kind::isTrue}};
    return table;
}

const QStringList &snapshots()
{
    static const QStringList none;
    return none;
}

QJsonObject verify(SelfCheckRun &) { return {}; }

} // namespace ostrel::HistoryLayoutCheck
