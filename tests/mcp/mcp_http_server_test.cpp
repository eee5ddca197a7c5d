#include "mcp/mcp_http_server.h"

#include "fake_tools.h"
#include "mcp/mcp_server.h"
#include "support/wait.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavrin::mcp {
namespace {

using json::Json;
using tavrin::test::await;
using tavrin::test::drainEvents;
using tavrin::test::waitUntil;

const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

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
        waitUntil([&] {
            buffer += socket.readAll();
            return complete(r) || socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
        buffer += socket.readAll();
        if (!complete(r))
            r = Reply{};
        r.closed = socket.state() == QAbstractSocket::UnconnectedState;
        if (r.status) {
            buffer.remove(0, consumed);
            consumed = 0;
        }
        return r;
    }

    QTcpSocket socket;

private:
    bool complete(Reply& r)
    {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = buffer.left(end);
        const auto lines = head.split('\n');
        r.status = lines[0].split(' ').value(1).toInt();
        r.headers = head;
        qsizetype length = 0;
        for (const QByteArray& line : lines) {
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

    void startServer(const QString& token, McpHttpLimits limits)
    {
        http = std::make_unique<McpHttpServer>(std::make_shared<McpServer>(fakes.build()), token, 0, limits);
        await(http->start());
        port = quint16(QUrl(*http->url()).port());
    }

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

TEST_F(McpHttpServerTest, ChecksInOrder)
{
    const struct {
        const char* name;
        QByteArray method;
        QByteArray target;
        QByteArray headers;
        int status;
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

    const Reply badByte = post(kAuth, "{\"id\":1,\"method\":\"p\xffng\"}");
    EXPECT_EQ(badByte.status, 500);
    EXPECT_EQ(json::parse(badByte.body)["error"], "request body is not valid UTF-8 at offset 19");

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
    EXPECT_EQ(json::parse(r.body)["result"]["isError"], true);
    EXPECT_FALSE(r.closed);
}

TEST_F(McpHttpServerTest, PipelinedRequestsAnswerInOrder)
{
    Client client(port);
    const QByteArray one = R"({"id":1,"method":"tools/call","params":{"name":"echo","arguments":{"text":"a"}}})";
    const QByteArray two = R"({"id":2,"method":"ping"})";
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
    explicit ReplyStream(QTcpSocket& socket) : socket(socket) {}

    // Reads what has arrived; false once a reply breaks the expected order.
    bool take(const std::function<QByteArray(int)>& expected)
    {
        buffer += socket.readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n", at);
            if (end < 0)
                break;
            const qsizetype lengthAt = buffer.indexOf("Content-Length: ", at);
            if (lengthAt < 0 || lengthAt > end)
                return fail("a reply without Content-Length");
            const qsizetype length = buffer.mid(lengthAt + 16, buffer.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
            if (buffer.size() < end + 4 + length)
                break;
            const QByteArray body = buffer.mid(end + 4, length);
            if (!buffer.mid(at, 17).startsWith("HTTP/1.1 200 OK") || body != expected(count + 1))
                return fail(buffer.mid(at, end + 4 + length - at));
            ++count;
            at = end + 4 + length;
        }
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
    const auto isEcho = [](int id) { return id % 10'000 == 0; };
    // The requests are made before connecting: in a slow build making them
    // takes longer than the server waits for the first request's headers.
    QByteArray requests;
    requests.reserve(qsizetype(count) * 180);
    for (int id = 1; id <= count; ++id) {
        const QByteArray body = isEcho(id) ? echoBody(id) : pingBody(id);
        requests += "POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body;
    }
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(QUrl(*http.url()).port()));
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(requests);
    ReplyStream replies(socket);
    const auto expected = [&](int id) { return isEcho(id) ? echoedOf(id) : pongOf(id); };
    QDeadlineTimer deadline(120'000);
    while (replies.count < count && socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!replies.take(expected))
            break;
    }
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
    limits.maxUnsentBytes = 1;
    test::FakeTools fakes;
    McpHttpServer http(std::make_shared<McpServer>(fakes.build()), kToken, 0, limits);
    await(http.start());
    pipeline(http, 20'000);
    await(http.stop());
}

TEST_F(McpHttpServerTest, ChunkedBodyIsRead)
{
    Client client(port);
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
    const QByteArray big = R"({"id":1,"method":"ping","params":{"x":")" + QByteArray(100, 'x') + R"("}})";

    const auto send = [&](const QByteArray& headers, const QByteArray& body) {
        Client client(port);
        client.send("POST", "/mcp", headers, body);
        return client.next();
    };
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

    const Reply hugeHeader = send(kAuth + "X-Pad: " + QByteArray(2000, 'p') + "\r\n", kPing);
    EXPECT_EQ(hugeHeader.status, 431);
    await(http.stop());
}

TEST_F(McpHttpServerTest, ExpectContinueIsHonoured)
{
    Client client(port);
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
    slowHeader.sendRaw("POST /mcp HTTP/1.1\r\n");
    Reply r = slowHeader.next();
    EXPECT_EQ(r.status, 408);
    EXPECT_TRUE(waitUntil([&] { return slowHeader.socket.state() == QAbstractSocket::UnconnectedState; }));

    Client slowBody(port);
    slowBody.sendRaw("POST /mcp HTTP/1.1\r\n" + kAuth + "Content-Length: 10\r\n\r\n{");
    EXPECT_EQ(slowBody.next().status, 408);

    Client idle(port);
    idle.send("POST", "/mcp", kAuth, kPing);
    EXPECT_EQ(idle.next().status, 200);
    EXPECT_TRUE(waitUntil([&] { return idle.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return http.openConnections() == 0; }));
    await(http.stop());
}

TEST(McpHttpServerTokens, UnusableTokensRefuseEverything)
{
    for (const QString& token : {QString(), kToken.toUpper(), kToken.left(63), kToken + QLatin1Char('0')}) {
        test::FakeTools fakes;
        McpHttpServer http(std::make_shared<McpServer>(fakes.build()), token, 0);
        await(http.start());
        const auto port = quint16(QUrl(*http.url()).port());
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

    auto first = std::make_unique<Client>(port);
    Client second(port);
    ASSERT_TRUE(waitUntil([&] { return http.openConnections() == 2; }));
    Client third(port); // connects at the socket level; not served yet
    third.send("POST", "/mcp", kAuth, kPing);
    EXPECT_EQ(third.next(300).status, 0);
    EXPECT_EQ(http.openConnections(), 2);

    first.reset();
    const Reply r = third.next();
    EXPECT_EQ(r.status, 200);
    await(http.stop());
}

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
    EXPECT_TRUE(r.headers.toLower().contains("connection: close"));
    EXPECT_EQ(third.next().status, 200);
    await(http.stop());
}

TEST(McpHttpServerLifecycle, RequestsInFlightSurviveTheServer)
{
    auto calls = std::make_shared<int>(0);
    std::vector<McpTool> tools;
    tools.push_back({QStringLiteral("slow"), QString(), inputSchema(), [calls](Json) -> Task<QString> {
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
    drainEvents(300);
    const Reply r = client.next(500);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.closed);
}

} // namespace
} // namespace tavrin::mcp
