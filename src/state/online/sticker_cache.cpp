#include "state/online/sticker_cache.h"

#include "platform/base/off_thread.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>

#include <unistd.h>

namespace tavrin::state {

// One running fetch: its answer once it is done, and a signal for those
// that wait on it.
class StickerFetch : public QObject {
    Q_OBJECT

public:
    bool finished = false;
    std::optional<QString> result;

signals:
    void done();
};

namespace {

constexpr qint64 kMostBytes = 8 * 1024 * 1024;

// Writes the bytes beside the cache name, flushed, then moves them there.
std::optional<QString> keepBytes(const QString& target, const QByteArray& bytes)
{
    const QString part = target + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written) {
        QFile::remove(part);
        return std::nullopt;
    }
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        return std::nullopt;
    }
    return target;
}

} // namespace

StickerCache::StickerCache()
{
    // The head within 24 s (connecting, then answering), then no gap of more
    // than 12 s between pieces of the body.
    limits.startTimeoutMs = 24'000;
    limits.chunkTimeoutMs = 12'000;
    limits.bodyTimeoutMs = 300'000;
    limits.maxBodyBytes = kMostBytes;
}

StickerCache::~StickerCache() = default;

StickerCache& StickerCache::instance()
{
    static StickerCache cache;
    return cache;
}

QString StickerCache::_name(const models::Sticker& sticker)
{
    QString out = sticker.id;
    for (QChar& ch : out) {
        const char16_t u = ch.unicode();
        const bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' ||
                           u == '_' || u == '-';
        if (!plain)
            ch = QLatin1Char('_');
    }
    return out + QStringLiteral(".webp");
}

std::optional<QString> StickerCache::cached(const models::Sticker& sticker, const QString& folder)
{
    const QString path = QDir(folder).filePath(_name(sticker));
    const QFileInfo info(path);
    if (info.isFile() && info.size() > 0)
        return path;
    return std::nullopt;
}

Task<QString> StickerCache::_store()
{
    if (!m_folder) {
        const QString made =
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("stickers"));
        QDir().mkpath(made);
        m_folder = made;
    }
    const QString folder = *m_folder; // not moved out by co_return
    co_return folder;
}

Task<std::optional<QString>> StickerCache::fetch(models::Sticker sticker)
{
    std::shared_ptr<StickerFetch> running = m_pending->value(sticker.id);
    if (!running) {
        running = std::make_shared<StickerFetch>();
        m_pending->insert(sticker.id, running);
        fireAndLog(QStringLiteral("fetching a sticker"), run(m_pending, running, sticker.id, download(sticker)));
    }
    if (!running->finished)
        co_await qCoro(running.get(), &StickerFetch::done);
    // A copy: QCoro moves from an lvalue handed to co_return, and the other
    // callers read the same answer.
    const std::optional<QString> answer = running->result;
    co_return answer;
}

Task<void> StickerCache::run(std::shared_ptr<Pending> pending, std::shared_ptr<StickerFetch> fetch, QString id,
                             Task<std::optional<QString>> work)
{
    try {
        fetch->result = co_await std::move(work);
    } catch (...) {
        // No network, a deadline, the disk: no file, and nothing more to say.
        fetch->result = std::nullopt;
    }
    fetch->finished = true;
    if (pending->value(id) == fetch)
        pending->remove(id);
    emit fetch->done();
}

Task<std::optional<QString>> StickerCache::download(models::Sticker sticker)
{
    const QString folder = co_await _store();
    if (auto file = cached(sticker, folder))
        co_return file;
    const QUrl url = sticker.imageUrl();
    if (url.isEmpty())
        co_return std::nullopt;
    net::QtHttpClient client;
    net::HttpRequest request;
    request.url = url;
    const net::HttpLimits bounds = limits;
    const net::HttpResponse response = co_await client.send(request, bounds);
    if (response.status != 200 || response.bodyTooLarge || response.body.isEmpty())
        co_return std::nullopt;
    const QString target = QDir(folder).filePath(_name(sticker));
    co_return co_await offThread([target, bytes = response.body] { return keepBytes(target, bytes); });
}

} // namespace tavrin::state

#include "sticker_cache.moc"
