#pragma once

// The images of online packs: fetched once per address over https (or http
// on loopback), capped in size and time, decoded off the UI thread and kept
// for the run. A load that fails is not tried again; it is written to the
// debug output once and its image stays empty.

#include "platform/base/async.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace tavrin::theme {

class NetworkThemeImages : public QObject {
    Q_OBJECT

public:
    struct Limits {
        qint64 maxBytes = 8 * 1024 * 1024;
        qint64 maxPixels = 4096 * 4096;
        int timeoutMs = 15'000;
    };

    enum class State { unknown, loading, loaded, failed };

    static NetworkThemeImages& instance();

    // The image when it has arrived; else a null image, and the first such
    // call starts the load.
    QImage image(const QString& url);
    State state(const QString& url) const;
    // Starts the load when it has not started, and waits for it; a null image
    // when it failed.
    Task<QImage> load(QString url);

    // Tests: other limits, and a fresh start (forgets every image and failure).
    void setLimits(Limits limits) { m_limits = limits; }
    void reset();

signals:
    // A load ended, with its image or for good without one.
    void arrived(const QString& url);

private:
    NetworkThemeImages();
    Task<void> fetch(QString url);

    Limits m_limits;
    std::shared_ptr<QNetworkAccessManager> m_manager;
    QCache<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    quint64 m_generation = 0;
};

// Calls `then` once, in `context`'s thread while it lives, when the network
// image of `url` that is still loading arrives; does nothing for an address
// that is not loading.
void whenThemeImageArrives(QObject* context, const QString& url, std::function<void()> then);

} // namespace tavrin::theme
