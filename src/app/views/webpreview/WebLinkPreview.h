#pragma once

#include "app/kit/services/ViewServices.h"
#include "app/model/appmodel/NeighbourServices.h"
#include "app/views/previews/PreviewModel.h"
#include "core/clip/Clip.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace ostrel {

// Fetches a page's preview image (its Open Graph image) for the page at
// `page`: calls `done` once with the decoded picture or a null image; dropping
// the returned handle cancels it.
using ArtworkFetch
    = std::function<std::shared_ptr<void>(const QUrl &image, const QUrl &page, std::function<void(QImage)> done)>;

// One link metadata record drawn as a card: the artwork (when it can be
// fetched), the title in at most two lines and the host.
class LinkCard : public QWidget {
    Q_OBJECT
public:
    LinkCard(const LinkMetadata &metadata, const ArtworkFetch &fetch, QWidget *parent = nullptr);
    ~LinkCard() override;

    const LinkMetadata &metadata() const { return m_metadata; }
    bool artworkLoading() const { return m_pending != nullptr; }
    const QImage &artwork() const { return m_artwork; }

private:
    void showArtwork();

    LinkMetadata m_metadata;
    QImage m_artwork;
    std::shared_ptr<void> m_pending;
    QWidget *m_artworkArea = nullptr;
};

// A web address as its first-view picture (the model's page snapshot) or its
// link card (the model's link metadata), with the buttons that fetch them and
// open the address. Nothing is fetched until a button is pressed.
class WebLinkPreview : public QWidget {
    Q_OBJECT
public:
    // `services`: the URL opener of the card's page.
    WebLinkPreview(PreviewModel model, const Clip &clip, ArtworkFetch fetch, ViewServices services,
                   QWidget *parent = nullptr);
    ~WebLinkPreview() override;

    LinkCard *card() const { return m_card; }

    // The address a clip's text parses to strictly, with a scheme (else invalid).
    static QUrl address(const QString &text);

private:
    void rebuild();

    PreviewModel m_model;
    Clip m_clip;
    ArtworkFetch m_fetch;
    ViewServices m_services;
    QVBoxLayout *m_layout = nullptr;
    LinkCard *m_card = nullptr;
};

} // namespace ostrel
