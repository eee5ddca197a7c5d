/*
 * Turns McpTool records into the JSON that tools/list returns and supplies small builders for
 * their input schemas. Titles and annotations come from the tool's name alone: verb picks the
 * deciding word, readOnly and destructive look it up in fixed lists, and of gathers the answers.
 * Renaming a tool can therefore change what clients are told about it.
 */
#include "mcp/mcp_tool.h"

#include <QStringList>

namespace tavrin::mcp {

// "list_tasks" becomes "List tasks". A name made only of underscores would leave nothing, so it is
// returned unchanged.
QString McpToolHints::titleOf(QStringView name)
{
    QString title = name.toString();
    title.replace(QLatin1Char('_'), QLatin1Char(' '));
    title = title.trimmed();
    if (title.isEmpty())
        return name.toString();
    title[0] = title[0].toUpper();
    return title;
}

// "bulk_delete_tasks" gives "delete", while "bulk" alone gives "bulk", since split returns at
// least one part.
QString McpToolHints::verb(QStringView name)
{
    const auto parts = name.split(QLatin1Char('_'));
    if (parts.size() >= 2 && parts[0] == QLatin1String("bulk"))
        return parts[1].toString();
    return parts[0].toString();
}

bool McpToolHints::readOnly(QStringView name)
{
    // Names whose verb is not a reading one but which still count as read-only.
    static const QStringList readOnlyNames = {QStringLiteral("suggest_energy_order"),
                                              QStringLiteral("resolve_saved_selection"),
                                              QStringLiteral("build_pack_from")};
    static const QStringList readVerbs = {QStringLiteral("get"), QStringLiteral("list"), QStringLiteral("search")};
    return readOnlyNames.contains(name) || readVerbs.contains(verb(name));
}

bool McpToolHints::destructive(QStringView name)
{
    static const QStringList verbs = {QStringLiteral("delete"), QStringLiteral("remove"), QStringLiteral("purge"),
                                      QStringLiteral("empty"),  QStringLiteral("discard"), QStringLiteral("cut"),
                                      QStringLiteral("detach"), QStringLiteral("reset"),  QStringLiteral("cancel")};
    return !readOnly(name) && verbs.contains(verb(name));
}

Json McpToolHints::of(QStringView name)
{
    const bool ro = readOnly(name);
    Json out = Json::object();
    out["title"] = json::fromQString(titleOf(name));
    out["readOnlyHint"] = ro;
    // A read-only tool gets neither hint. "set_checklist" gets destructiveHint false and
    // idempotentHint true.
    if (!ro) {
        out["destructiveHint"] = destructive(name);
        out["idempotentHint"] = verb(name) == QLatin1String("set");
    }
    out["openWorldHint"] = false;
    return out;
}

Json McpTool::toJson() const
{
    Json out = Json::object();
    out["name"] = json::fromQString(name);
    out["title"] = json::fromQString(McpToolHints::titleOf(name));
    out["description"] = json::fromQString(description);
    // A schema that is not an object is sent as {}.
    out["inputSchema"] = inputSchema.is_object() ? inputSchema : Json(Json::object());
    out["annotations"] = McpToolHints::of(name);
    return out;
}

Json schemaProperty(const char* type, const QString& description, Json itemsOrEnum)
{
    Json out = Json::object();
    out["type"] = type;
    // A null third argument leaves the key out; otherwise an "array" stores it as "items" and any
    // other type as "enum".
    if (!itemsOrEnum.is_null())
        out[std::string(type) == "array" ? "items" : "enum"] = std::move(itemsOrEnum);
    if (!description.isEmpty())
        out["description"] = json::fromQString(description);
    return out;
}

Json schemaEnum(const QStringList& values, const QString& description)
{
    Json list = Json::array();
    for (const QString& v : values)
        list.push_back(json::fromQString(v));
    return schemaProperty("string", description, std::move(list));
}

Json inputSchema(std::initializer_list<std::pair<const char*, Json>> properties,
                 std::initializer_list<const char*> required)
{
    Json out = Json::object();
    out["type"] = "object";
    Json props = Json::object();
    // A key given twice keeps its later schema.
    for (const auto& [key, schema] : properties)
        props[key] = schema;
    out["properties"] = std::move(props);
    if (required.size() > 0) {
        Json req = Json::array();
        for (const char* key : required)
            req.push_back(key);
        out["required"] = std::move(req);
    }
    return out;
}

Json toolListJson(const std::vector<McpTool>& tools)
{
    Json list = Json::array();
    for (const McpTool& tool : tools)
        list.push_back(tool.toJson());
    Json out = Json::object();
    out["tools"] = std::move(list);
    return out;
}

} // namespace tavrin::mcp
