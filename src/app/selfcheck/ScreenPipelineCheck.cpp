#include "app/selfcheck/ScreenPipelineCheck.h"

namespace ostrel::ScreenPipelineCheck {

// Not built yet: the record lacks the one key its table requires.
QList<Expectation> expectations(const QStringList &) { return {{QStringLiteral("built"), Expectation::Kind::isTrue}}; }

const QStringList &snapshots()
{
    static const QStringList none;
    return none;
}

QJsonObject verify(SelfCheckRun &) { return {}; }

} // namespace ostrel::ScreenPipelineCheck
