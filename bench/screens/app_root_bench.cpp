// The app's real root (the home screen and every holder it mounts, the MCP
// server switched on) offscreen over realistic stores: years of past and
// future tasks with pages, one task in 25 in one of twelve weekly series.
// Per edit (create, move, rename, complete, undo through the repository, and
// create_task over a socket to the app's own MCP server with its token): the
// wall time until the app has settled, and the CPU each kind of thread spent
// meanwhile. Also create_task calls per second over one connection, and the
// resident memory with the home screen up. Over a store of 30,000 tasks on
// one lane, the many-row edits (ripples, a colour change of 10,000 tasks and
// their undo) with the peak of extra heap beside the same figures.
//
// Settled: the edit's task has ended, the database worker holds no job, the
// thread pool runs nothing, and for 20 ms no event but painting and the ticks
// of repeating timers reached an object of the UI thread (every deferred step
// of the holders, a query's answer, a queued publish or rebuild, a disposal
// pass, is such an event). The wall time ends at the last of them; the CPU
// window takes in the painting that follows.
// The counters, per edit, in milliseconds of CPU: ui (the UI thread), worker
// (the database worker), pool (the global thread pool, where reads, decoding
// and derived values run), other (the rest, Qt's own; the socket client's
// thread has ended by then and is not counted) and all; worker_after is what
// the worker spent on quiet-time work the edit left (checkpoint, text index)
// until it went quiet, not in "all". "nothing" is the window with no edit
// in it: what the settle loop's own polling and the app's repeating timers
// cost each edit's figures; ui_net and all_net are ui and all less that
// cost for the edit's window length, the edit's own.
//
// Sizes are the benchmarks' names (AppRoot/<tasks>/...), so a filter picks
// them: --benchmark_filter=AppRoot/100/ runs the smallest alone. Each store
// is filled once per run and copied for every later use. --edit_rounds=N
// times N edits of each kind instead of 20 (for a profile). With TV_SAMPLES
// set, each edit's CPU goes to stderr as it is timed (a first edit that pays
// for more than itself shows there).
#include "mcp/mcp_controller.h"
#include "models/atmosphere/ambient_records.h"
#include "platform/base/debug_log.h"
#include "platform/reactive/provider_scope.h"
#include "screens/app_root.h"
#include "screens/home_screen.h"
#include "state/repository/database_provider.h"
#include "state/repository/task_repository_provider.h"
#include "widgets/atmosphere/live_ambient_backdrop.h"
#include "widgets/atmosphere/scenes/live_theme_scene.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include "bare_painter_anchor.h"
#include "bench_data.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace tavrin;

namespace {

QTemporaryDir* gHome = nullptr;
int gEditRounds = 20; // edits of each kind timed

QString storeFile()
{
    return QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavrin Pro")).filePath(QStringLiteral("tavrix.sqlite"));
}

// ---- CPU time by thread ----

enum class ThreadKind { ui, worker, pool, other };

struct ThreadClock {
    pid_t tid;
    ThreadKind kind;
};

clockid_t clockOf(pid_t tid)
{
    // The kernel's per-thread scheduler clock, as pthread_getcpuclockid makes it.
    return clockid_t((~unsigned(tid) << 3) | 6u);
}

double cpuNs(pid_t tid)
{
    timespec t{};
    if (clock_gettime(clockOf(tid), &t) != 0)
        return 0;
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

std::vector<ThreadClock> threadsNow()
{
    std::vector<ThreadClock> out;
    const pid_t self = getpid();
    for (const QString& name : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const pid_t tid = pid_t(name.toInt());
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(name));
        QByteArray what;
        if (comm.open(QIODevice::ReadOnly))
            what = comm.readAll().trimmed();
        const ThreadKind kind = tid == self                    ? ThreadKind::ui
                                : what == "tavrin-sql"         ? ThreadKind::worker
                                : what.startsWith("Thread (po") ? ThreadKind::pool
                                                               : ThreadKind::other;
        out.push_back({tid, kind});
    }
    return out;
}

struct Cpu {
    double ui = 0, worker = 0, pool = 0, other = 0;
    double all() const { return ui + worker + pool + other; }
};

// CPU spent from begin() to end(); threads born meanwhile count whole.
class CpuWindow {
public:
    void begin()
    {
        m_threads = threadsNow();
        m_start.clear();
        for (const ThreadClock& t : m_threads)
            m_start[t.tid] = cpuNs(t.tid);
    }
    Cpu end()
    {
        std::map<pid_t, double> now;
        for (const ThreadClock& t : m_threads)
            now[t.tid] = cpuNs(t.tid);
        Cpu out;
        const auto add = [&out](ThreadKind kind, double ns) {
            const double ms = ns / 1e6;
            (kind == ThreadKind::ui ? out.ui : kind == ThreadKind::worker ? out.worker : kind == ThreadKind::pool ? out.pool : out.other) += ms;
        };
        for (const ThreadClock& t : m_threads)
            add(t.kind, now[t.tid] - m_start[t.tid]);
        for (const ThreadClock& t : threadsNow())
            if (!m_start.count(t.tid))
                add(t.kind, cpuNs(t.tid));
        return out;
    }

private:
    std::vector<ThreadClock> m_threads;
    std::map<pid_t, double> m_start;
};

// ---- settling ----

// Notes the time of every event delivered to an object of the UI thread
// but painting and the ticks of repeating timers (clocks, animations, a
// caret, the housekeeping pass), which go on whether or not anything was
// edited, and the settle loop's own poll.
class ActivityWatch : public QObject {
    Q_OBJECT

public:
    explicit ActivityWatch(const QObject* poll) : m_poll(poll)
    {
        m_clock.start();
        qApp->installEventFilter(this);
    }
    ~ActivityWatch() override { qApp->removeEventFilter(this); }
    qint64 now() const { return m_clock.nsecsElapsed(); }
    qint64 last = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_poll)
            return false;
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            return false;
        case QEvent::Timer:
            // A one-off timer is deferred work (a debounce, a queued step).
            if (const auto* timer = qobject_cast<const QTimer*>(watched)) {
                if (!timer->isSingleShot())
                    return false;
            } else if (qstrcmp(watched->metaObject()->className(), "QSingleShotTimer") != 0) {
                return false;
            }
            break;
        default:
            break;
        }
        last = now();
        return false;
    }

private:
    const QObject* m_poll;
    QElapsedTimer m_clock;
};

constexpr qint64 kQuietNs = 20'000'000;

struct Sample {
    double wallMs = 0;
    double windowMs = 0; // of the CPU window: the wall time and the quiet after it
    Cpu cpu;
    double workerAfterMs = 0;
};

// Runs `start` (which sets *done once the edit has answered) and waits until
// the app has settled.
Sample settle(data::AppDatabase& db, const std::function<void(std::atomic<bool>* done)>& start)
{
    // What the previous step left on the worker ends first, outside the window.
    QElapsedTimer cap;
    cap.start();
    while (!db.connection().workerQuiet() && cap.elapsed() < 2000) {
        QEventLoop pause;
        QTimer::singleShot(5, &pause, &QEventLoop::quit);
        pause.exec();
    }
    QTimer poll;
    poll.setInterval(5);
    ActivityWatch watch(&poll);
    CpuWindow window;
    window.begin();
    std::atomic<bool> done{false};
    const qint64 t0 = watch.now();
    watch.last = t0;
    start(&done);
    QEventLoop loop;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const bool busy = !done.load() || db.connection().unfinishedJobs() > 0 ||
                          QThreadPool::globalInstance()->activeThreadCount() > 0;
        const qint64 now = watch.now();
        if (busy)
            watch.last = std::max(watch.last, now);
        else if (now - watch.last >= kQuietNs)
            loop.quit();
        if (now - t0 > 60'000'000'000LL)
            loop.quit();
    });
    poll.start();
    loop.exec();
    poll.stop();
    Sample out;
    out.cpu = window.end();
    out.wallMs = double(watch.last - t0) / 1e6;
    out.windowMs = double(watch.now() - t0) / 1e6;
    // The quiet-time work the edit left, on the worker alone.
    CpuWindow after;
    after.begin();
    cap.restart();
    while (!db.connection().workerQuiet() && cap.elapsed() < 2000) {
        QEventLoop pause;
        QTimer::singleShot(5, &pause, &QEventLoop::quit);
        pause.exec();
    }
    out.workerAfterMs = after.end().worker;
    return out;
}

template <class T>
void startTask(Task<T> task, std::atomic<bool>* done)
{
    // Kept alive by its own frame until it ends.
    [](Task<T> t, std::atomic<bool>* flag) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            debugLine(QStringLiteral("an edit of the benchmark"), std::current_exception());
        }
        flag->store(true);
    }(std::move(task), done);
}

// ---- a blocking HTTP client on a thread of its own ----

class McpClient {
public:
    McpClient(quint16 port, QByteArray token) : m_token(std::move(token))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        int one = 1;
        if (m_fd >= 0)
            setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~McpClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }

    // One call; false unless the reply is a 200 without an error result.
    bool call(const QByteArray& body)
    {
        const QByteArray request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + m_token +
                                   "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                                   "Content-Length: " +
                                   QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            return false;
        for (;;) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end >= 0) {
                const qsizetype at = m_buffer.indexOf("Content-Length: ");
                const qsizetype length =
                    at < 0 ? 0 : m_buffer.mid(at + 16, m_buffer.indexOf("\r\n", at) - at - 16).trimmed().toLongLong();
                if (m_buffer.size() >= end + 4 + length) {
                    const bool ok = m_buffer.startsWith("HTTP/1.1 200") &&
                                    !m_buffer.mid(end + 4, length).contains("\"isError\":true");
                    if (!ok)
                        fprintf(stderr, "create_task: %s\n", m_buffer.left(end + 4 + length).constData());
                    m_buffer.remove(0, end + 4 + length);
                    return ok;
                }
            }
            char chunk[16384];
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            m_buffer.append(chunk, got);
        }
    }

private:
    QByteArray m_token;
    QByteArray m_buffer;
    int m_fd = -1;
};

// ---- the app over one store ----

const DateTime kNow = DateTime::now();

// The many-row edits' store: this many realistic tasks, all on the default
// lane, one every 35 minutes through two years around now.
constexpr int kLaneTasks = 30000;

void fillOneLane(sql::Executor& e)
{
    bench::RealisticRows rows(42, kNow);
    const DateTime base = kNow - Duration::fromDays(365);
    for (int i = 0; i < kLaneTasks; ++i) {
        data::TaskBlock b = rows.row(i, kLaneTasks);
        b.start = base + Duration::fromMinutes(35 * qint64(i));
        b.end = b.start + Duration::fromMinutes(25);
        b.trackId = QStringLiteral("default");
        data::upsertRow(e, b.toCompanion());
    }
}

// A store by its key: a number of tasks spread over the realistic lanes, or
// kOneLane for the one long lane.
constexpr int kOneLane = -1;

// Fills the store of `key` once per run; later uses copy the kept file.
void prepareStore(int key)
{
    const QString kept = gHome->filePath(QStringLiteral("store-%1.sqlite").arg(key));
    const QString file = storeFile();
    QDir().mkpath(QFileInfo(file).absolutePath());
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(file + suffix);
    if (!QFile::exists(kept)) {
        auto db = std::make_shared<data::AppDatabase>(data::openAppConnection());
        bench::run(db->transaction([key](sql::Executor& e) {
            if (key == kOneLane) {
                fillOneLane(e);
            } else {
                bench::RealisticRows::fill(e, key, 42, kNow);
                e.exec(QStringLiteral("UPDATE task_blocks SET recurrence_id = 'series-' || (rowid % 12), "
                                      "recurrence_interval_days = 7 WHERE rowid % 25 = 0"));
            }
            data::bringTextIndexUpToDate(e);
            return 0;
        }));
        bench::run(db->run([](sql::Executor& e) {
            e.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            return 0;
        }));
        bench::run(db->close().then([] { return 0; }));
        QFile::copy(file, kept);
    } else {
        QFile::copy(kept, file);
    }
}

struct App {
    int tasks = 0;
    std::unique_ptr<screens::AppRoot> root;
    ProviderScope* scope = nullptr;
    std::shared_ptr<state::TaskRepository> repo;
    std::shared_ptr<data::AppDatabase> db;
    quint16 port = 0;
    QByteArray token;
    QStringList ahead; // live tasks of the coming days, earliest first
    int created = 0;
    double residentMiB = 0;
    double heapMiB = 0;

    explicit App(int n) : tasks(n)
    {
        prepareStore(n);
        scope = new ProviderScope();
        root = std::make_unique<screens::AppRoot>(scope, screens::AppRoot::Options{false, true});
        screens::AppRoot::applyWindowOptions(*root);
        root->show();
        ProviderContainer& c = scope->container();
        db = c.read(state::databaseProvider);
        repo = c.read(state::taskRepositoryProvider);
        // The first frame and its steps, then the server switched on.
        settle(*db, [](std::atomic<bool>* done) { done->store(true); });
        bench::run(c.read(mcp::mcpControllerProvider.notifier()).enable().then([] { return 0; }));
        const mcp::McpStatus status = c.read(mcp::mcpControllerProvider);
        port = quint16(QUrl(status.address.value_or(QString())).port());
        token = status.token.value_or(QString()).toLatin1();
        settle(*db, [](std::atomic<bool>* done) { done->store(true); });
        for (const auto& row : bench::run(db->customSelect(
                 QStringLiteral("SELECT id FROM task_blocks WHERE deleted = 0 AND unscheduled = 0 AND start > ? "
                                "ORDER BY start LIMIT 200"),
                 {qint64(kNow.secondsSinceEpoch())})))
            ahead << std::get<QString>(row.at(0));
        // A small store may have none planned yet.
        while (ahead.size() < 5) {
            const DateTime start = nextSlot();
            ahead << bench::run(repo->createBlock(start, start + Duration::fromMinutes(30))).id;
        }
        settle(*db, [](std::atomic<bool>* done) { done->store(true); });
        residentMiB = bench::residentMiB();
        heapMiB = bench::heapMiB();
    }
    ~App()
    {
        root.reset();
        // The database closes as the scope goes; its close needs the loop.
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // A free half hour of the coming days for the next created task.
    DateTime nextSlot()
    {
        const int i = created++;
        return kNow.dateOnly().addDays(1 + (i / 24) % 12) + Duration::fromHours(i % 24) + Duration::fromMinutes(1);
    }
};

std::unique_ptr<App> gApp;
App& appOver(int tasks)
{
    if (!gApp || gApp->tasks != tasks) {
        gApp.reset();
        gApp = std::make_unique<App>(tasks);
    }
    return *gApp;
}

// ---- the benchmarks ----

// Per store size, the CPU per millisecond of a window with no edit in it:
// the settle loop's polling and the app's repeating timers.
std::map<int, Cpu> gIdlePerMs;

// With `idle` the window's idle cost is taken off, leaving what the edit
// itself cost ("ui_net_ms", "all_net_ms"); without, the window's idle cost
// per millisecond is given back.
std::optional<Cpu> report(benchmark::State& state, const std::vector<Sample>& samples,
                          const std::optional<Cpu>& idle = std::nullopt)
{
    Sample sum;
    for (const Sample& s : samples) {
        sum.cpu.ui += s.cpu.ui;
        sum.cpu.worker += s.cpu.worker;
        sum.cpu.pool += s.cpu.pool;
        sum.cpu.other += s.cpu.other;
        sum.workerAfterMs += s.workerAfterMs;
        sum.windowMs += s.windowMs;
    }
    const double n = double(std::max<size_t>(samples.size(), 1));
    const double windowMs = sum.windowMs / n;
    if (idle) {
        state.counters["ui_net_ms"] = sum.cpu.ui / n - idle->ui * windowMs;
        state.counters["all_net_ms"] = sum.cpu.all() / n - idle->all() * windowMs;
    }
    state.counters["ui_ms"] = sum.cpu.ui / n;
    state.counters["worker_ms"] = sum.cpu.worker / n;
    state.counters["pool_ms"] = sum.cpu.pool / n;
    state.counters["other_ms"] = sum.cpu.other / n;
    state.counters["all_ms"] = sum.cpu.all() / n;
    state.counters["worker_after_ms"] = sum.workerAfterMs / n;
    if (windowMs <= 0)
        return std::nullopt;
    return Cpu{sum.cpu.ui / n / windowMs, sum.cpu.worker / n / windowMs, sum.cpu.pool / n / windowMs,
               sum.cpu.other / n / windowMs};
}

enum class Edit { none, create, move, rename, complete, undo, mcpCreate };

const char* editName(Edit e)
{
    switch (e) {
    case Edit::create: return "create";
    case Edit::move: return "move";
    case Edit::rename: return "rename";
    case Edit::complete: return "complete";
    case Edit::undo: return "undo";
    case Edit::none: return "nothing";
    case Edit::mcpCreate: return "create_task_over_mcp";
    }
    return "";
}

Task<void> undoLast(ProviderContainer* c)
{
    co_await c->read(state::undoManagerProvider.notifier()).undo();
}

void BM_Edit(benchmark::State& state, int tasks, Edit edit)
{
    App& app = appOver(tasks);
    ProviderContainer& c = app.scope->container();
    std::unique_ptr<McpClient> client;
    if (edit == Edit::mcpCreate) {
        client = std::make_unique<McpClient>(app.port, app.token);
        if (!client->connected()) {
            state.SkipWithError("no connection to the app's MCP server");
            return;
        }
    }
    std::vector<Sample> samples;
    int round = 0;
    for (auto _ : state) {
        const QString id = app.ahead.at(round % app.ahead.size());
        const bool odd = round % 2;
        ++round;
        if (edit == Edit::undo) // what is undone: a move, untimed
            settle(*app.db, [&](std::atomic<bool>* done) { startTask(app.repo->moveBlock(id, Duration::fromMinutes(15)), done); });
        Sample s = settle(*app.db, [&](std::atomic<bool>* done) {
            switch (edit) {
            case Edit::none:
                done->store(true);
                break;
            case Edit::create: {
                const DateTime start = app.nextSlot();
                startTask(app.repo->createBlock(start, start + Duration::fromMinutes(30)), done);
                break;
            }
            case Edit::move:
                startTask(app.repo->moveBlock(id, Duration::fromMinutes(odd ? -15 : 15)), done);
                break;
            case Edit::rename:
                startTask(app.repo->setTitle(id, QStringLiteral("Renamed %1").arg(round)), done);
                break;
            case Edit::complete:
                startTask(app.repo->complete(id), done);
                break;
            case Edit::undo:
                startTask(undoLast(&c), done);
                break;
            case Edit::mcpCreate: {
                const DateTime start = app.nextSlot();
                const QByteArray body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_task",)"
                                        R"("arguments":{"title":"From a client","start":")" +
                                        start.toIso8601().toLatin1() + R"("}}})";
                std::thread([&client, body, done] {
                    if (!client->call(body))
                        fprintf(stderr, "create_task over MCP failed\n");
                    done->store(true);
                }).detach();
                break;
            }
            }
        });
        state.SetIterationTime(s.wallMs / 1e3);
        samples.push_back(s);
        if (std::getenv("TV_SAMPLES"))
            std::fprintf(stderr, "%s %d ui %.2f worker %.2f pool %.2f wall %.1f\n", editName(edit), round, s.cpu.ui,
                         s.cpu.worker, s.cpu.pool, s.wallMs);
        if (edit == Edit::complete) // back to where it was, untimed
            settle(*app.db, [&](std::atomic<bool>* done) { startTask(undoLast(&c), done); });
    }
    if (edit == Edit::none) {
        if (const std::optional<Cpu> idle = report(state, samples))
            gIdlePerMs[tasks] = *idle;
        return;
    }
    const auto idle = gIdlePerMs.find(tasks);
    report(state, samples, idle == gIdlePerMs.end() ? std::nullopt : std::optional<Cpu>(idle->second));
}

// Edits of many rows on the one long lane: a ripple from the task with 100,
// 1,000 or 15,000 later ones (5 minutes on), a colour change of every third
// task (10,000), and the undo of each. The iteration's time is the wall time
// until every holder of the home screen has published and the app settled;
// peak_extra_MiB the most heap in use beyond what it was at the call.
enum class ManyEdit { ripple, recolor };

void BM_ManyRows(benchmark::State& state, ManyEdit edit, int later, bool undo)
{
    App& app = appOver(kOneLane);
    ProviderContainer& c = app.scope->container();
    const QString anchor = QStringLiteral("task-%1").arg(kLaneTasks - later - 1);
    QStringList everyThird;
    if (edit == ManyEdit::recolor)
        for (int i = 0; i < kLaneTasks; i += 3)
            everyThird.append(QStringLiteral("task-%1").arg(i));
    quint32 color = 0xFF102030;
    bool refused = false;
    const auto forward = [&](std::atomic<bool>* done) {
        if (edit == ManyEdit::ripple) {
            startTask([](state::TaskRepository* repo, QString id, bool* no) -> Task<void> {
                if (!co_await repo->rippleMove(id, Duration::fromMinutes(5)))
                    *no = true;
            }(app.repo.get(), anchor, &refused),
                      done);
        } else {
            startTask(app.repo->setColorMany(everyThird, ++color), done);
        }
    };
    const auto back = [&](std::atomic<bool>* done) { startTask(undoLast(&c), done); };
    // The heap's sampler walks every arena each millisecond, taking their
    // locks: it watches a round of its own, untimed, not the timed ones.
    const auto round = [&](std::optional<bench::HeapPeak>* heap) {
        if (undo)
            settle(*app.db, forward);
        if (heap)
            heap->emplace();
        Sample s = settle(*app.db, undo ? std::function<void(std::atomic<bool>*)>(back) : forward);
        const double extra = heap ? (*heap)->extra() : 0;
        if (heap)
            heap->reset();
        if (!undo)
            settle(*app.db, back);
        return std::pair{s, extra};
    };
    std::vector<Sample> samples;
    for (auto _ : state) {
        const Sample s = round(nullptr).first;
        if (refused) {
            state.SkipWithError("the ripple was refused");
            return;
        }
        state.SetIterationTime(s.wallMs / 1e3);
        samples.push_back(s);
    }
    report(state, samples);
    std::optional<bench::HeapPeak> heap;
    const double peak = round(&heap).second;
    state.counters["peak_extra_MiB"] = peak;
}

// Calls one after another over one connection, each sent once the previous
// one has answered, from a thread of its own.
void BM_CreateTaskRate(benchmark::State& state, int tasks)
{
    App& app = appOver(tasks);
    McpClient client(app.port, app.token);
    if (!client.connected()) {
        state.SkipWithError("no connection to the app's MCP server");
        return;
    }
    constexpr int kCalls = 200;
    qint64 calls = 0;
    double seconds = 0;
    for (auto _ : state) {
        QList<QByteArray> bodies;
        for (int i = 0; i < kCalls; ++i)
            bodies << R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_task",)"
                      R"("arguments":{"title":"Rate","start":")" +
                          app.nextSlot().toIso8601().toLatin1() + R"("}}})";
        std::atomic<bool> finished{false};
        std::atomic<bool> failed{false};
        QElapsedTimer wall;
        wall.start();
        std::thread runner([&] {
            for (const QByteArray& body : bodies)
                if (!client.call(body)) {
                    failed = true;
                    break;
                }
            finished = true;
        });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (finished.load())
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        runner.join();
        const double s = double(wall.nsecsElapsed()) / 1e9;
        if (failed) {
            state.SkipWithError("a create_task call failed");
            return;
        }
        state.SetIterationTime(s);
        calls += kCalls;
        seconds += s;
        // What the calls left to do ends before the next round.
        settle(*app.db, [](std::atomic<bool>* done) { done->store(true); });
    }
    state.counters["calls_per_s"] = double(calls) / seconds;
}

void BM_ResidentMemory(benchmark::State& state, int tasks)
{
    App& app = appOver(tasks);
    for (auto _ : state)
        state.SetIterationTime(0.001);
    state.counters["rss_mib"] = app.residentMiB;
    state.counters["heap_mib"] = app.heapMiB;
    state.counters["rss_now_mib"] = bench::residentMiB();
}

// Ticks a wash layer 30 times a second of its clock, each iteration timed
// until the window has repainted what the layer covers.
template <typename Layer>
void tickUntilRepainted(benchmark::State& state, Layer* layer)
{
    QWidget* window = layer->window();
    auto at = std::chrono::microseconds(0);
    for (auto _ : state) {
        at += std::chrono::microseconds(33333);
        QElapsedTimer wall;
        wall.start();
        layer->onTick(at);
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
    }
}

// One tick of the backdrop wash's koi scene, until the window has repainted
// what it covers; beside the bare painter anchor of the same run.
void BM_WashTick(benchmark::State& state, int tasks)
{
    App& app = appOver(tasks);
    settle(*app.db, [&](std::atomic<bool>* done) { startTask(app.repo->setThemePack(QStringLiteral("koi")), done); });
    settle(*app.db, [&](std::atomic<bool>* done) {
        startTask(app.repo->setAmbientTuning(models::AmbientTuning::defaults()), done);
    });
    auto* scene = app.root->findChild<widgets::LiveThemeScene*>();
    if (!scene || !scene->isVisible()) {
        state.SkipWithError("the wash shows no live scene");
        return;
    }
    tickUntilRepainted(state, scene);
}

// One tick of the backdrop wash's marble (the theme background switched
// off), the same way.
void BM_MarbleWashTick(benchmark::State& state, int tasks)
{
    App& app = appOver(tasks);
    models::AmbientTuning tuning = models::AmbientTuning::defaults();
    tuning.useThemeBackground = false;
    settle(*app.db, [&](std::atomic<bool>* done) { startTask(app.repo->setAmbientTuning(tuning), done); });
    auto* marble = app.root->findChild<widgets::LiveAmbientBackdrop*>();
    if (!marble || !marble->isVisible()) {
        state.SkipWithError("the wash shows no marble");
        return;
    }
    tickUntilRepainted(state, marble);
}

void registerAll()
{
    const Edit edits[] = {Edit::none, Edit::create, Edit::move, Edit::rename, Edit::complete, Edit::undo, Edit::mcpCreate};
    const auto name = [](int tasks, const std::string& what) { return "AppRoot/" + std::to_string(tasks) + "/" + what; };
    // The empty store first, for the rate the 30,000 one is measured against.
    benchmark::RegisterBenchmark(name(0, "create_task_rate").c_str(), BM_CreateTaskRate, 0)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const int later : {100, 1000, 15000})
        for (const bool undo : {false, true})
            benchmark::RegisterBenchmark(
                name(kLaneTasks, "one_lane/ripple_" + std::to_string(later) + (undo ? "_undo" : "")).c_str(),
                BM_ManyRows, ManyEdit::ripple, later, undo)
                ->Iterations(5)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    for (const bool undo : {false, true})
        benchmark::RegisterBenchmark(name(kLaneTasks, std::string("one_lane/recolor_10000") + (undo ? "_undo" : "")).c_str(),
                                     BM_ManyRows, ManyEdit::recolor, 0, undo)
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("barePainterAnchor", bench::barePainterAnchor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name(100000, "koi_wash_tick").c_str(), BM_WashTick, 100000)
        ->Iterations(60)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name(100000, "marble_wash_tick").c_str(), BM_MarbleWashTick, 100000)
        ->Iterations(60)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const int tasks : {100, 10000, 100000}) {
        for (const Edit edit : edits)
            benchmark::RegisterBenchmark(name(tasks, editName(edit)).c_str(), BM_Edit, tasks, edit)
                ->Iterations(gEditRounds)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(name(tasks, "resident_memory").c_str(), BM_ResidentMemory, tasks)
            ->Iterations(1)
            ->UseManualTime();
        if (tasks == 10000)
            benchmark::RegisterBenchmark(name(30000, "create_task_rate").c_str(), BM_CreateTaskRate, 30000)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A home of its own: the app finds its store where it always does.
    QTemporaryDir home;
    gHome = &home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Our own flag, taken out before the runner reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--edit_rounds=", 0) == 0)
            gEditRounds = std::max(1, std::atoi(a.c_str() + 14));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrin Pro"));
    // Pool threads stay, so that every edit's CPU is read from the same clocks.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gApp.reset();
    bench::runBeforeAppEnds();
    return 0;
}

#include "app_root_bench.moc"
