#pragma once

#include "mcp/tavrix_tools.h"
#include "mcp/tool_args.h"
#include "state/repository_fixture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tavrin::test {

// The server's tools over the test repository, called by name.
class ToolsTest : public RepoTest {
protected:
    void SetUp() override
    {
        RepoTest::SetUp();
        tools = mcp::buildTavrixTools(repo);
    }

    const mcp::McpTool& tool(const char* name) const
    {
        for (const mcp::McpTool& t : tools) {
            if (t.name == QLatin1String(name))
                return t;
        }
        throw std::runtime_error(std::string("no tool ") + name);
    }

    QString call(const char* name, const char* args = "{}") { return wait(tool(name).handler(json::parse(args))); }

    // The text of the refusal, or a failure when the call went through.
    QString refusal(const char* name, const char* args)
    {
        try {
            const QString reply = call(name, args);
            ADD_FAILURE() << name << " " << args << " was not refused: " << reply.toStdString();
        } catch (const mcp::RpcInvalidParams& e) {
            return e.message();
        }
        return {};
    }

    // Every undo step, newest first, undoing each in turn.
    QStringList undoLabels()
    {
        QStringList labels;
        while (undo->state().undoLabel) {
            labels.append(*undo->state().undoLabel);
            wait(undo->undo());
        }
        return labels;
    }

    std::vector<mcp::McpTool> tools;
};

} // namespace tavrin::test
