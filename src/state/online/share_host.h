#pragma once

// Publishing a task's template as a share link and reading one back, and the
// id of a link waiting to be imported.

#include "models/online/share_link.h"
#include "platform/base/async.h"
#include "platform/net/http_client.h"
#include "platform/reactive/reactive.h"
#include "state/online/web_api.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::net {
struct OnlineAddresses;
}

namespace tavrin::state {

enum class ShareFailure { notConfigured, tooBig, offline, signedOut };

using ShareResult = std::variant<models::ShareLink, ShareFailure>;

class ShareHost {
public:
    virtual ~ShareHost();
    // The share host's name, as links show it.
    virtual QString host() const = 0;
    // Whether links can be made here at all (a real host is configured).
    virtual bool available() const = 0;
    virtual Task<ShareResult> publish(models::TaskTemplate taskTemplate, models::Expiry expiry) = 0;
    // None for an id that cannot be one, and for a link that is gone or
    // cannot be read, whatever the reason.
    virtual Task<std::optional<models::ShareLink>> fetchLink(QString id) = 0;
};

class AbsentShareHost final : public ShareHost {
public:
    explicit AbsentShareHost(QString host) : m_host(std::move(host)) {}
    QString host() const override { return m_host; }
    bool available() const override { return false; }
    Task<ShareResult> publish(models::TaskTemplate taskTemplate, models::Expiry expiry) override;
    Task<std::optional<models::ShareLink>> fetchLink(QString id) override;

private:
    QString m_host;
};

class CloudflareShareHost final : public ShareHost {
public:
    using TokenSource = BearerSource;
    using ClientMaker = std::function<std::shared_ptr<net::HttpClient>()>;
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr qint64 kMaxLinkBytes = 262'144;
    static constexpr qint64 kMaxReadBytes = 3 * 1024 * 1024;
    static constexpr int kSendStartTimeoutMs = 20'000;
    static constexpr int kReadStartTimeoutMs = 30'000;

    struct Settings {
        QString host;   // the name in the links
        QString origin; // where they are sent: https, or http to loopback
        // The product site's host; the share origin setting, else "https://" + host.
        static Settings fromAddresses(const net::OnlineAddresses& addresses);
    };

    // A new client from `clients` per transfer (QtHttpClient when not given).
    CloudflareShareHost(Settings settings, TokenSource token, ClientMaker clients = {});

    QString host() const override { return m_settings.host; }
    // A usable origin to send links to.
    bool available() const override { return addressOf(QStringLiteral("/s/")).has_value(); }
    // Refuses a link whose JSON passes 262,144 bytes before any token is asked.
    Task<ShareResult> publish(models::TaskTemplate taskTemplate, models::Expiry expiry) override;
    Task<std::optional<models::ShareLink>> fetchLink(QString id) override;

    // The token source's answer trimmed; none for none, blank or a failure.
    Task<std::optional<QString>> _writer();
    // The status; the reply's body is dropped. Network failures are thrown.
    Task<int> _send(QUrl address, QByteArray method, Headers headers, QByteArray body);
    // The body of a 2xx reply of at most 3 MiB; none otherwise. Network
    // failures are thrown.
    Task<std::optional<QByteArray>> _read(QUrl address);

private:
    std::optional<QUrl> addressOf(const QString& path) const;

    Settings m_settings;
    TokenSource m_token;
    ClientMaker m_clients;
};

// AbsentShareHost unless start-up overrides it.
extern const Provider<std::shared_ptr<ShareHost>> shareHostProvider;
// The id of a share link waiting to be imported; none at start.
extern const StateProvider<std::optional<QString>> importLinkProvider;

// A task's content as a template to share: the files that cannot travel are
// counted (attachments, a voice note, a drawing), the author as given.
models::TaskTemplate templateOf(const data::TaskBlock& row, std::optional<QString> author);

} // namespace tavrin::state
