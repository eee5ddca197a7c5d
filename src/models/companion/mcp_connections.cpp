/*
 * Reads the remote servers and their tool descriptions from the settings JSON and writes them
 * back. Decoding runs from the list to a server to its tools: decodeAll hands an entry to
 * McpServerConnection::fromJson, which hands its tools to McpRemoteToolSchema::fromJson. An entry
 * that lacks a required text yields nothing and its caller skips it, so one bad record does not
 * cost the rest. The toJson methods walk the same path the other way.
 */
#include "models/companion/mcp_connections.h"

namespace tavrin::models {

using json::Json;

namespace {

// Trims only to test for blankness and returns the text as it was stored: "  docs " keeps its
// spaces, while "   " counts as missing.
std::optional<QString> nonBlankText(const Json& obj, std::string_view key)
{
    std::optional<QString> text = json::stringAt(obj, key);
    if (text && text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

Json McpRemoteToolSchema::defaultInputSchema()
{
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = Json::object();
    return schema;
}

std::optional<McpRemoteToolSchema> McpRemoteToolSchema::fromJson(const Json& value)
{
    const std::optional<QString> name = nonBlankText(value, "name");
    if (!name)
        return std::nullopt;
    McpRemoteToolSchema tool;
    tool.name = *name;
    tool.description = json::stringAt(value, "description").value_or(QString());
    // The member initialiser has already set the default schema, so a missing or non-object value
    // needs no handling here.
    const Json* schema = json::member(value, "inputSchema");
    if (schema && schema->is_object())
        tool.inputSchema = *schema;
    return tool;
}

Json McpRemoteToolSchema::toJson() const
{
    Json out = Json::object();
    out["name"] = json::fromQString(name);
    out["description"] = json::fromQString(description);
    // The field is public and may hold another kind of JSON by now, so the object rule is applied
    // again on writing.
    out["inputSchema"] = inputSchema.is_object() ? inputSchema : defaultInputSchema();
    return out;
}

std::optional<McpServerConnection> McpServerConnection::fromJson(const Json& value)
{
    const std::optional<QString> name = nonBlankText(value, "n");
    const std::optional<QString> address = nonBlankText(value, "u");
    if (!name || !address)
        return std::nullopt;
    McpServerConnection server;
    server.name = *name;
    server.address = *address;
    server.token = json::stringAt(value, "t");
    const Json* tools = json::member(value, "tools");
    if (tools && tools->is_array()) {
        for (const Json& element : *tools) {
            // An unreadable tool is dropped, but the server and its other tools stay.
            if (std::optional<McpRemoteToolSchema> tool = McpRemoteToolSchema::fromJson(element))
                server.tools.append(std::move(*tool));
        }
    }
    return server;
}

Json McpServerConnection::toJson() const
{
    Json out = Json::object();
    out["n"] = json::fromQString(name);
    out["u"] = json::fromQString(address);
    if (token)
        out["t"] = json::fromQString(*token);
    Json list = Json::array();
    for (const McpRemoteToolSchema& tool : tools)
        list.push_back(tool.toJson());
    out["tools"] = std::move(list);
    return out;
}

QList<McpServerConnection> McpConnections::decodeAll(const Json& value)
{
    QList<McpServerConnection> out;
    if (!value.is_array())
        return out;
    for (const Json& element : value) {
        if (std::optional<McpServerConnection> server = McpServerConnection::fromJson(element))
            out.append(std::move(*server));
    }
    return out;
}

Json McpConnections::encodeAll(const QList<McpServerConnection>& servers)
{
    Json out = Json::array();
    for (const McpServerConnection& server : servers)
        out.push_back(server.toJson());
    return out;
}

} // namespace tavrin::models
