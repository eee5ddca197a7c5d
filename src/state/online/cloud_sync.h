#pragma once

// The cloud backup of the task table: one pass pulls the rows other devices
// wrote, then pushes the local rows changed since the last push. It works on
// plain rows of "task_blocks", not on task records.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "platform/sql/value.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin::data {
class AppDatabase;
}

namespace tavrin::net {
class HttpClient;
}

namespace tavrin::state {

// The backup's bookkeeping, kept as JSON in the settings row.
struct CloudSyncState {
    bool off = false;
    std::optional<QString> uid;  // the account the cursor and watermark belong to
    qint64 cursor = 0;           // pull position; 0 = from the beginning
    qint64 pushedTo = 0;         // highest updated second already offered
    std::optional<DateTime> lastAt; // start of the last successful pass (local)
    bool full = false;           // the service's space was full in the last pass

    bool operator==(const CloudSyncState&) const = default;

    // {"off":true,"uid":…,"cursor":…,"pushedTo":…,"lastAt":…,"full":true},
    // "off", "uid", "lastAt" and "full" only when set.
    QString encode() const;
    // Tolerant: anything unreadable gives the default record.
    static CloudSyncState decode(const std::optional<QString>& text);
    // Replaces cursor, off and pushedTo only.
    CloudSyncState copyWith(std::optional<qint64> cursor, std::optional<bool> off = std::nullopt,
                            std::optional<qint64> pushedTo = std::nullopt) const;
};

struct CloudPass {
    bool failed = false;
};

enum class SyncFate { travels, staysHere };

// Which columns of "task_blocks" leave the device.
namespace SyncScope {
// All 50 columns of the table; a name outside it has no fate.
const QHash<QString, SyncFate>& fates();
std::optional<SyncFate> fateOf(const QString& column);
// The travelling columns of a row, in the row's order, with their raw values.
json::Json outbound(const QStringList& names, const QList<sql::Value>& values);
} // namespace SyncScope

class CloudSyncTransport {
public:
    virtual ~CloudSyncTransport();
    // The reply object, or none when the request got no usable answer.
    virtual Task<std::optional<json::Json>> _post(QString path, json::Json body) = 0;
};

// Over HTTPS with the account's bearer token.
class HttpCloudSync final : public CloudSyncTransport {
public:
    using TokenSource = std::function<Task<std::optional<QString>>()>;
    static constexpr int kTimeoutMs = 25'000;
    static constexpr qint64 kMaxReplyBytes = 32 * 1024 * 1024;

    // `client` defaults to a QtHttpClient.
    HttpCloudSync(QString base, TokenSource token, std::shared_ptr<net::HttpClient> client = {});
    Task<std::optional<json::Json>> _post(QString path, json::Json body) override;

private:
    QString m_base;
    TokenSource m_token;
    std::shared_ptr<net::HttpClient> m_client;
};

class CloudSync {
public:
    static constexpr int kMaxPages = 40;
    static constexpr int kMaxBatches = 40;
    static constexpr int kBatchRows = 150;

    // Answers true once the backup has been switched off.
    using OffSwitch = std::function<Task<bool>()>;

    CloudSync(std::shared_ptr<data::AppDatabase> db, std::shared_ptr<CloudSyncTransport> transport);

    // One pass for the account `uid`, from the stored state. Never throws. A
    // call while a pass runs answers at once with the given state. `off`,
    // when given, is asked before every request: switched off, the pass
    // stops there, keeping what it did (not failed; lastAt and full as they
    // were, off set).
    Task<std::pair<CloudPass, CloudSyncState>> run(QString uid, CloudSyncState state, OffSwitch off = {});
    bool running() const { return m_running; }

    // Whole seconds of a value: integers as they are, reals truncated, text
    // as an integer or else a date-time; none otherwise.
    static std::optional<qint64> _seconds(const json::Json& value);
    static std::optional<qint64> _seconds(const sql::Value& value);
    // True for true, 1 and "true".
    static bool _bool(const json::Json& value);
    static bool _bool(const sql::Value& value);
    // The bound parameter of a value: lists and maps as their JSON text.
    static sql::Value _variable(const json::Json& value);

    // Writes an incoming row when it is newer than the local one; answers its
    // updated second then, else none.
    Task<std::optional<qint64>> _adopt(QString id, QString data);

private:
    struct Working;
    Task<bool> switchedOff(Working& w);
    Task<bool> pull(Working& w);
    Task<bool> push(Working& w);

    std::shared_ptr<data::AppDatabase> m_db;
    std::shared_ptr<CloudSyncTransport> m_transport;
    bool m_running = false;
};

// The transport of the signed-in account's backup: the shared-account
// gateway's access token on the sync service's address.
extern const Provider<std::shared_ptr<CloudSyncTransport>> cloudSyncTransportProvider;

} // namespace tavrin::state
