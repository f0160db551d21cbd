#include "app/selfcheck/NativeMenuPreviewCheck.h"

namespace ostrel::NativeMenuPreviewCheck {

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

QJsonObject verify(SelfCheckRun &, const Clip &) { return {}; }

} // namespace ostrel::NativeMenuPreviewCheck
