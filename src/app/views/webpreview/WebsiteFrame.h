#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/views/webpreview/WebLinkPreview.h"
#include "core/clip/Clip.h"

#include <QUrl>
#include <QWidget>

class QVBoxLayout;

namespace ostrel {

// The card of a web address's preview: the header (the link glyph, the host in
// bold, "ブラウザで開く" and, outside the inline form, "プレビューを閉じる"),
// the page area, and outside the inline form the buttons "コピー" and "貼り付け".
// The live page fills the area with the page; without the web engine the
// stand-in fills it with the address and the link card.
class WebsiteFrame : public QWidget {
    Q_OBJECT
public:
    // `services`: the URL opener of "ブラウザで開く".
    WebsiteFrame(PreviewModel model, const Clip &clip, bool inlineForm, ViewServices services,
                 QWidget *parent = nullptr);
    ~WebsiteFrame() override;

    // The address the clip's text parses to (invalid when it does not).
    const QUrl &url() const { return m_url; }
    // Whether the address may be handed on: it parses and has no user name or password.
    bool usableAddress() const;

protected:
    // An empty state of the page area: a bold title, a description and an
    // action (each optional).
    QWidget *emptyState(const QString &title, const QString &description, QWidget *action);
    void openInBrowser();

    PreviewModel m_model;
    const Clip m_clip;
    const bool m_inline;
    const ViewServices m_services;
    const QUrl m_url;
    QWidget *m_area = nullptr;
    QVBoxLayout *m_areaLayout = nullptr;
};

// A web address's preview where the web engine cannot start: the card with the
// address and the link card (which needs no engine) in its page area.
class WebsiteStandIn : public WebsiteFrame {
    Q_OBJECT
public:
    WebsiteStandIn(PreviewModel model, const Clip &clip, bool inlineForm, ArtworkFetch artwork, ViewServices services,
                   QWidget *parent = nullptr);

    WebLinkPreview *linkPreview() const { return m_link; }

private:
    WebLinkPreview *m_link = nullptr;
};

} // namespace ostrel
