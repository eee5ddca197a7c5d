/*
 * Checks how tool arguments are read from a JSON object: which loose forms pass, and the exact
 * text sent back when a value is refused. A refusal arrives as a thrown RpcInvalidParams, which
 * refusalOf turns into a string the tests can compare. The value readers need only the parsed
 * JSON. The two block readers also ask the database, so their test runs on a database fixture and
 * waits for each lookup.
 */
#include "mcp/tool_args.h"

#include "data/db_fixture.h"
#include "data/tables.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavrin::mcp {
namespace {

using json::Json;

Json args(const char* text)
{
    return json::parse(text);
}

// The refusal text of f, or "(no refusal)".
QString refusalOf(const std::function<void()>& f)
{
    // Catches RpcInvalidParams alone, so an unrelated exception leaves this function and fails the
    // test instead of passing for a refusal. When f returns normally the placeholder below matches
    // no expected text, and a wrongly accepted value shows up as a mismatch.
    try {
        f();
    } catch (const RpcInvalidParams& e) {
        return e.message();
    }
    return QStringLiteral("(no refusal)");
}

// One row of the refusal table. The result of read is dropped because only the throw matters, and
// text must equal the whole message.
struct RefusalCase {
    const char* name;
    std::function<void(const Json&)> read;
    const char* args;
    const char* text;
};

// Wording depends on the reader as well as the cause. For absent or null days, requiredInt says
// "is required and must be a whole number", but for "soon" it says only "must be a whole number".
// requiredDouble keeps the "is required" wording in both cases, so making the messages uniform
// would break rows here.
TEST(ToolArgs, RefusalTexts)
{
    // Several rows are near misses of accepted forms: the text "3.0" is refused though the number
    // 3.0 passes, and "True" is refused though "true" passes. 1e300 has no fraction but is far
    // beyond the range of an integer, so it must be caught before conversion. Passing true as the
    // third argument of requiredString admits empty text but not the number 5, and the message
    // still says non-empty.
    const RefusalCase cases[] = {
        {"requiredString absent", [](const Json& a) { requiredString(a, "title"); }, R"({})",
         R"("title" is required and must be a non-empty string)"},
        {"requiredString blank", [](const Json& a) { requiredString(a, "title"); }, R"({"title":"   "})",
         R"("title" is required and must be a non-empty string)"},
        {"requiredString allowEmpty number", [](const Json& a) { requiredString(a, "text", true); },
         R"({"text":5})", R"("text" is required and must be a non-empty string)"},
        {"optionalString number", [](const Json& a) { optionalString(a, "notes"); }, R"({"notes":1})",
         R"("notes" must be a string)"},
        {"optionalInt real", [](const Json& a) { optionalInt(a, "n"); }, R"({"n":3.5})", R"("n" must be a whole number)"},
        {"optionalInt text 3.0", [](const Json& a) { optionalInt(a, "n"); }, R"({"n":"3.0"})",
         R"("n" must be a whole number)"},
        {"optionalInt word", [](const Json& a) { optionalInt(a, "n"); }, R"({"n":"three"})",
         R"("n" must be a whole number)"},
        {"optionalInt boolean", [](const Json& a) { optionalInt(a, "n"); }, R"({"n":true})",
         R"("n" must be a whole number)"},
        {"optionalInt huge real", [](const Json& a) { optionalInt(a, "n"); }, R"({"n":1e300})",
         R"("n" must be a whole number)"},
        {"requiredInt absent", [](const Json& a) { requiredInt(a, "days"); }, R"({})",
         R"("days" is required and must be a whole number)"},
        {"requiredInt null", [](const Json& a) { requiredInt(a, "days"); }, R"({"days":null})",
         R"("days" is required and must be a whole number)"},
        {"requiredInt word", [](const Json& a) { requiredInt(a, "days"); }, R"({"days":"soon"})",
         R"("days" must be a whole number)"},
        {"optionalCount negative", [](const Json& a) { optionalCount(a, "limit"); }, R"({"limit":-1})",
         R"("limit" must be a whole number of 0 or more)"},
        {"optionalBool capital", [](const Json& a) { optionalBool(a, "done"); }, R"({"done":"True"})",
         R"("done" must be true or false)"},
        {"optionalBool yes", [](const Json& a) { optionalBool(a, "done"); }, R"({"done":"yes"})",
         R"("done" must be true or false)"},
        {"optionalBool text 1", [](const Json& a) { optionalBool(a, "done"); }, R"({"done":"1"})",
         R"("done" must be true or false)"},
        {"optionalBool number", [](const Json& a) { optionalBool(a, "done"); }, R"({"done":1})",
         R"("done" must be true or false)"},
        {"requiredBool absent", [](const Json& a) { requiredBool(a, "enabled"); }, R"({})",
         R"("enabled" is required and must be true or false)"},
        {"requiredBool wrong form", [](const Json& a) { requiredBool(a, "enabled"); }, R"({"enabled":"on"})",
         R"("enabled" must be true or false)"},
        {"optionalDouble list", [](const Json& a) { optionalDouble(a, "x"); }, R"({"x":[1]})",
         R"("x" must be a number)"},
        {"requiredDouble absent", [](const Json& a) { requiredDouble(a, "volume"); }, R"({})",
         R"("volume" is required and must be a number)"},
        {"requiredDouble word", [](const Json& a) { requiredDouble(a, "volume"); }, R"({"volume":"loud"})",
         R"("volume" is required and must be a number)"},
        {"requiredDate blank", [](const Json& a) { requiredDate(a, "day"); }, R"({"day":" "})",
         R"("day" is required and must be an ISO 8601 date string)"},
        {"requiredDate number", [](const Json& a) { requiredDate(a, "day"); }, R"({"day":20260817})",
         R"("day" is required and must be an ISO 8601 date string)"},
        {"requiredDate unreadable", [](const Json& a) { requiredDate(a, "day"); }, R"({"day":"next week"})",
         R"("day" is not a readable date. Use ISO 8601, e.g. 2026-08-17T09:00:00.)"},
        {"optionalDate number", [](const Json& a) { optionalDate(a, "due"); }, R"({"due":1})",
         R"("due" must be an ISO 8601 date string)"},
        {"optionalDate unreadable", [](const Json& a) { optionalDate(a, "due"); }, R"({"due":"soon"})",
         R"("due" is not a readable date. Use ISO 8601, e.g. 2026-08-17T09:00:00.)"},
        {"optionalStringList object", [](const Json& a) { optionalStringList(a, "tags"); }, R"({"tags":{}})",
         R"("tags" must be an array of strings)"},
        {"requiredIdList empty", [](const Json& a) { requiredIdList(a); }, R"({"ids":[]})",
         R"("ids" is required and must be a non-empty array of task ids)"},
        {"requiredIdList mixed", [](const Json& a) { requiredIdList(a); }, R"({"ids":["a",5,null]})",
         R"("ids" must be an array of strings)"},
        {"requiredColor text", [](const Json& a) { requiredColor(a); }, R"({"color":"red"})",
         R"("color" is required and must be an ARGB integer)"},
        {"optionalColorValue text", [](const Json& a) { optionalColorValue(a); }, R"({"color":"red"})",
         R"("color" must be an ARGB integer)"},
    };
    for (const auto& c : cases) {
        // Parsed outside refusalOf, so a mistyped literal in the table surfaces as a parse error
        // and is not compared as a refusal.
        const Json a = args(c.args);
        EXPECT_EQ(refusalOf([&] { c.read(a); }), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST(ToolArgs, LooseFormsAreAccepted)
{
    // A real passes when it has no fraction, so 3.0 gives 3, and text is trimmed before it is
    // read, so " -12 " gives -12. Null counts as absent.
    EXPECT_EQ(optionalInt(args(R"({"n":3})"), "n"), 3);
    EXPECT_EQ(optionalInt(args(R"({"n":3.0})"), "n"), 3);
    EXPECT_EQ(optionalInt(args(R"({"n":"3"})"), "n"), 3);
    EXPECT_EQ(optionalInt(args(R"({"n":" -12 "})"), "n"), -12);
    EXPECT_EQ(optionalInt(args(R"({"n":null})"), "n"), std::nullopt);
    EXPECT_EQ(optionalCount(args(R"({"limit":0})"), "limit"), 0);

    EXPECT_EQ(optionalBool(args(R"({"b":true})"), "b"), true);
    EXPECT_EQ(optionalBool(args(R"({"b":"true"})"), "b"), true);
    EXPECT_EQ(optionalBool(args(R"({"b":"false"})"), "b"), false);

    EXPECT_EQ(optionalDouble(args(R"({"x":2})"), "x"), 2.0);
    EXPECT_EQ(optionalDouble(args(R"({"x":"2.5"})"), "x"), 2.5);
    EXPECT_EQ(requiredDouble(args(R"({"x":"-0.25"})"), "x"), -0.25);

    // Text is trimmed by default, but with the third argument true it comes back exactly as sent:
    // "  hi " keeps its spaces and "" is a value, not a refusal.
    EXPECT_EQ(requiredString(args(R"({"t":"  hi  "})"), "t"), QStringLiteral("hi"));
    EXPECT_EQ(requiredString(args(R"({"t":""})"), "t", true), QString());
    EXPECT_EQ(requiredString(args(R"({"t":"  hi "})"), "t", true), QStringLiteral("  hi "));
    // Empty text and null stay distinct: the first gives an optional holding an empty string, the
    // second gives no value.
    EXPECT_EQ(optionalString(args(R"({"t":""})"), "t"), QString());
    EXPECT_EQ(optionalString(args(R"({"t":null})"), "t"), std::nullopt);

    // Not an object at all: every key is absent.
    EXPECT_EQ(optionalInt(Json::array(), "n"), std::nullopt);
}

TEST(ToolArgs, DatesReadAsLocalTime)
{
    // The expected values are local times, so the zone is fixed to keep them independent of the
    // machine. Berlin is two hours ahead of UTC in August: 09:00:00Z reads as 11:00, while
    // 09:00:00 without a zone stays 09:00.
    test::ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(requiredDate(args(R"({"at":"2026-08-17T09:00:00"})"), "at"), DateTime::local(2026, 8, 17, 9));
    EXPECT_EQ(requiredDate(args(R"({"at":" 2026-08-17T09:00:00Z "})"), "at"), DateTime::local(2026, 8, 17, 11));
    EXPECT_EQ(requiredDate(args(R"({"at":"2026-08-17"})"), "at"), DateTime::local(2026, 8, 17));
    EXPECT_EQ(optionalDate(args(R"({"at":null})"), "at"), std::nullopt);
}

TEST(ToolArgs, ListsAndColours)
{
    // The list readers treat odd elements differently. optionalStringList drops 5 and null and
    // leaves " b" untrimmed. optionalStringSet turns 5 into "5", merges the repeated "x", and
    // gives an empty list for a value that is no array. requiredIdList keeps duplicates, and the
    // refusal table shows it rejecting a mixed array outright.
    EXPECT_EQ(optionalStringList(args(R"({"tags":["a",5,null," b"]})"), "tags"),
              QStringList({QStringLiteral("a"), QStringLiteral(" b")}));
    EXPECT_EQ(optionalStringSet(args(R"({"tags":[5,"x","x"]})"), "tags"),
              QStringList({QStringLiteral("5"), QStringLiteral("x")}));
    EXPECT_TRUE(optionalStringSet(args(R"({"tags":"x"})"), "tags").isEmpty());
    EXPECT_EQ(requiredIdList(args(R"({"ids":["a","a"," b"]})")),
              QStringList({QStringLiteral("a"), QStringLiteral("a"), QStringLiteral(" b")}));
    // requiredColor drops the fraction and wraps to 32 unsigned bits: 4281558681.9 becomes
    // 0xFF336699 and -1 becomes 0xFFFFFFFF. optionalColorValue also cuts toward zero but keeps the
    // sign, so -7.8 gives -7.
    EXPECT_EQ(requiredColor(args(R"({"color":4281558681})")), 0xFF336699u);
    EXPECT_EQ(requiredColor(args(R"({"color":4281558681.9})")), 0xFF336699u);
    EXPECT_EQ(requiredColor(args(R"({"color":-1})")), 0xFFFFFFFFu);
    EXPECT_EQ(optionalColorValue(args(R"({"color":-7.8})")), -7);
}

class ToolArgsBlocks : public test::DbTest {};

// A trashed task still has its row, yet requireBlock answers as if it had none: "gone" and "nope"
// get the same sentence apart from the id.
TEST_F(ToolArgsBlocks, TrashedAndMissingTasksAreRefusedAlike)
{
    auto live = block(QStringLiteral("live"), DateTime::local(2026, 8, 17, 9), DateTime::local(2026, 8, 17, 10));
    auto trashed = block(QStringLiteral("gone"), DateTime::local(2026, 8, 17, 9), DateTime::local(2026, 8, 17, 10));
    trashed.deleted = true;
    wait(db->upsertBlock(live.toCompanion()));
    wait(db->upsertBlock(trashed.toCompanion()));

    EXPECT_EQ(wait(requireBlock(*db, args(R"({"id":"  live "})"))).id, QStringLiteral("live"));
    // The wait belongs inside the callable, so that a refusal raised during the lookup is thrown
    // within the try of refusalOf.
    const auto refusal = [&](const char* a) {
        return refusalOf([&] { wait(requireBlock(*db, args(a))); });
    };
    EXPECT_EQ(refusal(R"({"id":"gone"})"),
              QStringLiteral("No task with id \"gone\". Use list_tasks or search_tasks to find one."));
    EXPECT_EQ(refusal(R"({"id":"nope"})"),
              QStringLiteral("No task with id \"nope\". Use list_tasks or search_tasks to find one."));
    EXPECT_EQ(refusal(R"({"id":"  "})"), QStringLiteral("\"id\" is required and must be a non-empty string"));

    // An absent id gives no value, but an id that is given must resolve. It is looked up as sent:
    // requireBlock trims "  live " and finds the task, whereas " live" fails here and is quoted
    // with its space.
    EXPECT_EQ(wait(optionalBlock(*db, args(R"({})"))), std::nullopt);
    EXPECT_EQ(wait(optionalBlock(*db, args(R"({"id":"live"})")))->id, QStringLiteral("live"));
    EXPECT_EQ(refusalOf([&] { wait(optionalBlock(*db, args(R"({"id":" live"})"))); }),
              QStringLiteral("No task with id \" live\". Use list_tasks or search_tasks to find one."));
    EXPECT_EQ(refusalOf([&] { wait(optionalBlock(*db, args(R"({"id":7})"))); }),
              QStringLiteral("\"id\" must be a string"));
}

} // namespace
} // namespace tavrin::mcp
