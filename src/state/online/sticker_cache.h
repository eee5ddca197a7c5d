#pragma once

// The moodboard stickers' pictures on disk: each fetched once from the
// sticker image host into the "stickers" folder of the application-support
// folder and found there ever after. One fetch per sticker runs at a time,
// shared by every caller; failures give no file and are tried again only
// by a later fetch.

#include "models/board/noto_animated_emoji.h"
#include "platform/base/async.h"
#include "platform/net/http_client.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace tavrin::state {

class StickerFetch;

class StickerCache {
public:
    StickerCache();
    ~StickerCache();
    StickerCache(const StickerCache&) = delete;
    StickerCache& operator=(const StickerCache&) = delete;

    // The one cache of the app, made on first use.
    static StickerCache& instance();

    // The id with every character outside A-Z, a-z, 0-9, ".", "_" and "-"
    // made "_", then ".webp".
    static QString _name(const models::Sticker& sticker);
    // The file of that name in the folder when it is there and not empty.
    static std::optional<QString> cached(const models::Sticker& sticker, const QString& folder);

    // The folder, created when missing, then remembered; this cache's own
    // when one was set.
    Task<QString> _store();
    // The cached file, fetching it first when needed; none on any failure.
    Task<std::optional<QString>> fetch(models::Sticker sticker);
    bool fetching(const QString& id) const { return m_pending->contains(id); }

    // Tests: another folder, shorter bounds.
    void setFolder(QString folder) { m_folder = std::move(folder); }
    net::HttpLimits limits;

private:
    using Pending = QHash<QString, std::shared_ptr<StickerFetch>>;
    // Touches the cache only before its first wait.
    Task<std::optional<QString>> download(models::Sticker sticker);
    // Holds the map, not the cache: a fetch may end after its cache went.
    static Task<void> run(std::shared_ptr<Pending> pending, std::shared_ptr<StickerFetch> fetch, QString id,
                          Task<std::optional<QString>> work);

    std::optional<QString> m_folder;
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};

} // namespace tavrin::state
