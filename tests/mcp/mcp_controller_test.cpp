/*
 * Drives the controller that switches the MCP server on and off, from outside: through a provider
 * container, real HTTP on the loopback address, the stored settings row and the endpoint file on
 * disk. The fixture first overrides the database, repository and controller providers, then a test
 * calls the controller and compares the four places where a switch shows: published status,
 * database, file and socket. Tokens come from a counting byte source, so a test can name the exact
 * token it expects. A test that restores a stored switch must write the row before it makes the
 * container, since the restore starts when the controller is created.
 */
#include "mcp/mcp_controller.h"

#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "platform/base/random.h"
#include "platform/time/clock.h"
#include "state/repository/database_provider.h"
#include "state/repository/repository_fixture.h"
#include "state/repository/task_repository_provider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavrin::mcp {
namespace {

using json::Json;
using test::await;
using test::waitUntil;

struct HttpReply {
    int status = 0; // 0: no answer (connection refused)
    Json body;
};

// Builds a new access manager for each call, so a connection kept open by an earlier request can't
// answer for a server that has since stopped. The wait turns the event loop, which the server
// needs too because it runs on the same thread.
HttpReply post(const QString& url, const QString& token, const QByteArray& body)
{
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    QNetworkReply* reply = net.post(request, body);
    waitUntil([&] { return reply->isFinished(); }, 10000);
    HttpReply out;
    // Without an HTTP answer the attribute is an invalid QVariant, and toInt() turns that into 0.
    // That is how a refused connection becomes status 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (const auto parsed = json::tryParse(reply->readAll()))
        out.body = *parsed;
    reply->deleteLater();
    return out;
}

// Both optionals are dereferenced unchecked, so pass a status taken while the server was on. Such
// a copy may be used after switching off, to show that the old address no longer answers.
int pingStatus(const McpStatus& status)
{
    return post(*status.address, *status.token, R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status;
}

quint16 portOf(const QString& url)
{
    return quint16(QUrl(url).port());
}

// A source whose bytes count up, so that tokens are known in advance.
class CountingRandom : public SecureRandom {
public:
    // Carries on from the last byte given, and the unsigned char wraps from 255 to 0. Asking for
    // 32 bytes from a new source gives 00 to 1f and leaves next at 32, so a second token would
    // start with 20 21 22.
    void fill(void* data, std::size_t size) override
    {
        auto* p = static_cast<unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            p[i] = next++;
    }
    unsigned char next = 0;
};

class McpControllerTest : public test::RepoTest {
protected:
    // The container goes first, while the database and repository it was given still exist. The
    // events it leaves behind are then drained before the base fixture takes those away. A test
    // may have disposed or reset the container already.
    void TearDown() override
    {
        if (container)
            container->dispose();
        test::drainEvents(20);
        RepoTest::TearDown();
    }

    // The app's holders over the test's database and repository.
    void makeContainer(quint16 port = 0)
    {
        McpControllerOptions options;
        // Port 0 lets the system choose a free port, so tests don't collide on a fixed one.
        options.preferredPort = port;
        options.random = random;
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            state::databaseProvider.overrideWithValue(db),
            state::taskRepositoryProvider.overrideWithValue(std::shared_ptr<state::TaskRepository>(repo)),
            mcpControllerProvider.overrideWith([options] { return std::make_unique<McpController>(options); }),
        });
        // Each container gets a new list, so counts of published states start at zero again. The
        // listener holds its own shared pointer to the list it appends to.
        published = std::make_shared<QList<McpStatus>>();
        subscription = container->listen(mcpControllerProvider,
                                         [list = published](const McpStatus& s) { list->append(s); });
    }

    McpController& controller() { return container->read(mcpControllerProvider.notifier()); }
    McpStatus status() { return container->read(mcpControllerProvider); }

    std::optional<data::AppStat> stats() { return wait(db->getAppStats()); }
    // The 12 reward points have nothing to do with the switch. Tests read them back to see that
    // the controller changes its own columns and leaves the rest of the row as it was.
    void storeSwitch(bool on, std::optional<QString> token)
    {
        data::AppStatsCompanion c;
        c.id = QStringLiteral("singleton");
        c.mcpEnabled = on;
        c.mcpToken = token;
        c.rewardPoints = 12;
        wait(db->upsertAppStats(c));
    }

    QString endpointPath() const { return home.appSupport() + QStringLiteral("/mcp_endpoint.json"); }
    Json endpoint() const
    {
        QFile f(endpointPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return json::parse(f.readAll());
    }

    // Shared by the containers of one test, so the count runs on from one controller to the next
    // unless the test sets it back.
    std::shared_ptr<CountingRandom> random = std::make_shared<CountingRandom>();
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<QList<McpStatus>> published;
    Subscription subscription;
};

// The bytes 0x00 to 0x1f, two hex digits each: the first token drawn from a CountingRandom that
// starts at 0.
const QString kCountingToken = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

TEST(McpToken, SixtyFourLowerCaseHexDigits)
{
    CountingRandom counting;
    EXPECT_EQ(McpController::generateToken(counting), kCountingToken);
    // From 0xF0 the bytes are f0, f1, f2 and so on, which shows that digits above 9 come out as
    // lower-case letters.
    counting.next = 0xF0;
    EXPECT_TRUE(McpController::generateToken(counting).startsWith(QStringLiteral("f0f1f2")));
    const auto system = SecureRandom::system();
    const QString a = McpController::generateToken(*system);
    EXPECT_TRUE(McpController::isUsableToken(a));
    EXPECT_NE(a, McpController::generateToken(*system));
    // One value for each way to miss the form: empty, upper case, 63 digits, 65 digits, and 64
    // characters of which the last is not a hex digit.
    for (const QString& bad : {QString(), kCountingToken.toUpper(), kCountingToken.left(63), kCountingToken + QLatin1Char('0'),
                               kCountingToken.left(63) + QLatin1Char('g')})
        EXPECT_FALSE(McpController::isUsableToken(bad)) << bad.toStdString();
}

TEST(McpEndpointFileForm, KeysInOrderIndentedByTwo)
{
    // 12 ms and 345 µs must appear as .012345, with the leading zero kept. The whole text is
    // compared, so key order, indentation and the missing newline at the end are fixed as well.
    const QByteArray content = McpEndpointFile::content(QStringLiteral("http://127.0.0.1:47815/mcp"), kCountingToken,
                                                        DateTime::local(2025, 3, 10, 8, 0, 5, 12, 345));
    EXPECT_EQ(content, QByteArray("{\n  \"url\": \"http://127.0.0.1:47815/mcp\",\n  \"token\": \"") +
                           kCountingToken.toLatin1() + "\",\n  \"updatedAt\": \"2025-03-10T08:00:05.012345\"\n}");
}

TEST_F(McpControllerTest, SwitchingOnAndOff)
{
    storeSwitch(false, std::nullopt); // a row with other settings in it
    makeContainer();
    EXPECT_EQ(status(), McpStatus{});
    await(controller().enable());
    const McpStatus on = status();
    ASSERT_TRUE(on.on);
    EXPECT_EQ(on.token, kCountingToken);
    ASSERT_TRUE(on.address);
    EXPECT_TRUE(on.address->startsWith(QStringLiteral("http://127.0.0.1:")));

    EXPECT_TRUE(stats()->mcpEnabled);
    EXPECT_EQ(stats()->mcpToken, kCountingToken);
    EXPECT_EQ(stats()->rewardPoints, 12);

    const Json file = endpoint();
    EXPECT_EQ(file["url"], json::fromQString(*on.address));
    EXPECT_EQ(file["token"], json::fromQString(kCountingToken));
    // A time with no microseconds is written with three decimals, unlike the six in the test of
    // the file's form.
    EXPECT_EQ(file["updatedAt"], "2025-03-10T08:00:00.000");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(endpointPath()).constData(), &info), 0);
    // The token stands in this file in plain text, so only its owner may read or write it. The
    // mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFileInfo::exists(endpointPath() + QStringLiteral(".tmp")));

    // The server answers with the token, and lists the tools.
    const HttpReply listed = post(*on.address, *on.token, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body["result"]["tools"][0]["name"], "list_tasks");
    EXPECT_EQ(post(*on.address, QString(64, QLatin1Char('0')), "{}").status, 401);

    // A second enable only republishes.
    await(controller().enable());
    // Equal status means the same address and the same token, so the second call did not start
    // another server.
    EXPECT_EQ(status(), on);
    EXPECT_EQ(pingStatus(on), 200);

    await(controller().disable());
    EXPECT_EQ(status(), McpStatus{});
    EXPECT_FALSE(QFileInfo::exists(endpointPath()));
    EXPECT_FALSE(stats()->mcpEnabled);
    // Switching off clears the flag but keeps the token, so clients set up with it work again
    // after the next switch-on.
    EXPECT_EQ(stats()->mcpToken, kCountingToken);
    EXPECT_EQ(stats()->rewardPoints, 12);
    EXPECT_EQ(pingStatus(on), 0);

    // The token survives the switch-off.
    await(controller().enable());
    // A newly drawn token would start with 20 21 22, because the source has already given 32
    // bytes. Equality therefore proves that the stored one was used.
    EXPECT_EQ(status().token, kCountingToken);
    EXPECT_EQ(endpoint()["token"], json::fromQString(kCountingToken));
    EXPECT_EQ(published->size(), 3); // on, off, on: a republished equal status wakes nobody
}

TEST_F(McpControllerTest, PreferredPortAndItsFallback)
{
    // The only test here that uses the real port: first switch-on takes it
    // when it is free, and a server elsewhere on it sends us to another.
    makeContainer(McpHttpServer::kPreferredPort);
    bool wasFree = false;
    {
        // The probe only finds out whether the port can be had. Its scope ends before enable(),
        // which releases the port for the controller.
        QTcpServer probe;
        wasFree = probe.listen(QHostAddress::LocalHost, McpHttpServer::kPreferredPort);
    }
    await(controller().enable());
    if (wasFree)
        EXPECT_EQ(portOf(QString::fromStdString(endpoint()["url"].get<std::string>())), McpHttpServer::kPreferredPort);
    // Our own server has to let go of the port before the squatter can try to take it.
    await(controller().disable());

    QTcpServer squatter;
    const bool squatting = squatter.listen(QHostAddress::LocalHost, McpHttpServer::kPreferredPort);
    if (!squatting) // someone else holds it: the same situation
        debugLine(QStringLiteral("port 47815 is held by another program"));
    await(controller().enable());
    const QString url = QString::fromStdString(endpoint()["url"].get<std::string>());
    // Holds whether the squatter or another program has the port, so the result of listen() above
    // needs no assertion.
    EXPECT_NE(portOf(url), McpHttpServer::kPreferredPort);
    EXPECT_EQ(*status().address, url);
    EXPECT_EQ(pingStatus(status()), 200);
}

TEST_F(McpControllerTest, NewTokenWhileOffAndWhileOn)
{
    const QString first = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
    makeContainer();
    storeSwitch(false, first);
    // With the server off, only the stored token changes: no status is published as on and no
    // endpoint file appears.
    await(controller().regenerateToken());
    const auto stored = stats()->mcpToken;
    ASSERT_TRUE(stored);
    EXPECT_NE(*stored, first);
    EXPECT_TRUE(McpController::isUsableToken(*stored));
    EXPECT_FALSE(stats()->mcpEnabled);
    EXPECT_EQ(status(), McpStatus{});
    EXPECT_FALSE(QFileInfo::exists(endpointPath()));

    await(controller().enable());
    const McpStatus before = status();
    EXPECT_EQ(before.token, stored);
    await(controller().regenerateToken());
    const McpStatus after = status();
    ASSERT_TRUE(after.on);
    EXPECT_NE(after.token, before.token);
    EXPECT_EQ(stats()->mcpToken, after.token);
    EXPECT_TRUE(stats()->mcpEnabled);
    EXPECT_EQ(endpoint()["token"], json::fromQString(*after.token));
    EXPECT_EQ(pingStatus(after), 200);
    // The new address with the previous token. Using the old address could fail just because
    // nothing listens there, whereas a 401 shows that the running server rejects the old token.
    McpStatus oldKey = after;
    oldKey.token = before.token;
    EXPECT_EQ(pingStatus(oldKey), 401);
}

TEST_F(McpControllerTest, StoredSwitchRestoresAtCreation)
{
    const QString stored = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
    // The row must be there before the container is made, because the controller reads it when it
    // is created.
    storeSwitch(true, stored);
    makeContainer();
    (void)status(); // creating the holder is all it takes
    ASSERT_TRUE(waitUntil([&] { return status().on; }));
    EXPECT_EQ(status().token, stored);
    EXPECT_EQ(pingStatus(status()), 200);

    // Disposing leaves the switch and the file for the next start.
    const McpStatus running = status();
    container->dispose();
    container.reset();
    test::drainEvents(50);
    EXPECT_TRUE(QFileInfo::exists(endpointPath()));
    EXPECT_TRUE(stats()->mcpEnabled);
    EXPECT_EQ(pingStatus(running), 0);
}

TEST_F(McpControllerTest, UnusableStoredTokenIsReplaced)
{
    // An empty token, one that is too short, and one of the right length in upper case. In each
    // round the stored switch is on, so the replacement happens during the restore and not in
    // enable().
    for (const QString& bad : {QString(), QStringLiteral("ABC"), kCountingToken.toUpper()}) {
        storeSwitch(true, bad);
        makeContainer();
        (void)status();
        ASSERT_TRUE(waitUntil([&] { return status().on; })) << bad.toStdString();
        EXPECT_EQ(status().token, kCountingToken);
        EXPECT_EQ(stats()->mcpToken, kCountingToken);
        // "Bearer " followed by the bad token opens nothing.
        McpStatus probe = status();
        probe.token = bad;
        EXPECT_EQ(pingStatus(probe), 401);
        container->dispose();
        // The next controller draws from the same source. Set back to 0 it makes kCountingToken
        // again; otherwise the second round would get a token starting with 20.
        random->next = 0;
    }
}

TEST_F(McpControllerTest, OverlappingSwitchesStartOneServer)
{
    storeSwitch(true, kCountingToken);
    makeContainer();
    (void)status(); // the restore starts
    // A tap in the settings arrives while the restore is still running.
    bool done = false;
    // The controller and the flag are passed as parameters because those are kept in the
    // coroutine's frame. Captures would live in the temporary lambda, which is gone at the end of
    // this statement while the coroutine is still suspended.
    auto both = [](McpController& c, bool* flag) -> Task<void> {
        co_await c.enable();
        co_await c.enable();
        *flag = true;
    }(controller(), &done);
    ASSERT_TRUE(waitUntil([&] { return done && status().on; }));
    ASSERT_FALSE(published->isEmpty());
    // A second server would listen on another port, so one differing address in the list would
    // give it away.
    for (const McpStatus& s : *published)
        EXPECT_EQ(s.address, status().address);
    EXPECT_EQ(published->size(), 1);

    // Switches queued behind each other end as the last one says.
    auto a = controller().disable();
    auto b = controller().enable();
    auto c = controller().disable();
    await(std::move(a));
    await(std::move(b));
    await(std::move(c));
    EXPECT_EQ(status(), McpStatus{});
    EXPECT_FALSE(QFileInfo::exists(endpointPath()));
    EXPECT_FALSE(stats()->mcpEnabled);
}

TEST_F(McpControllerTest, DisableWithoutServerStillCleansUp)
{
    QDir().mkpath(home.appSupport());
    // Stands for a file left by an earlier run that never switched off. No server is running here,
    // so disable() has to remove it without having one to stop.
    QFile stale(endpointPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("{}");
    stale.close();
    storeSwitch(false, std::nullopt);
    makeContainer();
    await(controller().disable());
    EXPECT_FALSE(QFileInfo::exists(endpointPath()));
    ASSERT_TRUE(stats());
    EXPECT_FALSE(stats()->mcpEnabled);
    EXPECT_FALSE(stats()->mcpToken);
}

TEST_F(McpControllerTest, FailedSwitchOnStoresNothingAndClosesTheServer)
{
    // A folder where the endpoint file goes makes its write fail, whoever runs
    // the test.
    ASSERT_TRUE(QDir().mkpath(endpointPath()));
    // Finds a port number that is free now. The probe closes on return, so the controller can take
    // the port, and the test knows where to look for a server left behind.
    const auto freePort = [] {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return probe.serverPort();
    };
    const auto listening = [](quint16 port) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // Waits for either outcome, since a refused connection ends in UnconnectedState and
        // waiting for ConnectedState alone would run to the time limit.
        waitUntil([&] {
            return socket.state() == QAbstractSocket::ConnectedState ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        });
        return socket.state() == QAbstractSocket::ConnectedState;
    };
    const struct {
        const char* name;
        bool storedOn;
    } cases[] = {{"switch-on from the settings", false}, {"restore at start", true}};
    for (const auto& c : cases) {
        storeSwitch(c.storedOn, std::nullopt);
        const quint16 port = freePort();
        makeContainer(port);
        if (c.storedOn) {
            // The restore runs on its own; its failure is only logged.
            QStringList lines;
            // The sink writes to a local list, so the previous one must be put back before that
            // list goes out of scope.
            const DebugSink previous = setDebugSink([&](const QString& line) { lines.append(line); });
            (void)status();
            EXPECT_TRUE(waitUntil([&] { return !lines.isEmpty(); }, 10000)) << c.name;
            setDebugSink(previous);
            EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("Tavrin: restoring the MCP server"))) << c.name;
        } else {
            EXPECT_THROW(await(controller().enable()), BadState) << c.name;
        }
        EXPECT_FALSE(listening(port)) << c.name;
        EXPECT_EQ(status(), McpStatus{}) << c.name;
        EXPECT_TRUE(published->isEmpty()) << c.name;
        // The flag stays as it was stored. After a failed switch-on it is still off, and after a
        // failed restore still on, so a later start tries again.
        EXPECT_EQ(stats()->mcpEnabled, c.storedOn) << c.name;
        EXPECT_FALSE(stats()->mcpToken) << c.name;
        EXPECT_EQ(stats()->rewardPoints, 12) << c.name;
        // Cleaning up after the failure must not remove a folder that the controller didn't make.
        EXPECT_TRUE(QFileInfo(endpointPath()).isDir()) << c.name;
        container->dispose();
        container.reset();
    }

    // Once the file can be written, switching on works.
    ASSERT_TRUE(QDir(endpointPath()).removeRecursively());
    storeSwitch(false, std::nullopt);
    makeContainer();
    await(controller().enable());
    EXPECT_TRUE(status().on);
    EXPECT_EQ(pingStatus(status()), 200);
    EXPECT_TRUE(stats()->mcpEnabled);
}

TEST_F(McpControllerTest, DisposedControllerLeavesQueuedSwitchesUndone)
{
    makeContainer();
    // Not awaited yet, so the switch is still pending when the container is disposed. Awaiting it
    // afterwards must still finish without an exception, and no endpoint file may be left.
    auto on = controller().enable();
    container->dispose();
    await(std::move(on));
    test::drainEvents(20);
    EXPECT_FALSE(QFileInfo::exists(endpointPath()));
}

} // namespace
} // namespace tavrin::mcp
