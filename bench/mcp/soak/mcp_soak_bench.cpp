// The local MCP server under load over a store of 30,000 tasks (with pins, a
// year of daily notes and board cards), its clients on threads of their own
// with blocking sockets, as outside programs are:
// - Soak: 20 clients, each walking every tool in turn from its own place,
//   with arguments made from each tool's schema: half of them the SDK client
//   under node (its required arguments only), half raw sockets here (every
//   other round the optional ones too); all raw when node or the SDK is
//   missing. Calls per second, p50 and p99 per tool (the slowest printed),
//   errors, and the heap after each minute, beside the undo steps' images
//   (they fill up to their bound) and the stored rows' size (it grows as the
//   tools add tasks and append to their histories). --soak_seconds=N sets
//   the length (default 15; 180 shows the heap after the first minute settle).
//   --sqlite_heap also gives SQLite's own heap each minute: counting it takes
//   a lock of the whole process at every allocation of every connection
//   (the app switches the count off), which slows the soak itself.
// - CreateTaskBesideReaders: create_task's p99 from 10 clients alone, then
//   beside 10 more calling get_insights and search_everything in a loop.
// - EachReadTool: every read-only tool from one client, its median
//   (--tool=NAME for one alone, --tool_rounds=N calls of each, default 9).
// - SearchManyHits: search_tasks over 6,000 tasks sharing a word, alone
//   and beside writes (--tool=QUERY for one query alone).
// - PipelinedPings: 200,000 pings written on one socket in one go, then read.
//
// A refusal of a made-up argument (an id no record has) is counted apart
// from errors: transport failures, statuses other than 200 and internal errors.
#include "data/app_database.h"
#include "data/indexes.h"
#include "data/text_index_behind.h"
#include "data/table_ops.h"
#include "mcp/mcp_http_server.h"
#include "mcp/mcp_server.h"
#include "mcp/mcp_tool.h"
#include "mcp/tavrix_tools.h"
#include "platform/text/json.h"
#include "state/repository/task_repository.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include "bench_data.h"
#include "bench_store.h"
#include "bench_support.h"
#include "mcp/node_peers.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <malloc.h>
#include <limits>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tavrin;
using json::Json;

namespace {

constexpr int kStoredTasks = 30000;
const std::string kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
int gSoakSeconds = 15;
// EachReadTool's one tool (all when empty) and its calls: a profile's flags.
std::string gOnlyTool;
int gToolRounds = 9;
bool gSqliteHeap = false;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5))];
}

// The store and the server over it, made once.
struct Served {
    bench::Store store;
    Subscription held; // the list of all tasks, followed as the app's timeline follows it
    std::unique_ptr<mcp::McpHttpServer> http;
    quint16 port = 0;
    Json tools; // tools/list's "tools"
    qsizetype heldCount = 0; // rows of the held list, as last handed out

    // The bytes the rows of tasks hold in the file, every column as text:
    // what the held list decodes grows with them.
    double storedTaskMiB()
    {
        return bench::run(store.db->run([](sql::Executor& e) {
            QStringList lengths;
            for (const auto& r : e.select(QStringLiteral("SELECT name FROM pragma_table_info('task_blocks')")))
                lengths << QStringLiteral("ifnull(length(CAST(\"%1\" AS BLOB)), 0)").arg(std::get<QString>(r.at(0)));
            const auto rows = e.select(QStringLiteral("SELECT sum(%1) FROM task_blocks").arg(lengths.join(u'+')));
            const auto* bytes = rows.isEmpty() ? nullptr : std::get_if<qint64>(&rows.front().at(0));
            return bytes ? double(*bytes) / (1024.0 * 1024.0) : 0.0;
        }));
    }

    // The rows the text indexes have yet to take in.
    double textBehind()
    {
        return bench::run(store.db->run([](sql::Executor& e) {
            qsizetype rows = 0;
            for (const auto& behind : data::textIndexBehind(e))
                rows += behind.size();
            return double(rows);
        }));
    }

    Served()
        : store([](sql::Executor& e) {
              const DateTime now = DateTime::now();
              bench::RealisticRows::fill(e, kStoredTasks, 42, now);
              bench::addSearchExtras(e, now, [](int i) {
                  return i % 2 == 1 ? QStringLiteral("task-%1").arg(kStoredTasks - 1 - i) : QString();
              });
          })
    {
        held = store.db->watchAllChanges().listen(
            [this](const data::PatchedList<data::TaskBlock>& list) { heldCount = list.rows.size(); });
        auto server = std::make_shared<mcp::McpServer>(mcp::buildTavrixTools(store.repo));
        tools = mcp::toolListJson(server->tools())["tools"];
        http = std::make_unique<mcp::McpHttpServer>(server, QString::fromStdString(kToken), 0);
        bench::run([](mcp::McpHttpServer* h) -> Task<bool> {
            co_await h->start();
            co_return true;
        }(http.get()));
        port = quint16(QUrl(*http->url()).port());
        // The list of all tasks is read once before any measurement, as the
        // app's first window reads it.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

std::unique_ptr<Served> gServed;
Served& served()
{
    if (!gServed) {
        gServed = std::make_unique<Served>();
        bench::beforeAppEnds().push_back([] { gServed.reset(); });
    }
    return *gServed;
}

// One keep-alive connection with a blocking socket.
class BlockingClient {
public:
    explicit BlockingClient(quint16 port) : m_port(port) { connectNow(); }
    ~BlockingClient() { ::close(m_fd); }

    // One request and its reply; false when the transport failed. A reply
    // that closes the connection (the server at its cap of connections) has
    // the next call connect again, as any HTTP client does.
    bool call(const std::string& body, int& status, std::string& reply)
    {
        if (m_closed) {
            ::close(m_fd);
            m_buffer.clear();
            connectNow();
        }
        if (!m_ok)
            return false;
        const std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kToken +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        for (std::size_t sent = 0; sent < request.size();) {
            const ssize_t n = ::send(m_fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return m_ok = false;
            sent += std::size_t(n);
        }
        for (;;) {
            const std::size_t end = m_buffer.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t at = m_buffer.find("Content-Length: ");
                if (at == std::string::npos || at > end)
                    return m_ok = false;
                const std::size_t length = std::stoul(m_buffer.substr(at + 16, m_buffer.find("\r\n", at) - at - 16));
                if (m_buffer.size() >= end + 4 + length) {
                    status = std::atoi(m_buffer.c_str() + 9);
                    m_closed = m_buffer.substr(0, end).find("Connection: close") != std::string::npos;
                    reply = m_buffer.substr(end + 4, length);
                    m_buffer.erase(0, end + 4 + length);
                    return true;
                }
            }
            char chunk[1 << 16];
            const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return m_ok = false;
            m_buffer.append(chunk, std::size_t(n));
        }
    }

private:
    void connectNow()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        timeval limit{30, 0}; // a reply that takes this long counts as lost
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
        m_closed = false;
    }

    quint16 m_port;
    int m_fd = -1;
    bool m_ok = false;
    bool m_closed = false; // the last reply closed the connection
    std::string m_buffer;
};

// Arguments for a tool made from its schema: every required property, and
// the optional ones every other round. Ids name live tasks, except for tools
// that destroy, which get ids nothing has (the store stays as it is).
class Arguments {
public:
    Arguments(int client, int round) : m_client(client), m_round(round) {}

    Json of(const Json& tool)
    {
        const Json& schema = tool["inputSchema"];
        const bool destroys = tool["annotations"].value("destructiveHint", false);
        Json args = Json::object();
        if (!schema.contains("properties"))
            return args;
        std::vector<std::string> required;
        if (schema.contains("required"))
            for (const Json& r : schema["required"])
                required.push_back(r.get<std::string>());
        for (const auto& [key, property] : schema["properties"].items()) {
            const bool needed = std::find(required.begin(), required.end(), key) != required.end();
            if (needed || m_round % 2 == 1)
                args[key] = value(key, property, destroys);
        }
        return args;
    }

private:
    static bool has(const std::string& key, const char* part)
    {
        std::string lower = key;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return lower.find(part) != std::string::npos;
    }

    std::string taskId()
    {
        return "task-" + std::to_string((m_client * 7919 + m_round * 104729) % kStoredTasks);
    }

    // A time of its own for each client and round, in a year nobody planned.
    std::string when()
    {
        const DateTime t = DateTime::utc(2042, 1, 1) + Duration::fromHours(qint64(m_round) * 64 + m_client);
        return t.toIso8601().toStdString();
    }

    Json value(const std::string& key, const Json& property, bool destroys)
    {
        const std::string type = property.value("type", "string");
        if (property.contains("enum") && !property["enum"].empty())
            return property["enum"][std::size_t(m_round) % property["enum"].size()];
        if (type == "boolean")
            return m_round % 3 == 0;
        if (type == "integer" || type == "number") {
            if (has(key, "color"))
                return 0xFF8B5CF6LL;
            if (has(key, "days") || has(key, "threshold"))
                return 7;
            if (has(key, "minutes"))
                return 30;
            return 1;
        }
        if (type == "array") {
            const Json items = property.value("items", Json::object());
            Json list = Json::array();
            if (items.value("type", "string") == "object") {
                Json item = Json::object();
                if (items.contains("properties"))
                    for (const auto& [k, p] : items["properties"].items())
                        item[k] = value(k, p, destroys);
                list.push_back(item);
            } else {
                list.push_back(value(key.size() > 1 && key.back() == 's' ? key.substr(0, key.size() - 1) : key, items,
                                     destroys));
            }
            return list;
        }
        if (type == "object")
            return Json::object();
        if (key == "id" || (key.size() > 2 && key.compare(key.size() - 2, 2, "Id") == 0) || has(key, "ids"))
            return destroys || !(has(key, "task") || has(key, "block") || key == "id") ? "soak-nothing" : taskId();
        if (has(key, "day") || has(key, "date") || has(key, "start") || has(key, "end") || has(key, "due") ||
            has(key, "from") || has(key, "until") || key == "to" || key == "at")
            return when();
        if (has(key, "path"))
            return "/tmp/soak-file.txt";
        // A match, and a typo that matches nothing, by turns of two rounds,
        // so that the one-client walk (every other round) meets both too.
        if (has(key, "query"))
            return m_round / 2 % 2 ? "budget review" : "reveiw";
        return "soak " + std::to_string(m_round);
    }

    int m_client;
    int m_round;
};

struct CallStats {
    std::map<std::string, std::vector<double>> ms; // per tool
    qint64 calls = 0;
    qint64 refusals = 0;
    qint64 errors = 0;
    std::vector<std::string> firstErrors;

    void add(const CallStats& o)
    {
        for (const auto& [tool, v] : o.ms)
            ms[tool].insert(ms[tool].end(), v.begin(), v.end());
        calls += o.calls;
        refusals += o.refusals;
        errors += o.errors;
        for (const std::string& e : o.firstErrors)
            if (firstErrors.size() < 5)
                firstErrors.push_back(e);
    }
    std::vector<double> all() const
    {
        std::vector<double> out;
        for (const auto& [tool, v] : ms)
            out.insert(out.end(), v.begin(), v.end());
        return out;
    }
};

// One tools/call; its time and outcome go into stats.
void callTool(BlockingClient& client, const Json& tool, Json args, int id, CallStats& stats, int* lines = nullptr)
{
    Json params = Json::object();
    params["name"] = tool["name"];
    params["arguments"] = std::move(args);
    Json request = Json::object();
    request["jsonrpc"] = "2.0";
    request["id"] = id;
    request["method"] = "tools/call";
    request["params"] = std::move(params);
    const std::string name = tool["name"].get<std::string>();
    int status = 0;
    std::string reply;
    const auto start = Clock::now();
    const bool ok = client.call(json::write(request), status, reply);
    stats.ms[name].push_back(msSince(start));
    ++stats.calls;
    std::string problem;
    if (!ok) {
        problem = "transport failed";
    } else if (status != 200) {
        problem = "status " + std::to_string(status) + ": " + reply.substr(0, 200);
    } else {
        const auto answer = json::tryParse(QByteArray::fromStdString(reply));
        if (!answer) {
            problem = "reply is not JSON";
        } else if (answer->contains("error")) {
            // Arguments a tool refuses are no fault of the server.
            if ((*answer)["error"].value("code", 0) == -32602)
                ++stats.refusals;
            else
                problem = reply.substr(0, 300);
        } else if ((*answer)["result"].value("isError", false)) {
            ++stats.refusals;
        } else if (lines) {
            // The answer's records, one a line.
            const Json& content = (*answer)["result"]["content"];
            const std::string text = content.empty() ? std::string() : content[0].value("text", "");
            *lines = text.empty() ? 0 : int(std::count(text.begin(), text.end(), '\n')) + 1;
        }
    }
    if (!problem.empty()) {
        ++stats.errors;
        if (stats.firstErrors.size() < 5)
            stats.firstErrors.push_back(name + ": " + problem);
    }
}

// Runs body(client index) on n threads while the event loop turns (the
// server lives on it), then joins them.
void onThreads(int n, const std::function<void(int)>& body, const std::function<void()>& everySecond = {})
{
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < n; ++c)
        threads.emplace_back([&, c] {
            body(c);
            ++done;
        });
    QEventLoop loop;
    QTimer poll;
    auto lastTick = Clock::now();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done == n)
            loop.quit();
        if (everySecond && msSince(lastTick) >= 1000) {
            lastTick = Clock::now();
            everySecond();
        }
    });
    poll.start(20);
    loop.exec();
    for (auto& t : threads)
        t.join();
}

const Json* toolNamed(const Json& tools, const std::string& name)
{
    for (const Json& t : tools)
        if (t["name"] == name)
            return &t;
    return nullptr;
}

// The SDK clients under node walking every tool for the given seconds
// beside the raw ones; started at once, read when they end.
class NodeClients {
public:
    NodeClients(quint16 port, int clients, int seconds)
    {
        QStringList ids;
        for (int i = 0; i < 50; ++i)
            ids << QStringLiteral("task-%1").arg((i * 613) % kStoredTasks);
        m_process.setWorkingDirectory(bench::nodePeersDir());
        m_process.start(QStringLiteral("node"),
                        {QStringLiteral("load_client.mjs"), QStringLiteral("http://127.0.0.1:%1/mcp").arg(port),
                         QString::fromStdString(kToken), QStringLiteral("every_tool"), QString::number(clients),
                         QString::number(seconds), QStringLiteral("0"), ids.join(QLatin1Char(','))});
    }

    // Waits for the end; the calls, their times and the failures go into
    // stats. Gives node's own seconds of calling (0 when it failed).
    double finish(CallStats& stats)
    {
        if (m_process.state() != QProcess::NotRunning) {
            QEventLoop loop;
            QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const auto out = json::tryParse(m_process.readAllStandardOutput());
        if (!out || !out->contains("times")) {
            ++stats.errors;
            stats.firstErrors.push_back("node: " + m_process.readAllStandardError().trimmed().left(300).toStdString());
            return 0;
        }
        for (const auto& [tool, times] : (*out)["times"].items())
            for (const Json& ms : times)
                stats.ms[tool].push_back(ms.get<double>());
        stats.calls += (*out)["calls"].get<qint64>();
        stats.errors += (*out)["errors"].get<qint64>();
        for (const Json& e : (*out)["firstErrors"])
            if (stats.firstErrors.size() < 5)
                stats.firstErrors.push_back("node " + e.get<std::string>());
        return (*out)["seconds"].get<double>();
    }

private:
    QProcess m_process;
};

void BM_Soak_EveryTool(benchmark::State& state)
{
    Served& s = served();
    const QString nodeMissing = bench::nodeProblem();
    const int nodeClients = nodeMissing.isEmpty() ? int(state.range(0)) / 2 : 0;
    const int clients = int(state.range(0)) - nodeClients;
    if (!nodeMissing.isEmpty())
        std::printf("soak: all clients raw, since %s\n", qPrintable(nodeMissing));
    const Json& tools = s.tools;
    const std::size_t count = tools.size();
    for (auto _ : state) {
        std::optional<NodeClients> node;
        if (nodeClients > 0)
            node.emplace(s.port, nodeClients, gSoakSeconds);
        std::vector<CallStats> perClient(static_cast<std::size_t>(clients));
        const auto until = Clock::now() + std::chrono::seconds(gSoakSeconds);
        // The heap in use swings by tens of MiB with the calls in flight at
        // the moment it is read, and glibc counts the small blocks its
        // arenas keep for reuse (fast bins, per-thread caches) as in use. So
        // each minute gives, beside its last sample, its floor (the least of
        // its one-second samples), the heap once malloc_trim has handed those
        // blocks back, and the tasks then held: the store grows meanwhile.
        std::vector<double> heapPerMinute, heapFloorPerMinute, heapTrimmedPerMinute, tasksPerMinute, storedPerMinute,
            sqlitePerMinute, behindPerMinute, undoPerMinute;
        double floorThisMinute = std::numeric_limits<double>::infinity();
        int seconds = 0;
        const auto start = Clock::now();
        onThreads(
            clients,
            [&](int c) {
                BlockingClient client(s.port);
                for (int round = 0; Clock::now() < until; ++round) {
                    for (std::size_t k = 0; k < count && Clock::now() < until; ++k) {
                        const Json& tool = tools[(k + std::size_t(c) * count / std::size_t(clients)) % count];
                        callTool(client, tool, Arguments(c, round).of(tool), int(k), perClient[std::size_t(c)]);
                    }
                }
            },
            [&] {
                const double heap = bench::heapMiB();
                floorThisMinute = std::min(floorThisMinute, heap);
                if (++seconds % 60 == 0) {
                    heapPerMinute.push_back(heap);
                    heapFloorPerMinute.push_back(floorThisMinute);
                    tasksPerMinute.push_back(double(s.heldCount));
                    malloc_trim(0);
                    heapTrimmedPerMinute.push_back(bench::heapMiB());
                    storedPerMinute.push_back(s.storedTaskMiB());
                    undoPerMinute.push_back(double(s.store.repo->undoManager()->heldBytes()) / (1024.0 * 1024.0));
                    if (gSqliteHeap)
                        sqlitePerMinute.push_back(double(sqlite3_memory_used()) / (1024.0 * 1024.0));
                    behindPerMinute.push_back(s.textBehind());
                    floorThisMinute = std::numeric_limits<double>::infinity();
                }
            });
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        CallStats total;
        for (const CallStats& one : perClient)
            total.add(one);
        const double rawPerSecond = double(total.calls) / wall;
        double nodePerSecond = 0;
        if (node) {
            CallStats fromNode;
            if (const double seconds = node->finish(fromNode); seconds > 0)
                nodePerSecond = double(fromNode.calls) / seconds;
            total.add(fromNode);
        }
        const std::vector<double> all = total.all();
        state.SetIterationTime(wall);
        state.counters["calls_per_s"] = rawPerSecond + nodePerSecond;
        state.counters["raw_calls_per_s"] = rawPerSecond;
        state.counters["node_calls_per_s"] = nodePerSecond;
        state.counters["p50_ms"] = percentile(all, 0.5);
        state.counters["p99_ms"] = percentile(all, 0.99);
        state.counters["errors"] = double(total.errors);
        state.counters["refusals"] = double(total.refusals);
        state.counters["heap_end_mib"] = bench::heapMiB();
        for (std::size_t m = 0; m < heapPerMinute.size(); ++m) {
            const std::string minute = std::to_string(m + 1);
            state.counters["heap_after_min_" + minute + "_mib"] = heapPerMinute[m];
            state.counters["heap_floor_min_" + minute + "_mib"] = heapFloorPerMinute[m];
            state.counters["tasks_after_min_" + minute] = tasksPerMinute[m];
            state.counters["heap_trimmed_min_" + minute + "_mib"] = heapTrimmedPerMinute[m];
            state.counters["stored_tasks_min_" + minute + "_mib"] = storedPerMinute[m];
            // The undo steps' images, up to their bound: edits of tasks with
            // long histories fill it sooner.
            state.counters["undo_min_" + minute + "_mib"] = undoPerMinute[m];
            if (storedPerMinute[m] > 0)
                state.counters["heap_less_undo_per_stored_mib_min_" + minute] =
                    (heapTrimmedPerMinute[m] - undoPerMinute[m]) / storedPerMinute[m];
            if (gSqliteHeap)
                state.counters["sqlite_min_" + minute + "_mib"] = sqlitePerMinute[m];
            state.counters["text_behind_min_" + minute] = behindPerMinute[m];
            // The trimmed heap over the tasks held then: what the store's
            // growth explains stays level.
            if (tasksPerMinute[m] > 0)
                state.counters["heap_trimmed_per_ktask_min_" + minute + "_mib"] =
                    heapTrimmedPerMinute[m] / (tasksPerMinute[m] / 1000.0);
            // The same over the stored rows' size: tasks grow too (every
            // reorder or move appends to a task's history, which is kept whole).
            if (storedPerMinute[m] > 0)
                state.counters["heap_trimmed_per_stored_mib_min_" + minute] =
                    heapTrimmedPerMinute[m] / storedPerMinute[m];
        }
        // The slowest tools by p99.
        std::vector<std::pair<double, std::string>> byP99;
        for (const auto& [tool, v] : total.ms)
            byP99.emplace_back(percentile(v, 0.99), tool);
        std::sort(byP99.rbegin(), byP99.rend());
        std::printf("soak: %d raw and %d SDK clients, %lld calls in %.1f s, %lld errors, %lld refusals (raw only); "
                    "slowest tools by p99:\n",
                    clients, nodeClients, static_cast<long long>(total.calls), wall,
                    static_cast<long long>(total.errors), static_cast<long long>(total.refusals));
        for (std::size_t i = 0; i < std::min<std::size_t>(15, byP99.size()); ++i) {
            const auto& v = total.ms[byP99[i].second];
            std::printf("  %-32s p50 %8.2f ms  p99 %8.2f ms  (%zu calls)\n", byP99[i].second.c_str(),
                        percentile(v, 0.5), byP99[i].first, v.size());
        }
        for (const std::string& e : total.firstErrors)
            std::printf("  error: %s\n", e.c_str());
        std::fflush(stdout);
    }
}
BENCHMARK(BM_Soak_EveryTool)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// create_task's p99 from 10 clients, alone and then beside 10 readers.
void BM_CreateTaskBesideReaders(benchmark::State& state)
{
    Served& s = served();
    const Json* create = toolNamed(s.tools, "create_task");
    const Json* insights = toolNamed(s.tools, "get_insights");
    const Json* search = toolNamed(s.tools, "search_everything");
    if (!create || !insights || !search) {
        state.SkipWithError("a tool is missing");
        return;
    }
    const int seconds = std::max(3, gSoakSeconds / 3);
    static int firstRound = 1000;
    // The calls of the last phase: readers that answer sooner call more often.
    std::size_t writeCalls = 0, readCalls = 0;
    const auto runPhase = [&](int readers, double& createP99, double& readP99, qint64& errors) {
        std::vector<CallStats> perClient(std::size_t(10 + readers));
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        const int base = firstRound;
        firstRound += 100000;
        onThreads(10 + readers, [&](int c) {
            BlockingClient client(s.port);
            for (int round = base; Clock::now() < until; ++round) {
                if (c < 10) {
                    Json args = Json::object();
                    args["title"] = "Beside readers";
                    args["start"] = (DateTime::utc(2043, 1, 1) + Duration::fromMinutes(qint64(round) * 16 + c))
                                        .toIso8601()
                                        .toStdString();
                    callTool(client, *create, std::move(args), round, perClient[std::size_t(c)]);
                } else if (c % 2 == 0) {
                    callTool(client, *insights, Json::object(), round, perClient[std::size_t(c)]);
                } else {
                    callTool(client, *search, Json{{"query", round % 2 ? "budget review" : "reveiw"}}, round,
                             perClient[std::size_t(c)]);
                }
            }
        });
        CallStats writes, reads;
        for (int c = 0; c < 10 + readers; ++c)
            (c < 10 ? writes : reads).add(perClient[std::size_t(c)]);
        createP99 = percentile(writes.all(), 0.99);
        readP99 = percentile(reads.all(), 0.99);
        writeCalls = writes.all().size();
        readCalls = reads.all().size();
        errors = writes.errors + reads.errors;
        for (const std::string& e : writes.firstErrors)
            std::printf("  error: %s\n", e.c_str());
        for (const std::string& e : reads.firstErrors)
            std::printf("  error: %s\n", e.c_str());
    };
    for (auto _ : state) {
        double alone = 0, beside = 0, unused = 0, readP99 = 0;
        qint64 e1 = 0, e2 = 0;
        runPhase(0, alone, unused, e1);
        const std::size_t writesAlone = writeCalls;
        runPhase(10, beside, readP99, e2);
        state.SetIterationTime(2.0 * seconds);
        state.counters["create_p99_alone_ms"] = alone;
        state.counters["create_p99_beside_readers_ms"] = beside;
        state.counters["ratio"] = alone > 0 ? beside / alone : 0;
        state.counters["reader_p99_ms"] = readP99;
        state.counters["creates_per_s_alone"] = double(writesAlone) / seconds;
        state.counters["creates_per_s_beside"] = double(writeCalls) / seconds;
        state.counters["reads_per_s"] = double(readCalls) / seconds;
        state.counters["errors"] = double(e1 + e2);
    }
}
BENCHMARK(BM_CreateTaskBesideReaders)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Every read-only tool from one client, 9 calls each: the median per tool
// and the CPU time of every thread per call; over_5ms counts those over 5 ms
// whose answer holds at most 1,000 lines.
void BM_EachReadTool(benchmark::State& state)
{
    Served& s = served();
    for (auto _ : state) {
        std::vector<std::pair<double, std::string>> medians;
        std::map<std::string, int> linesOf;
        std::map<std::string, double> cpuOf; // every thread's, per call: steadier than wall time on a busy machine
        qint64 errors = 0;
        onThreads(1, [&](int) {
            BlockingClient client(s.port);
            for (const Json& tool : s.tools) {
                if (!tool["annotations"].value("readOnlyHint", false))
                    continue;
                CallStats stats;
                const std::string name = tool["name"].get<std::string>();
                if (!gOnlyTool.empty() && name != gOnlyTool)
                    continue;
                const double cpuBefore = bench::processCpuSeconds();
                for (int round = 0; round < gToolRounds; ++round)
                    callTool(client, tool, Arguments(0, round * 2).of(tool), round, stats, &linesOf[name]);
                cpuOf[name] = (bench::processCpuSeconds() - cpuBefore) * 1000 / gToolRounds;
                medians.emplace_back(percentile(stats.ms[name], 0.5), name);
                errors += stats.errors;
                for (const std::string& e : stats.firstErrors)
                    std::printf("  error: %s\n", e.c_str());
            }
        });
        std::sort(medians.rbegin(), medians.rend());
        int over = 0;
        std::printf("read-only tools by median over one connection (CPU of every thread per call; lines in the last "
                    "answer):\n");
        for (const auto& [ms, name] : medians) {
            over += ms > 5.0 && linesOf[name] <= 1000;
            std::printf("  %-32s %8.2f ms  cpu %8.2f ms  %6d lines\n", name.c_str(), ms, cpuOf[name], linesOf[name]);
        }
        std::fflush(stdout);
        state.counters["tools"] = double(medians.size());
        state.counters["over_5ms"] = over;
        state.counters["worst_median_ms"] = medians.empty() ? 0 : medians.front().first;
        state.counters["errors"] = double(errors);
    }
}
BENCHMARK(BM_EachReadTool)->Iterations(1)->Unit(benchmark::kSecond);

// search_tasks once thousands of tasks share a word, as the soak's own
// tasks ("soak 3-17", ...) come to: 6,000 such tasks are added, then each
// query is timed alone and beside two clients writing (the list of all
// tasks is then never current, and the search reads the store).
void BM_SearchManyHits(benchmark::State& state)
{
    Served& s = served();
    const Json* create = toolNamed(s.tools, "create_task");
    const Json* search = toolNamed(s.tools, "search_tasks");
    static bool added = false;
    if (!added) {
        added = true;
        std::vector<CallStats> made(6);
        onThreads(6, [&](int c) {
            BlockingClient client(s.port);
            for (int i = 0; i < 1000; ++i) {
                Json args = Json::object();
                args["title"] = "soak " + std::to_string(c) + "-" + std::to_string(i);
                callTool(client, *create, std::move(args), i, made[std::size_t(c)]);
            }
        });
        CallStats all;
        for (const CallStats& m : made)
            all.add(m);
        std::printf("  %lld tasks added, errors %lld %s\n", (long long)all.calls, (long long)all.errors,
                    all.firstErrors.empty() ? "" : all.firstErrors.front().c_str());
    }
    // --tool=QUERY times that query alone (a profile's flag).
    const std::vector<std::string> queries =
        gOnlyTool.empty() ? std::vector<std::string>{"soak 3-999999", "soak 3-17", "soak", "soka 3-17"}
                          : std::vector<std::string>{gOnlyTool};
    for (auto _ : state) {
        for (const bool beside : {false, true}) {
            std::atomic<bool> stop{false};
            std::atomic<int> written{0};
            std::vector<std::thread> writers;
            if (beside)
                for (int w = 0; w < 2; ++w)
                    writers.emplace_back([&, w] {
                        BlockingClient client(s.port);
                        CallStats stats;
                        for (int i = 0; !stop; ++i) {
                            Json args = Json::object();
                            args["title"] = "written " + std::to_string(w) + "-" + std::to_string(i);
                            callTool(client, *create, std::move(args), i, stats);
                            ++written;
                        }
                    });
            // The writes are under way before the first search.
            while (beside && written < 20)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            for (const std::string& q : queries) {
                CallStats stats;
                int lines = 0;
                onThreads(1, [&](int) {
                    BlockingClient client(s.port);
                    for (int round = 0; round < gToolRounds; ++round) {
                        Json args = Json::object();
                        args["query"] = q;
                        callTool(client, *search, std::move(args), round, stats, &lines);
                    }
                });
                const auto& ms = stats.ms["search_tasks"];
                std::printf("  %-8s %-16s p50 %8.2f ms  max %8.2f ms  %d lines, errors %lld\n",
                            beside ? "writing" : "alone", q.c_str(), percentile(ms, 0.5),
                            *std::max_element(ms.begin(), ms.end()), lines, (long long)stats.errors);
                state.counters[(beside ? "writing " : "alone ") + q] = percentile(ms, 0.5);
            }
            stop = true;
            for (auto& t : writers)
                t.join();
        }
        std::fflush(stdout);
    }
}
BENCHMARK(BM_SearchManyHits)->Iterations(1)->Unit(benchmark::kSecond);

// 200,000 pings written on one socket in one go while another thread reads.
void BM_PipelinedPings(benchmark::State& state)
{
    Served& s = served();
    constexpr int kPings = 200'000;
    std::string requests;
    requests.reserve(std::size_t(kPings) * 180);
    for (int id = 1; id <= kPings; ++id) {
        const std::string body = R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})";
        requests += "POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + kToken +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(s.port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
            state.SkipWithError("no connection");
            return;
        }
        std::atomic<int> inOrder{0};
        const auto start = Clock::now();
        onThreads(2, [&](int c) {
            if (c == 0) {
                for (std::size_t sent = 0; sent < requests.size();) {
                    const ssize_t n = ::send(fd, requests.data() + sent, requests.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    sent += std::size_t(n);
                }
                return;
            }
            std::string buffer;
            std::size_t at = 0;
            char chunk[1 << 16];
            while (inOrder < kPings) {
                const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
                if (n <= 0)
                    return;
                buffer.append(chunk, std::size_t(n));
                for (;;) {
                    const std::size_t end = buffer.find("\r\n\r\n", at);
                    if (end == std::string::npos)
                        break;
                    const std::size_t lengthAt = buffer.find("Content-Length: ", at);
                    const std::size_t length = std::stoul(buffer.substr(lengthAt + 16, 8));
                    if (buffer.size() < end + 4 + length)
                        break;
                    const std::string expected = R"({"jsonrpc":"2.0","id":)" + std::to_string(inOrder + 1) + R"(,"result":{}})";
                    if (buffer.compare(end + 4, length, expected) != 0)
                        return;
                    ++inOrder;
                    at = end + 4 + length;
                }
                if (at > (1 << 20)) {
                    buffer.erase(0, at);
                    at = 0;
                }
            }
        });
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        ::close(fd);
        state.SetIterationTime(wall);
        state.counters["replies_in_order"] = double(inOrder.load());
        state.counters["replies_per_s"] = double(inOrder.load()) / wall;
    }
}
BENCHMARK(BM_PipelinedPings)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Our own flag, taken out before the runner reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sqlite_heap")
            gSqliteHeap = true;
        else if (a.rfind("--soak_seconds=", 0) == 0)
            gSoakSeconds = std::max(1, std::atoi(a.c_str() + 15));
        else if (a.rfind("--tool=", 0) == 0)
            gOnlyTool = a.substr(7);
        else if (a.rfind("--tool_rounds=", 0) == 0)
            gToolRounds = std::max(1, std::atoi(a.c_str() + 14));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // SQLite's own heap (page caches, statements) is counted only when asked
    // for before its first use.
    if (gSqliteHeap)
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);
    return bench::runBenchmarks(argc, argv);
}
