/*
 * Loads a link card's picture by trying its providers in order until one delivers data that
 * decodes to an image. Each load or cancel makes a new generation id, and every provider step and
 * delivery carries the id it started under, so work from an earlier load is ignored. Provider data
 * is decoded on whatever thread delivers it, then the result is queued to the main thread, where
 * delivered() either publishes it or moves on to the next provider. The single-shot timer calls
 * cancel(), so a load that runs too long ends with no picture.
 */
#include "app/views/webpreview/LinkArtwork.h"

#include "core/previewload/ClipVisualPreviewLoad.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace ostrel {

LinkArtwork::LinkArtwork(QObject *parent) : QObject(parent)
{
    // When the interval runs out, cancel() drops the providers and clears loading and the image.
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &LinkArtwork::cancel);
}

LinkArtwork::~LinkArtwork()
{
    // Stops a provider request still running; a delivery that arrives later is dropped by the
    // QPointer check.
    if (m_cancelRequest)
        m_cancelRequest();
}

bool LinkArtwork::isImageType(const QString &type)
{
    static const QStringList known{
        QStringLiteral("public.image"),      QStringLiteral("public.png"),
        QStringLiteral("public.jpeg"),       QStringLiteral("com.compuserve.gif"),
        QStringLiteral("public.tiff"),       QStringLiteral("com.microsoft.bmp"),
        QStringLiteral("com.microsoft.ico"), QStringLiteral("org.webmproject.webp"),
        QStringLiteral("public.heic"),       QStringLiteral("public.heif"),
        QStringLiteral("public.svg-image"),
    };
    // Matches the listed identifiers or any MIME type under image/, so "image/jpeg" passes and
    // "text/html" does not.
    return known.contains(type) || type.startsWith(QLatin1String("image/"));
}

void LinkArtwork::load(const QList<std::optional<ArtworkProvider>> &providers)
{
    // Runs first, so the new generation invalidates the old load and the old providers are gone
    // before the new ones are appended.
    cancel();
    for (const std::optional<ArtworkProvider> &provider : providers) {
        if (provider)
            m_providers.append(*provider);
    }
    // With no provider present, the state cancel() left stays as it is: not loading and no image.
    if (m_providers.isEmpty())
        return;
    setLoading(true);
    m_timeout.start();
    loadProvider(0, m_generation);
}

void LinkArtwork::cancel()
{
    // Every closure still carrying the old id now fails its generation check.
    m_generation = QUuid::createUuid();
    // The member is emptied before the call, so the same request is never cancelled twice.
    if (const std::function<void()> request = std::exchange(m_cancelRequest, {}))
        request();
    m_timeout.stop();
    m_providers.clear();
    setLoading(false);
    setImage(QImage());
}

void LinkArtwork::loadProvider(qsizetype index, const QUuid &id)
{
    if (id != m_generation)
        return;
    // Past the last provider: loading ends and the image stays null.
    if (index >= m_providers.size()) {
        m_timeout.stop();
        setLoading(false);
        return;
    }
    const ArtworkProvider &provider = m_providers.at(index);
    // Takes the provider's first image type in its own order, e.g. {"public.html", "public.png"}
    // gives "public.png"; a provider with none, or with no loader, is skipped.
    const auto type = std::find_if(provider.types.cbegin(), provider.types.cend(), &LinkArtwork::isImageType);
    if (type == provider.types.cend() || !provider.load) {
        loadProvider(index + 1, id);
        return;
    }
    // Decoded where the data arrives; published on the main thread, for this
    // load only.
    QPointer<LinkArtwork> self(this);
    m_cancelRequest = provider.load(*type, [self, index, id](std::optional<QByteArray> data) {
        QImage image;
        // Missing data or data over the size limit leaves a null image, which delivered() treats
        // as a failed provider.
        if (data && data->size() <= ClipVisualPreview::maxImageBytes)
            image = ClipVisualPreview::decode(*data, maxPixels);
        // Queued on the application object so delivered() runs on the main thread even when the
        // data came from another thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, index, id, image] {
                if (self)
                    self->delivered(index, id, image);
            },
            Qt::QueuedConnection);
    });
}

void LinkArtwork::delivered(qsizetype index, const QUuid &id, const QImage &image)
{
    if (id != m_generation)
        return;
    // This request has finished, so there is nothing left to cancel.
    m_cancelRequest = {};
    if (image.isNull()) {
        loadProvider(index + 1, id);
        return;
    }
    m_timeout.stop();
    setImage(image);
    setLoading(false);
}

void LinkArtwork::setLoading(bool value)
{
    if (m_loading == value)
        return;
    m_loading = value;
    Q_EMIT loadingChanged();
}

void LinkArtwork::setImage(const QImage &image)
{
    // The signal is skipped only when both images are null; any other call emits it.
    if (m_image.isNull() && image.isNull())
        return;
    m_image = image;
    Q_EMIT imageChanged();
}

} // namespace ostrel
