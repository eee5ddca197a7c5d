/*
 * Builds three in-memory tools whose coroutine handlers succeed late, refuse their arguments or
 * throw, and which add to one shared counter on entry, so a test can tell whether a handler was
 * reached even when its call failed.
 */
#pragma once

#include "mcp/mcp_tool.h"
#include "mcp/tool_args.h"

#include <QTimer>

#include <QCoroTimer>

#include <memory>
#include <vector>

namespace tavrin::mcp::test {

// Tools for the protocol tests: echo answers its "text" after a turn of the
// event loop, refuse always refuses an argument, boom fails otherwise.
struct FakeTools {
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    std::vector<McpTool> build() const
    {
        // Captured by value, so the handlers keep the counter alive after this struct is gone;
        // copies of the struct share it too.
        auto counter = calls;
        std::vector<McpTool> tools;
        tools.push_back({QStringLiteral("echo"), QStringLiteral("Echoes text."),
                         inputSchema({{"text", schemaProperty("string")}}, {"text"}),
                         [counter](Json args) -> Task<QString> {
                             ++*counter;
                             const QString text = requiredString(args, "text", true);
                             QTimer timer;
                             timer.start(1);
                             co_await timer;
                             co_return QStringLiteral("echo: ") + text;
                         }});
        tools.push_back({QStringLiteral("refuse"), QStringLiteral("Refuses."), inputSchema(),
                         [counter](Json args) -> Task<QString> {
                             ++*counter;
                             co_return QString::number(requiredInt(args, "days"));
                         }});
        tools.push_back({QStringLiteral("boom"), QStringLiteral("Fails."), inputSchema(),
                         [counter](Json) -> Task<QString> {
                             ++*counter;
                             // The co_return below makes this lambda a coroutine, so the exception
                             // is held in the task and surfaces when that is awaited, not when the
                             // handler is called.
                             throw BadState(QStringLiteral("the store is closed"));
                             co_return QString();
                         }});
        return tools;
    }
};

} // namespace tavrin::mcp::test
