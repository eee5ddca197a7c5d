#include "state/database_provider.h"
#include "mcp/mcp_controller.h"
#include "mcp/tavrix_tools.h"
#include "state/repository_fixture.h"
#include "state/task_repository_provider.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tavrin;
using json::Json;

namespace {

const QString kPeers = QStringLiteral(TAVRIN_PEERS_DIR "/node");

class McpPeerTest : public test::RepoTest {
protected:
    void TearDown() override
    {
        if (container)
            container->dispose();
        test::drainEvents(20);
        RepoTest::TearDown();
    }

    std::unique_ptr<ProviderContainer> container;
};

} // namespace

// The npm MCP SDK's own client, over Streamable HTTP with the bearer token
// from the endpoint file: initialize, tools/list, tools/call, ping.
TEST_F(McpPeerTest, SdkClientDrivesTheServer)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    ASSERT_FALSE(node.isEmpty()) << "node is missing: run scripts/setup";
    ASSERT_TRUE(QFile::exists(kPeers + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        << "the npm peers are missing: run scripts/setup";

    mcp::McpControllerOptions options;
    options.preferredPort = 0; // the real port stays free for the app
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        state::databaseProvider.overrideWithValue(db),
        state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo)),
        mcp::mcpControllerProvider.overrideWith([options] { return std::make_unique<mcp::McpController>(options); }),
    });
    test::await(container->read(mcp::mcpControllerProvider.notifier()).enable());
    ASSERT_TRUE(container->read(mcp::mcpControllerProvider).on);

    QProcess client;
    client.setWorkingDirectory(kPeers);
    client.start(node, {QStringLiteral("mcp_client.mjs"), home.appSupport() + QStringLiteral("/mcp_endpoint.json"),
                        QStringLiteral("create_task"),
                        QStringLiteral(R"({"title":"Peer task","start":"2025-03-10T09:00:00","end":"2025-03-10T09:45:00",)"
                                       R"("notes":"From the peer","priority":"high"})")});
    // The event loop keeps turning meanwhile: the server lives on it.
    ASSERT_TRUE(test::waitUntil([&] { return client.state() == QProcess::NotRunning; }, 60000));
    const QByteArray err = client.readAllStandardError();
    ASSERT_EQ(client.exitCode(), 0) << err.toStdString();
    const Json out = json::parse(client.readAllStandardOutput());

    EXPECT_EQ(out["serverVersion"]["name"], "tavrin");
    EXPECT_EQ(out["capabilities"]["tools"]["listChanged"], false);
    const auto expected = mcp::buildTavrixTools(repo);
    ASSERT_EQ(out["tools"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(out["tools"][i]["name"], json::fromQString(expected[i].name));
    EXPECT_EQ(out["tools"][2]["title"], "Get task");
    EXPECT_EQ(out["tools"][2]["annotations"]["readOnlyHint"], true);
    EXPECT_EQ(out["call"]["isError"], false);
    const QString id = QStringLiteral("00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(out["call"]["content"][0]["text"],
              json::fromQString(QStringLiteral("Created: Peer task — Mar 10, 2025 09:00–09:45 · upcoming · high  [") + id +
                                QStringLiteral("]")));
    EXPECT_TRUE(out["ping"].is_object());

    const auto stored = row(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, QStringLiteral("Peer task"));
    EXPECT_EQ(stored->description, QStringLiteral("From the peer"));
    EXPECT_EQ(stored->priority, QStringLiteral("high"));
    // Each repository edit is its own undo step, the task's creation first.
    QStringList labels;
    while (undo->state().undoLabel) {
        labels.append(*undo->state().undoLabel);
        test::await(undo->undo());
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Set priority"), QStringLiteral("Edit description"),
                                   QStringLiteral("Create block")}));
    EXPECT_FALSE(row(id));
}
