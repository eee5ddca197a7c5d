/*
 * Keeps online theme images in memory and loads missing ones in the background. A request for an
 * unknown address starts a fetch, which downloads, decodes on another thread, records the image or
 * the failure and then emits arrived. Waiting code listens to that signal and looks the state up
 * again. An address moves between the cache, the loading set and the failed set, and a generation
 * number cuts off fetches that were running when everything was reset.
 */
#include "theme/theme_network_images.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "platform/base/off_thread.h"
#include "theme/theme_fetch.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

namespace tavrin::theme {

namespace {

// The cache counts cost in kilobytes, so this is 96 MiB of decoded pixels.
constexpr int kCacheKilobytes = 96 * 1024;

QImage decodeImage(const QByteArray& bytes, qint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture's metadata.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is read from the header, so a small file that would decode to
    // a huge picture is refused before it is decoded.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        throw Error(QStringLiteral("the picture is too large (%1 x %2)").arg(size.width()).arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        throw Error(QStringLiteral("not a readable image: ") + reader.errorString());
    // A format may give no size before decoding, in which case the check above was passed over;
    // the decoded size settles it.
    if (qint64(image.width()) * image.height() > maxPixels)
        throw Error(QStringLiteral("the picture is too large"));
    return image;
}

} // namespace

NetworkThemeImages& NetworkThemeImages::instance()
{
    // Never deleted, so no destructor runs during static teardown at exit.
    static NetworkThemeImages* images = new NetworkThemeImages();
    return *images;
}

NetworkThemeImages::NetworkThemeImages() : m_images(kCacheKilobytes) {}

QImage NetworkThemeImages::image(const QString& url)
{
    // The returned QImage shares its pixels with the cached one and stays valid after the cache
    // evicts that entry.
    if (const QImage* hit = m_images.object(url))
        return *hit;
    if (!m_loading.contains(url) && !m_failed.contains(url))
        fireAndLog(QStringLiteral("could not load a theme image"), fetch(url));
    return {};
}

NetworkThemeImages::State NetworkThemeImages::state(const QString& url) const
{
    if (m_images.contains(url))
        return State::loaded;
    if (m_loading.contains(url))
        return State::loading;
    // An image evicted from the cache is in none of the sets and counts as unknown, so the next
    // image() call loads it again.
    return m_failed.contains(url) ? State::failed : State::unknown;
}

Task<QImage> NetworkThemeImages::load(QString url)
{
    QImage now = image(url);
    if (!now.isNull() || m_failed.contains(url))
        co_return now;
    // arrived is emitted for other addresses too, so the wait repeats until this one has left the
    // loading set.
    while (m_loading.contains(url)) {
        const QString done = co_await qCoro(this, &NetworkThemeImages::arrived);
        Q_UNUSED(done);
    }
    co_return image(url);
}

void NetworkThemeImages::reset()
{
    m_images.clear();
    m_loading.clear();
    m_failed.clear();
    // Fetches still running compare this number when they end, and drop their result.
    ++m_generation;
}

Task<void> NetworkThemeImages::fetch(QString url)
{
    // Entered before the first await, so that a second image() call during the load finds it and
    // starts no other.
    m_loading.insert(url);
    const quint64 generation = m_generation;
    const Limits limits = m_limits;
    if (!m_manager)
        m_manager = std::make_shared<QNetworkAccessManager>();
    QImage image;
    QString failure;
    try {
        const QUrl address(url, QUrl::StrictMode);
        const ThemeFetched reply =
            co_await fetchThemeMaterial(m_manager, address, address.host(), limits.maxBytes, limits.timeoutMs);
        if (reply.status != 200)
            throw Error(QStringLiteral("the server answered %1").arg(reply.status));
        image = co_await offThread([bytes = reply.body, max = limits.maxPixels] { return decodeImage(bytes, max); });
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // After a reset the sets may already hold a newer load of the same address, so a stale fetch
    // must neither change them nor emit arrived.
    if (generation != m_generation)
        co_return;
    // The sets and the cache are settled before arrived is emitted, because listeners read them on
    // waking.
    m_loading.remove(url);
    if (image.isNull()) {
        m_failed.insert(url);
        debugLine(QStringLiteral("could not load the theme image ") + url, failure);
    } else {
        // The cache takes ownership. A 1024 x 1024 image at 4 bytes a pixel costs 4096; a tiny one
        // costs at least 1, so it still counts.
        m_images.insert(url, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    }
    emit arrived(url);
}

void whenThemeImageArrives(QObject* context, const QString& url, std::function<void()> then)
{
    NetworkThemeImages& images = NetworkThemeImages::instance();
    if (images.state(url) != NetworkThemeImages::State::loading)
        return;
    // The handler needs its own connection to disconnect, yet connect() returns that only after
    // the handler is built; the shared slot is filled in afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&images, &NetworkThemeImages::arrived, context,
                                   [url, then = std::move(then), connection](const QString& done) {
                                       if (done != url)
                                           return;
                                       // Disconnected before the call, so that a later load of the
                                       // same address started by `then` does not run it again.
                                       QObject::disconnect(*connection);
                                       then();
                                   });
}

} // namespace tavrin::theme
