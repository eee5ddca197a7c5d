#pragma once

// Sign-in on the product site in the system browser: a listener on the
// loopback interface receives the one-time code the page sends back.

#include "platform/base/async.h"
#include "platform/net/loopback_http_server.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace tavrin::state {

enum class BrowserSignInFailure { cancelled, timedOut, unreachable, refused };

struct BrowserReturn {
    std::variant<QString, BrowserSignInFailure> value;

    const QString* code() const { return std::get_if<QString>(&value); }
    std::optional<BrowserSignInFailure> failure() const
    {
        if (const auto* f = std::get_if<BrowserSignInFailure>(&value))
            return *f;
        return std::nullopt;
    }
    bool operator==(const BrowserReturn&) const = default;
};

class DesktopBrowserSignIn {
public:
    static constexpr int kMaxCodeLength = 512;
    using PageBuilder = std::function<QString(quint16 port, const QString& state)>;
    // Whether the sign-in service answers at all; asked before the browser
    // opens, so that a run that cannot succeed ends at once.
    using Reachable = std::function<Task<bool>()>;

    explicit DesktopBrowserSignIn(int timeoutMs = 300'000);
    ~DesktopBrowserSignIn();

    // Ends an earlier run with cancelled, listens, checks that the service
    // answers (when given a check), opens the page and waits for the first
    // valid return, the time-out, or a cancel. A cancel also ends the check.
    Task<BrowserReturn> run(PageBuilder pageBuilder, Reachable reachable = {});
    void cancel();
    // Opens the last page again; nothing without one.
    void reopen();
    // The port of the waiting run's listener, 0 between runs.
    quint16 listeningPort() const;

    // Whether a request is a return of the run with this port and state.
    static std::optional<BrowserReturn> judge(const net::LoopbackRequest& request, quint16 port, const QString& state);
    static QByteArray closingPage(bool signedIn);
    // 32 lower-case hexadecimal digits from the secure source.
    static QString newState();

private:
    struct Run;
    static void openAndWait(const std::shared_ptr<Run>& run, const PageBuilder& pageBuilder, const QString& state,
                            int timeoutMs);
    static Task<void> checkThenOpen(std::weak_ptr<Run> weak, Reachable reachable, PageBuilder pageBuilder,
                                    QString state, int timeoutMs);
    std::shared_ptr<Run> m_run;
    int m_timeoutMs;
};

} // namespace tavrin::state
