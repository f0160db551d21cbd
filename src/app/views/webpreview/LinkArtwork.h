#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <optional>

namespace ostrel {

// One source of a link card's picture: the data types it offers, in order,
// and an asynchronous loader of one type's data.
struct ArtworkProvider {
    // Delivers the data once: the bytes, or nothing when there are none. May
    // be called on any thread.
    using Delivery = std::function<void(std::optional<QByteArray> data)>;
    // Starts loading the data of `type` and returns a function that cancels
    // the request (or an empty one when it cannot be cancelled).
    using Loader = std::function<std::function<void()>(const QString &type, Delivery deliver)>;

    QStringList types; // "public.png", "image/jpeg", ...
    Loader load;
};

// The picture of a link card, loaded from a list of providers: the first
// provider that offers an image type and delivers decodable data gives the
// picture (a thumbnail of at most 960 pixels on its longer side, from at most
// 20 MiB). A load that takes longer than 10 s ends without a picture. Main
// thread; the data is decoded on the thread that delivers it.
class LinkArtwork : public QObject {
    Q_OBJECT
public:
    static constexpr int timeoutMs = 10'000;
    static constexpr int maxPixels = 960;

    explicit LinkArtwork(QObject *parent = nullptr);
    ~LinkArtwork() override;

    // Cancels an earlier load, then loads from the providers present, in order.
    void load(const QList<std::optional<ArtworkProvider>> &providers);
    // Stops the load and clears the picture.
    void cancel();

    // Whether `type` names an image type.
    static bool isImageType(const QString &type);

    // Published state.
    const QImage &image() const { return m_image; }
    bool loading() const { return m_loading; }

Q_SIGNALS:
    void imageChanged();
    void loadingChanged();

private:
    void loadProvider(qsizetype index, const QUuid &id);
    void delivered(qsizetype index, const QUuid &id, const QImage &image);
    void setLoading(bool value);
    void setImage(const QImage &image);

    QImage m_image;
    bool m_loading = false;
    QUuid m_generation = QUuid::createUuid();
    QList<ArtworkProvider> m_providers;
    std::function<void()> m_cancelRequest;
    QTimer m_timeout;
};

} // namespace ostrel
