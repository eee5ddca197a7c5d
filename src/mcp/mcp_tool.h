#pragma once

#include "platform/base/async.h"
#include "platform/text/json.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::mcp {

using Json = json::Json;

// Gets the argument object (never null; {} when the client sent none) and
// answers with the reply text. A refused argument throws RpcInvalidParams.
using ToolHandler = std::function<Task<QString>(Json args)>;

struct McpTool {
    QString name;
    QString description;
    Json inputSchema;
    ToolHandler handler;

    // {"name", "title", "description", "inputSchema", "annotations"}.
    Json toJson() const;
};

// Title and MCP annotations, derived from the tool's name alone.
class McpToolHints {
public:
    static QString titleOf(QStringView name);
    static Json of(QStringView name);
    static bool readOnly(QStringView name);
    static bool destructive(QStringView name);
    // The first word, or the second after "bulk".
    static QString verb(QStringView name);
};

// One schema property: {"type", then "items" or "enum" when given, then
// "description" when not empty}.
Json schemaProperty(const char* type, const QString& description = {}, Json itemsOrEnum = nullptr);
Json schemaEnum(const QStringList& values, const QString& description = {});
// {"type": "object", "properties": …, "required": … (only when not empty)}.
Json inputSchema(std::initializer_list<std::pair<const char*, Json>> properties = {},
                 std::initializer_list<const char*> required = {});

// {"tools": every tool's JSON form, in order}.
Json toolListJson(const std::vector<McpTool>& tools);

} // namespace tavrin::mcp
