#include "app/selfcheck/NativeMenuPreviewCheck.h"

namespace ostrel::NativeMenuPreviewCheck {

// Not built yet: the record lacks the one key its table requires.
QList<Expectation> expectations(const QStringList &) { return {{QStringLiteral("built"), Expectation::Kind::isTrue}}; }

const QStringList &snapshots()
{
    static const QStringList none;
    return none;
}

QJsonObject verify(SelfCheckRun &, const Clip &) { return {}; }

} // namespace ostrel::NativeMenuPreviewCheck
