#pragma once

#include "app/views/webengine/WebsitePreview.h"
#include "doubles/RecordingUrlOpener.h"
#include "fixtures/AppModelFixture.h"
#include "fixtures/PreviewModelOf.h"

#include <QLabel>

#include <memory>

namespace ostrel {
namespace {

Clip urlClip(const QString &text) { return Clip::fromText(text, QStringLiteral("test")); }

class WebsitePreviewTest : public test::AppModelFixture {
public:
    void SetUp() override
    {
        test::AppModelFixture::SetUp();
        start();
    }

    void setLinkPreview(Preferences::LinkPreview value)
    {
        Preferences p = model->preferences();
        p.linkPreview = value;
        model->setPreferences(p);
    }

    std::unique_ptr<WebsitePreview> make(const QString &text, bool inlineForm)
    {
        ViewServices services;
        services.scheduler = scheduler;
        services.urlOpener = urls;
        return std::make_unique<WebsitePreview>(test::previewModelOf(*model), urlClip(text), inlineForm, services);
    }

    static QStringList titles(const QWidget &w)
    {
        QStringList list;
        for (const QLabel *label : w.findChildren<QLabel *>(QStringLiteral("webEmptyTitle")))
            list.append(label->text());
        return list;
    }

    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
    QList<QUrl> &opened = urls->opened;
};

} // namespace
} // namespace ostrel
