// Round trips of the local MCP server over a store of 30,000 tasks, ping,
// tools/list, get_settings, create_task, bulk_set_color on 20 tasks and
// get_board of a moodboard of 100 cards and get_task_streak on a series of
// 90 instances, and search_everything for two words over a smaller store of
// 1,000 tasks with files, pins, daily notes and board cards, with 1 and with
// 20 clients at once, beside the same calls against a minimal server built
// with the npm MCP SDK (stateless, JSON replies, listing the same tool
// definitions as ours, a create_task that stores nothing, and a get_settings,
// a bulk_set_color, a get_board, a get_task_streak and a search_everything
// answering fixed texts). Both are driven by the same SDK
// client under node, so the ratio of the two rates is the figure; it is
// printed at the end. "InProcess" runs drive our server from raw HTTP sockets
// in this process (no node needed).
//
// The rate counters are round trips per second of wall time; the node runs
// report their own time without node's start-up and the MCP handshake.
#include "data/app_database.h"
#include "data/indexes.h"
#include "mcp/mcp_http_server.h"
#include "mcp/mcp_server.h"
#include "mcp/tavrix_tools.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_moodboard.h"
#include "state/repository/undo_manager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include "bench_data.h"
#include "bench_support.h"
#include "mcp/node_peers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>


using namespace tavrin;

namespace {

constexpr int kStoredTasks = 30000;
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

QString peersDir()
{
    return bench::nodePeersDir();
}

QString nodeProblem()
{
    if (const QString problem = bench::nodeProblem(); !problem.isEmpty())
        return problem + QStringLiteral("; the SDK comparison is skipped");
    return {};
}

// A repository on a temporary database, and our server over it once served.
struct Served {
    QTemporaryDir dir;
    std::shared_ptr<data::AppDatabase> db;
    std::shared_ptr<state::TaskRepository> repo;
    std::unique_ptr<mcp::McpHttpServer> http;
    QString url;

    explicit Served(const char* file)
    {
        db = std::make_shared<data::AppDatabase>([p = dir.filePath(QString::fromLatin1(file))] { return p; });
        repo = std::make_shared<state::TaskRepository>(db, std::make_shared<state::UndoManager>(db));
    }
    void serve()
    {
        auto server = std::make_shared<mcp::McpServer>(mcp::buildTavrixTools(repo));
        http = std::make_unique<mcp::McpHttpServer>(server, kToken, 0);
        bench::run([](mcp::McpHttpServer* h) -> Task<bool> {
            co_await h->start();
            co_return true;
        }(http.get()));
        url = *http->url();
    }
};

// Our server over the big store.
struct Ours : Served {
    QStringList colorIds; // the 20 tasks that bulk_set_color recolours
    QString streakId;     // a daily task with its 90 instances

    Ours() : Served("bench.sqlite")
    {
        // A store of some use: the created tasks go into a year nobody has
        // planned yet, so they never collide.
        bench::run(db->transaction([](sql::Executor& e) {
            bench::RealisticRows::fill(e, kStoredTasks, 42, DateTime::now());
            data::bringTextIndexUpToDate(e);
            return 0;
        }));
        serve();
        for (int i = 0; i < 100; ++i)
            bench::run(repo->addBoardItem(std::nullopt, models::BoardItemKind::note, models::CanvasPoint{40.0 * i, 40.0},
                                          QStringLiteral("card %1").arg(i)));
        for (int i = 0; i < 20; ++i) {
            const DateTime start = DateTime::utc(2020, 1, 1) + Duration::fromHours(i);
            colorIds.append(bench::run(repo->createBlock(start, start + Duration::fromMinutes(30))).id);
        }
        const DateTime daily = DateTime::utc(2019, 1, 1, 6);
        streakId = bench::run(repo->createBlock(daily, daily + Duration::fromMinutes(20))).id;
        bench::run([](state::TaskRepository* r, QString id) -> Task<bool> {
            co_await r->setRepeatEvery(id, 1);
            co_return true;
        }(repo.get(), streakId));
    }
};

// Made on first use and dropped before the application object goes.
std::unique_ptr<Ours> gOurs;
Ours& ours()
{
    if (!gOurs)
        gOurs = std::make_unique<Ours>();
    return *gOurs;
}

// What search_everything looks for: two words of the generated text.
const QStringList kSearchWords{QStringLiteral("budget"), QStringLiteral("review")};
constexpr int kSearchTasks = 1000;

// A server over a store of 1,000 tasks (one in ten with a file), 200 pins, a
// year of daily notes and 300 board cards, a third of them labelled and half
// of them on tasks' boards: search_everything reads all of it on every call.
struct SearchOurs : Served {
    SearchOurs() : Served("search.sqlite")
    {
        bench::run(db->transaction([](sql::Executor& e) {
            const DateTime now = DateTime::now();
            QRandomGenerator random(11);
            const auto sentence = [&random](int words) {
                QStringList out;
                for (int k = 0; k < words; ++k)
                    out << bench::benchWords().at(int(random.bounded(int(bench::benchWords().size()))));
                return out.join(u' ');
            };
            bench::addLanes(e, bench::kRealisticLanes, now - Duration::fromDays(5 * 365));
            bench::RealisticRows rows(23, now);
            QStringList ids;
            for (int i = 0; i < kSearchTasks; ++i) {
                data::TaskBlock b = rows.row(i, kSearchTasks);
                if (i % 10 == 0)
                    b.attachmentsJson = QStringLiteral(R"(["/home/me/files/%1.pdf"])").arg(sentence(2).replace(u' ', u'-'));
                ids.append(b.id);
                data::upsertRow(e, b.toCompanion());
            }
            bench::addSearchExtras(e, now, [&ids](int i) { return i % 2 == 1 ? ids.at(i * 3) : QString(); });
            return 0;
        }));
        serve();
    }
};

std::unique_ptr<SearchOurs> gSearch;
SearchOurs& searchOurs()
{
    if (!gSearch)
        gSearch = std::make_unique<SearchOurs>();
    return *gSearch;
}

// The SDK's minimal server under node, for the whole run.
struct SdkServer {
    QTemporaryDir dir;
    QProcess process;
    QString url;

    SdkServer()
    {
        // It lists our definitions, so tools/list moves the same bytes.
        const QString toolsFile = dir.filePath(QStringLiteral("tools.json"));
        QFile file(toolsFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromStdString(json::write(mcp::toolListJson(mcp::buildTavrixTools(searchOurs().repo))["tools"])));
        file.close();
        process.setWorkingDirectory(peersDir());
        process.start(QStringLiteral("node"), {QStringLiteral("minimal_server.mjs"), toolsFile});
        QDeadlineTimer deadline(20000);
        while (!process.canReadLine() && process.state() != QProcess::NotRunning && !deadline.hasExpired())
            process.waitForReadyRead(100);
        url = QString::fromUtf8(process.readLine()).trimmed();
    }
    ~SdkServer()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

std::unique_ptr<SdkServer> gSdk;
SdkServer& sdk()
{
    if (!gSdk)
        gSdk = std::make_unique<SdkServer>();
    return *gSdk;
}

// Each node run books its own hours, so no created task overlaps another.
int gFirstHour = 0;
QMap<QString, double> gRates;

struct LoadResult {
    double seconds = 0;
    double perSecond = 0;
    QString error;
};

// One run of the SDK client load; the event loop turns meanwhile, since our
// server lives on it.
LoadResult runLoad(const QString& url, const QString& token, const char* kind, int clients, int calls,
                   const QStringList& ids)
{
    QProcess p;
    p.setWorkingDirectory(peersDir());
    p.start(QStringLiteral("node"), {QStringLiteral("load_client.mjs"), url, token, QString::fromLatin1(kind),
                                     QString::number(clients), QString::number(calls), QString::number(gFirstHour),
                                     ids.join(QLatin1Char(','))});
    gFirstHour += clients * calls;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    LoadResult r;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        r.error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        return r;
    }
    const auto out = json::tryParse(p.readAllStandardOutput());
    if (!out) {
        r.error = QStringLiteral("the load client wrote no result");
        return r;
    }
    r.seconds = (*out)["seconds"].get<double>();
    r.perSecond = (*out)["perSecond"].get<double>();
    return r;
}

void driveWithSdkClient(benchmark::State& state, bool ourServer, const char* kind)
{
    if (const QString problem = nodeProblem(); !problem.isEmpty()) {
        state.SkipWithError(problem.toStdString().c_str());
        return;
    }
    const int clients = int(state.range(0));
    const std::string k(kind);
    const bool search = k == "search_everything";
    const int calls = k == "ping" || k == "get_settings" ? 2000 / clients
                      : k == "tools_list" || search  ? 200 / clients
                                                     : 400 / clients;
    const QString url = !ourServer ? sdk().url : search ? searchOurs().url : ours().url;
    if (url.isEmpty()) {
        state.SkipWithError("the SDK server did not start");
        return;
    }
    double total = 0, seconds = 0;
    for (auto _ : state) {
        // The minimal server answers without looking at the ids.
        const bool streak = std::string(kind) == "get_task_streak";
        const QStringList ids = search     ? kSearchWords
                                : !ourServer ? QStringList(20, QStringLiteral("x"))
                                : streak     ? QStringList{ours().streakId}
                                             : ours().colorIds;
        const LoadResult r = runLoad(url, ourServer ? kToken : QStringLiteral("-"), kind, clients, calls, ids);
        if (!r.error.isEmpty()) {
            state.SkipWithError(r.error.toStdString().c_str());
            return;
        }
        state.SetIterationTime(r.seconds);
        total += clients * calls;
        seconds += r.seconds;
    }
    const double rate = total / seconds;
    state.counters["round_trips_per_s"] = rate;
    gRates.insert(QStringLiteral("%1/%2/%3").arg(QString::fromLatin1(kind), ourServer ? "ours" : "sdk").arg(clients), rate);
}

void BM_SdkClient_Ping_Ours(benchmark::State& s) { driveWithSdkClient(s, true, "ping"); }
void BM_SdkClient_Ping_MinimalSdkServer(benchmark::State& s) { driveWithSdkClient(s, false, "ping"); }
void BM_SdkClient_ToolsList_Ours(benchmark::State& s) { driveWithSdkClient(s, true, "tools_list"); }
void BM_SdkClient_ToolsList_MinimalSdkServer(benchmark::State& s) { driveWithSdkClient(s, false, "tools_list"); }
void BM_SdkClient_GetSettings_Ours(benchmark::State& s) { driveWithSdkClient(s, true, "get_settings"); }
void BM_SdkClient_GetSettings_MinimalSdkServer(benchmark::State& s) { driveWithSdkClient(s, false, "get_settings"); }
void BM_SdkClient_CreateTask_Ours(benchmark::State& s) { driveWithSdkClient(s, true, "create_task"); }
void BM_SdkClient_CreateTask_MinimalSdkServer(benchmark::State& s) { driveWithSdkClient(s, false, "create_task"); }
void BM_SdkClient_BulkSetColor_Ours(benchmark::State& s) { driveWithSdkClient(s, true, "bulk_set_color"); }
void BM_SdkClient_BulkSetColor_MinimalSdkServer(benchmark::State& s) { driveWithSdkClient(s, false, "bulk_set_color"); }
void BM_SdkClient_GetBoard_Ours(benchmark::State& s) { driveWithSdkClient(s, true, "get_board"); }
void BM_SdkClient_GetBoard_MinimalSdkServer(benchmark::State& s) { driveWithSdkClient(s, false, "get_board"); }
void BM_SdkClient_GetTaskStreak_Ours(benchmark::State& s) { driveWithSdkClient(s, true, "get_task_streak"); }
void BM_SdkClient_GetTaskStreak_MinimalSdkServer(benchmark::State& s) { driveWithSdkClient(s, false, "get_task_streak"); }
void BM_SdkClient_SearchEverything_Ours(benchmark::State& s) { driveWithSdkClient(s, true, "search_everything"); }
void BM_SdkClient_SearchEverything_MinimalSdkServer(benchmark::State& s)
{
    driveWithSdkClient(s, false, "search_everything");
}

BENCHMARK(BM_SdkClient_Ping_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_Ping_MinimalSdkServer)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_ToolsList_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_ToolsList_MinimalSdkServer)
    ->Arg(1)
    ->Arg(20)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_GetSettings_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_GetSettings_MinimalSdkServer)
    ->Arg(1)
    ->Arg(20)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_CreateTask_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_CreateTask_MinimalSdkServer)
    ->Arg(1)
    ->Arg(20)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_GetBoard_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_GetBoard_MinimalSdkServer)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_BulkSetColor_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_BulkSetColor_MinimalSdkServer)
    ->Arg(1)
    ->Arg(20)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_GetTaskStreak_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_GetTaskStreak_MinimalSdkServer)
    ->Arg(1)
    ->Arg(20)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_SearchEverything_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdkClient_SearchEverything_MinimalSdkServer)
    ->Arg(1)
    ->Arg(20)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 20 clients on every tool, each walking the list from its own place: 20 s
// to warm the caches, then two minutes. Any protocol or transport failure
// ends the run; the counters give the calls made and the resident memory
// after each part (the page cache and the mapped file fill the first).
void BM_SdkClient_EveryToolForAMinute_Ours(benchmark::State& state)
{
    if (const QString problem = nodeProblem(); !problem.isEmpty()) {
        state.SkipWithError(problem.toStdString().c_str());
        return;
    }
    const int clients = int(state.range(0));
    for (auto _ : state) {
        QStringList ids = ours().colorIds;
        ids.prepend(ours().streakId);
        const LoadResult warm = runLoad(ours().url, kToken, "every_tool", clients, 20, ids);
        const double afterWarm = bench::residentMiB();
        const double heapAfterWarm = bench::heapMiB();
        const LoadResult minute = runLoad(ours().url, kToken, "every_tool", clients, 60, ids);
        const double afterMinute = bench::residentMiB();
        const double heapAfterMinute = bench::heapMiB();
        const LoadResult again = runLoad(ours().url, kToken, "every_tool", clients, 60, ids);
        const double afterSecondMinute = bench::residentMiB();
        const double heapAfterSecondMinute = bench::heapMiB();
        if (!warm.error.isEmpty() || !minute.error.isEmpty() || !again.error.isEmpty()) {
            state.SkipWithError((warm.error + minute.error + again.error).toStdString().c_str());
            return;
        }
        state.SetIterationTime(minute.seconds + again.seconds);
        state.counters["calls_per_s"] = (minute.perSecond + again.perSecond) / 2;
        state.counters["rss_after_warmup_mib"] = afterWarm;
        state.counters["rss_after_minute_mib"] = afterMinute;
        state.counters["rss_after_second_minute_mib"] = afterSecondMinute;
        state.counters["heap_after_warmup_mib"] = heapAfterWarm;
        state.counters["heap_after_minute_mib"] = heapAfterMinute;
        state.counters["heap_after_second_minute_mib"] = heapAfterSecondMinute;
    }
}
BENCHMARK(BM_SdkClient_EveryToolForAMinute_Ours)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Raw keep-alive HTTP clients in this process: each sends its next request
// as soon as the previous reply is in.
class RawClients {
public:
    RawClients(quint16 port, int clients, int callsEach, std::function<QByteArray(int, int)> body)
        : m_body(std::move(body)), m_callsEach(callsEach)
    {
        for (int c = 0; c < clients; ++c) {
            auto s = std::make_unique<Slot>();
            s->index = c;
            s->socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            s->socket.waitForConnected(5000);
            Slot* raw = s.get();
            QObject::connect(&raw->socket, &QTcpSocket::readyRead, [this, raw] { read(*raw); });
            m_slots.push_back(std::move(s));
        }
    }

    // False when a reply was not 200.
    bool run()
    {
        m_pending = int(m_slots.size());
        m_ok = true;
        for (auto& s : m_slots) {
            s->sent = 0;
            send(*s);
        }
        if (m_pending > 0)
            m_loop.exec();
        return m_ok;
    }

private:
    struct Slot {
        QTcpSocket socket;
        QByteArray buffer;
        int index = 0;
        int sent = 0;
    };

    void send(Slot& s)
    {
        const QByteArray body = m_body(s.index, s.sent++);
        s.socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + kToken.toLatin1() +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                       "\r\n\r\n" + body);
    }

    void read(Slot& s)
    {
        s.buffer += s.socket.readAll();
        for (;;) {
            const qsizetype end = s.buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const qsizetype at = s.buffer.indexOf("Content-Length: ");
            const qsizetype length = s.buffer.mid(at + 16, s.buffer.indexOf("\r\n", at) - at - 16).toLongLong();
            if (s.buffer.size() < end + 4 + length)
                return;
            if (!s.buffer.startsWith("HTTP/1.1 200"))
                m_ok = false;
            s.buffer.remove(0, end + 4 + length);
            if (s.sent < m_callsEach) {
                send(s);
            } else if (--m_pending == 0) {
                m_loop.quit();
            }
        }
    }

    std::function<QByteArray(int, int)> m_body;
    int m_callsEach;
    std::vector<std::unique_ptr<Slot>> m_slots;
    QEventLoop m_loop;
    int m_pending = 0;
    bool m_ok = true;
};

void driveInProcess(benchmark::State& state, bool create)
{
    const int clients = int(state.range(0));
    const int calls = create ? 400 / clients : 2000 / clients;
    const quint16 port = quint16(QUrl(ours().url).port());
    RawClients raw(port, clients, calls, [create, calls](int client, int i) {
        if (!create)
            return QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
        const DateTime start = DateTime::utc(2040, 1, 1) + Duration::fromHours(gFirstHour + client * calls + i);
        return QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_task",)"
                          R"("arguments":{"title":"Raw","start":")") +
               start.toIso8601().toLatin1() + R"("}}})";
    });
    qint64 total = 0;
    for (auto _ : state) {
        if (!raw.run()) {
            state.SkipWithError("a reply was not 200");
            return;
        }
        gFirstHour += clients * calls;
        total += clients * calls;
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

// search_everything over the store of 1,000 tasks with pins, notes and
// cards, from raw sockets here: the server's own time per call, without
// node's. Two words, then one with a typo.
void BM_InProcess_SearchEverything_Ours(benchmark::State& state)
{
    const int clients = int(state.range(0));
    const bool typo = state.range(1) == 1;
    const int calls = 400 / clients;
    const quint16 port = quint16(QUrl(searchOurs().url).port());
    const QByteArray query = typo ? QByteArray("budgat") : kSearchWords.join(QLatin1Char(' ')).toUtf8();
    RawClients raw(port, clients, calls, [query](int, int) {
        return QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search_everything",)"
                          R"("arguments":{"query":")") +
               query + R"("}}})";
    });
    qint64 total = 0;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = bench::processCpuSeconds();
    for (auto _ : state) {
        if (!raw.run()) {
            state.SkipWithError("a reply was not 200");
            return;
        }
        total += clients * calls;
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    state.counters["wall_ms_per_call"] = double(wall.nsecsElapsed()) / 1e6 / double(total);
    // Every thread's time per call: steadier than wall time on a busy machine.
    state.counters["cpu_ms_per_call"] = 1000 * (bench::processCpuSeconds() - cpuBefore) / double(total);
    state.SetLabel(query.toStdString());
}
BENCHMARK(BM_InProcess_SearchEverything_Ours)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({20, 0})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_InProcess_Ping_Ours(benchmark::State& s) { driveInProcess(s, false); }
void BM_InProcess_CreateTask_Ours(benchmark::State& s) { driveInProcess(s, true); }
BENCHMARK(BM_InProcess_Ping_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InProcess_CreateTask_Ours)->Arg(1)->Arg(20)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// What a created task costs the text index later, when the worker takes the
// noted rows in (when idle, or before a search): per task, 200 at a time.
void BM_TextIndexTakesInCreatedTasks(benchmark::State& state)
{
    Ours& o = ours();
    constexpr int kTasks = 200;
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTasks; ++i) {
            const DateTime start = DateTime::utc(2041, 1, 1) + Duration::fromHours(gFirstHour++);
            state::NewBlock options;
            options.title = QStringLiteral("Later");
            bench::run(o.repo->createBlock(start, start + Duration::fromHours(1), options));
        }
        QElapsedTimer timer;
        timer.start();
        bench::run(o.db->run([](sql::Executor& e) {
            data::bringTextIndexUpToDate(e);
            return 0;
        }));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        seconds += double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["us_per_task"] = seconds * 1e6 / (double(kTasks) * double(state.iterations()));
}
BENCHMARK(BM_TextIndexTakesInCreatedTasks)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gSdk.reset();
    gOurs.reset();
    gSearch.reset();
    // The figure: our rate over the minimal SDK server's, same client, same calls.
    for (const char* kind : {"ping", "tools_list", "get_settings", "create_task", "bulk_set_color", "get_board", "get_task_streak",
                             "search_everything"}) {
        for (int clients : {1, 20}) {
            const QString key = QStringLiteral("%1/%3/%2").arg(QString::fromLatin1(kind)).arg(clients);
            const double o = gRates.value(key.arg(QStringLiteral("ours")));
            const double s = gRates.value(key.arg(QStringLiteral("sdk")));
            if (o > 0 && s > 0)
                std::printf("ratio ours/sdk %-17s %2d client%s: %.2f (%.0f vs %.0f round trips/s)\n", kind, clients,
                            clients == 1 ? " " : "s", o / s, o, s);
        }
    }
    return 0;
}
