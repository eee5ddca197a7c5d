#pragma once

#include "mcp/tavrix_tools.h"
#include "mcp/tool_args.h"
#include "state/repository/repository_fixture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstddef>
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

    // Where the tool of that name stands; the list's size when it is absent.
    std::size_t indexOf(const QString& name) const
    {
        std::size_t at = 0;
        while (at < tools.size() && tools[at].name != name)
            ++at;
        return at;
    }

    // The tools from `first` on must carry the names, in order; their
    // read-only, destructive and idempotent hints are counted.
    struct HintCounts {
        int readOnly = 0, destructive = 0, idempotent = 0;
    };
    HintCounts hintsOfRun(std::size_t first, const QStringList& names) const
    {
        HintCounts counts;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (first + std::size_t(i) >= tools.size()) {
                ADD_FAILURE() << names[i].toStdString() << " is missing";
                break;
            }
            const mcp::McpTool& t = tools[first + std::size_t(i)];
            EXPECT_EQ(t.name, names[i]);
            const json::Json hints = t.toJson()["annotations"];
            counts.readOnly += hints["readOnlyHint"].get<bool>();
            counts.destructive += hints.value("destructiveHint", false);
            counts.idempotent += hints.value("idempotentHint", false);
        }
        return counts;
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
