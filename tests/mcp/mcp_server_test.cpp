/*
 * Drives an McpServer from request JSON to answer JSON, mostly by comparing the compact text, so
 * key order and error wording are part of what is pinned down. The server is built over a set of
 * fake tools, whose call counter lets a test tell whether a handler ran at all. Requests go
 * through ask, which waits for the server's task to finish and turns a missing answer into "none".
 * The last test bypasses that helper because it has to destroy the server between starting a call
 * and waiting for it.
 */
#include "mcp/mcp_server.h"

#include "fake_tools.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace tavrin::mcp {
namespace {

using json::Json;

class McpServerTest : public ::testing::Test {
protected:
    // The compact answer, or "none" for a notification.
    std::string ask(const char* request)
    {
        // The text is parsed before the server sees it, so these cases cover wrong shapes of valid
        // JSON, not malformed text.
        const auto answer = tavrin::test::await(server.handle(json::parse(request)));
        return answer ? json::write(*answer) : std::string("none");
    }

    test::FakeTools fakes;
    // Built from fakes, so it has to stay declared below it: members are initialised in
    // declaration order.
    McpServer server{fakes.build()};
};

TEST_F(McpServerTest, RequestShapes)
{
    // A missing "jsonrpc" is accepted, and a string or fractional id is echoed back unchanged. An
    // empty method, a batch array or a bare string is answered with -32600 and a null id, even
    // where the request carried id 1. A null, boolean or array id counts as no id, so a ping
    // carrying one is a notification and gets no answer. Method names are case-sensitive: "Ping"
    // is unknown.
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {R"({"id":"a","method":"ping"})", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
        {R"({"id":2.5,"method":"ping"})", R"({"jsonrpc":"2.0","id":2.5,"result":{}})"},
        {R"({"id":1,"method":""})",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Not a valid JSON-RPC 2.0 request"}})"},
        {R"([{"id":1,"method":"ping"}])",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Not a valid JSON-RPC 2.0 request"}})"},
        {R"("ping")",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Not a valid JSON-RPC 2.0 request"}})"},
        {R"({"id":1,"method":"nope"})",
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Unknown method: nope"}})"},
        {R"({"id":1,"method":"Ping"})",
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Unknown method: Ping"}})"},
        {R"({"id":1,"method":"resources/list"})", R"({"jsonrpc":"2.0","id":1,"result":{"resources":[]}})"},
        {R"({"id":1,"method":"prompts/list"})", R"({"jsonrpc":"2.0","id":1,"result":{"prompts":[]}})"},
        {R"({"method":"notifications/initialized"})", "none"},
        {R"({"id":null,"method":"ping"})", "none"},
        {R"({"id":true,"method":"ping"})", "none"},
        {R"({"id":[1],"method":"ping"})", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.request), c.answer) << c.request;
}

TEST_F(McpServerTest, InitializeNegotiatesTheVersion)
{
    // Starts with the quote that closes the version string, so each expected answer is a prefix
    // ending in the bare version plus this tail.
    const std::string tail = R"(","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"tavrin","version":"1.0.0"}}})";
    EXPECT_EQ(ask(R"({"id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"),
              R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2024-11-05)" + tail);
    // A version the server does not know is answered with 2025-06-18 instead of an error; a known
    // one, as above, is echoed.
    EXPECT_EQ(ask(R"({"id":1,"method":"initialize","params":{"protocolVersion":"1999-01-01"}})"),
              R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18)" + tail);
    EXPECT_EQ(ask(R"({"id":1,"method":"initialize"})"),
              R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18)" + tail);
    // Params sent as an array are not searched for a version, so this gets the same default as
    // sending no params.
    EXPECT_EQ(ask(R"({"id":1,"method":"initialize","params":[{"protocolVersion":"2024-11-05"}]})"),
              R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18)" + tail);
}

TEST_F(McpServerTest, ToolsListInOrder)
{
    // The cursor is ignored: the whole list comes back in one page, which is why no nextCursor may
    // appear below.
    const Json answer = json::parse(ask(R"({"id":1,"method":"tools/list","params":{"cursor":"x"}})"));
    const Json& tools = answer["result"]["tools"];
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[0]["name"], "echo");
    EXPECT_EQ(tools[0]["title"], "Echo");
    EXPECT_EQ(tools[2]["name"], "boom");
    EXPECT_FALSE(answer["result"].contains("nextCursor"));
}

TEST_F(McpServerTest, ToolsCall)
{
    // Failures take two forms. A tool that refuses its arguments still gives a "result", with
    // isError true, while an exception or a bad tool name gives a JSON-RPC "error". Arguments sent
    // as [1] are refused just as if "days" were missing, whereas the string "4" is accepted as a
    // whole number.
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":"hi"}}})",
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"echo: hi"}],"isError":false}})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"refuse","arguments":[1]}})",
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"\"days\" is required and must be a whole number"}],"isError":true}})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"refuse","arguments":{"days":"4"}}})",
         R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"4"}],"isError":false}})"},
        {R"({"id":7,"method":"tools/call","params":{"name":"boom"}})",
         R"({"jsonrpc":"2.0","id":7,"error":{"code":-32603,"message":"Internal error: the store is closed"}})"},
        {R"({"id":1,"method":"tools/call","params":{"name":5}})",
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"tools/call needs a \"name\""}})"},
        {R"({"id":1,"method":"tools/call","params":{"name":"Echo"}})",
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"No tool named \"Echo\". Available: echo, refuse, boom"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ask(c.request), c.answer) << c.request;
}

TEST_F(McpServerTest, NotificationsRunNothing)
{
    EXPECT_EQ(ask(R"({"method":"tools/call","params":{"name":"echo","arguments":{"text":"x"}}})"), "none");
    // A false id makes this a notification too, so even the failure of "boom" must not surface as
    // an error answer.
    EXPECT_EQ(ask(R"({"id":false,"method":"tools/call","params":{"name":"boom"}})"), "none");
    EXPECT_EQ(*fakes.calls, 0);
}

TEST_F(McpServerTest, AnswerOutlivesTheServer)
{
    // A server of its own, since the fixture's member cannot be destroyed halfway through a test.
    auto owned = std::make_unique<McpServer>(fakes.build());
    auto task = owned->handle(json::parse(R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":"late"}}})"));
    owned.reset(); // the echo handler is still waiting on its timer
    // The task must hold whatever the handler still needs by itself; if it reached back into the
    // server, resuming here would touch freed memory.
    const auto answer = tavrin::test::await(std::move(task));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["result"]["content"][0]["text"], "echo: late");
}

} // namespace
} // namespace tavrin::mcp
