#include "platform/sql/connection.h"

#include "platform/debug_log.h"
#include "platform/errors.h"
#include "platform/sql/connection_worker.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstring>

namespace tavrin::sql {

namespace detail {

Task<void> awaitJob(std::shared_ptr<JobState> state)
{
    co_await JobAwaiter{state};
}

// One shared running query. Kept in the connection's registry under its SQL
// and arguments, so that every watch() of the same query shares it; while
// nobody listens it holds no rows and does not run.
struct WatchEntry {
    std::weak_ptr<Connection> connection;
    Statement statement;
    TableSet reads;
    StreamController<Rows> controller;
    bool active = false;
    bool running = false;
    bool rerun = false;
    quint64 generation = 0;  // results of runs from before a stop are dropped

    static void start(const std::shared_ptr<WatchEntry>& self)
    {
        auto connection = self->connection.lock();
        if (!connection)
            return;
        self->running = true;
        const quint64 generation = self->generation;
        auto slot = std::make_shared<std::optional<Rows>>();
        auto query = [statement = self->statement, slot](Executor& e) { slot->emplace(e.select(statement)); };
        auto state = connection->submit(std::make_unique<JobBodyOf<decltype(query)>>(std::move(query)), false);
        std::weak_ptr<WatchEntry> weak = self;
        state->onFinished = [weak, generation, slot](JobState& job) {
            auto e = weak.lock();
            if (!e || e->generation != generation)
                return;
            e->running = false;
            if (job.error)
                e->controller.addError(job.error);
            else
                e->controller.add(**slot);
            // A listener may have left meanwhile; then generation moved on.
            if (e->generation == generation && e->active && std::exchange(e->rerun, false))
                start(e);
        };
    }

    static void request(const std::shared_ptr<WatchEntry>& self)
    {
        if (!self->active)
            return;
        if (self->running)
            self->rerun = true;  // one more run once this one is back, however many writes come
        else
            start(self);
    }

    void stop()
    {
        active = false;
        running = false;
        rerun = false;
        ++generation;
        controller.reset();
    }
};

} // namespace detail

namespace {

template <class F>
void postToUi(F f)
{
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

QString watchKey(const Statement& s)
{
    QString key = s.sql;
    for (const Value& v : s.args) {
        key += QChar(0);
        if (auto n = std::get_if<qint64>(&v)) {
            key += QLatin1Char('i') + QString::number(*n);
        } else if (auto d = std::get_if<double>(&v)) {
            quint64 bits;
            std::memcpy(&bits, d, sizeof bits);
            key += QLatin1Char('r') + QString::number(bits, 16);
        } else if (auto t = std::get_if<QString>(&v)) {
            key += QLatin1Char('t') + *t;
        } else if (auto b = std::get_if<QByteArray>(&v)) {
            key += QLatin1Char('b') + QString::fromLatin1(b->toHex());
        } else {
            key += QLatin1Char('n');
        }
    }
    return key;
}

} // namespace

std::shared_ptr<Connection> Connection::create(Options options)
{
    if (!QCoreApplication::instance())
        throw BadState(QStringLiteral("the database needs the application object to deliver its results"));
    if (!options.opener)
        throw InvalidArgument(QStringLiteral("the database needs an opener"));
    return std::shared_ptr<Connection>(new Connection(std::move(options)));
}

Connection::Connection(Options options) : m_worker(std::make_unique<detail::ConnectionWorker>(std::move(options))) {}

Connection::~Connection()
{
    // Queued jobs still run; their results reach their callers, unannounced.
    m_worker.reset();
}

std::shared_ptr<detail::JobState> Connection::submit(std::unique_ptr<detail::JobBody> body, bool inTransaction)
{
    auto state = std::make_shared<detail::JobState>();
    if (m_closed) {
        auto error = std::make_exception_ptr(BadState(QStringLiteral("database is closed")));
        postToUi([state, error] { finish(state, error, {}, {}); });
        return state;
    }
    detail::WorkerJob job;
    job.body = std::move(body);
    job.inTransaction = inTransaction;
    job.done = [state, weak = weak_from_this()](detail::JobOutcome out) {
        auto outcome = std::make_shared<detail::JobOutcome>(std::move(out));
        postToUi([state, weak, outcome] { finish(state, outcome->error, outcome->changed, weak); });
    };
    m_worker->post(std::move(job));
    return state;
}

void Connection::finish(const std::shared_ptr<detail::JobState>& state, std::exception_ptr error,
                        const TableSet& changed, const std::weak_ptr<Connection>& connection)
{
    // Watchers hear of the writes before the writer goes on.
    if (!changed.isEmpty())
        if (auto c = connection.lock())
            c->announce(changed);
    state->error = std::move(error);
    state->finished = true;
    if (auto f = std::exchange(state->onFinished, {}))
        f(*state);
    for (auto waiter : std::exchange(state->waiters, {}))
        waiter.resume();
}

void Connection::announce(const TableSet& tables)
{
    auto self = shared_from_this();  // a listener may drop the last owner
    const auto listeners = m_tableListeners;
    for (const auto& [id, listener] : listeners) {
        if (!m_tableListeners.count(id))
            continue;
        try {
            listener(tables);
        } catch (...) {
            debugLine(QStringLiteral("table change listener"), std::current_exception());
        }
    }
    QList<std::shared_ptr<detail::WatchEntry>> woken;
    for (const auto& entry : std::as_const(m_watches))
        if (entry->active && entry->reads.intersects(tables))
            woken.append(entry);
    for (const auto& entry : woken)
        detail::WatchEntry::request(entry);
}

Stream<Rows> Connection::watch(Statement select, TableSet readsFrom)
{
    auto& slot = m_watches[watchKey(select)];
    if (slot) {
        slot->reads.unite(readsFrom);
        return slot->controller.stream();
    }
    auto entry = std::make_shared<detail::WatchEntry>();
    entry->connection = weak_from_this();
    entry->statement = std::move(select);
    entry->reads = std::move(readsFrom);
    std::weak_ptr<detail::WatchEntry> weak = entry;
    entry->controller.setOnFirstListen([weak] {
        if (auto e = weak.lock()) {
            e->active = true;
            detail::WatchEntry::start(e);  // never emits synchronously: the result comes from the worker
        }
    });
    entry->controller.setOnLastCancel([weak] {
        if (auto e = weak.lock())
            e->stop();
    });
    slot = entry;
    return entry->controller.stream();
}

Subscription Connection::onTablesChanged(std::function<void(const TableSet&)> listener)
{
    const quint64 id = m_nextListenerId++;
    m_tableListeners.emplace(id, std::move(listener));
    return Subscription([weak = weak_from_this(), id] {
        if (auto c = weak.lock())
            c->m_tableListeners.erase(id);
    });
}

Task<void> Connection::close()
{
    if (!m_closeState) {
        m_closed = true;
        m_closeState = std::make_shared<detail::JobState>();
        if (m_worker->started()) {
            m_worker->postClose([state = m_closeState, weak = weak_from_this()](detail::JobOutcome) {
                postToUi([state, weak] {
                    if (auto c = weak.lock())
                        c->m_worker->join();
                    finish(state, nullptr, {}, {});
                });
            });
        } else {
            m_closeState->finished = true;
        }
    }
    return detail::awaitJob(m_closeState);
}

} // namespace tavrin::sql
