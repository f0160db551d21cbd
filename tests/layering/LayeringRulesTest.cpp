/*
 * Tests the layering checker. forbidden(from, to) decides whether one unit, a folder path, may
 * include another; forbiddenInclude does the same for a single header path. includesOf parses the
 * include lines of a file's text, unitOfInclude maps an included path to its unit, and check turns
 * a list of includes into findings for forbidden includes and for cycles between units. The table
 * tests list expected outcomes pair by pair and print the failing pair in the assertion message.
 * For both forbidden functions, an empty result means the include is allowed.
 */
#include "LayeringRules.h"

#include <gtest/gtest.h>

using namespace ostrel::layering;

namespace {

// One expectation: whether unit from may include unit to.
struct Case {
    const char *from;
    const char *to;
    bool allowed;
};

} // namespace

TEST(LayeringRules, WhoMayIncludeWhom)
{
    // Examples from the table: core may include core but not platform or app; a fake key store may
    // include core/vault; the app model may include the fake pasteboard but not the real one; a
    // nested unit such as app/views/templates/sub may include its parent; a unit outside the known
    // roots, such as lib/x, may include nothing listed here.
    const Case cases[] = {
        {"core/clip", "core/common", true},
        {"core/clip", "platform/desktop", false},
        {"core/vault", "app/model/appmodel", false},
        {"core/vault", "platform/keystore", false},
        {"platform/x11", "platform/desktop", true},
        {"platform/keystore/fake", "core/vault", true},
        {"platform/pasteboard", "app/model/preferences", false},
        {"app/model/appmodel", "platform/desktop", true},
        {"app/model/appmodel", "platform/pasteboard/fake", true},
        {"app/model/appmodel", "platform/x11", false},
        {"app/model/appmodel", "platform/pasteboard", false},
        {"app/model/appmodel", "platform/keystore", false},
        {"app/model/appmodel", "platform/network", false},
        {"core/update", "platform/network", false},
        {"platform/linkmeta", "platform/network", true},
        {"app/model/appmodel", "app/shell/application", false},
        {"app/model/appmodel", "app/kit/theme", false},
        {"app/model/appmodel", "app/views/settingsframe", false},
        {"app/views/settingsframe", "app/kit/windows", true},
        {"app/views/settingsframe", "app/kit/theme", true},
        {"app/views/settingsframe", "app/kit/feedback", true},
        {"app/views/settingsframe", "app/kit/artwork", true},
        {"app/views/settingsframe", "app/shell/application", false},
        {"app/views/settingsframe", "app/shell/menus", false},
        {"app/views/settingsframe", "app/model/preferences", true},
        {"app/views/settingsframe", "platform/desktop", false},
        {"app/views/settingsframe", "platform/scheduler", true},
        {"app/kit/feedback", "platform/scheduler", true},
        {"app/kit/feedback", "platform/desktop", false},
        {"app/kit/services", "platform/urlopener", true},
        {"app/kit/feedback", "platform/urlopener", false},
        {"app/views/about", "platform/urlopener", false},
        // A window's views include no other window's; the kit includes no view.
        {"app/views/library", "app/views/settingsframe", false},
        {"app/views/ai", "app/views/settingspages", false},
        {"app/views/palette", "app/views/previews", false},
        {"app/views/templates/sub", "app/views/templates", true},
        {"app/views/palette", "app/kit/symbols", true},
        {"app/views/ai", "app/kit/forms", true},
        {"app/kit/symbols", "app/views/previews", false},
        {"app/kit/forms", "app/views/settingspages", false},
        {"app/views/webpreview", "app/views/previews", true},
        {"app/views/previews", "app/views/webpreview", false},
        {"app/views/library", "core/clip", true},
        {"app/views/library", "core/vault", false},
        {"app/views/library", "core/pasteboard", false},
        {"app/views/library", "core/agent", false},
        {"app/kit/feedback", "core/vault", false},
        {"app/model/appmodel", "core/vault", true},
        {"app/shell/application", "core/agent", true},
        {"app/kit/theme", "app/shell/application", false},
        {"app/kit/windows", "app/views/settingsframe", false},
        {"app/kit/theme", "core/color", true},
        {"app/shell/application", "app/views/settingsframe", true},
        {"app/shell/application", "platform/x11", true},
        {"app", "app/shell/application", true},
        {"app/shell/menus", "tools/x", false},
        {"lib/x", "core/common", false},
        {"app/views/webengine", "app/views/webpreview", true},
        {"app/views/webengine/module", "app/views/webengine", true},
        {"app/views/webengine/module", "app/views/webpreview", true},
        {"app/views/webpreview", "app/views/webengine", false},
        {"app/shell/application", "app/views/webengine", false},
        // The self-check suite drives the shell; only the entry starts it.
        {"app", "app/selfcheck", true},
        {"app/selfcheck", "app/shell/application", true},
        {"app/selfcheck", "app/views/settingsframe", true},
        {"app/selfcheck", "platform/desktop/fake", true},
        {"app/shell/application", "app/selfcheck", false},
        {"app/views/settingsframe", "app/selfcheck", false},
        {"app/model/appmodel", "app/selfcheck", false},
    };
    // A case passes when the emptiness of forbidden's result matches allowed, so any non-empty
    // result counts as a refusal.
    for (const Case &c : cases)
        EXPECT_EQ(forbidden(c.from, c.to).empty(), c.allowed) << c.from << " -> " << c.to;
}

TEST(LayeringRules, CoreAndModelIncludeNoConcreteBackend)
{
    // Rules can depend on the header, not only its folder. Within platform/linkmeta, the app model
    // may include the interface header but not the Network one.
    struct HeaderCase {
        const char *from;
        const char *path;
        bool allowed;
    };
    // A bare name such as QString has no folder, and core/clip may include it.
    const HeaderCase cases[] = {
        {"app/model/appmodel", "platform/linkmeta/LinkMetadataFetcher.h", true},
        {"app/model/appmodel", "platform/linkmeta/NetworkLinkMetadataFetcher.h", false},
        {"app/model/appmodel", "platform/urlopener/UrlOpener.h", true},
        {"app/model/appmodel", "platform/urlopener/DesktopUrlOpener.h", false},
        {"app/kit/services", "platform/urlopener/DesktopUrlOpener.h", false},
        {"app/kit/services", "platform/urlopener/UrlOpener.h", true},
        {"app/model/appmodel", "platform/pasteboard/X11Pasteboard.h", false},
        {"app/model/appmodel", "platform/pasteboard/fake/MemoryPasteboard.h", true},
        {"app/model/appmodel", "platform/keystore/SecretServiceKeyStore.h", false},
        {"app/shell/application", "platform/linkmeta/NetworkLinkMetadataFetcher.h", true},
        {"app/shell/application", "platform/urlopener/DesktopUrlOpener.h", true},
        {"platform/linkmeta", "platform/linkmeta/NetworkLinkMetadataFetcher.h", true},
        {"core/clip", "QString", true},
        // Views and the kit are given the model parts they read, never the whole model.
        {"app/views/palette", "app/model/appmodel/AppModel.h", false},
        {"app/kit/services", "app/model/appmodel/AppModel.h", false},
        {"app/views/palette", "app/model/appmodel/QuickPalette.h", true},
        {"app/shell/application", "app/model/appmodel/AppModel.h", true},
    };
    for (const HeaderCase &c : cases)
        EXPECT_EQ(forbiddenInclude(c.from, c.path).empty(), c.allowed) << c.from << " -> " << c.path;
}

TEST(LayeringRules, ReadsIncludeLinesAndTheirUnits)
{
    const auto found = includesOf("core/clip/Clip.cpp",
                                  "#include \"core/clip/Clip.h\"\n"
                                  "\n"
                                  "  #  include <QString>\n"
                                  "// #include is a word here\n"
                                  "#include \"app/kit/theme/Theme.h\" // note\n");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].line, 1);
    EXPECT_EQ(found[1].path, "QString");
    EXPECT_EQ(found[2].line, 5);
    EXPECT_EQ(unitOfInclude(found[0].path), "core/clip");
    // An angle-bracket path with no folder belongs to no unit, so its unit is the empty string.
    EXPECT_EQ(unitOfInclude(found[1].path), "");
    EXPECT_EQ(unitOfInclude(found[2].path), "app/kit/theme");
}

TEST(LayeringRules, FindsForbiddenIncludesAndCycles)
{
    // No cycle and no forbidden edge here: core/clip to core/common, core/preview to core/clip,
    // and the app model to core/clip.
    const std::vector<Include> clean{
        {"core/clip/Clip.cpp", 1, "core/common/Json.h"},
        {"core/preview/SVGPreview.cpp", 3, "core/clip/Clip.h"},
        {"app/model/appmodel/AppModel.cpp", 4, "core/clip/Clip.h"},
    };
    EXPECT_TRUE(check(clean).empty());

    std::vector<Include> cyclic = clean;
    // Adding core/clip to core/preview closes a loop with SVGPreview.cpp:3. It gives one finding
    // that names both file:line locations.
    cyclic.push_back({"core/clip/Clip.cpp", 9, "core/preview/SVGPreview.h"});
    const auto cycle = check(cyclic);
    ASSERT_EQ(cycle.size(), 1u);
    EXPECT_NE(cycle[0].message.find("cycle"), std::string::npos);
    EXPECT_NE(cycle[0].message.find("core/clip/Clip.cpp:9"), std::string::npos);
    EXPECT_NE(cycle[0].message.find("core/preview/SVGPreview.cpp:3"), std::string::npos);

    // A longer cycle through three folders is one finding naming each step.
    const std::vector<Include> ring{
        {"core/a/A.cpp", 1, "core/b/B.h"},
        {"core/b/B.cpp", 2, "core/c/C.h"},
        {"core/c/C.cpp", 3, "core/a/A.h"},
    };
    const auto ringFindings = check(ring);
    ASSERT_EQ(ringFindings.size(), 1u);
    for (const char *step : {"core/a/A.cpp:1", "core/b/B.cpp:2", "core/c/C.cpp:3"})
        EXPECT_NE(ringFindings[0].message.find(step), std::string::npos) << ringFindings[0].message;

    std::vector<Include> upward = clean;
    // A core header including platform/desktop is an upward include the first table forbids.
    upward.push_back({"core/clip/Clip.h", 7, "platform/desktop/Workspace.h"});
    const auto wrong = check(upward);
    ASSERT_EQ(wrong.size(), 1u);
    // rfind with position 0 checks that the message starts with the "file:line: " prefix.
    EXPECT_EQ(wrong[0].message.rfind("core/clip/Clip.h:7: ", 0), 0u) << wrong[0].message;
}
