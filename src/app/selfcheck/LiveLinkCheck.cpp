#include "app/selfcheck/LiveLinkCheck.h"

namespace ostrel::LiveLinkCheck {

QList<Expectation> expectations(const QStringList &arguments)
{
    if (!arguments.contains(previewUrlFlag) && !arguments.contains(scrollFixtureFlag))
        return {{QStringLiteral("requested"), Expectation::Kind::isFalse}};
    // Not built yet: the record lacks the one key this table requires.
    return {{QStringLiteral("built"), Expectation::Kind::isTrue}};
}

void liveLinkPhase(SelfCheckRun &, QJsonObject &) {}

void scrollPhase(SelfCheckRun &, QJsonObject &) {}

} // namespace ostrel::LiveLinkCheck
