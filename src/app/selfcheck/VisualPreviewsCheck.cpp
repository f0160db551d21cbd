#include "app/selfcheck/VisualPreviewsCheck.h"

namespace ostrel::VisualPreviewsCheck {

// Not built yet: the record lacks the one key its table requires.
QList<Expectation> expectations(const QStringList &) { return {{QStringLiteral("built"), Expectation::Kind::isTrue}}; }

const QStringList &snapshots()
{
    static const QStringList none;
    return none;
}

QJsonObject verify(SelfCheckRun &) { return {}; }

} // namespace ostrel::VisualPreviewsCheck
