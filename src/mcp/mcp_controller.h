#pragma once

// Switches the local MCP server on and off for the whole run of the app,
// keeps its bearer token in the settings row and writes the endpoint file
// through which AI clients on this machine find it.

#include "mcp/mcp_http_server.h"
#include "platform/base/async.h"
#include "platform/reactive/reactive.h"
#include "platform/time/date_time.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace tavrin {
class SecureRandom;
}

namespace tavrin::mcp {

// What the settings panel shows of the server.
struct McpStatus {
    bool on = false;
    std::optional<QString> address; // the transport's url
    std::optional<QString> token;

    bool operator==(const McpStatus&) const = default;
};

// "mcp_endpoint.json" in the application-support folder: {"url", "token",
// "updatedAt"}, indented by two spaces. Clients read it; the app never does.
class McpEndpointFile {
public:
    // The file's path; the folder is created when missing.
    static QString path();
    // Replaces the file atomically; it is readable by its owner only from
    // the moment it appears.
    static Task<void> write(QString url, QString token);
    // Deletes the file when it exists.
    static Task<void> clear();
    // The file's bytes for a write at `at` (local time, no zone designator).
    static QByteArray content(const QString& url, const QString& token, const DateTime& at);
};

struct McpControllerOptions {
    quint16 preferredPort = McpHttpServer::kPreferredPort;
    McpHttpLimits limits = {};
    // Where tokens come from; none uses the system's secure source.
    std::shared_ptr<SecureRandom> random;
};

// Publishes the McpStatus of the one local server. Switch operations
// (enable, disable, restore, regenerateToken) run one after another, so two
// quick switches never start two transports; operations still queued when
// the holder goes do nothing.
class McpController : public Notifier<McpStatus> {
public:
    McpController();
    explicit McpController(McpControllerOptions options);
    ~McpController() override;

    // The off status; starts the restore of a server left on.
    McpStatus build(Ref& ref) override;

    // Switches the server on, or only republishes the status when it is on.
    // A failed switch-on (no bind, an endpoint file that cannot be written,
    // a database error) stores nothing, closes the transport it started and
    // leaves the status as it was.
    Task<void> enable();
    // Stops the server, deletes the endpoint file, stores the switch off;
    // the token stays.
    Task<void> disable();
    // Stores a new token and restarts a running server with it.
    Task<void> regenerateToken();
    // Stops the transport without waiting; the stored switch and the
    // endpoint file stay, so the next start restores the server.
    void dispose();

    // 64 lower-case hexadecimal characters from 32 secure random bytes.
    static QString generateToken(SecureRandom& random);
    // Whether a stored token has that form; any other counts as none.
    static bool isUsableToken(const QString& token);

protected:
    // Switches the server on when the stored switch says so.
    Task<void> _restore();

private:
    struct _Core;
    McpControllerOptions m_options;
    std::shared_ptr<_Core> m_core;
};

// The one controller of the run; never dropped for lack of watchers.
extern const NotifierProvider<McpController> mcpControllerProvider;

} // namespace tavrin::mcp
