#pragma once

// The remote configuration: one document, read at start and polled while the
// app runs, that says whether the running build is too old to be used.

#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "platform/text/json.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavrin::net {
class HttpClient;
}

namespace tavrin::state {

struct AppConfig {
    std::optional<qint64> latestBuild;
    std::optional<qint64> minBuild;
    bool forceUpdate = false;

    bool operator==(const AppConfig&) const = default;

    // None (no document) gives the default record; other keys are ignored.
    static AppConfig decode(const std::optional<json::Json>& data);
    // Integers, reals (truncated) and integer text; none for anything else.
    static std::optional<qint64> _asInt(const json::Json& value);
    bool isOutdated(std::optional<qint64> build) const;
};

class AppConfigSource {
public:
    virtual ~AppConfigSource();
    virtual Stream<AppConfig> watch() = 0;
    // What applies before the stream gives a value.
    virtual AppConfig initial() const { return {}; }
};

// One value, the default record.
class LaunchAppConfig final : public AppConfigSource {
public:
    Stream<AppConfig> watch() override;
};

// Where the document "app/config" is read: its data, or none when there is
// no document. Throws on any other failure.
class ConfigDocuments {
public:
    virtual ~ConfigDocuments();
    virtual Task<std::optional<json::Json>> fetch() = 0;
};

// GET "/app/config" on the configuration host: 200 with a JSON object is the
// document, 404 is no document.
class HttpConfigDocuments final : public ConfigDocuments {
public:
    static constexpr int kTimeoutMs = 20'000;
    static constexpr qint64 kMaxBytes = 64 * 1024;

    explicit HttpConfigDocuments(QString base, std::shared_ptr<net::HttpClient> client = {});
    Task<std::optional<json::Json>> fetch() override;

private:
    QString m_base;
    std::shared_ptr<net::HttpClient> m_client;
};

// The document as it changes: read at once when watched, then every
// interval; a failed read writes one line and the last value stays.
class FirestoreAppConfig final : public AppConfigSource {
public:
    static constexpr int kIntervalMs = 10 * 60 * 1000;

    // `first`, when given, is the first value (already read).
    explicit FirestoreAppConfig(std::shared_ptr<ConfigDocuments> documents, int intervalMs = kIntervalMs,
                                std::optional<AppConfig> first = std::nullopt);
    ~FirestoreAppConfig() override;
    Stream<AppConfig> watch() override;

private:
    struct Poll;
    static Task<void> read(std::weak_ptr<Poll> weak);
    std::shared_ptr<Poll> m_poll;
};

// Forwards the source a pending result yields; none: a stream without values.
class LateAppConfig final : public AppConfigSource {
public:
    explicit LateAppConfig(Task<std::shared_ptr<AppConfigSource>> pending);
    Stream<AppConfig> watch() override;

private:
    struct Forward;
    static Task<void> forwardWhenReady(Task<std::shared_ptr<AppConfigSource>> pending, std::weak_ptr<Forward> weak);
    std::shared_ptr<Forward> m_forward;
};

// The source start-up installs: a LateAppConfig that waits up to 20 s for the
// configuration host's first answer ("Tavrin: no backend — …" and no source
// when none comes).
std::shared_ptr<AppConfigSource> remoteAppConfig(std::shared_ptr<ConfigDocuments> documents,
                                                 int intervalMs = FirestoreAppConfig::kIntervalMs);

extern const Provider<std::shared_ptr<AppConfigSource>> appConfigSourceProvider;
extern const StreamProvider<AppConfig> appConfigStreamProvider;
// The latest record, or the source's initial one.
extern const Provider<AppConfig> appConfigProvider;
// updateRequiredProvider, declared with the shell's holders in
// shell_state.h, is appConfigProvider's isOutdated for the running build.

// Sets a damaged local document cache aside before the document store
// starts: base/firestore/[DEFAULT]/<cache>/main is renamed to
// "<path>.damaged-<ms>" when its "CURRENT" names no manifest present there.
// Answers the new path, or none.
std::optional<QString> setAsideBrokenFirestoreCache(const std::optional<QString>& base, const QString& cacheName);

} // namespace tavrin::state
