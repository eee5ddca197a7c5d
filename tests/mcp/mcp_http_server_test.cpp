/*
 * Tests the HTTP front of the MCP server over real loopback sockets: which requests it lets
 * through, how it answers, what its limits cut off, and how it starts and stops. Short exchanges
 * use Client, which shares the test's thread and turns the event loop while it waits. Long
 * pipelines use ReplyStream on that same loop, or ThreadedPipeline, whose blocking socket has a
 * writer and a reader thread of its own while the test's thread keeps the server turning. Replies
 * are mostly compared byte for byte, with request ids counting from 1, so a lost, repeated or
 * reordered reply shows at once. A server is stopped with await(stop()) before it goes out of
 * scope, except where its destruction is the point.
 */
#include "mcp/mcp_http_server.h"

#include "fake_tools.h"
#include "mcp/mcp_server.h"
#include "support/wait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin::mcp {
namespace {

using json::Json;
using tavrin::test::await;
using tavrin::test::drainEvents;
using tavrin::test::waitUntil;

const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// What Client::next() gives back. The headers include the status line, and closed tells whether
// the connection had ended by the time the reply was read.
struct Reply {
    int status = 0;
    QByteArray headers;
    QByteArray body;
    bool closed = false;
};

// A raw HTTP/1.1 client on one socket, pumping the event loop while it waits.
class Client {
public:
    explicit Client(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }

    void sendRaw(const QByteArray& bytes) { socket.write(bytes); }

    // Sends a request; the headers are given whole, one per line.
    void send(const QByteArray& method, const QByteArray& target, const QByteArray& headers, const QByteArray& body)
    {
        sendRaw(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    // The next complete reply, or status 0 when none came.
    Reply next(int timeoutMs = 5000)
    {
        Reply r;
        // complete() is tried on each turn of the loop. A closed connection ends the wait early,
        // so a refused or dropped request doesn't cost the whole timeout.
        waitUntil([&] {
            buffer += socket.readAll();
            return complete(r) || socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
        // Bytes may have arrived together with the disconnect, so the socket is read once more
        // before deciding that no reply came.
        buffer += socket.readAll();
        // complete() may have filled in the status and headers of a reply whose body is still
        // short. Clearing them keeps half a reply from passing as a whole one.
        if (!complete(r))
            r = Reply{};
        r.closed = socket.state() == QAbstractSocket::UnconnectedState;
        if (r.status) {
            // Removes just this reply. Bytes of a following one stay in the buffer for the next
            // call, which is what makes pipelined replies readable one by one.
            buffer.remove(0, consumed);
            consumed = 0;
        }
        return r;
    }

    QTcpSocket socket;

private:
    // Tries to cut one reply from the front of the buffer and removes nothing itself; consumed
    // tells next() how much to drop. Status and headers are set as soon as the head is there, even
    // when the result is false.
    bool complete(Reply& r)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = buffer.left(end);
        const auto lines = head.split('\n');
        // "HTTP/1.1 200 OK" split at spaces has "200" at index 1. A line without a second word
        // gives 0.
        r.status = lines[0].split(' ').value(1).toInt();
        r.headers = head;
        // Stays 0 when there is no Content-Length line, so an interim reply such as 100 Continue
        // counts as complete with an empty body.
        qsizetype length = 0;
        for (const QByteArray& line : lines) {
            // The name with its colon is 15 characters, hence mid(15). trimmed() also takes off
            // the carriage return that splitting at line feeds leaves behind.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < end + 4 + length)
            return false;
        r.body = buffer.mid(end + 4, length);
        consumed = end + 4 + length;
        return true;
    }

    QByteArray buffer;
    qsizetype consumed = 0;
};

// Built from kToken, which must stay defined above it: within one source file such constants are
// initialised from top to bottom. It ends in CRLF, so it can be joined to other header lines.
const QByteArray kAuth = "Authorization: Bearer " + kToken.toLatin1() + "\r\n";
const QByteArray kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";

class McpHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override { startServer(kToken, {}); }
    void TearDown() override
    {
        if (http)
            await(http->stop());
    }

    // Port 0 lets the system choose, so the real number is known only after start() and is taken
    // from the url.
    void startServer(const QString& token, McpHttpLimits limits)
    {
        http = std::make_unique<McpHttpServer>(std::make_shared<McpServer>(fakes.build()), token, 0, limits);
        await(http->start());
        port = quint16(QUrl(*http->url()).port());
    }

    // Opens a new connection for each request, so one case can't affect the next through leftover
    // bytes or a closed socket.
    Reply post(const QByteArray& headers, const QByteArray& body, const QByteArray& target = "/mcp",
               const QByteArray& method = "POST")
    {
        Client client(port);
        client.send(method, target, headers, body);
        return client.next();
    }

    test::FakeTools fakes;
    std::unique_ptr<McpHttpServer> http;
    quint16 port = 0;
};

// Where a request breaks several rules, the status tells which check came first. The foreign
// origin without a token on a bad path gives 403, so the origin is checked before the rest. A GET
// without a token gives 401 and with one 405, so the token comes before the method.
TEST_F(McpHttpServerTest, ChecksInOrder)
{
    const struct {
        const char* name;
        QByteArray method;
        QByteArray target;
        QByteArray headers;
        int status;
        // Null where only the status matters; then the body isn't compared.
        const char* body;
    } cases[] = {
        {"no origin", "POST", "/mcp", kAuth, 200, R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {"localhost origin", "POST", "/mcp", "Origin: https://localhost:3000\r\n" + kAuth, 200, nullptr},
        {"loopback origin", "POST", "/mcp", "Origin: http://127.0.0.1\r\n" + kAuth, 200, nullptr},
        {"ipv6 origin", "POST", "/mcp", "Origin: http://[::1]:8080\r\n" + kAuth, 200, nullptr},
        {"upper-case origin", "POST", "/mcp", "Origin: http://LOCALHOST\r\n" + kAuth, 200, nullptr},
        {"query served", "POST", "/mcp?session=1", kAuth, 200, nullptr},
        {"null origin", "POST", "/mcp", "Origin: null\r\n" + kAuth, 403, R"({"error":"Origin not allowed"})"},
        {"foreign origin", "POST", "/mcp", "Origin: https://example.com\r\n" + kAuth, 403, nullptr},
        {"lookalike origin", "POST", "/mcp", "Origin: http://localhost.example.com\r\n" + kAuth, 403, nullptr},
        {"empty origin", "POST", "/mcp", "Origin: \r\n" + kAuth, 403, nullptr},
        {"foreign origin, no token, bad path", "GET", "/x", "Origin: https://example.com\r\n", 403, nullptr},
        {"no token", "POST", "/mcp", "", 401, R"({"error":"Missing or invalid bearer token"})"},
        {"extra character", "POST", "/mcp", "Authorization: Bearer " + kToken.toLatin1() + "0\r\n", 401, nullptr},
        {"two spaces", "POST", "/mcp", "Authorization: Bearer  " + kToken.toLatin1() + "\r\n", 401, nullptr},
        {"lower-case prefix", "POST", "/mcp", "Authorization: bearer " + kToken.toLatin1() + "\r\n", 401, nullptr},
        {"one character changed", "POST", "/mcp", "Authorization: Bearer 1" + kToken.toLatin1().mid(1) + "\r\n", 401,
         nullptr},
        {"GET without token", "GET", "/mcp", "", 401, nullptr},
        {"GET with token", "GET", "/mcp", kAuth, 405, R"({"error":"Use POST"})"},
        {"lower-case post", "post", "/mcp", kAuth, 405, nullptr},
        {"trailing slash", "POST", "/mcp/", kAuth, 404, R"({"error":"Endpoint is /mcp"})"},
        {"other path", "POST", "/", kAuth, 404, nullptr},
    };
    for (const auto& c : cases) {
        const Reply r = post(c.headers, kPing, c.target, c.method);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.body)
            EXPECT_EQ(r.body, QByteArray(c.body)) << c.name;
        EXPECT_TRUE(r.headers.contains("Content-Type: application/json")) << c.name;
    }
}

// With a valid token, problems in the JSON come back as JSON-RPC errors under status 200. Bytes
// that aren't UTF-8 and nesting that is too deep give a plain 500 instead.
TEST_F(McpHttpServerTest, BodiesThatAreNotRequests)
{
    const QByteArray parseError = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
    const QByteArray invalid =
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Not a valid JSON-RPC 2.0 request"}})";
    const struct {
        const char* name;
        QByteArray body;
        int status;
        QByteArray answer;
    } cases[] = {
        {"opening brace", "{", 200, parseError},
        {"empty body", "", 200, parseError},
        {"array", "[" + kPing + "]", 200, invalid},
        {"empty method", R"({"id":1,"method":""})", 200, invalid},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202, ""},
        {"boolean id", R"({"id":true,"method":"ping"})", 202, ""},
    };
    for (const auto& c : cases) {
        const Reply r = post(kAuth, c.body);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.body, c.answer) << c.name;
        EXPECT_TRUE(r.headers.contains("Content-Type: application/json")) << c.name;
    }

    // The hex escape ends at the n, which is no hex digit, so the string holds the single byte
    // 0xFF. Before it stand {"id":1,"method":"p, which is 19 bytes, so the bad one is at offset 19
    // counted from 0.
    const Reply badByte = post(kAuth, "{\"id\":1,\"method\":\"p\xffng\"}");
    EXPECT_EQ(badByte.status, 500);
    EXPECT_EQ(json::parse(badByte.body)["error"], "request body is not valid UTF-8 at offset 19");

    // 129 arrays inside each other: valid JSON, refused only for its depth.
    const Reply deep = post(kAuth, QByteArray(129, '[') + QByteArray(129, ']'));
    EXPECT_EQ(deep.status, 500);
    EXPECT_TRUE(json::parse(deep.body)["error"].is_string());
    // Brackets inside strings do not count as nesting.
    const Reply quoted = post(kAuth, R"({"id":1,"method":"ping","params":{"x":")" + QByteArray(200, '[') + R"("}})");
    EXPECT_EQ(quoted.status, 200);
}

TEST_F(McpHttpServerTest, McpMethodsOverHttp)
{
    Client client(port);
    client.send("POST", "/mcp", kAuth, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})");
    Reply r = client.next();
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(json::parse(r.body)["result"]["protocolVersion"], "2025-03-26");

    // The same connection stays open for the next requests.
    client.send("POST", "/mcp", kAuth, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    r = client.next();
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(json::parse(r.body)["result"]["tools"].size(), 3u);

    client.send("POST", "/mcp", kAuth,
                R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":"echo","arguments":{"text":"grüß"}}})");
    r = client.next();
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray(R"({"jsonrpc":"2.0","id":"c","result":{"content":[{"type":"text","text":"echo: grüß"}],"isError":false}})"));

    client.send("POST", "/mcp", kAuth,
                R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"refuse","arguments":{"days":"x"}}})");
    r = client.next();
    EXPECT_EQ(r.status, 200);
    // A tool that fails is still a call that was answered: HTTP status 200, with the failure told
    // by isError inside the result.
    EXPECT_EQ(json::parse(r.body)["result"]["isError"], true);
    EXPECT_FALSE(r.closed);
}

TEST_F(McpHttpServerTest, PipelinedRequestsAnswerInOrder)
{
    Client client(port);
    const QByteArray one = R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":"a"}}})";
    const QByteArray two = R"({"id":2,"method":"ping"})";
    // Both requests leave in one write. The echo is first and takes longer than a ping, so a
    // server that answered as soon as it could would send id 2 before id 1.
    client.sendRaw("POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: " + QByteArray::number(one.size()) + "\r\n\r\n" +
                   one + "POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: " + QByteArray::number(two.size()) +
                   "\r\n\r\n" + two);
    EXPECT_EQ(json::parse(client.next().body)["id"], 1);
    EXPECT_EQ(json::parse(client.next().body)["id"], 2);
}

// Replies on one socket, read as they come; fails at the first one that is
// not the expected next.
class ReplyStream {
public:
    // Keeps a reference to the socket, which must outlive the stream. Nothing is read until take()
    // is called.
    explicit ReplyStream(QTcpSocket& socket) : socket(socket) {}

    // Reads what has arrived; false once a reply breaks the expected order.
    bool take(const std::function<QByteArray(int)>& expected)
    {
        buffer += socket.readAll();
        for (;;) {
            // The search starts at the first byte not yet handled. When a head or body is still
            // incomplete the loop stops without moving on, and the next call looks at the same
            // reply again with more bytes.
            const qsizetype end = buffer.indexOf("\r\n\r\n", at);
            if (end < 0)
                break;
            const qsizetype lengthAt = buffer.indexOf("Content-Length: ", at);
            // A match behind the end of this head belongs to a later reply, so this one has no
            // length of its own.
            if (lengthAt < 0 || lengthAt > end)
                return fail("a reply without Content-Length");
            // "Content-Length: " is 16 characters long, so the number runs from lengthAt + 16 to
            // the next CRLF.
            const qsizetype length = buffer.mid(lengthAt + 16, buffer.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
            if (buffer.size() < end + 4 + length)
                break;
            const QByteArray body = buffer.mid(end + 4, length);
            // Replies are numbered from 1 like the requests, so count + 1 is the id due now. The
            // body must match exactly.
            if (!buffer.mid(at, 17).startsWith("HTTP/1.1 200 OK") || body != expected(count + 1))
                return fail(buffer.mid(at, end + 4 + length - at));
            ++count;
            at = end + 4 + length;
        }
        // Handled bytes are dropped only once more than 1 MiB (1,048,576 bytes) of them has piled
        // up. Removing them after each reply would move the rest of the buffer every time.
        if (at > (1 << 20)) {
            buffer.remove(0, at);
            at = 0;
        }
        return true;
    }

    int count = 0;
    QByteArray failure;

private:
    bool fail(const QByteArray& what)
    {
        failure = what;
        return false;
    }

    QTcpSocket& socket;
    QByteArray buffer;
    // Start of the first reply not yet checked; everything before it has been counted.
    qsizetype at = 0;
};

QByteArray pingBody(int id)
{
    return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":"ping"})";
}

QByteArray echoBody(int id)
{
    return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
           R"(,"method":"tools/call","params":{"name":"echo","arguments":{"text":"e"}}})";
}

// Written out by hand in the server's key order, since replies are compared as bytes and not as
// parsed JSON.
QByteArray pongOf(int id)
{
    return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"result":{}})";
}

QByteArray echoedOf(int id)
{
    return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
           R"(,"result":{"content":[{"type":"text","text":"echo: e"}],"isError":false}})";
}

// Sends count requests on one keep-alive socket in one write and reads every
// reply in order; every 10,000th request is a tool call that answers after a
// turn of the event loop, the others are pings answered at once.
void pipeline(McpHttpServer& http, int count)
{
    // For a count of 200,000 this makes 20 echoes among the pings. Each one makes the server wait,
    // with later requests already queued behind it.
    const auto isEcho = [](int id) { return id % 10'000 == 0; };
    // The requests are made before connecting: in a slow build making them
    // takes longer than the server waits for the first request's headers.
    QByteArray requests;
    // A ping with id 1 takes 170 bytes: 20 for the request line, 88 for the authorization, 22 for
    // the length with the blank line, and 40 for the body. Six-digit ids bring it to 175, so 180
    // avoids growing the string step by step.
    requests.reserve(qsizetype(count) * 180);
    for (int id = 1; id <= count; ++id) {
        const QByteArray body = isEcho(id) ? echoBody(id) : pingBody(id);
        requests += "POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body;
    }
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(*http.url()).port()));
    // On failure this leaves only pipeline(), not the calling test, which still goes on to stop
    // its server.
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(requests);
    ReplyStream replies(socket);
    const auto expected = [&](int id) { return isEcho(id) ? echoedOf(id) : pongOf(id); };
    QDeadlineTimer deadline(120'000);
    // Ends on success, on a dropped connection or after two minutes, so a server that stalls fails
    // the test and doesn't hang it.
    while (replies.count < count && socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!replies.take(expected))
            break;
    }
    // Picks up replies that came in with the last turn of the loop. After a mismatch it finds the
    // same reply again and changes nothing.
    replies.take(expected);
    EXPECT_EQ(replies.count, count) << replies.failure.left(300).toStdString();
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST(McpHttpServerPipelining, DeepPipelineRunsInFlatStack)
{
    // Server and client on a thread with a small stack: a reply that reached
    // the next request by recursion would overflow it long before the end.
    QThread* thread = QThread::create([] {
        test::FakeTools fakes;
        McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0);
        await(http.start());
        pipeline(http, 200'000);
        await(http.stop());
    });
    // Has to be set before start(). 1 MiB shared by 200,000 requests is about 5 bytes each, less
    // than any stack frame, so recursion from reply to request can't fit.
    thread->setStackSize(1 << 20);
    thread->start();
    thread->wait();
    delete thread;
}

TEST(McpHttpServerPipelining, ReadingPausesForUnsentRepliesAndResumes)
{
    // With room for less than one reply unsent, every reply waits for the
    // one before to leave before the next request is read.
    McpHttpLimits limits;
    // Any reply is longer than one byte, so a single unsent one already reaches the limit. The
    // server must then pause and resume again and again; one missed wake-up would leave the count
    // short.
    limits.maxUnsentBytes = 1;
    test::FakeTools fakes;
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0, limits);
    await(http.start());
    pipeline(http, 20'000);
    await(http.stop());
}

// A client as an outside program is: a blocking socket, one thread writing
// every request in one go, another reading the replies at its own pace.
class ThreadedPipeline {
public:
    // How the reader behaves. The writer isn't slowed directly, but it blocks once the server
    // stops reading and the socket buffers are full.
    struct Pace {
        // Also the size of the reader's chunk, so it is the most that one recv() takes. The pause
        // itself happens only when pauseMs is above 0.
        int pauseEveryBytes = 0; // 0: reads as fast as it can
        int pauseMs = 0;
        int startAfterMs = 0;    // the reader waits this long before its first read
        int receiveBuffer = 0;   // SO_RCVBUF of the client; 0: the system's
    };

    // Connects at once and starts the threads at the very end, when the members they use are set.
    // With a count of 0 there is no reader, so replies pile up unread, which is what the tests of
    // stalled and leaving clients need.
    ThreadedPipeline(quint16 port, QByteArray requests, int count, std::function<QByteArray(int)> expected, Pace pace)
        : m_requests(std::move(requests)), m_count(count), m_expected(std::move(expected)), m_pace(pace)
    {
        // The receive buffer is set before connect(), because the window the client offers is
        // settled while connecting.
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (pace.receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &pace.receiveBuffer, sizeof(pace.receiveBuffer));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // May block here although the server's event loop isn't turning: the system completes the
        // handshake for a listening socket by itself.
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
        if (!m_connected)
            return;
        m_writer = std::thread([this] { write(); });
        if (m_count > 0)
            m_reader = std::thread([this] { read(); });
    }

    // A std::thread destroyed while still joinable ends the program, so the destructor has to go
    // through close().
    ~ThreadedPipeline() { close(); }

    // Turns the event loop until every reply is in, the connection ends, or
    // no reply came for stallMs. Gives the count of replies read.
    int waitForReplies(int stallMs = 10'000)
    {
        // -1 differs from any real count, so the first pass sets the quiet time anew. After that
        // it restarts with each new reply: stallMs limits the silence between replies, not the
        // whole run.
        int seen = -1;
        QDeadlineTimer quiet(stallMs);
        // The server lives on the calling thread, so it gets work done only while this loop turns.
        // Without a connection the loop is skipped and the result is 0.
        while (m_connected && !m_done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (const int now = m_read; now != seen) {
                seen = now;
                quiet.setRemainingTime(stallMs);
            } else if (quiet.hasExpired()) {
                break;
            }
        }
        return m_read;
    }

    // Ends both threads and the socket.
    void close()
    {
        // A second call finds -1 and does nothing, so the destructor may follow an explicit
        // close().
        if (m_fd < 0)
            return;
        ::shutdown(m_fd, SHUT_RDWR);
        // The shutdown wakes threads blocked in send() or recv(). They are joined before the
        // descriptor is closed, because its number could be given to another socket while they
        // still use it.
        if (m_writer.joinable())
            m_writer.join();
        if (m_reader.joinable())
            m_reader.join();
        ::close(m_fd);
        m_fd = -1;
    }

    bool connected() const { return m_connected; }
    qint64 bytesWritten() const { return m_written; }
    QByteArray failure() const
    {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    void write()
    {
        const char* p = m_requests.constData();
        qint64 left = m_requests.size();
        while (left > 0) {
            // MSG_NOSIGNAL makes a send to a closed connection return an error; without it SIGPIPE
            // would end the test program. One call may take fewer bytes than offered, so the
            // pointer moves by what was really sent.
            const ssize_t n = ::send(m_fd, p, size_t(std::min<qint64>(left, 1 << 20)), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            p += n;
            left -= n;
            m_written += n;
        }
    }

    void read()
    {
        if (m_pace.startAfterMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pace.startAfterMs));
        QByteArray buffer;
        qsizetype at = 0;
        // The chunk is pauseEveryBytes long, or 65,536 bytes when that is 0.
        std::vector<char> chunk(size_t(m_pace.pauseEveryBytes > 0 ? m_pace.pauseEveryBytes : 1 << 16));
        while (m_read < m_count) {
            const ssize_t n = ::recv(m_fd, chunk.data(), chunk.size(), 0);
            // 0 means the other side closed, a negative value means an error. Both leave the loop,
            // and m_done is still set, so the waiting thread doesn't sit out its quiet time.
            if (n <= 0)
                break;
            buffer.append(chunk.data(), qsizetype(n));
            // Takes every whole reply out of what has arrived and leaves a partial one for the
            // next recv(). It follows the same steps as ReplyStream::take(), but on the reader
            // thread.
            for (;;) {
                const qsizetype end = buffer.indexOf("\r\n\r\n", at);
                if (end < 0)
                    break;
                const qsizetype lengthAt = buffer.indexOf("Content-Length: ", at);
                if (lengthAt < 0 || lengthAt > end)
                    return fail(buffer.mid(at, end - at));
                const qsizetype length =
                    buffer.mid(lengthAt + 16, buffer.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
                if (buffer.size() < end + 4 + length)
                    break;
                const QByteArray body = buffer.mid(end + 4, length);
                // m_read counts the replies already checked, so the next id is one more.
                // m_expected is called on this thread, and whatever it refers to must live until
                // close().
                if (!buffer.mid(at, 15).startsWith("HTTP/1.1 200 OK") || body != m_expected(m_read + 1))
                    return fail(buffer.mid(at, end + 4 + length - at));
                ++m_read;
                at = end + 4 + length;
            }
            if (at > (1 << 20)) {
                buffer.remove(0, at);
                at = 0;
            }
            if (m_pace.pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_pace.pauseMs));
        }
        m_done = true;
    }

    // The text is stored before m_done is set, so a waiter that sees the end also finds the
    // reason.
    void fail(const QByteArray& what)
    {
        std::lock_guard lock(m_mutex);
        m_failure = what;
        m_done = true;
    }

    QByteArray m_requests;
    int m_count;
    std::function<QByteArray(int)> m_expected;
    Pace m_pace;
    int m_fd = -1;
    bool m_connected = false;
    std::thread m_writer, m_reader;
    // Changed by the client's threads and polled by the test's thread, hence atomic. The members
    // above m_fd are set before the threads start and stay unchanged while they run.
    std::atomic<int> m_read{0};
    std::atomic<qint64> m_written{0};
    std::atomic<bool> m_done{false};
    mutable std::mutex m_mutex;
    QByteArray m_failure;
};

// Joins the requests for ids 1 to count into one block, made before the client connects so that
// building it doesn't use up the server's header timeout.
QByteArray pipelinedRequests(int count, const std::function<QByteArray(int)>& bodyOf)
{
    QByteArray requests;
    requests.reserve(qsizetype(count) * 180);
    for (int id = 1; id <= count; ++id) {
        const QByteArray body = bodyOf(id);
        requests += "POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body;
    }
    return requests;
}

TEST(McpHttpServerPipelining, AClientOnItsOwnThreadsIsServedToTheEndAtAnyPace)
{
    // Each run's replies pass the unsent limit many times over; the late
    // reader lets the server pause with its buffers full before any drains.
    struct Case {
        const char* name;
        int count;
        ThreadedPipeline::Pace pace;
    };
    const Case cases[] = {
        {"fast reader", 200'000, {}},
        {"late reader", 60'000, {0, 0, 500, 0}},
        {"slow reader in small reads", 40'000, {4096, 1, 0, 8192}},
    };
    test::FakeTools fakes;
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadedPipeline client(port, pipelinedRequests(c.count, pingBody), c.count, pongOf, c.pace);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.waitForReplies(), c.count) << client.failure().left(300).toStdString();
        // Ends the client's threads before the next connection is tried, so the fresh client shows
        // that the server works on after a long pipeline.
        client.close();
        // The server goes on with other clients.
        Client fresh(port);
        fresh.send("POST", "/mcp", kAuth, kPing);
        EXPECT_EQ(fresh.next().status, 200);
    }
    await(http.stop());
}

TEST(McpHttpServerPipelining, HeldRequestsAreServedWhateverTheBuffersAndTheReaderDo)
{
    // Tiny bounds make every request wait in turn for room for its reply
    // and for room in the socket's buffer, so each of the waits ends many
    // times over; every 37th request answers only after a turn of the event
    // loop, so some replies come while requests wait behind them.
    struct Case {
        const char* name;
        long long maxUnsentBytes;
        long long readBufferBytes;
        ThreadedPipeline::Pace pace;
    };
    const Case cases[] = {
        {"one byte of each, reads of 512 bytes", 1, 1, {512, 1, 0, 4096}},
        {"about one reply and one request, bursts of 8 KB", 200, 300, {8192, 5, 0, 4096}},
        {"a few replies, a fast reader", 5000, 1000, {}},
        {"a late reader in bursts of 64 KB", 1000, 5000, {65536, 20, 100, 0}},
    };
    // Among 3000 requests this gives 81 echoes, the last with id 2997.
    const auto isEcho = [](int id) { return id % 37 == 0; };
    const auto bodyOf = [&](int id) { return isEcho(id) ? echoBody(id) : pingBody(id); };
    const auto expected = [&](int id) { return isEcho(id) ? echoedOf(id) : pongOf(id); };
    constexpr int kCount = 3000;
    // Built once and shared by the cases, so they differ only in limits and pace.
    const QByteArray requests = pipelinedRequests(kCount, bodyOf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        McpHttpLimits limits;
        limits.maxUnsentBytes = c.maxUnsentBytes;
        limits.readBufferBytes = c.readBufferBytes;
        test::FakeTools fakes;
        // The limits are given at construction, so each case needs its own server.
        McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0, limits);
        await(http.start());
        ThreadedPipeline client(quint16(QUrl(*http.url()).port()), requests, kCount, expected, c.pace);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.waitForReplies(), kCount) << client.failure().left(300).toStdString();
        client.close();
        await(http.stop());
    }
}

// The wmem ceiling of the system's TCP sockets: how much a send buffer may grow to.
qint64 maxSendBuffer()
{
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    if (!file.open(QIODevice::ReadOnly))
        return 4 << 20;
    // The file holds three numbers, smallest, default and largest, such as "4096 16384 4194304".
    // simplified() turns the tabs into single spaces, and the third is the ceiling. If it can't be
    // read, 4 MiB is assumed.
    const QList<QByteArray> parts = file.readAll().simplified().split(' ');
    return parts.size() == 3 ? parts[2].toLongLong() : qint64(4 << 20);
}

TEST(McpHttpServerPipelining, AClientThatStopsReadingIsNotServedWithoutBound)
{
    McpHttpLimits limits;
    limits.maxUnsentBytes = 64 * 1024;
    test::FakeTools fakes;
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0, limits);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());
    const auto callBody = [](int id) {
        return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
               R"(,"method":"tools/call","params":{"name":"refuse","arguments":{"days":1}}})";
    };
    constexpr int kCalls = 150'000;
    // The count of 0 means no reader thread, so nothing ever drains the replies. The small receive
    // buffer makes the connection fill up sooner.
    ThreadedPipeline client(port, pipelinedRequests(kCalls, callBody), 0, {}, {0, 0, 0, 16 * 1024});
    ASSERT_TRUE(client.connected());
    // Served calls until the server stops for good.
    int served = -1;
    // The count must stand still for a full 300 ms before the server is taken to have stopped.
    // Starting from -1 guarantees at least one round.
    while (served != *fakes.calls) {
        served = *fakes.calls;
        drainEvents(300);
    }
    // What the unread replies can fill: the unsent limit and both sockets' buffers.
    const qint64 replyBytes = 190;
    // With a send ceiling of 4 MiB the right side is 65,536 + 4,194,304 + 1,048,576 = 5,308,416
    // bytes. At 190 bytes a reply that allows at most 27,939 calls of the 150,000 sent.
    EXPECT_LT(qint64(served) * replyBytes, limits.maxUnsentBytes + maxSendBuffer() + (1 << 20));
    EXPECT_LT(served, kCalls / 2);
    // The stalled client is held back, not thrown out: its connection is still open.
    EXPECT_EQ(http.openConnections(), 1);
    client.close();
    EXPECT_TRUE(waitUntil([&] { return http.openConnections() == 0; }));
    await(http.stop());
}

TEST(McpHttpServerPipelining, AClientThatLeavesMidPipelineTakesItsQueuedWorkWithIt)
{
    test::FakeTools fakes;
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());
    // Each echo waits for a turn of the event loop: the queue would take minutes.
    constexpr int kCalls = 20'000;
    // Kept on the heap so the client can be destroyed in mid-pipeline. The reader count is 0, as
    // the replies don't matter here.
    auto client = std::make_unique<ThreadedPipeline>(port, pipelinedRequests(kCalls, echoBody), 0,
                                                     std::function<QByteArray(int)>{}, ThreadedPipeline::Pace{});
    ASSERT_TRUE(client->connected());
    // Waits until calls are really running, so the client leaves with work both in progress and
    // queued.
    ASSERT_TRUE(waitUntil([&] { return *fakes.calls >= 10; }));
    client.reset();
    EXPECT_TRUE(waitUntil([&] { return http.openConnections() == 0; }, 2000));
    const int atClose = *fakes.calls;
    drainEvents(300);
    // One call may already have been on its way when the connection closed, hence the one extra.
    // Beyond that, the queued requests must be gone.
    EXPECT_LE(*fakes.calls, atClose + 1);
    EXPECT_LT(*fakes.calls, kCalls / 10);
    // The freed place takes a new client.
    Client fresh(port);
    fresh.send("POST", "/mcp", kAuth, kPing);
    EXPECT_EQ(fresh.next().status, 200);
    await(http.stop());
}

TEST_F(McpHttpServerTest, ChunkedBodyIsRead)
{
    Client client(port);
    // The cut falls between a key and its colon, so neither part is JSON by itself. The chunk
    // sizes are written in hex: 5 bytes give "5" and 19 bytes give "13". The chunk of size 0 ends
    // the body.
    const QByteArray a = R"({"id")", b = R"(:1,"method":"ping"})";
    client.sendRaw("POST /mcp HTTP/1.1\r\n" + kAuth + "Transfer-Encoding: chunked\r\n\r\n" +
                   QByteArray::number(a.size(), 16) + "\r\n" + a + "\r\n" + QByteArray::number(b.size(), 16) + "\r\n" +
                   b + "\r\n0\r\n\r\n");
    const Reply r = client.next();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
}

TEST(McpHttpServerLimits, SizesAreCheckedAfterTheGuards)
{
    McpHttpLimits limits;
    limits.maxBodyBytes = 64;
    limits.maxHeaderBytes = 1024;
    test::FakeTools fakes;
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0, limits);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());
    // 39 bytes before the padding, 100 of padding and 3 after it make 142, over the limit of 64. A
    // ping of 40 bytes stays under it.
    const QByteArray big = R"({"id":1,"method":"ping","params":{"x":")" + QByteArray(100, 'x') + R"("}})";

    const auto send = [&](const QByteArray& headers, const QByteArray& body) {
        Client client(port);
        client.send("POST", "/mcp", headers, body);
        return client.next();
    };
    // The body is too large in these two as well, yet the token and origin checks answer first.
    // Only a request that passes them gets to hear about the size.
    EXPECT_EQ(send("", big).status, 401);
    EXPECT_EQ(send("Origin: null\r\n", big).status, 403);
    const Reply tooBig = send(kAuth, big);
    EXPECT_EQ(tooBig.status, 413);
    EXPECT_EQ(tooBig.body, QByteArray(R"({"error":"Request body too large"})"));
    EXPECT_TRUE(tooBig.headers.contains("Content-Type: application/json"));
    EXPECT_EQ(send(kAuth, kPing).status, 200);

    // A chunked body has no length up front; it is cut off while reading.
    Client chunked(port);
    chunked.sendRaw("POST /mcp HTTP/1.1\r\n" + kAuth + "Transfer-Encoding: chunked\r\n\r\n" +
                    QByteArray::number(big.size(), 16) + "\r\n" + big + "\r\n0\r\n\r\n");
    EXPECT_EQ(chunked.next().status, 413);

    // The padding alone is 2000 bytes against a header limit of 1024. The small body plays no part
    // in the refusal.
    const Reply hugeHeader = send(kAuth + "X-Pad: " + QByteArray(2000, 'p') + "\r\n", kPing);
    EXPECT_EQ(hugeHeader.status, 431);
    await(http.stop());
}

TEST_F(McpHttpServerTest, ExpectContinueIsHonoured)
{
    Client client(port);
    // Only the head is sent. A server that silently waited for the body would leave next() with
    // status 0, because the client holds the body back until it sees the 100.
    client.sendRaw("POST /mcp HTTP/1.1\r\n" + kAuth + "Expect: 100-continue\r\nContent-Length: " +
                   QByteArray::number(kPing.size()) + "\r\n\r\n");
    EXPECT_EQ(client.next().status, 100);
    client.sendRaw(kPing);
    EXPECT_EQ(client.next().status, 200);
}

TEST(McpHttpServerLimits, SlowAndIdleConnectionsAreClosed)
{
    McpHttpLimits limits;
    limits.headerTimeoutMs = 50;
    limits.bodyTimeoutMs = 50;
    limits.idleTimeoutMs = 50;
    test::FakeTools fakes;
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0, limits);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());

    Client slowHeader(port);
    // A request line without the blank line that ends the head, so the header timeout applies.
    slowHeader.sendRaw("POST /mcp HTTP/1.1\r\n");
    Reply r = slowHeader.next();
    EXPECT_EQ(r.status, 408);
    EXPECT_TRUE(waitUntil([&] { return slowHeader.socket.state() == QAbstractSocket::UnconnectedState; }));

    Client slowBody(port);
    // One of ten promised bytes arrives. The head is complete, so it is the body timeout that runs
    // out.
    slowBody.sendRaw("POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: 10\r\n\r\n{");
    EXPECT_EQ(slowBody.next().status, 408);

    // A served request followed by silence. No further reply is looked for here, only that the
    // connection ends.
    Client idle(port);
    idle.send("POST", "/mcp", kAuth, kPing);
    EXPECT_EQ(idle.next().status, 200);
    EXPECT_TRUE(waitUntil([&] { return idle.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return http.openConnections() == 0; }));
    await(http.stop());
}

TEST(McpHttpServerTokens, UnusableTokensRefuseEverything)
{
    // Each value misses the form of 64 lower-case hex digits: empty, upper case, one digit short,
    // one too many.
    for (const QString& token : {QString(), kToken.toUpper(), kToken.left(63), kToken + QLatin1Char('0')}) {
        test::FakeTools fakes;
        McpHttpServer http(std::make_shared<McpServer>(fakes.build()), token, 0);
        await(http.start());
        const auto port = quint16(QUrl(*http.url()).port());
        // The second header presents exactly the token the server was given. It must get 401 too,
        // so a token of the wrong form can't be used even by someone who knows it.
        for (const QByteArray& header : {QByteArray("Authorization: Bearer \r\n"),
                                          "Authorization: Bearer " + token.toLatin1() + "\r\n"}) {
            Client client(port);
            client.send("POST", "/mcp", header, kPing);
            EXPECT_EQ(client.next().status, 401) << token.toStdString();
        }
        await(http.stop());
    }
}

TEST(McpHttpServerLifecycle, TakenPortFallsBackAndStopIsFinal)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    test::FakeTools fakes;
    // Asks for the port the squatter holds, which forces the fallback to another one. The squatter
    // stays open to the end of the test.
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, squatter.serverPort());
    EXPECT_FALSE(http.url());
    await(http.start());
    await(http.start()); // already listening: nothing happens
    const QUrl url(*http.url());
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(url.path(), QStringLiteral("/mcp"));
    EXPECT_NE(url.port(), int(squatter.serverPort()));
    const auto port = quint16(url.port());

    await(http.stop());
    EXPECT_FALSE(http.url());
    // Stopping a stopped server must finish normally and change nothing.
    await(http.stop());
    QTcpSocket late;
    late.connectToHost(QStringLiteral("127.0.0.1"), port);
    EXPECT_TRUE(waitUntil([&] { return late.state() == QAbstractSocket::UnconnectedState; }));

    // It can listen again after a stop.
    await(http.start());
    EXPECT_TRUE(http.url());
    await(http.stop());
}

TEST(McpHttpServerLifecycle, AcceptingPausesAtTheConnectionCap)
{
    McpHttpLimits limits;
    limits.maxConnections = 2;
    test::FakeTools fakes;
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0, limits);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());

    // On the heap, so that this client can leave in the middle of the test and free its place.
    auto first = std::make_unique<Client>(port);
    Client second(port);
    ASSERT_TRUE(waitUntil([&] { return http.openConnections() == 2; }));
    Client third(port); // connects at the socket level; not served yet
    third.send("POST", "/mcp", kAuth, kPing);
    // The request is already on its way but stays unanswered, as both places are taken. It isn't
    // lost: once a place is free the same request gets its reply below.
    EXPECT_EQ(third.next(300).status, 0);
    EXPECT_EQ(http.openConnections(), 2);

    first.reset();
    const Reply r = third.next();
    EXPECT_EQ(r.status, 200);
    await(http.stop());
}

// Two idle clients could hold both places for as long as they stay connected. While another one
// waits, the server therefore ends a connection after its reply and doesn't keep it open.
TEST(McpHttpServerLifecycle, WhileAClientWaitsRepliesCloseTheirConnections)
{
    McpHttpLimits limits;
    limits.maxConnections = 2;
    test::FakeTools fakes;
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0, limits);
    await(http.start());
    const auto port = quint16(QUrl(*http.url()).port());

    Client first(port);
    Client second(port);
    ASSERT_TRUE(waitUntil([&] { return http.openConnections() == 2; }));
    Client third(port);
    third.send("POST", "/mcp", kAuth, kPing);
    EXPECT_EQ(third.next(300).status, 0);

    // The first client's reply closes its connection, which lets the third in.
    first.send("POST", "/mcp", kAuth, kPing);
    const Reply r = first.next();
    EXPECT_EQ(r.status, 200);
    // Header names are compared in lower case because HTTP doesn't distinguish case in them. The
    // second client never sends anything, so only the first one's place can have let the third in.
    EXPECT_TRUE(r.headers.toLower().contains("connection: close"));
    EXPECT_EQ(third.next().status, 200);
    await(http.stop());
}

TEST(McpHttpServerLifecycle, RequestsInFlightSurviveTheServer)
{
    // Shared with the handler, which may still run after the server that holds the tool is gone.
    auto calls = std::make_shared<int>(0);
    std::vector<McpTool> tools;
    tools.push_back({QStringLiteral("slow"), QString(), inputSchema(), [calls](Json) -> Task<QString> {
                         // Counted before the first suspension, so the test can tell when the
                         // handler has started and is waiting on its timer.
                         ++*calls;
                         QTimer timer;
                         timer.setSingleShot(true);
                         timer.start(100);
                         co_await timer;
                         co_return QStringLiteral("done");
                     }});
    auto http = std::make_unique<McpHttpServer>(std::make_shared<McpServer>(std::move(tools)), kToken, 0);
    await(http->start());
    Client client(quint16(QUrl(*http->url()).port()));
    client.send("POST", "/mcp", kAuth, R"({"id":1,"method":"tools/call","params":{"name":"slow"}})");
    ASSERT_TRUE(waitUntil([&] { return *calls == 1; }));
    http.reset(); // the handler is still waiting
    // 300 ms is well past the handler's 100 ms timer, so it resumes and finishes with no server
    // left to reply through. The client must see a closed connection and no answer.
    drainEvents(300);
    const Reply r = client.next(500);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.closed);
}

} // namespace
} // namespace tavrin::mcp
