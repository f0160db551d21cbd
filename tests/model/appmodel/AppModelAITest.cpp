#include "fixtures/AppModelFixture.h"

#include "app/model/ai/AIController.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

class AppModelAITest : public AppModelFixture {};

} // namespace

// The self-check mode never uses the AI backends the shell offers: the model
// makes refusing ones whose counters the self-check reads.
TEST_F(AppModelAITest, SelfCheckModeUsesRefusingCountingBackends)
{
    bool asked = false;
    AppModel::Services s = services();
    s.makeAIBackends = [&asked] {
        asked = true;
        return AIBackends::refusing();
    };
    AppModel selfCheck(s, dir.filePath(QStringLiteral("selfcheck")));
    EXPECT_TRUE(selfCheck.ai().isTest());
    EXPECT_FALSE(asked);
    ASSERT_TRUE(selfCheck.ai().backendCalls());
    EXPECT_EQ(*selfCheck.ai().backendCalls(), AIBackendCalls{});

    AppModel normal(s);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(normal.ai().isTest());
}
