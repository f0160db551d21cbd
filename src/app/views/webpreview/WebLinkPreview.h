#pragma once

#include "app/model/appmodel/NeighbourServices.h"
#include "core/clip/Clip.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace ostrel {

class AppModel;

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

    const LinkMetadata &metadata() const { return metadata_; }
    bool artworkLoading() const { return pending_ != nullptr; }
    const QImage &artwork() const { return artwork_; }

private:
    void showArtwork();

    LinkMetadata metadata_;
    QImage artwork_;
    std::shared_ptr<void> pending_;
    QWidget *artworkArea_ = nullptr;
};

// A web address as its first-view picture (the model's page snapshot) or its
// link card (the model's link metadata), with the buttons that fetch them and
// open the address. Nothing is fetched until a button is pressed.
class WebLinkPreview : public QWidget {
    Q_OBJECT
public:
    WebLinkPreview(AppModel &model, const Clip &clip, ArtworkFetch fetch, std::function<void(const QUrl &)> openURL,
                   QWidget *parent = nullptr);
    ~WebLinkPreview() override;

    LinkCard *card() const { return card_; }

private:
    void rebuild();

    AppModel &model_;
    Clip clip_;
    ArtworkFetch fetch_;
    std::function<void(const QUrl &)> openURL_;
    QVBoxLayout *layout_ = nullptr;
    LinkCard *card_ = nullptr;
};

} // namespace ostrel
