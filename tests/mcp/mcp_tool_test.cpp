/*
 * Pins down what a tool's name alone decides: its title, its verb and the hints sent to clients,
 * with no hints set by hand. The verb is normally the first word, or the second after "bulk", and
 * it selects read-only, destructive or idempotent. The last test puts a whole tool together with
 * the schema builders and compares its JSON form, which includes those derived hints.
 */
#include "mcp/mcp_tool.h"

#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

using json::Json;

// Returns the hints as JSON text, so a missing key fails a comparison just as a wrong value does.
QString annotations(const char* name)
{
    return QString::fromStdString(json::write(McpToolHints::of(QString::fromUtf8(name))));
}

TEST(McpToolHints, AnnotationsFollowTheName)
{
    // Read-only tools leave out the destructive and idempotent hints; the others state both.
    // Skipping the "bulk" prefix makes bulk_set_color idempotent like set_pomodoro, while
    // bulk_move_tasks, a move, is not.
    const struct {
        const char* name;
        const char* json;
    } cases[] = {
        {"get_task", R"({"title":"Get task","readOnlyHint":true,"openWorldHint":false})"},
        {"set_pomodoro",
         R"({"title":"Set pomodoro","readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})"},
        {"bulk_delete_tasks",
         R"({"title":"Bulk delete tasks","readOnlyHint":false,"destructiveHint":true,"idempotentHint":false,"openWorldHint":false})"},
        {"bulk_set_color",
         R"({"title":"Bulk set color","readOnlyHint":false,"destructiveHint":false,"idempotentHint":true,"openWorldHint":false})"},
        {"bulk_move_tasks",
         R"({"title":"Bulk move tasks","readOnlyHint":false,"destructiveHint":false,"idempotentHint":false,"openWorldHint":false})"},
        {"resolve_saved_selection", R"({"title":"Resolve saved selection","readOnlyHint":true,"openWorldHint":false})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(annotations(c.name), QString::fromUtf8(c.json)) << c.name;
}

TEST(McpToolHints, ReadOnlyAndDestructiveSets)
{
    for (const char* name : {"suggest_energy_order", "build_pack_from", "list_tasks", "search_everything", "bulk_get_x"})
        EXPECT_TRUE(McpToolHints::readOnly(QString::fromUtf8(name))) << name;
    for (const char* name : {"empty_trash", "cut_task", "reset_hero_layout", "cancel_task", "detach_file",
                             "discard_focus_session", "purge_task", "remove_page", "delete_pin"})
        EXPECT_TRUE(McpToolHints::destructive(QString::fromUtf8(name))) << name;
    // Plain "bulk" has no second word to take a verb from, and must not fail or count as
    // destructive.
    for (const char* name : {"create_task", "set_task_color", "get_task", "bulk"})
        EXPECT_FALSE(McpToolHints::destructive(QString::fromUtf8(name))) << name;
}

TEST(McpToolHints, TitlesAndVerbs)
{
    EXPECT_EQ(McpToolHints::titleOf(u"list_tasks"), QStringLiteral("List tasks"));
    // Outer underscores are dropped before the capital is set. A name with no words at all, as in
    // the next check, is returned unchanged so that the title is never empty.
    EXPECT_EQ(McpToolHints::titleOf(u"_x_"), QStringLiteral("X"));
    EXPECT_EQ(McpToolHints::titleOf(u"___"), QStringLiteral("___"));
    EXPECT_EQ(McpToolHints::verb(u"bulk_delete_tasks"), QStringLiteral("delete"));
    EXPECT_EQ(McpToolHints::verb(u"bulk"), QStringLiteral("bulk"));
}

TEST(McpTool, JsonFormAndSchemaBuilders)
{
    // An empty description, as for "tags", leaves its key out of the schema. The handler is empty
    // here because toJson does not write it.
    McpTool tool{QStringLiteral("add_task_tag"), QStringLiteral("Adds a tag."),
                 inputSchema({{"id", schemaProperty("string", QStringLiteral("Task id"))},
                              {"tags", schemaProperty("array", {}, schemaProperty("string"))},
                              {"mode", schemaEnum({QStringLiteral("a"), QStringLiteral("b")})}},
                             {"id"}),
                 {}};
    EXPECT_EQ(json::write(tool.toJson()),
              R"({"name":"add_task_tag","title":"Add task tag","description":"Adds a tag.",)"
              R"("inputSchema":{"type":"object","properties":{"id":{"type":"string","description":"Task id"},)"
              R"("tags":{"type":"array","items":{"type":"string"}},"mode":{"type":"string","enum":["a","b"]}},)"
              R"("required":["id"]},"annotations":{"title":"Add task tag","readOnlyHint":false,)"
              R"("destructiveHint":false,"idempotentHint":false,"openWorldHint":false}})");
    // With nothing required, the "required" key is absent, not an empty array.
    EXPECT_EQ(json::write(inputSchema()), R"({"type":"object","properties":{}})");
}

} // namespace
} // namespace tavrin::mcp
