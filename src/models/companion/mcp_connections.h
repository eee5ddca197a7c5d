#pragma once

// Remote MCP servers the user registered: carried with the companion
// settings under "mcpServers" and written back unchanged; nothing connects
// to them.

#include "platform/text/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

struct McpRemoteToolSchema {
    QString name;        // not blank, kept as stored
    QString description; // empty when unknown
    json::Json inputSchema = defaultInputSchema();

    bool operator==(const McpRemoteToolSchema&) const = default;

    // {"type": "object", "properties": {}}
    static json::Json defaultInputSchema();

    // Nothing unless an object with a non-blank text "name"; a description
    // that is not a text is empty, an input schema that is not an object the
    // default.
    static std::optional<McpRemoteToolSchema> fromJson(const json::Json& value);
    // "name", "description", "inputSchema", always.
    json::Json toJson() const;
};

struct McpServerConnection {
    QString name;    // not blank, kept as stored
    QString address; // not blank, kept as stored
    std::optional<QString> token; // bearer token
    QList<McpRemoteToolSchema> tools;

    bool operator==(const McpServerConnection&) const = default;

    // Nothing unless an object with non-blank texts "n" and "u". A "t" that
    // is not a text is no token; a "tools" that is not a list no tools.
    static std::optional<McpServerConnection> fromJson(const json::Json& value);
    // "n", "u", "t" (when set), "tools" (always).
    json::Json toJson() const;
};

namespace McpConnections {
// A JSON array read entry by entry; anything else is the empty list. Never
// throws.
QList<McpServerConnection> decodeAll(const json::Json& value);
json::Json encodeAll(const QList<McpServerConnection>& servers);
} // namespace McpConnections

} // namespace tavrin::models
