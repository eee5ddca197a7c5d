/*
 * Runs the on/off switch of the local MCP server and keeps the transport, the endpoint file, the
 * settings row and the published status in step. The public operations go through runOp, which
 * waits for its turn in a first-come queue and then runs the enable or disable steps, so two
 * operations do not interleave. Their shared state sits in a _Core that each running coroutine
 * co-owns, so it can outlive the controller. dispose marks that core, and enableSteps and runOp
 * check the mark between their waits. build creates the core and so has to come before any switch
 * operation.
 */
#include "mcp/mcp_controller.h"

#include "data/app_database.h"
#include "data/tables.h"
#include "mcp/mcp_server.h"
#include "mcp/tavrix_tools.h"
#include "platform/base/errors.h"
#include "platform/base/random.h"
#include "platform/text/json.h"
#include "state/repository/task_repository.h"
#include "state/repository/task_repository_provider.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <coroutine>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>

namespace tavrin::mcp {

namespace {

constexpr auto kFileName = "mcp_endpoint.json";

// Takes the transport by value so that the coroutine keeps it alive until stop has finished, after
// the core has let go of it.
Task<void> stopAndDrop(std::unique_ptr<McpHttpServer> transport)
{
    co_await transport->stop();
}

} // namespace

// ---- the endpoint file ----

QString McpEndpointFile::path()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw BadState(QStringLiteral("no application-support folder"));
    // The mode is set just on a folder created here; an existing one keeps its permissions.
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            throw BadState(QStringLiteral("cannot create the folder ") + folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    return QDir(folder).filePath(QString::fromLatin1(kFileName));
}

QByteArray McpEndpointFile::content(const QString& url, const QString& token, const DateTime& at)
{
    Json out = Json::object();
    out["url"] = json::fromQString(url);
    out["token"] = json::fromQString(token);
    out["updatedAt"] = json::fromQString(at.toLocal().toIso8601());
    return QByteArray::fromStdString(json::writeIndented(out));
}

Task<void> McpEndpointFile::write(QString url, QString token)
{
    const QString target = path();
    const QByteArray bytes = content(url, token, DateTime::now());
    // A fresh file created owner-only, then renamed over the old one, so a
    // reader sees either the old file or the whole new one, never a part,
    // and nobody else can read the token at any moment.
    const QString temp = target + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128) +
                         QStringLiteral(".tmp");
    // The temporary file sits beside the target because a rename cannot cross file systems. The
    // random name keeps two writes apart, and NewOnly refuses a file that already exists.
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw BadState(QStringLiteral("cannot write %1: %2").arg(temp, file.errorString()));
    // flush hands Qt's buffer to the system first; fsync can then put those bytes on disk before
    // the rename makes them visible.
    bool ok = file.write(bytes) == bytes.size() && file.flush();
    ok = ok && ::fchmod(file.handle(), 0600) == 0 && ::fsync(file.handle()) == 0;
    // Read before close, which resets the error text.
    const QString why = file.errorString();
    file.close();
    if (!ok || std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        // If ok is still true, the rename was the step that failed and errno holds its reason; it
        // is read before remove can overwrite it.
        const QString reason = ok ? QString::fromLocal8Bit(std::strerror(errno)) : why;
        QFile::remove(temp);
        throw BadState(QStringLiteral("cannot write %1: %2").arg(target, reason));
    }
    co_return;
}

Task<void> McpEndpointFile::clear()
{
    const QString target = path();
    // A missing file counts as success, so disabling a server that is already off does not fail
    // here.
    if (QFile::exists(target) && !QFile::remove(target))
        throw BadState(QStringLiteral("cannot delete ") + target);
    co_return;
}

// ---- the controller ----

// What the switch operations share; it outlives the controller object while
// an operation still runs.
struct McpController::_Core {
    McpControllerOptions options;
    std::shared_ptr<state::TaskRepository> repo;
    std::function<void(McpStatus)> publish; // cleared once disposed
    std::unique_ptr<McpHttpServer> transport;
    QString token; // the running transport's
    bool disposed = false;

    // One operation at a time; the others wait their turn in order.
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiting;

    void announce(McpStatus status) const
    {
        // publish captures the bare controller pointer, so nothing may be published once the core
        // is disposed.
        if (!disposed && publish)
            publish(std::move(status));
    }
    SecureRandom& random() const
    {
        static const auto system = SecureRandom::system();
        return options.random ? *options.random : *system;
    }
};

namespace {

// Awaiting this takes the turn. If it is free, await_ready claims it without suspending; otherwise
// the coroutine joins the end of the queue. No lock guards busy or waiting, so the operations must
// all run on one thread.
struct Turn {
    bool& busy;
    std::deque<std::coroutine_handle<>>& waiting;

    bool await_ready()
    {
        if (busy)
            return false;
        busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> h) { waiting.push_back(h); }
    void await_resume() const {}
};

} // namespace

namespace {

// Hands the turn on when runOp's frame ends, by return or by exception. The core's type is a
// template parameter because _Core is private to McpController and cannot be named here.
template <typename C>
struct TurnRelease {
    std::shared_ptr<C> core;
    ~TurnRelease()
    {
        // busy is cleared only when nobody waits. During a handover it stays true, so an operation
        // that arrives before the timer fires queues up instead of slipping in ahead of the one
        // chosen.
        if (core->waiting.empty()) {
            core->busy = false;
            return;
        }
        // The turn passes straight on; the next one resumes on a fresh turn
        // of the event loop, not inside this frame's unwinding.
        const auto next = core->waiting.front();
        core->waiting.pop_front();
        QTimer::singleShot(0, [next] { next.resume(); });
    }
};

template <typename C>
Task<void> enableSteps(std::shared_ptr<C> core)
{
    if (core->transport) {
        core->announce(McpStatus{true, core->transport->url(), core->token});
        co_return;
    }
    const auto db = core->repo->database();
    const auto row = co_await db->getAppStats();
    if (core->disposed)
        co_return;
    // A well-formed stored token is used again, so clients that hold it keep working; a missing or
    // malformed one is replaced.
    const std::optional<QString> stored = row ? row->mcpToken : std::nullopt;
    const QString token = stored && McpController::isUsableToken(*stored) ? *stored
                                                                           : McpController::generateToken(core->random());
    auto server = std::make_shared<McpServer>(buildTavrixTools(core->repo));
    auto transport = std::make_unique<McpHttpServer>(server, token, core->options.preferredPort, core->options.limits);
    // A failure to start leaves from here directly, since neither the file nor the row has been
    // touched.
    co_await transport->start();
    // The switch is stored last, so that a failure before it stores nothing;
    // until the transport is kept, a failure or a dispose closes it again.
    std::exception_ptr failure;
    // Tells a failed file write, after which there is nothing new to remove, from a later failure
    // that has to take the new file away.
    bool fileWritten = false;
    try {
        const QString url = *transport->url();
        if (!core->disposed) {
            co_await McpEndpointFile::write(url, token);
            fileWritten = true;
            co_await core->repo->setMcpEnabled(true, token);
            // A dispose during the store leaves the transport in this frame, to be stopped below.
            // The file and the stored switch remain, so the next start restores the server.
            if (!core->disposed) {
                core->transport = std::move(transport);
                core->token = token;
                core->announce(McpStatus{true, url, token});
            }
        }
    } catch (...) {
        // A catch block cannot contain co_await, so the exception is kept and the clean-up runs
        // after the block.
        failure = std::current_exception();
    }
    // Still set unless the core has taken it over.
    if (transport)
        co_await transport->stop();
    if (!failure)
        co_return;
    if (fileWritten) {
        try {
            co_await McpEndpointFile::clear();
        } catch (...) {
            // Logged, not thrown, so that the caller sees the failure that stopped the start.
            debugLine(QStringLiteral("removing the endpoint file of a failed start"), std::current_exception());
        }
    }
    std::rethrow_exception(failure);
}

template <typename C>
Task<void> disableSteps(std::shared_ptr<C> core)
{
    if (core->transport) {
        // Moved out before the wait, so a dispose during the stop finds no transport and does not
        // stop it a second time.
        auto transport = std::move(core->transport);
        core->token.clear();
        co_await transport->stop();
    }
    // Reached without a running transport too, which clears a file left by an earlier run and
    // stores the switch as off.
    co_await McpEndpointFile::clear();
    co_await core->repo->setMcpEnabled(false);
    core->announce(McpStatus{});
}

enum class Op { enable, disable, regenerate, restore };

template <typename C>
Task<void> runOp(std::shared_ptr<C> core, Op op)
{
    co_await Turn{core->busy, core->waiting};
    // Must come after the wait: built earlier, it would give away a turn this operation does not
    // hold. From here each exit, including the disposed one below, lets the next in line run.
    TurnRelease<C> release{core};
    if (core->disposed)
        co_return;
    switch (op) {
    case Op::enable:
        co_await enableSteps(core);
        break;
    case Op::disable:
        co_await disableSteps(core);
        break;
    case Op::regenerate:
        // The token goes to the settings row first, because enableSteps reads it back from there.
        // A running server has to be disabled in between, since enableSteps only republishes the
        // status while a transport exists. If the server is off, the new token waits for the next
        // enable.
        co_await core->repo->setMcpToken(McpController::generateToken(core->random()));
        if (core->transport && !core->disposed) {
            co_await disableSteps(core);
            if (!core->disposed)
                co_await enableSteps(core);
        }
        break;
    case Op::restore: {
        const auto row = co_await core->repo->database()->getAppStats();
        if (row && row->mcpEnabled && !core->disposed)
            co_await enableSteps(core);
        break;
    }
    }
}

} // namespace

McpController::McpController() = default;

McpController::McpController(McpControllerOptions options) : m_options(std::move(options)) {}

McpController::~McpController()
{
    dispose();
}

McpStatus McpController::build(Ref& ref)
{
    auto core = std::make_shared<_Core>();
    core->options = m_options;
    core->repo = ref.watch(state::taskRepositoryProvider);
    core->publish = [this](McpStatus status) { setState(std::move(status)); };
    m_core = core;
    ref.onDispose([this, core] {
        // A callback left from an earlier build must not dispose the core of a later one.
        if (m_core == core)
            dispose();
    });
    // build returns the off status without waiting; a restored server shows up later through
    // publish.
    fireAndLog(QStringLiteral("restoring the MCP server"), _restore());
    return McpStatus{};
}

Task<void> McpController::enable()
{
    // The core is missing before build and after dispose. This is a plain function, not a
    // coroutine, so the error is thrown at the call itself and not when the task is awaited.
    if (!m_core)
        throw BadState(QStringLiteral("The MCP controller is not held by a container"));
    return runOp(m_core, Op::enable);
}

Task<void> McpController::disable()
{
    if (!m_core)
        throw BadState(QStringLiteral("The MCP controller is not held by a container"));
    return runOp(m_core, Op::disable);
}

Task<void> McpController::regenerateToken()
{
    if (!m_core)
        throw BadState(QStringLiteral("The MCP controller is not held by a container"));
    return runOp(m_core, Op::regenerate);
}

Task<void> McpController::_restore()
{
    if (!m_core)
        throw BadState(QStringLiteral("The MCP controller is not held by a container"));
    return runOp(m_core, Op::restore);
}

void McpController::dispose()
{
    // Emptying m_core first makes a repeated call harmless, such as the destructor's after the
    // container's.
    const auto core = std::exchange(m_core, nullptr);
    if (!core || core->disposed)
        return;
    core->disposed = true;
    core->publish = nullptr;
    // A transport still being started is not in the core yet; enableSteps sees the mark and stops
    // it itself.
    if (core->transport)
        fireAndLog(QStringLiteral("stopping the MCP server"), stopAndDrop(std::move(core->transport)));
}

QString McpController::generateToken(SecureRandom& random)
{
    unsigned char bytes[32];
    random.fill(bytes, sizeof bytes);
    static constexpr char digits[] = "0123456789abcdef";
    QString out;
    out.reserve(64);
    // Each byte gives two digits, high half first: 0x3F becomes "3f", so 32 bytes fill the 64
    // characters.
    for (unsigned char b : bytes) {
        out.append(QLatin1Char(digits[b >> 4]));
        out.append(QLatin1Char(digits[b & 0x0F]));
    }
    return out;
}

bool McpController::isUsableToken(const QString& token)
{
    // Upper-case digits fail. McpHttpServer applies the same test to its token and refuses each
    // request when it fails, so the two checks and generateToken must change together.
    return token.size() == 64 && std::all_of(token.begin(), token.end(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

const NotifierProvider<McpController> mcpControllerProvider(QStringLiteral("mcpController"));

} // namespace tavrin::mcp
