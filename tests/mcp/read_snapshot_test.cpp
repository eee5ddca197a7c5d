// Read-only tools over a real socket: each call reads one committed state,
// on read connections beside the worker, while writes go on in order.
#include "mcp/mcp_http_server.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_replies.h"
#include "models/time/formatting.h"
#include "tool_fixture.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <QCoroTimer>

namespace tavrin::mcp {
namespace {

using tavrin::test::await;
using tavrin::test::waitUntil;

// The same value goes into every McpHttpServer below and into the header that request() writes, so
// both ends agree. It is turned into Latin-1 there, so it has to stay plain ASCII.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Reads the task twice, a turn of the event loop apart, and gives both titles.
Task<QString> readTwice(std::shared_ptr<state::TaskRepository> repo, Json args)
{
    const QString id = requiredString(args, "id");
    const auto first = co_await repo->database()->getBlock(id);
    // The one-shot timer suspends the coroutine between the two reads, so that queued updates get
    // a chance to commit in the gap. Without the pause the reads would sit so close together that
    // a change of state between them could go unnoticed.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
    const auto second = co_await repo->database()->getBlock(id);
    // A task that is not found gives an empty half, so the separator is there in either case. A
    // steady read gives, for example, "title 7|title 7".
    co_return (first ? first->title : QString()) + QLatin1Char('|') + (second ? second->title : QString());
}

QByteArray request(int id, const QByteArray& name, const QByteArray& arguments)
{
    // Name and arguments are spliced in unescaped: arguments must already be valid JSON, and name
    // must hold no quotes.
    const QByteArray body = R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
                            R"(,"method":"tools/call","params":{"name":")" + name + R"(","arguments":)" + arguments + "}}";
    // Content-Length counts the bytes of the body alone. With it marking where each request ends,
    // many can be joined into one array and sent down a single connection, as the tests do.
    return "POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + kToken.toLatin1() +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The reply texts read from a socket until count came or time ran out.
QStringList replyTexts(QTcpSocket& socket, QByteArray& buffer, int count)
{
    QStringList texts;
    // The condition runs again and again, and each run adds what has arrived to the caller's
    // buffer. A reply cut off in mid-stream stays there until a later run completes it.
    waitUntil([&] {
        buffer += socket.readAll();
        // One arrival may carry several replies, so take out whole ones until the rest is
        // incomplete.
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                break;
            // 16 is the length of "Content-Length: ". With at = 17 and the line's end at 36, the
            // digits start at 33 and are 36 - 17 - 16 = 3 long.
            const qsizetype at = buffer.indexOf("Content-Length: ");
            const qsizetype length = buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toLongLong();
            // The 4 is the blank line's "\r\n\r\n". With end = 80 and length = 120, the reply is
            // whole once 204 bytes are here.
            if (buffer.size() < end + 4 + length)
                break;
            const Json reply = json::parse(buffer.mid(end + 4, length));
            texts.append(json::toQString(reply["result"]["content"][0]["text"]));
            // Dropping the whole reply puts the next one's headers at the front, which the
            // searches above rely on, as they take the first match.
            buffer.remove(0, end + 4 + length);
        }
        return texts.size() >= count;
    }, 60'000);
    // On a timeout the list is shorter than count, so callers check its size.
    return texts;
}

class ReadSnapshotTest : public test::ToolsTest {};

// One connection renames a task 200 times while another reads it twice per call. Both halves of a
// reply must agree, whichever title the call happened to meet.
TEST_F(ReadSnapshotTest, AReadRacingWritesOfTheSameTaskSeesOneStateThroughout)
{
    put(QStringLiteral("t"), at(9), at(10));
    // A copy, so the extra tool is served in this test only.
    std::vector<McpTool> all = tools;
    all.push_back({QStringLiteral("get_twice"), QStringLiteral("Reads a task twice."),
                   inputSchema({{"id", idProperty()}}, {"id"}), readHandlerOf(repo, &readTwice)});
    // Port 0 lets the system pick a free port. The real one is read from url(), after start() has
    // finished.
    McpHttpServer http(std::make_shared<McpServer>(std::move(all)), kToken, 0);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());

    constexpr int kCalls = 200;
    QByteArray writes, reads;
    for (int i = 1; i <= kCalls; ++i) {
        writes += request(i, "update_task", R"({"id":"t","title":"title )" + QByteArray::number(i) + R"("})");
        reads += request(i, "get_twice", R"({"id":"t"})");
    }
    // Separate connections keep the reads from queuing behind the writes on one socket.
    QTcpSocket writer, reader;
    writer.connectToHost(QStringLiteral("127.0.0.1"), port);
    reader.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitUntil([&] {
        return writer.state() == QAbstractSocket::ConnectedState && reader.state() == QAbstractSocket::ConnectedState;
    }));
    writer.write(writes);
    reader.write(reads);
    QByteArray readBuffer, writeBuffer;
    const QStringList seen = replyTexts(reader, readBuffer, kCalls);
    const QStringList written = replyTexts(writer, writeBuffer, kCalls);
    ASSERT_EQ(seen.size(), kCalls);
    EXPECT_EQ(written.size(), kCalls);

    // Reads that all ran before or after the writes could show no more than two titles, the one
    // from put() and the last one written. A third must come from the middle.
    QSet<QString> titles;
    for (const QString& text : seen) {
        const QStringList halves = text.split(QLatin1Char('|'));
        ASSERT_EQ(halves.size(), 2) << text.toStdString();
        EXPECT_EQ(halves[0], halves[1]) << "one call read two states";
        titles.insert(halves[0]);
    }
    // The reads ran among the writes, not all before or after them.
    EXPECT_GT(titles.size(), 2);
    // The last request sent must also be the last applied, so the task ends as "title 200".
    EXPECT_EQ(row(QStringLiteral("t"))->title, QStringLiteral("title %1").arg(kCalls));
    await(http.stop());
}

// get_insights takes its whole-history figures from the held totals and the
// day's from the store: racing completions, each reply must still be one
// state, where today's focused time is half an hour per completed task of
// today and the last completed is the latest of them.
TEST_F(ReadSnapshotTest, InsightsRacingCompletionsShowOneState)
{
    constexpr int kTasks = 14; // half-hour tasks from midnight, all over before the clock's 08:00
    // Two tasks fill each hour: i = 5 runs from 02:30 to 03:00, and the last, i = 13, from 06:30
    // to 07:00.
    for (int i = 0; i < kTasks; ++i)
        put(QStringLiteral("d%1").arg(i), at(i / 2, 30 * (i % 2)), at(i / 2, 30 * (i % 2)) + Duration::fromMinutes(30));
    // The app always holds the list of all tasks, which the totals follow.
    const Subscription listened = db->watchAllChanges().listen([](const data::PatchedList<data::TaskBlock>&) {});
    EXPECT_TRUE(call("get_insights").startsWith(QStringLiteral("Focused: 0s total, 0s today.")));

    McpHttpServer http(std::make_shared<McpServer>(tools), kToken, 0);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());
    constexpr int kReads = 60;
    // Completions go out in the order d0, d1 and so on, so a state with n tasks done has d(n-1) as
    // its latest. The check on the last completed task depends on this.
    QByteArray writes, reads;
    for (int i = 0; i < kTasks; ++i)
        writes += request(i + 1, "complete_task", R"({"id":"d)" + QByteArray::number(i) + R"("})");
    for (int i = 1; i <= kReads; ++i)
        reads += request(i, "get_insights", "{}");
    QTcpSocket writer, reader;
    writer.connectToHost(QStringLiteral("127.0.0.1"), port);
    reader.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitUntil([&] {
        return writer.state() == QAbstractSocket::ConnectedState && reader.state() == QAbstractSocket::ConnectedState;
    }));
    reader.write(reads);
    writer.write(writes);
    QByteArray readBuffer, writeBuffer;
    const QStringList seen = replyTexts(reader, readBuffer, kReads);
    EXPECT_EQ(replyTexts(writer, writeBuffer, kTasks).size(), kTasks);
    ASSERT_EQ(seen.size(), kReads);

    // Finds an indented line with a label and a count out of 14, and captures the count. The other
    // figures of the same reply are then checked against it.
    const QRegularExpression done(QStringLiteral("\\n  [^:]+: (\\d+)/%1").arg(kTasks));
    QSet<int> counts;
    for (const QString& text : seen) {
        const auto m = done.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        const int completed = m.captured(1).toInt();
        counts.insert(completed);
        // With 3 completed, both the total and today's time must be 90 minutes, and the last
        // completed must be "Task d2".
        const QString focused = models::formatDuration(Duration::fromMinutes(30 * completed));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Focused: %1 total, %1 today.").arg(focused))) << text.toStdString();
        // With nothing completed there is no last task to name, and the index would be -1.
        if (completed > 0)
            EXPECT_TRUE(text.contains(QStringLiteral("Last completed: \"Task d%1\"").arg(completed - 1))) << text.toStdString();
    }
    // A single count would mean that every read met the same state, so the agreement checked above
    // would show nothing about racing.
    EXPECT_GT(counts.size(), 1) << "the reads ran among the writes";
    await(http.stop());
}

// get_summary racing completions: the finished count and today's focused
// time of each reply come from one state, held or stored.
TEST_F(ReadSnapshotTest, SummaryRacingCompletionsShowsOneState)
{
    constexpr int kTasks = 14;
    for (int i = 0; i < kTasks; ++i)
        put(QStringLiteral("d%1").arg(i), at(i / 2, 30 * (i % 2)), at(i / 2, 30 * (i % 2)) + Duration::fromMinutes(30));
    // The 14 is written out here and in the pattern below, so both must change along with kTasks.
    const QString none = QStringLiteral("Today: 14 tasks scheduled, 0 finished.\nFocused today: 0s.");
    // This call has to come before the subscription below, since listening is what brings in the
    // held totals. The same text is then expected from both sources.
    EXPECT_EQ(call("get_summary"), none) << "from the store";
    const Subscription listened = db->watchAllChanges().listen([](const data::PatchedList<data::TaskBlock>&) {});
    EXPECT_EQ(call("get_summary"), none) << "from the held totals";

    McpHttpServer http(std::make_shared<McpServer>(tools), kToken, 0);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());
    constexpr int kReads = 60;
    QByteArray writes, reads;
    for (int i = 0; i < kTasks; ++i)
        writes += request(i + 1, "complete_task", R"({"id":"d)" + QByteArray::number(i) + R"("})");
    for (int i = 1; i <= kReads; ++i)
        reads += request(i, "get_summary", "{}");
    QTcpSocket writer, reader;
    writer.connectToHost(QStringLiteral("127.0.0.1"), port);
    reader.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitUntil([&] {
        return writer.state() == QAbstractSocket::ConnectedState && reader.state() == QAbstractSocket::ConnectedState;
    }));
    reader.write(reads);
    writer.write(writes);
    QByteArray readBuffer, writeBuffer;
    const QStringList seen = replyTexts(reader, readBuffer, kReads);
    EXPECT_EQ(replyTexts(writer, writeBuffer, kTasks).size(), kTasks);
    ASSERT_EQ(seen.size(), kReads);

    const QRegularExpression finished(QStringLiteral("^Today: 14 tasks scheduled, (\\d+) finished\\."));
    QSet<int> counts;
    for (const QString& text : seen) {
        const auto m = finished.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        const int completed = m.captured(1).toInt();
        counts.insert(completed);
        // With 4 finished, the reply must end with two hours of focused time.
        EXPECT_TRUE(text.endsWith(QStringLiteral("Focused today: ") +
                                  models::formatDuration(Duration::fromMinutes(30 * completed)) + QLatin1Char('.')))
            << text.toStdString();
    }
    EXPECT_GT(counts.size(), 1) << "the reads ran among the writes";
    await(http.stop());
}

// Calls the tools through the fixture, without a socket, one after another, so each read must show
// the write before it.
TEST_F(ReadSnapshotTest, ReadOnlyToolsAnswerAsBeforeAndWritesStayOnTheWorker)
{
    put(QStringLiteral("t"), at(9), at(10));
    // A read tool, a write through the same tools, and the read again.
    EXPECT_TRUE(call("get_task", R"({"id":"t"})").contains(QStringLiteral("[t]")));
    call("update_task", R"({"id":"t","title":"Renamed"})");
    EXPECT_TRUE(call("get_task", R"({"id":"t"})").startsWith(QStringLiteral("Renamed  [t]")));
    EXPECT_TRUE(call("search_tasks", R"({"query":"Renamed"})").contains(QStringLiteral("[t]")))
        << "a text-index read right after the write sees it";
    // The refusal has to name the id that was asked for.
    EXPECT_TRUE(refusal("get_task", R"({"id":"missing"})").contains(QStringLiteral("missing")));
}

} // namespace
} // namespace tavrin::mcp
