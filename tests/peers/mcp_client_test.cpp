/*
 * Drives the in-process MCP server with the npm SDK's client, run as a node child process. A test
 * puts in the tasks it needs, switches the server on over the fixture's repository, and starts
 * mcp_client.mjs with a connection file and the calls to make. It then checks the JSON the client
 * prints and, where tasks change, the repository and the undo history too. The server answers from
 * this process's event loop, so that loop must keep turning while the client runs.
 */
#include "mcp/mcp_controller.h"
#include "mcp/tavrix_tools.h"
#include "widgets/settings/integrations_card.h"
#include "state/repository/database_provider.h"
#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_provider.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tavrin;
using json::Json;

namespace {

const QString kPeers = QStringLiteral(TAVRIN_PEERS_DIR "/node");

// Adds the server's container to the repository fixture. The database, repository, undo history
// and home folder come from RepoTest, so what the client changes can be read directly with row()
// and rows().
class McpPeerTest : public test::RepoTest {
protected:
    // The container goes first because its overrides point at the database and repository that
    // RepoTest owns, and the drain lets queued events run while those still exist. It is null when
    // a test stopped before enable().
    void TearDown() override
    {
        if (container)
            container->dispose();
        test::drainEvents(20);
        RepoTest::TearDown();
    }

    // Switches the server on over the test repository.
    void enable()
    {
        mcp::McpControllerOptions options;
        options.preferredPort = 0; // the real port stays free for the app
        // Both overrides hand over the fixture's own instances; with fresh ones the client's edits
        // would not show up in row() or undo.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            state::databaseProvider.overrideWithValue(db),
            state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo)),
            mcp::mcpControllerProvider.overrideWith([options] { return std::make_unique<mcp::McpController>(options); }),
        });
        test::await(container->read(mcp::mcpControllerProvider.notifier()).enable());
        ASSERT_TRUE(container->read(mcp::mcpControllerProvider).on);
    }

    // What the SDK client printed, given the arguments after the endpoint file.
    Json runClient(const QStringList& args, const QString& file = {})
    {
        // The script is named without a path, so node finds it only from this working directory.
        QProcess client;
        client.setWorkingDirectory(kPeers);
        client.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                     QStringList{QStringLiteral("mcp_client.mjs"),
                                 file.isEmpty() ? home.appSupport() + QStringLiteral("/mcp_endpoint.json") : file} +
                         args);
        // The event loop keeps turning meanwhile: the server lives on it.
        EXPECT_TRUE(test::waitUntil([&] { return client.state() == QProcess::NotRunning; }, 60000));
        const QByteArray err = client.readAllStandardError();
        EXPECT_EQ(client.exitCode(), 0) << err.toStdString();
        return json::tryParse(client.readAllStandardOutput()).value_or(Json::object());
    }

    // An ASSERT leaves only the function it stands in. The tests therefore wrap this and enable()
    // in ASSERT_NO_FATAL_FAILURE, so that a missing peer stops the test as well.
    static void requirePeers()
    {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) << "node is missing: run scripts/setup";
        ASSERT_TRUE(QFile::exists(kPeers + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
            << "the npm peers are missing: run scripts/setup";
    }

    std::unique_ptr<ProviderContainer> container;
};

} // namespace

// The npm MCP SDK's own client, over Streamable HTTP with the bearer token
// from the endpoint file: initialize, tools/list, tools/call, ping.
TEST_F(McpPeerTest, SdkClientDrivesTheServer)
{
    ASSERT_NO_FATAL_FAILURE(requirePeers());
    ASSERT_NO_FATAL_FAILURE(enable());
    const Json out = runClient({QStringLiteral("create_task"),
                                QStringLiteral(R"({"title":"Peer task","start":"2025-03-10T09:00:00","end":"2025-03-10T09:45:00",)"
                                               R"("notes":"From the peer","priority":"high"})")});

    EXPECT_EQ(out["serverVersion"]["name"], "tavrin");
    EXPECT_EQ(out["capabilities"]["tools"]["listChanged"], false);
    const auto expected = mcp::buildTavrixTools(repo);
    // The sizes are asserted first so that the loop can index both lists. The names must match in
    // order, not just as a set.
    ASSERT_EQ(out["tools"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(out["tools"][i]["name"], json::fromQString(expected[i].name));
    // Index 2 depends on the order in buildTavrixTools; a tool inserted before it moves these two
    // checks to another entry.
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
    // The label is read before each undo, because undoing replaces it with that of the step below.
    // The list therefore runs from newest to oldest, and the loop ends when no label is left. One
    // create_task call with notes and a priority makes three steps, and undoing all three removes
    // the row itself.
    while (undo->state().undoLabel) {
        labels.append(*undo->state().undoLabel);
        test::await(undo->undo());
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Set priority"), QStringLiteral("Edit description"),
                                   QStringLiteral("Create block")}));
    EXPECT_FALSE(row(id));
}

// A task through the trash and out of it for good, in one client session.
TEST_F(McpPeerTest, SdkClientTakesATaskThroughTheTrash)
{
    ASSERT_NO_FATAL_FAILURE(requirePeers());
    put(QStringLiteral("a"), at(9), at(10));
    put(QStringLiteral("b"), at(10), at(11));
    ASSERT_NO_FATAL_FAILURE(enable());
    // The calls run in the order given, and each depends on those before it: both tasks are
    // trashed, "a" comes back, "b" is purged, and so the second listing is empty and restoring "b"
    // fails.
    const Json out = runClient(
        {QStringLiteral("--calls"),
         QStringLiteral(R"([{"name":"bulk_delete_tasks","arguments":{"ids":["a","b"]}},{"name":"list_trash"},)"
                        R"({"name":"restore_task","arguments":{"id":"a"}},{"name":"purge_task","arguments":{"id":"b"}},)"
                        R"({"name":"list_trash"},{"name":"restore_task","arguments":{"id":"b"}}])")});
    QStringList replies = [&] {
        QStringList texts;
        // The suffix folds isError into the text, so one list comparison checks both the wording
        // and which calls failed.
        for (const Json& call : out["calls"])
            texts.append(json::toQString(call["content"][0]["text"]) + (call["isError"] == true ? QStringLiteral("  (error)") : QString()));
        return texts;
    }();
    // Rows trashed in one instant have no fixed order.
    if (replies.size() > 1 && replies[1] == QStringLiteral("Task b  [b]\nTask a  [a]"))
        replies[1] = QStringLiteral("Task a  [a]\nTask b  [b]");
    EXPECT_EQ(replies, (QStringList{QStringLiteral("Deleted 2 tasks."), QStringLiteral("Task a  [a]\nTask b  [b]"),
                                    QStringLiteral("Restored \"Task a\"."), QStringLiteral("Permanently removed \"Task b\"."),
                                    QStringLiteral("Trash is empty."),
                                    QStringLiteral("No deleted task with id \"b\". Use list_trash to find one.  (error)")}));
    // A restored task is a row with its deleted flag cleared, while a purged one has no row at
    // all.
    EXPECT_FALSE(row(QStringLiteral("a"))->deleted);
    EXPECT_FALSE(row(QStringLiteral("b")));
    // The purge left no step; restoring and deleting did.
    EXPECT_EQ(undo->undoCount(), 2);
    // The two steps are the bulk delete, which counts once for both tasks, and the restore of "a"
    // on top of it. The refused restore of "b" adds none.
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Restore block"));
}

// Runs five dependent calls on one task in a single session, the fourth of which must be refused.
// The row count at the end is 21: the task itself, 13 repeats and 7 session blocks.
TEST_F(McpPeerTest, SdkClientRepeatsATaskAndPlansAFocusSession)
{
    ASSERT_NO_FATAL_FAILURE(requirePeers());
    put(QStringLiteral("a"), at(9), at(10));
    ASSERT_NO_FATAL_FAILURE(enable());
    const Json out = runClient(
        {QStringLiteral("--calls"),
         QStringLiteral(R"([{"name":"set_task_repeat","arguments":{"id":"a","days":"7"}},)"
                        R"({"name":"get_task_streak","arguments":{"id":"a"}},)"
                        R"({"name":"start_focus_session","arguments":{"templateId":"pomodoro","start":"2025-03-10T13:00:00"}},)"
                        R"({"name":"move_rest_to_tomorrow","arguments":{"id":"a","at":"2025-03-10T12:00:00"}},)"
                        R"({"name":"stop_task_repeat","arguments":{"id":"a"}}])")});
    QStringList replies;
    for (const Json& call : out["calls"])
        replies.append(json::toQString(call["content"][0]["text"]) + (call["isError"] == true ? QStringLiteral("  (error)") : QString()));
    // Stops here if a reply is missing, since the checks below index the list.
    ASSERT_EQ(replies.size(), 5);
    EXPECT_EQ(replies[0], QStringLiteral("\"Task a\" now repeats every 7 days."));
    EXPECT_EQ(replies[1], QStringLiteral("\"Task a\": 0 days streak."));
    EXPECT_TRUE(replies[2].startsWith(QStringLiteral("Started a Pomodoro session: 4 sprints from Mar 10, 2025 13:00\u201314:55  [")))
        << replies[2].toStdString();
    // The task runs from 09:00 to 10:00, so 12:00 lies outside it and there is nothing to split.
    EXPECT_EQ(replies[3], QStringLiteral("Split point must fall strictly inside the block  (error)"));
    EXPECT_EQ(replies[4], QStringLiteral("\"Task a\" no longer repeats."));
    // The instances stay as single tasks; the session's seven blocks are in.
    EXPECT_EQ(rows().size(), 1 + 13 + 7);
    // The refused split must leave the task at its full length.
    EXPECT_EQ(row(QStringLiteral("a"))->end, at(10));
    EXPECT_EQ(undo->state().undoLabel, QStringLiteral("Stop repeating"));
}

// The configuration "Copy MCP JSON" puts on the clipboard, as a client
// reads it: its url and its Authorization header connect the SDK client.
TEST_F(McpPeerTest, SdkClientConnectsWithTheCopiedConfiguration)
{
    ASSERT_NO_FATAL_FAILURE(requirePeers());
    ASSERT_NO_FATAL_FAILURE(enable());
    const mcp::McpStatus status = container->read(mcp::mcpControllerProvider);
    // Both are optional and are dereferenced just below, so the test must stop here if either is
    // unset.
    ASSERT_TRUE(status.address && status.token);
    const QString config = widgets::settings::mcpClientConfig(*status.address, *status.token);
    const QString file = home.appSupport() + QStringLiteral("/copied_config.json");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(config.toUtf8());
    out.close();
    // The copied file takes the place of the endpoint file, so the script has to read either form.
    const Json result = runClient({QStringLiteral("list_tasks"), QStringLiteral("{}")}, file);
    EXPECT_EQ(result["serverVersion"]["name"], "tavrin");
    EXPECT_EQ(result["call"]["isError"], false);

    // A wrong key is refused.
    QFile bad(file);
    // WriteOnly empties the existing file, so this configuration replaces the first one instead of
    // following it.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(widgets::settings::mcpClientConfig(*status.address, QString(64, u'0')).toUtf8());
    bad.close();
    // Started by hand because runClient expects exit code 0, and here the client has to fail. The
    // wait still turns the event loop, as the server must answer in order to refuse.
    QProcess client;
    client.setWorkingDirectory(kPeers);
    client.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                 {QStringLiteral("mcp_client.mjs"), file, QStringLiteral("list_tasks"), QStringLiteral("{}")});
    ASSERT_TRUE(test::waitUntil([&] { return client.state() == QProcess::NotRunning; }, 60000));
    EXPECT_NE(client.exitCode(), 0);
}
