/*
 * Answers one JSON-RPC message at a time for MCP clients and keeps no state between messages.
 * McpServer::handle passes the message to answer, which parses it, lets dispatch choose by method
 * name and packs the outcome into an RpcResponse. Failures travel as exceptions: answer turns them
 * into JSON-RPC error codes, except for a refusal thrown by a tool handler, which callTool turns
 * into an ordinary result marked as an error. The coroutines share ownership of one constant
 * ToolSet, so a running call keeps its tool list.
 */
#include "mcp/mcp_server.h"

#include "mcp/tool_args.h"
#include "platform/base/errors.h"

#include <QHash>
#include <QStringList>

#include <exception>

namespace tavrin::mcp {

namespace {

using ToolList = std::shared_ptr<const McpServer::ToolSet>;

// Kept apart from other exceptions so that answer can report -32601; without its own catch it
// would fall to the catch-all and come out as -32603.
class _MethodNotFound : public std::exception {
public:
    explicit _MethodNotFound(QString method) : method(std::move(method)) {}
    const char* what() const noexcept override { return "method not found"; }
    QString method;
};

// The first entry is the fallback that initializeResult offers, so the order matters.
const QStringList& supportedVersions()
{
    static const QStringList versions = {QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26"),
                                         QStringLiteral("2024-11-05")};
    return versions;
}

// Echoes the client's protocolVersion when it is in the list: "2024-11-05" gets "2024-11-05" back,
// while an unlisted or absent version gets "2025-06-18".
Json initializeResult(const Json& params)
{
    QString version = supportedVersions().first();
    if (const auto asked = json::stringAt(params, "protocolVersion"); asked && supportedVersions().contains(*asked))
        version = *asked;
    Json tools = Json::object();
    tools["listChanged"] = false;
    Json capabilities = Json::object();
    capabilities["tools"] = std::move(tools);
    Json info = Json::object();
    info["name"] = "tavrin";
    info["version"] = "1.0.0";
    Json out = Json::object();
    out["protocolVersion"] = json::fromQString(version);
    out["capabilities"] = std::move(capabilities);
    out["serverInfo"] = std::move(info);
    return out;
}

Json textResult(const QString& text, bool isError)
{
    Json item = Json::object();
    item["type"] = "text";
    item["text"] = json::fromQString(text);
    Json out = Json::object();
    out["content"] = Json::array({std::move(item)});
    out["isError"] = isError;
    return out;
}

Task<Json> callTool(ToolList tools, Json params)
{
    const auto name = json::stringAt(params, "name");
    if (!name)
        throw RpcInvalidParams(QStringLiteral("tools/call needs a \"name\""));
    // value() gives a null pointer for an unknown name.
    const McpTool* tool = tools->byName.value(*name);
    if (!tool) {
        QStringList names;
        for (const McpTool& t : tools->tools)
            names.append(t.name);
        throw RpcInvalidParams(QStringLiteral("No tool named \"%1\". Available: %2").arg(*name, names.join(QStringLiteral(", "))));
    }
    const Json* given = json::member(params, "arguments");
    Json args = given && given->is_object() ? *given : Json(Json::object());
    if (!tool->handler)
        throw BadState(QStringLiteral("tool %1 has no handler").arg(tool->name));
    // Only a refusal from the handler itself is caught. The ones thrown above leave through
    // dispatch and become -32602 in answer.
    try {
        // `tools` holds the handler alive while it runs.
        const QString reply = co_await tool->handler(std::move(args));
        co_return textResult(reply, false);
    } catch (const RpcInvalidParams& refusal) {
        co_return textResult(refusal.message(), true);
    }
}

Task<Json> dispatch(ToolList tools, RpcRequest request)
{
    // Moving request.params below leaves request.method alone, so this reference stays valid.
    const QString& m = request.method;
    if (m == QLatin1String("initialize"))
        co_return initializeResult(request.params);
    if (m == QLatin1String("tools/list"))
        co_return toolListJson(tools->tools);
    if (m == QLatin1String("tools/call"))
        co_return co_await callTool(std::move(tools), std::move(request.params));
    if (m == QLatin1String("resources/list"))
        co_return Json{{"resources", Json::array()}};
    if (m == QLatin1String("prompts/list"))
        co_return Json{{"prompts", Json::array()}};
    if (m == QLatin1String("ping"))
        co_return Json::object();
    throw _MethodNotFound(m);
}

Task<std::optional<Json>> answer(ToolList tools, Json value)
{
    auto request = parseRpcRequest(value);
    if (!request) {
        RpcResponse bad{nullptr, std::nullopt,
                        RpcFailure{-32600, QStringLiteral("Not a valid JSON-RPC 2.0 request")}};
        co_return bad.toJson();
    }
    // A notification stops here, so even a tools/call without an id runs nothing.
    if (request->isNotification())
        co_return std::nullopt;
    RpcResponse response{request->id, std::nullopt, std::nullopt};
    try {
        response.result = co_await dispatch(std::move(tools), *request);
    } catch (const RpcInvalidParams& e) {
        response.error = RpcFailure{-32602, e.message()};
    } catch (const _MethodNotFound& e) {
        response.error = RpcFailure{-32601, QStringLiteral("Unknown method: ") + e.method};
    } catch (...) {
        response.error = RpcFailure{-32603, QStringLiteral("Internal error: ") + describeException(std::current_exception())};
    }
    co_return response.toJson();
}

} // namespace

Json RpcFailure::toJson() const
{
    Json out = Json::object();
    out["code"] = code;
    out["message"] = json::fromQString(message);
    return out;
}

Json RpcResponse::toJson() const
{
    Json out = Json::object();
    out["jsonrpc"] = "2.0";
    out["id"] = id;
    // An error wins over a result when both are set.
    if (error)
        out["error"] = error->toJson();
    else
        out["result"] = result ? *result : Json(Json::object());
    return out;
}

std::optional<RpcRequest> parseRpcRequest(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto method = json::stringAt(value, "method");
    if (!method || method->isEmpty())
        return std::nullopt;
    RpcRequest request;
    request.method = *method;
    // An id of another type is left null, which makes the request a notification.
    if (const Json* id = json::member(value, "id"); id && (id->is_string() || id->is_number()))
        request.id = *id;
    const Json* params = json::member(value, "params");
    request.params = params && params->is_object() ? *params : Json(Json::object());
    return request;
}

McpServer::McpServer(std::vector<McpTool> tools)
{
    auto set = std::make_shared<ToolSet>();
    set->tools = std::move(tools);
    // The index points into set->tools, so it is built after the vector has its final place, and
    // the vector must not change later. With two tools of one name the later one is found.
    for (const McpTool& tool : set->tools)
        set->byName.insert(tool.name, &tool);
    _tools = std::move(set);
}

Task<std::optional<Json>> McpServer::handle(Json value) const
{
    // A free coroutine, not a member: nothing touches `this` after a suspension.
    return answer(_tools, std::move(value));
}

} // namespace tavrin::mcp
