#pragma once

#include "app/views/webpreview/WebPreviewLoader.h"
#include "doubles/RecordingUrlOpener.h"
#include "fixtures/AppModelFixture.h"
#include "fixtures/PreviewModelOf.h"

#include <memory>

namespace ostrel {
namespace {

// The previews where the web engine's module cannot be loaded (missing here;
// in use, a sandbox that cannot start): what a user meets in place of the
// SVG page and of the live page.
class WebStandIns : public test::AppModelFixture {
public:
    void SetUp() override
    {
        test::AppModelFixture::SetUp();
        start();
        ViewServices services;
        services.scheduler = scheduler;
        services.urlOpener = urls;
        WebPreviewLoader::install({.services = services}, QStringLiteral("/nonexistent/ostrel-web.so"));
    }
    void TearDown() override
    {
        WebPreviewParts::current() = WebPreviewParts::standIns();
        test::AppModelFixture::TearDown();
    }

    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
};

} // namespace
} // namespace ostrel
