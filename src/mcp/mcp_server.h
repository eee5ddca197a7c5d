#pragma once

#include "mcp/mcp_tool.h"
#include "platform/base/async.h"
#include "platform/text/json.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavrin::mcp {

struct RpcFailure {
    qint64 code = 0;
    QString message;

    Json toJson() const; // {"code", "message"}
};

struct RpcRequest {
    Json id;          // a text or a number; null for a notification
    QString method;   // never empty
    Json params;      // always an object

    bool isNotification() const { return id.is_null(); }
};

struct RpcResponse {
    Json id;                    // null when the request could not be read
    std::optional<Json> result; // written as {} when none
    std::optional<RpcFailure> error;

    // {"jsonrpc": "2.0", "id", then "result" or "error"}.
    Json toJson() const;
};

// None when the value is not an object with a non-empty text "method".
std::optional<RpcRequest> parseRpcRequest(const Json& value);

// The JSON-RPC side of the MCP server: stateless, one answer per request.
class McpServer {
public:
    explicit McpServer(std::vector<McpTool> tools);

    // The response object, or none for a notification. The task keeps the
    // tool list alive on its own, so it may outlive the server.
    Task<std::optional<Json>> handle(Json value) const;

    const std::vector<McpTool>& tools() const { return _tools->tools; }

    // The tools and their index by name, made once: a call looks its tool up.
    struct ToolSet {
        std::vector<McpTool> tools;
        QHash<QString, const McpTool*> byName;
    };

private:
    std::shared_ptr<const ToolSet> _tools;
};

} // namespace tavrin::mcp
