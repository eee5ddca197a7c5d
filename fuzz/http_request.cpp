// The MCP HTTP request path: the input is what a client sends on one
// connection. The fuzzer connects to the server on 127.0.0.1, writes the
// bytes, lets the server answer, then closes its sending side and reads until
// the server closes. The server must end every connection and never crash.
#include "fuzz_support.h"

#include "mcp/mcp_http_server.h"
#include "mcp/mcp_server.h"
#include "platform/base/errors.h"
#include "support/wait.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <QCoroTimer>

#include <sys/socket.h>

using namespace tavrin;
using namespace tavrin::mcp;

namespace {

// Seeds and the dictionary carry this token.
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Argument readers of our own: the real ones live with the store.
QString textArg(const Json& args)
{
    const auto text = json::stringAt(args, "text");
    if (!text)
        throw InvalidArgument(QStringLiteral("\"text\" must be a string"));
    return *text;
}

qint64 daysArg(const Json& args)
{
    const auto days = json::intAt(args, "days");
    if (!days)
        throw InvalidArgument(QStringLiteral("\"days\" must be an integer"));
    return *days;
}

std::vector<McpTool> tools()
{
    std::vector<McpTool> out;
    out.push_back({QStringLiteral("echo"), QStringLiteral("Echoes text."),
                   inputSchema({{"text", schemaProperty("string")}}, {"text"}),
                   [](Json args) -> Task<QString> { co_return textArg(args); }});
    // Answers after a turn of the event loop, so that replies also come late.
    out.push_back({QStringLiteral("later"), QStringLiteral("Answers later."),
                   inputSchema({{"days", schemaProperty("integer")}}, {"days"}),
                   [](Json args) -> Task<QString> {
                       const qint64 days = daysArg(args);
                       QTimer timer;
                       timer.start(0);
                       co_await timer;
                       co_return QString::number(days);
                   }});
    return out;
}

McpHttpServer* server = nullptr;
quint16 port = 0;

// Runs events until a few rounds in a row find nothing to do.
void settle()
{
    QEventLoop loop;
    for (int idle = 0; idle < 3;)
        idle = loop.processEvents(QEventLoop::AllEvents) ? 0 : idle + 1;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApp();
    McpHttpLimits limits;
    limits.headerTimeoutMs = 2000;
    limits.bodyTimeoutMs = 2000;
    limits.idleTimeoutMs = 2000;
    server = new McpHttpServer(std::make_shared<McpServer>(tools()), kToken, 0, limits);
    test::await(server->start());
    port = quint16(QUrl(*server->url()).port());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    fuzz::check(client.waitForConnected(5000), "cannot connect");
    client.write(reinterpret_cast<const char*>(data), qint64(size));
    while (client.bytesToWrite() > 0)
        fuzz::check(client.waitForBytesWritten(5000), "cannot send");
    settle();

    // Nothing more will come: the server must answer what it has and close.
    ::shutdown(int(client.socketDescriptor()), SHUT_WR);
    QEventLoop loop;
    bool timedOut = false;
    QObject::connect(&client, &QTcpSocket::readyRead, &loop, [&] { client.readAll(); });
    QObject::connect(&client, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10'000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (client.state() == QAbstractSocket::ConnectedState)
        loop.exec();
    fuzz::check(!timedOut, "the server kept a closed client's connection open");
    client.abort();
    fuzz::check(test::waitUntil([] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return server->openConnections() == 0;
                }),
                "the server did not let go of a closed connection");
    return 0;
}
