#pragma once

// Updates of the installed Windows program: a background check finds a newer
// build on the download host, downloads and verifies its installer and
// records it as pending; the apply step runs a pending installer silently.

#include "platform/base/async.h"
#include "platform/reactive/stream.h"
#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::net {
class HttpClient;
}

namespace tavrin::state {

namespace InstallFacts {
// The running app's version text.
QString version();
// The integer after the last "+", or none.
std::optional<qint64> numberIn(const QString& versionText);
// numberIn(version()), unless a test set another.
std::optional<qint64> runningBuild();
void setRunningBuildForTests(std::optional<std::optional<qint64>> build);
} // namespace InstallFacts

namespace AutoUpdatePlan {
inline constexpr qint64 kAttemptGapUs = 86'400'000'000; // 24 h
// The integer after the first "+", trimmed; none otherwise.
std::optional<qint64> buildOf(const std::optional<QString>& text);
// "files"."windows" when it is a safe file name ending in ".exe".
std::optional<QString> installerIn(const json::Json& manifest);
bool eligible(std::optional<qint64> build, const QString& executablePath);
bool mayAttempt(std::optional<DateTime> lastAt, std::optional<qint64> lastBuild, qint64 pendingBuild, DateTime now);
bool checksumMatches(const QString& digestText, const QString& computed);
// The installer's switches, in order.
QStringList installerSwitches();
} // namespace AutoUpdatePlan

// A build number that can be watched.
class ReadyBuild {
public:
    ReadyBuild();
    std::optional<qint64> value() const { return m_value; }
    void set(std::optional<qint64> build);
    // The current value at once, then every change.
    Stream<std::optional<qint64>> changes() const { return m_changes.stream(); }

private:
    std::optional<qint64> m_value;
    StreamController<std::optional<qint64>> m_changes;
};

class AutoUpdater {
public:
    static constexpr int kFirstCheckMs = 45'000;
    static constexpr int kCheckIntervalMs = 21'600'000; // 6 h
    static constexpr int kConnectTimeoutMs = 20'000;
    static constexpr int kStallTimeoutMs = 60'000;
    static constexpr qint64 kMaxSmallFileBytes = 64 * 1024;

    // The build of a verified pending installer, or none.
    static ReadyBuild& ready();

    // When eligible, once per run: a check after 45 s and one every 6 h.
    static void startBackgroundChecks();
    // One check; never fails.
    static Task<void> checkNow();
    // Runs a verified pending installer; true when it was started (the
    // caller then ends the app). Never fails.
    static Task<bool> _apply(bool asked = false);
    static Task<bool> restartNow() { return _apply(true); }
    static bool _eligible();

    // LOCALAPPDATA/Tavrin Pro/updates; without LOCALAPPDATA the per-user
    // cache's "Tavrin Pro/updates".
    static QString updatesFolder();
    static bool checking();

    // Tests: how HTTP clients are made (QtHttpClient by default), and a
    // fresh process-wide state.
    static void setClientMaker(std::function<std::shared_ptr<net::HttpClient>()> maker);
    static void resetForTests();

    // The download: the body streamed into "<target>.part" while its SHA-256
    // is computed, then moved to the target. Answers the digest in hex.
    static Task<QString> _download(QUrl url, QString target);

private:
    static void _clear();
    static Task<void> check();
};

} // namespace tavrin::state
