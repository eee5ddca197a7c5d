/*
 * Fetches a small JSON record over HTTP and turns it into the answer whether the running build is
 * too old. HttpConfigDocuments reads the document, AppConfig::decode makes a record of it, and
 * FirestoreAppConfig repeats this on a timer while somebody listens. LateAppConfig stands in front
 * until the first fetch has succeeded, and the providers hand on the latest record. Pollers keep
 * their state in a shared block that callbacks hold weakly, so dropping a source ends its work. A
 * separate function renames a damaged local store out of the way.
 */
#include "state/online/app_config.h"

#include "platform/base/errors.h"
#include "platform/net/http_client.h"
#include "platform/net/online_addresses.h"
#include "platform/time/clock.h"
#include "state/online/auto_updater.h"
#include "state/workspace/shell_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace tavrin::state {

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
} // namespace

// ---- the record ----

std::optional<qint64> AppConfig::_asInt(const json::Json& value)
{
    // Unsigned values are handled first, so that one above the qint64 maximum, such as
    // 9223372036854775808, gives none instead of wrapping to a negative number.
    if (value.is_number_unsigned())
        return value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max())
                   ? std::optional<qint64>(qint64(value.get<quint64>()))
                   : std::nullopt;
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // Converting a real outside qint64's range is undefined, so the bound lies just under
        // 2^63, about 9.22e18. Within it 3.9 gives 3 and -3.9 gives -3.
        if (!std::isfinite(d) || std::abs(d) >= 9.2e18)
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (value.is_string()) {
        bool ok = false;
        // The whole trimmed text has to be a number: " 42 " gives 42, "42a" gives none.
        const qint64 n = json::toQString(value).trimmed().toLongLong(&ok);
        return ok ? std::optional(n) : std::nullopt;
    }
    return std::nullopt;
}

AppConfig AppConfig::decode(const std::optional<json::Json>& data)
{
    AppConfig out;
    // The default record has no minimum and no force flag, so isOutdated is false for any build
    // and a missing document locks nobody out.
    if (!data || !data->is_object())
        return out;
    if (const json::Json* v = json::member(*data, "latestBuild"))
        out.latestBuild = _asInt(*v);
    if (const json::Json* v = json::member(*data, "minBuild"))
        out.minBuild = _asInt(*v);
    out.forceUpdate = json::boolAt(*data, "forceUpdate") == true;
    return out;
}

bool AppConfig::isOutdated(std::optional<qint64> build) const
{
    if (!build)
        return false;
    // The minimum applies by itself, while the latest build counts only together with forceUpdate.
    // With minBuild 10 and latestBuild 20, build 9 is outdated either way, build 15 only when
    // forced, and build 20 in neither case.
    if (minBuild && *build < *minBuild)
        return true;
    return forceUpdate && latestBuild && *build < *latestBuild;
}

// ---- sources ----

AppConfigSource::~AppConfigSource() = default;
ConfigDocuments::~ConfigDocuments() = default;

Stream<AppConfig> LaunchAppConfig::watch()
{
    StreamController<AppConfig> one;
    one.add(AppConfig{});
    return one.stream();
}

HttpConfigDocuments::HttpConfigDocuments(QString base, std::shared_ptr<net::HttpClient> client)
    : m_base(std::move(base)), m_client(client ? std::move(client) : std::make_shared<net::QtHttpClient>())
{
}

Task<std::optional<json::Json>> HttpConfigDocuments::fetch()
{
    const std::optional<QUrl> url = net::usableAddress(m_base, s("/app/config"));
    if (!url)
        throw BadState(s("the configuration address is not https"));
    net::HttpRequest request;
    request.url = *url;
    request.headers = {{"accept", "application/json"}};
    const net::HttpLimits limits = net::HttpLimits::within(kTimeoutMs, kMaxBytes);
    // This copy lives in the coroutine's frame and keeps the client alive even if the object is
    // destroyed while the request runs.
    const std::shared_ptr<net::HttpClient> client = m_client;
    const net::HttpResponse response = co_await client->send(std::move(request), limits);
    // No document is an answer, not a failure: it decodes to the default record, so removing the
    // document lifts an earlier requirement at the next read.
    if (response.status == 404)
        co_return std::nullopt;
    if (response.status != 200)
        throw net::NetworkError(net::NetworkError::Kind::failed, s("HTTP %1 from %2").arg(response.status).arg(url->toString()));
    if (response.bodyTooLarge)
        throw net::NetworkError(net::NetworkError::Kind::failed, s("the document is larger than 64 KiB"));
    json::Json data = json::parse(response.body);
    if (!data.is_object())
        throw FormatError(s("the document is not a JSON object"));
    co_return data;
}

// The source holds the lasting reference to this block. The timer and the controller are members
// of it, so a strong pointer in their callbacks would form a cycle and keep the polling alive
// after its source.
struct FirestoreAppConfig::Poll {
    std::shared_ptr<ConfigDocuments> documents;
    StreamController<AppConfig> out;
    QTimer timer;
    bool reading = false;
};

Task<void> FirestoreAppConfig::read(std::weak_ptr<Poll> weak)
{
    std::shared_ptr<Poll> poll = weak.lock();
    // A tick that comes while a fetch is still waiting is skipped, so reads of one poll do not
    // overlap and answers cannot arrive out of order.
    if (!poll || poll->reading)
        co_return;
    poll->reading = true;
    const std::shared_ptr<ConfigDocuments> documents = poll->documents;
    // Let go before the wait, so that a slow fetch does not keep the poll alive; the local
    // documents pointer keeps the reader alive instead.
    poll.reset();
    std::optional<json::Json> data;
    // Kept apart from data, because an empty data is also a good answer (no document) that has to
    // be published, while a failed read publishes nothing.
    bool read = true;
    try {
        data = co_await documents->fetch();
    } catch (...) {
        // The last good record stays; the next tick reads again.
        debugLine(s("could not read app/config"), std::current_exception());
        read = false;
    }
    poll = weak.lock();
    if (!poll)
        co_return;
    poll->reading = false;
    if (read)
        poll->out.add(AppConfig::decode(data));
}

FirestoreAppConfig::FirestoreAppConfig(std::shared_ptr<ConfigDocuments> documents, int intervalMs,
                                       std::optional<AppConfig> first)
    : m_poll(std::make_shared<Poll>())
{
    m_poll->documents = std::move(documents);
    m_poll->timer.setInterval(intervalMs);
    const std::weak_ptr<Poll> weak = m_poll;
    QObject::connect(&m_poll->timer, &QTimer::timeout, &m_poll->timer,
                     [weak] { fireAndLog(s("reading app/config"), read(weak)); });
    // Added before anybody can listen, so latest() already has a value at the first listen and the
    // immediate read there is left out.
    if (first)
        m_poll->out.add(*first);
    m_poll->out.setOnFirstListen([weak] {
        const std::shared_ptr<Poll> poll = weak.lock();
        if (!poll)
            return;
        poll->timer.start();
        if (!poll->out.stream().latest())
            fireAndLog(s("reading app/config"), read(weak));
    });
    // Without listeners no further requests go out; a read already under way still finishes.
    m_poll->out.setOnLastCancel([weak] {
        if (auto p = weak.lock())
            p->timer.stop();
    });
}

FirestoreAppConfig::~FirestoreAppConfig() = default;

Stream<AppConfig> FirestoreAppConfig::watch() { return m_poll->out.stream(); }

// The controller exists from the start, so watch can be called before the source is known; its
// listeners then get values once the source arrives.
struct LateAppConfig::Forward {
    StreamController<AppConfig> out;
    std::shared_ptr<AppConfigSource> source;
    Subscription subscription;
};

LateAppConfig::LateAppConfig(Task<std::shared_ptr<AppConfigSource>> pending) : m_forward(std::make_shared<Forward>())
{
    fireAndLog(s("waiting for the configuration"), forwardWhenReady(std::move(pending), m_forward));
}

Stream<AppConfig> LateAppConfig::watch() { return m_forward->out.stream(); }

Task<void> LateAppConfig::forwardWhenReady(Task<std::shared_ptr<AppConfigSource>> pending, std::weak_ptr<Forward> weak)
{
    std::shared_ptr<AppConfigSource> source = co_await std::move(pending);
    const std::shared_ptr<Forward> forward = weak.lock();
    if (!forward || !source)
        co_return;
    // The source must be held for as long as it is listened to: FirestoreAppConfig owns its timer,
    // and the polling would end with it.
    forward->source = source;
    // The subscription belongs to this same block, so its callback holds the block weakly to avoid
    // a cycle.
    const std::weak_ptr<Forward> back = forward;
    forward->subscription = source->watch().listen([back](const AppConfig& config) {
        if (auto f = back.lock())
            f->out.add(config);
    });
}

namespace {

// A failed first fetch is turned into an empty source. forwardWhenReady then attaches nothing, no
// polling starts, and appConfigProvider stays with the initial record.
Task<std::shared_ptr<AppConfigSource>> firstAnswer(std::shared_ptr<ConfigDocuments> documents, int intervalMs)
{
    std::optional<json::Json> data;
    try {
        data = co_await documents->fetch();
    } catch (...) {
        debugLine(s("no backend"), std::current_exception());
        co_return std::shared_ptr<AppConfigSource>();
    }
    co_return std::make_shared<FirestoreAppConfig>(documents, intervalMs, AppConfig::decode(data));
}

} // namespace

std::shared_ptr<AppConfigSource> remoteAppConfig(std::shared_ptr<ConfigDocuments> documents, int intervalMs)
{
    return std::make_shared<LateAppConfig>(firstAnswer(std::move(documents), intervalMs));
}

// ---- holders ----

const Provider<std::shared_ptr<AppConfigSource>> appConfigSourceProvider(
    [](Ref&) -> std::shared_ptr<AppConfigSource> { return std::make_shared<LaunchAppConfig>(); },
    QStringLiteral("appConfigSource"));

const StreamProvider<AppConfig> appConfigStreamProvider(
    [](Ref& ref) { return ref.watch(appConfigSourceProvider)->watch(); }, QStringLiteral("appConfigStream"));

const Provider<AppConfig> appConfigProvider(
    [](Ref& ref) {
        const AsyncValue<AppConfig> latest = ref.watch(appConfigStreamProvider);
        if (latest.hasValue())
            return latest.value();
        // Reading is enough here: a change of source already rebuilds appConfigStreamProvider,
        // which is watched above.
        return ref.read(appConfigSourceProvider)->initial();
    },
    QStringLiteral("appConfig"));

const Provider<bool> updateRequiredProvider(
    [](Ref& ref) { return ref.watch(appConfigProvider).isOutdated(InstallFacts::runningBuild()); },
    QStringLiteral("updateRequired"));

// ---- the local document cache ----

std::optional<QString> setAsideBrokenFirestoreCache(const std::optional<QString>& base, const QString& cacheName)
{
    if (!base || base->isEmpty())
        return std::nullopt;
    const QString store = QDir(*base).filePath(s("firestore/[DEFAULT]/") + cacheName + s("/main"));
    QFile current(QDir(store).filePath(s("CURRENT")));
    if (!current.exists())
        return std::nullopt;
    // A file that exists but cannot be opened proves no damage, so the store is left in place.
    if (!current.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString named = QString::fromUtf8(current.readAll()).trimmed();
    // Closed before the rename below, because Windows does not rename a folder while a file inside
    // it is open.
    current.close();
    static const QRegularExpression manifest(s("^MANIFEST-\\d+$"));
    // The store counts as whole when the name has the right form and the file is there.
    // "MANIFEST-000012" with a line end passes after trimming if that file exists; an empty
    // CURRENT, or one naming an absent file, leads to the rename.
    if (manifest.match(named).hasMatch() && QFileInfo::exists(QDir(store).filePath(named)))
        return std::nullopt;
    // The new name is a sibling of the old folder, so the content is kept, and the milliseconds
    // tell repeated cases apart.
    const QString aside = store + s(".damaged-") + QString::number(Clock::current().now().millisecondsSinceEpoch());
    if (!QDir().rename(store, aside))
        return std::nullopt;
    return aside;
}

} // namespace tavrin::state
