#include "platform/base/debug_log.h"
#include "platform/base/errors.h"
#include "platform/sql/connection.h"
#include "platform/sql/connection_worker.h"
#include "platform/sql/read_session.h"
#include "platform/sql/sql_error.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

using namespace tavrin;
using namespace tavrin::sql;

namespace {

template <class T>
Task<void> settle(Task<T> task, std::optional<T>* value, std::exception_ptr* error, bool* done)
{
    try {
        value->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

Task<void> settleVoid(Task<void> task, std::exception_ptr* error, bool* done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

bool spinUntil(const std::function<bool()>& ready, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!ready() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!ready())
            QThread::usleep(100);
    }
    return ready();
}

// Lets every posted result reach the UI thread.
void spinBriefly()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// QCoro::waitFor never returns when the task throws; this one rethrows.
template <class T>
T get(Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = settle(std::move(task), &value, &error, &done);
    if (!spinUntil([&] { return done; }))
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

void get(Task<void> task)
{
    std::exception_ptr error;
    bool done = false;
    auto runner = settleVoid(std::move(task), &error, &done);
    if (!spinUntil([&] { return done; }))
        throw std::runtime_error("the task did not finish");
    if (error)
        std::rethrow_exception(error);
}

template <class T>
std::exception_ptr failureOf(Task<T> task)
{
    try {
        get(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QString messageOf(const std::exception_ptr& e) { return e ? describeException(e) : QString(); }

template <class E>
const E* as(const std::exception_ptr& e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const E& x) {
        return &x;  // the exception object lives as long as e does
    } catch (...) {
    }
    return nullptr;
}

Value text(const char* s) { return QString::fromUtf8(s); }

const TableInfo kItems{QStringLiteral("items"),
                       {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("pos")},
                       {QStringLiteral("id")}};

class SqlConnection : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::atomic<int> opens{0};
    std::atomic<int> setups{0};
    std::atomic<int> queryRuns{0};

    QString path() const { return dir.filePath(QStringLiteral("test.sqlite")); }

    // The file in write-ahead-log mode with the items table.
    Connection::Options walItems() const
    {
        Connection::Options o;
        o.opener = [this] { return path(); };
        o.setup = [](Executor& e) {
            e.select(QStringLiteral("PRAGMA journal_mode = WAL"));
            e.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, title TEXT, pos INTEGER);"));
        };
        return o;
    }

    std::atomic<int> readerSetups{0};

    std::shared_ptr<Connection> open(int readConnections = 0, int readSessions = 0, int yieldMs = 25)
    {
        Connection::Options o;
        o.yieldMs = yieldMs;
        o.readConnections = readConnections;
        o.readSessions = readSessions;
        // Statements on "other" need the worker, as reads of a lazily kept index do.
        o.readSessionSetup = [](Executor& e) {
            e.setReadHook(QStringLiteral("other"), [](Executor&) { throw NeedsWorker(); });
        };
        o.readerSetup = [this](Executor&) { ++readerSetups; };
        o.opener = [this] {
            ++opens;
            return path();
        };
        o.setup = [this](Executor& e) {
            ++setups;
            e.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, title TEXT, pos INTEGER);"
                                  "CREATE TABLE IF NOT EXISTS other (x);"
                                  "CREATE TABLE IF NOT EXISTS flags (deleted INTEGER NOT NULL CHECK (\"deleted\" IN (0, 1)));"
                                  "CREATE TABLE IF NOT EXISTS secrets (token TEXT UNIQUE);"));
            // Counts runs of a watched query: SELECT tick() ...
            e.defineFunction(QStringLiteral("tick"), 0, [this](const QList<Value>&) { return Value(qint64(++queryRuns)); });
        };
        return Connection::create(std::move(o));
    }

    // A connection whose log has this bound, with no quiet time.
    std::shared_ptr<Connection> withLogBound(int frames) const
    {
        Connection::Options o = walItems();
        o.idleDelayMs = 600000;
        o.walBoundFrames = frames;
        return Connection::create(std::move(o));
    }

    static Task<qint64> insertItem(const std::shared_ptr<Connection>& c, QString id, qint64 pos = 0)
    {
        return c->run([id, pos](Executor& e) {
            return e.execute(insert(kItems, {{QStringLiteral("id"), id}, {QStringLiteral("pos"), pos}}),
                             {QStringLiteral("items")}, WriteKind::Insert);
        });
    }

    static qint64 count(const std::shared_ptr<Connection>& c, const QString& table)
    {
        const Rows rows = get(c->run([table](Executor& e) { return e.select(QStringLiteral("SELECT count(*) FROM ") + quote(table)); }));
        return std::get<qint64>(rows.front().at(0));
    }
};

} // namespace

TEST_F(SqlConnection, OpensLazilyAndRunsSetupOnceBeforeTheFirstStatement)
{
    auto c = open();
    spinBriefly();
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(QFile::exists(path()));

    const int setupsSeen = get(c->run([this](Executor&) { return setups.load(); }));
    EXPECT_EQ(setupsSeen, 1);
    EXPECT_TRUE(QFile::exists(path()));
    get(c->run([](Executor& e) { e.select(QStringLiteral("SELECT 1")); }));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(setups, 1);
}

TEST_F(SqlConnection, JobsRunInIssueOrderOnOneWorkerAndResultsComeBackOnTheUiThread)
{
    auto c = open();
    std::vector<int> order;  // touched only on the worker
    QSet<QThread*> workers;
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 50; ++i)
        tasks.push_back(c->run([i, &order, &workers](Executor&) {
            order.push_back(i);
            workers.insert(QThread::currentThread());
            return i;
        }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(get(std::move(tasks[i])), i);
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    ASSERT_EQ(workers.size(), 1);
    EXPECT_NE(*workers.begin(), QThread::currentThread());
}

TEST_F(SqlConnection, EveryKindOfValueRoundTrips)
{
    auto c = open();
    get(c->run([](Executor& e) { e.exec(QStringLiteral("CREATE TABLE any_values (v)")); }));
    const struct {
        const char* name;
        Value value;
        const char* sqlType;
    } cases[] = {
        {"null", Value(), "null"},
        {"zero", qint64(0), "integer"},
        {"int64 min", std::numeric_limits<qint64>::min(), "integer"},
        {"int64 max", std::numeric_limits<qint64>::max(), "integer"},
        {"negative real", -2.5, "real"},
        {"tiny real", 5e-324, "real"},
        {"huge real", 1.7976931348623157e308, "real"},
        {"quotes", text("it's \"quoted\"; DROP TABLE any_values; --"), "text"},
        {"embedded NUL", QString::fromUtf16(u"a\0b", 3), "text"},
        {"emoji and accents", text("\xF0\x9F\x98\x80 \xC3\xBCn\xC3\xAF"), "text"},
        {"empty text", QString(), "text"},
        {"blob with zero and high bytes", QByteArray("\x00\x01\xff\x00", 4), "blob"},
        {"empty blob", QByteArray(), "blob"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Rows rows = get(c->run([v = tc.value](Executor& e) {
            e.execute(QStringLiteral("DELETE FROM any_values"), {}, {}, WriteKind::Custom);
            e.execute(QStringLiteral("INSERT INTO any_values (v) VALUES (?)"), {v}, {}, WriteKind::Custom);
            return e.select(QStringLiteral("SELECT v, typeof(v) AS type, v IS ? AS same FROM any_values"), {v});
        }));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value("v"), tc.value);
        EXPECT_EQ(rows[0].value("v").index(), tc.value.index());
        EXPECT_EQ(rows[0].value("type"), text(tc.sqlType));
        EXPECT_EQ(rows[0].value("same"), Value(qint64(1)));  // binding a second time compares equal inside SQLite
    }
}

TEST_F(SqlConnection, TextIsStoredAsUtf8)
{
    auto c = open();
    const Rows rows = get(c->run([](Executor& e) {
        return e.select(QStringLiteral("SELECT hex(?) AS h, length(?) AS n"), {text("\xC3\xA9\xF0\x9F\x98\x80"), text("\xC3\xA9\xF0\x9F\x98\x80")});
    }));
    EXPECT_EQ(rows[0].value("h"), text("C3A9F09F9880"));
    EXPECT_EQ(rows[0].value("n"), Value(qint64(2)));
}

TEST_F(SqlConnection, SqliteErrorsCarryCodeMessageAndSqlButNoValues)
{
    auto c = open();
    const QString checkSql = QStringLiteral("INSERT INTO flags (deleted) VALUES (?)");
    auto check = failureOf(c->run([&](Executor& e) { e.execute(checkSql, {qint64(2)}, {QStringLiteral("flags")}, WriteKind::Custom); }));
    const auto* checkError = as<SqlError>(check);
    ASSERT_NE(checkError, nullptr) << messageOf(check).toStdString();
    EXPECT_EQ(checkError->code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(checkError->extendedCode(), SQLITE_CONSTRAINT_CHECK);
    EXPECT_EQ(checkError->sqliteMessage(), QStringLiteral("CHECK constraint failed: deleted"));
    EXPECT_EQ(checkError->sql(), checkSql);
    EXPECT_TRUE(checkError->message().contains(QStringLiteral("CHECK constraint failed: deleted")));

    const QString secret = QStringLiteral("sk-very-secret-token");
    auto twice = [secret](Executor& e) {
        for (int i = 0; i < 2; ++i)
            e.execute(QStringLiteral("INSERT INTO secrets (token) VALUES (?)"), {secret}, {QStringLiteral("secrets")},
                      WriteKind::Insert);
    };
    auto unique = failureOf(c->run(twice));
    ASSERT_NE(as<SqlError>(unique), nullptr);
    EXPECT_EQ(as<SqlError>(unique)->extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_FALSE(messageOf(unique).contains(secret));

    auto syntax = failureOf(c->run([](Executor& e) { e.select(QStringLiteral("SELEC 1")); }));
    ASSERT_NE(as<SqlError>(syntax), nullptr);
    EXPECT_EQ(as<SqlError>(syntax)->code(), SQLITE_ERROR);
    EXPECT_TRUE(as<SqlError>(syntax)->sqliteMessage().contains(QStringLiteral("syntax error")));

    // The connection goes on working.
    EXPECT_EQ(count(c, QStringLiteral("secrets")), 1);
}

TEST_F(SqlConnection, MisusedStatementsAreRefusedClearly)
{
    auto c = open();
    const struct {
        const char* name;
        QString sql;
        QList<Value> args;
    } cases[] = {
        {"too few arguments", QStringLiteral("SELECT ? + ?"), {qint64(1)}},
        {"too many arguments", QStringLiteral("SELECT 1"), {qint64(1)}},
        {"two statements", QStringLiteral("SELECT 1; DELETE FROM items"), {}},
        {"no statement", QStringLiteral("  -- nothing"), {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto error = failureOf(c->run([sql = tc.sql, args = tc.args](Executor& e) { e.select(sql, args); }));
        EXPECT_NE(as<InvalidArgument>(error), nullptr) << messageOf(error).toStdString();
    }
    // A trailing comment or semicolon is not a second statement.
    EXPECT_EQ(get(c->run([](Executor& e) { return e.select(QStringLiteral("SELECT 1; -- done")); })).size(), 1);
}

TEST_F(SqlConnection, OpeningFailuresAreStickyWithTheSameError)
{
    QTemporaryDir tmp;
    const struct {
        const char* name;
        std::function<QString()> opener;
        std::function<void(Executor&)> setup;
        const char* expected;
    } cases[] = {
        {"opener throws", [] () -> QString { throw BadState(QStringLiteral("no support folder")); }, {}, "no support folder"},
        {"file cannot be opened", [&] { return tmp.path(); }, {}, "unable to open database file"},
        {"setup throws", [&] { return tmp.filePath(QStringLiteral("s.sqlite")); },
         [](Executor& e) { e.exec(QStringLiteral("CREATE TABLE broken (")); }, "incomplete input"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::atomic<int> openerCalls{0};
        std::atomic<int> bodies{0};
        Connection::Options o;
        o.opener = [&] {
            ++openerCalls;
            return tc.opener();
        };
        o.setup = tc.setup;
        auto c = Connection::create(std::move(o));
        auto first = failureOf(c->run([&](Executor&) { ++bodies; }));
        auto second = failureOf(c->transaction([&](Executor&) { ++bodies; }));
        ASSERT_TRUE(first);
        EXPECT_TRUE(messageOf(first).contains(QString::fromUtf8(tc.expected))) << messageOf(first).toStdString();
        EXPECT_EQ(messageOf(second), messageOf(first));
        EXPECT_EQ(openerCalls, 1);
        EXPECT_EQ(bodies, 0);
        get(c->close());
    }
}

TEST_F(SqlConnection, CloseLetsQueuedJobsFinishThenRefusesEveryJob)
{
    auto c = open();
    std::atomic<bool> finished{false};
    auto slow = c->run([&](Executor& e) {
        QThread::msleep(50);
        e.select(QStringLiteral("SELECT 1"));
        finished = true;
        return 5;
    });
    get(c->close());
    EXPECT_TRUE(finished);
    EXPECT_TRUE(c->isClosed());
    EXPECT_EQ(get(std::move(slow)), 5);

    auto late = failureOf(c->run([](Executor&) {}));
    ASSERT_NE(as<BadState>(late), nullptr);
    EXPECT_EQ(messageOf(late), QStringLiteral("database is closed"));
    EXPECT_NE(as<BadState>(failureOf(c->transaction([](Executor&) { return 1; }))), nullptr);
    get(c->close());  // closing twice is fine
}

TEST_F(SqlConnection, ClosingAnUnusedConnectionNeverOpensIt)
{
    auto c = open();
    get(c->close());
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(SqlConnection, DroppingTheConnectionWithoutCloseStillFinishesQueuedJobs)
{
    auto c = open();
    auto pending = c->run([](Executor& e) {
        QThread::msleep(30);
        return e.select(QStringLiteral("SELECT 7")).size();
    });
    std::weak_ptr<Connection> weak = c;
    c.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(get(std::move(pending)), 1);
}

TEST_F(SqlConnection, TransactionsCommitOrRollBackAsAWhole)
{
    auto c = open();
    EXPECT_EQ(get(c->transaction([](Executor& e) {
                  EXPECT_TRUE(e.inTransaction());
                  e.execute(insert(kItems, {{QStringLiteral("id"), text("a")}}), {QStringLiteral("items")}, WriteKind::Insert);
                  e.execute(insert(kItems, {{QStringLiteral("id"), text("b")}}), {QStringLiteral("items")}, WriteKind::Insert);
                  return 2;
              })),
              2);
    EXPECT_EQ(count(c, QStringLiteral("items")), 2);

    auto failed = failureOf(c->transaction([](Executor& e) {
        e.execute(insert(kItems, {{QStringLiteral("id"), text("c")}}), {QStringLiteral("items")}, WriteKind::Insert);
        throw InvalidArgument(QStringLiteral("no such lane"));
    }));
    EXPECT_NE(as<InvalidArgument>(failed), nullptr);
    EXPECT_EQ(messageOf(failed), QStringLiteral("no such lane"));
    EXPECT_EQ(count(c, QStringLiteral("items")), 2);

    // A failing inner transaction is a savepoint: only its own writes go.
    get(c->transaction([](Executor& e) {
        e.execute(insert(kItems, {{QStringLiteral("id"), text("outer1")}}), {QStringLiteral("items")}, WriteKind::Insert);
        try {
            e.transaction([](Executor& inner) {
                inner.execute(insert(kItems, {{QStringLiteral("id"), text("inner")}}), {QStringLiteral("items")}, WriteKind::Insert);
                inner.execute(insert(kItems, {{QStringLiteral("id"), text("a")}}), {QStringLiteral("items")}, WriteKind::Insert);
            });
        } catch (const SqlError&) {
        }
        const int nested = e.transaction([](Executor& inner) {
            inner.execute(insert(kItems, {{QStringLiteral("id"), text("outer2")}}), {QStringLiteral("items")}, WriteKind::Insert);
            return 1;
        });
        EXPECT_EQ(nested, 1);
    }));
    const Rows ids = get(c->run([](Executor& e) { return e.select(QStringLiteral("SELECT id FROM items ORDER BY id")); }));
    QStringList got;
    for (const Row& r : ids)
        got << std::get<QString>(r.at(0));
    EXPECT_EQ(got, (QStringList{"a", "b", "outer1", "outer2"}));
}

TEST_F(SqlConnection, AJobThatLeavesATransactionOpenIsRolledBackAndFails)
{
    auto c = open();
    auto error = failureOf(c->run([](Executor& e) {
        e.exec(QStringLiteral("BEGIN"));
        e.execute(insert(kItems, {{QStringLiteral("id"), text("x")}}), {QStringLiteral("items")}, WriteKind::Insert);
    }));
    EXPECT_NE(as<BadState>(error), nullptr);
    EXPECT_EQ(count(c, QStringLiteral("items")), 0);
    EXPECT_FALSE(get(c->run([](Executor& e) { return e.inTransaction(); })));
}

TEST_F(SqlConnection, BuiltStatementsRunAndReportTheirCounts)
{
    auto c = open();
    const TableSet items{QStringLiteral("items")};
    get(c->run([&](Executor& e) {
        e.execute(upsert(kItems, {{QStringLiteral("id"), text("a")}, {QStringLiteral("title"), text("one")}, {QStringLiteral("pos"), qint64(1)}}), items, WriteKind::Insert);
        e.execute(upsert(kItems, {{QStringLiteral("id"), text("a")}, {QStringLiteral("title"), text("two")}}), items, WriteKind::Insert);
        e.execute(upsert(kItems, {{QStringLiteral("id"), text("a")}}), items, WriteKind::Insert);  // DO NOTHING
        EXPECT_EQ(e.execute(insert(kItems, {{QStringLiteral("id"), text("b")}}), items, WriteKind::Insert), 1);
        EXPECT_EQ(e.lastInsertRowId(), 2);
        EXPECT_EQ(e.execute(*update(kItems, {{QStringLiteral("pos"), qint64(9)}}, std::nullopt), items, WriteKind::UpdateOrDelete), 2);
        EXPECT_EQ(e.execute(remove(kItems, col("id") == text("nope")), items, WriteKind::UpdateOrDelete), 0);
    }));
    const Rows rows = get(c->run([](Executor& e) { return e.select(selectAll(kItems, std::nullopt, {{col("id")}})); }));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("title"), text("two"));
    EXPECT_EQ(rows[0].value("pos"), Value(qint64(9)));
    EXPECT_EQ(rows[1].value("title"), Value());
    EXPECT_EQ(rows[0].names(), (QStringList{"id", "title", "pos"}));

    const auto one = get(c->run([](Executor& e) { return e.selectOne(selectAll(kItems, col("id") == text("b"))); }));
    ASSERT_TRUE(one.has_value());
    EXPECT_FALSE(get(c->run([](Executor& e) { return e.selectOne(selectAll(kItems, col("id") == text("z"))); })).has_value());
    EXPECT_NE(as<BadState>(failureOf(c->run([](Executor& e) { return e.selectOne(selectAll(kItems, std::nullopt)); }))), nullptr);

    get(c->run([](Executor& e) { e.setUserVersion(74); }));
    EXPECT_EQ(get(c->run([](Executor& e) { return e.userVersion(); })), 74);
}

TEST_F(SqlConnection, WritesAreAnnouncedOncePerJobByTheRulesOfTheirKind)
{
    auto c = open();
    get(c->run([](Executor& e) {
        e.execute(insert(kItems, {{QStringLiteral("id"), text("a")}}), {QStringLiteral("items")}, WriteKind::Insert);
    }));
    QList<TableSet> heard;
    auto sub = c->onTablesChanged([&](const TableSet& t) { heard.append(t); });
    const TableSet items{QStringLiteral("items")};

    const struct {
        const char* name;
        std::function<Task<void>()> job;
        QList<TableSet> expected;
    } cases[] = {
        {"insert that changed nothing still counts",
         [&] { return c->run([=](Executor& e) { e.execute(QStringLiteral("INSERT OR IGNORE INTO items (id) VALUES ('a')"), {}, items, WriteKind::Insert); }); },
         {items}},
        {"update that matched nothing",
         [&] { return c->run([=](Executor& e) { e.execute(*update(kItems, {{QStringLiteral("pos"), qint64(1)}}, col("id") == text("zz")), items, WriteKind::UpdateOrDelete); }); },
         {}},
        {"update that changed a row",
         [&] { return c->run([=](Executor& e) { e.execute(*update(kItems, {{QStringLiteral("pos"), qint64(1)}}, col("id") == text("a")), items, WriteKind::UpdateOrDelete); }); },
         {items}},
        {"delete of nothing", [&] { return c->run([=](Executor& e) { e.execute(remove(kItems, col("id") == text("zz")), items, WriteKind::UpdateOrDelete); }); },
         {}},
        {"custom SQL names its tables", [&] {
             return c->run([](Executor& e) { e.execute(QStringLiteral("UPDATE items SET pos = pos WHERE 0"), {}, {QStringLiteral("items"), QStringLiteral("other")}, WriteKind::Custom); });
         },
         {TableSet{QStringLiteral("items"), QStringLiteral("other")}}},
        {"a job with several writes is one announcement", [&] {
             return c->run([=](Executor& e) {
                 e.execute(insert(kItems, {{QStringLiteral("id"), text("b")}}), items, WriteKind::Insert);
                 e.execute(QStringLiteral("INSERT INTO other (x) VALUES (1)"), {}, {QStringLiteral("other")}, WriteKind::Insert);
             });
         },
         {TableSet{QStringLiteral("items"), QStringLiteral("other")}}},
        {"a transaction is one announcement, after it ends", [&] {
             return c->transaction([=](Executor& e) {
                 e.execute(insert(kItems, {{QStringLiteral("id"), text("c")}}), items, WriteKind::Insert);
                 e.transaction([=](Executor& inner) {
                     inner.execute(QStringLiteral("INSERT INTO other (x) VALUES (2)"), {}, {QStringLiteral("other")}, WriteKind::Insert);
                 });
             });
         },
         {TableSet{QStringLiteral("items"), QStringLiteral("other")}}},
        {"a rolled-back savepoint does not count", [&] {
             return c->transaction([=](Executor& e) {
                 try {
                     e.transaction([](Executor& inner) {
                         inner.execute(QStringLiteral("INSERT INTO other (x) VALUES (3)"), {}, {QStringLiteral("other")}, WriteKind::Insert);
                         throw BadState(QStringLiteral("undo"));
                     });
                 } catch (const BadState&) {
                 }
                 e.execute(insert(kItems, {{QStringLiteral("id"), text("d")}}), items, WriteKind::Insert);
             });
         },
         {items}},
        {"a failed transaction announces nothing", [&] {
             return c->transaction([=](Executor& e) {
                 e.execute(insert(kItems, {{QStringLiteral("id"), text("e")}}), items, WriteKind::Insert);
                 throw BadState(QStringLiteral("no"));
             });
         },
         {}},
        {"a failed write announces nothing", [&] {
             return c->run([=](Executor& e) { e.execute(insert(kItems, {{QStringLiteral("id"), text("a")}}), items, WriteKind::Insert); });
         },
         {}},
        {"a plain job that fails after a write announces what it wrote", [&] {
             return c->run([=](Executor& e) {
                 e.execute(insert(kItems, {{QStringLiteral("id"), text("f")}}), items, WriteKind::Insert);
                 throw BadState(QStringLiteral("later"));
             });
         },
         {items}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        heard.clear();
        failureOf(tc.job());
        // Heard before the writer went on, without another turn of the loop.
        EXPECT_EQ(heard, tc.expected);
    }

    sub.cancel();
    heard.clear();
    get(insertItem(c, QStringLiteral("g")));
    EXPECT_TRUE(heard.isEmpty());
}

namespace {

// Everything one listener of a watched query has seen.
struct Seen {
    QList<Rows> values;
    QStringList errors;

    Subscription listen(const Stream<Rows>& s)
    {
        return s.listen([this](const Rows& r) { values.append(r); },
                        [this](std::exception_ptr e) { errors.append(describeException(e)); });
    }
    qint64 lastN() const { return std::get<qint64>(values.back().front().value("n")); }
    qint64 lastRun() const { return std::get<qint64>(values.back().front().value("run")); }
};

// One row: which run of the query this is, and how many items there are.
Statement countQuery(qint64 minPos = 0)
{
    return {QStringLiteral("SELECT tick() AS run, (SELECT count(*) FROM items WHERE pos >= ?) AS n"), {minPos}};
}

const TableSet kReadsItems{QStringLiteral("items")};

} // namespace

TEST_F(SqlConnection, WatchEmitsAtFirstListenThenAfterWritesToItsTablesOnly)
{
    auto c = open();
    auto stream = c->watch(countQuery(), kReadsItems);
    spinBriefly();
    EXPECT_EQ(opens, 0);  // nothing runs before someone listens

    Seen seen;
    auto sub = seen.listen(stream);
    ASSERT_TRUE(spinUntil([&] { return seen.values.size() == 1; }));
    EXPECT_EQ(seen.lastN(), 0);

    get(insertItem(c, QStringLiteral("a")));
    ASSERT_TRUE(spinUntil([&] { return seen.values.size() == 2; }));
    EXPECT_EQ(seen.lastN(), 1);

    get(c->run([](Executor& e) { e.execute(QStringLiteral("INSERT INTO other (x) VALUES (1)"), {}, {QStringLiteral("other")}, WriteKind::Insert); }));
    get(c->run([](Executor& e) { e.execute(*update(kItems, {{QStringLiteral("pos"), qint64(3)}}, col("id") == text("none")), kReadsItems, WriteKind::UpdateOrDelete); }));
    get(c->run([](Executor&) {}));  // any re-run would have been queued before this
    spinBriefly();
    EXPECT_EQ(seen.values.size(), 2);
    EXPECT_EQ(queryRuns, 2);
    EXPECT_TRUE(seen.errors.isEmpty());
}

TEST_F(SqlConnection, EqualWatchesShareOneRunningQueryAndLateListenersGetTheLatestAtOnce)
{
    auto c = open();
    Seen a, b, late, other;
    auto subA = a.listen(c->watch(countQuery(), kReadsItems));
    auto subB = b.listen(c->watch(countQuery(), kReadsItems));
    auto subOther = other.listen(c->watch(countQuery(5), kReadsItems));  // other arguments: its own query
    ASSERT_TRUE(spinUntil([&] { return a.values.size() == 1 && b.values.size() == 1 && other.values.size() == 1; }));
    EXPECT_EQ(queryRuns, 2);
    EXPECT_EQ(a.lastRun(), b.lastRun());

    auto subLate = late.listen(c->watch(countQuery(), kReadsItems));
    ASSERT_EQ(late.values.size(), 1);  // delivered inside listen()
    EXPECT_EQ(late.lastRun(), a.lastRun());

    get(insertItem(c, QStringLiteral("a")));
    ASSERT_TRUE(spinUntil([&] { return a.values.size() == 2 && late.values.size() == 2 && other.values.size() == 2; }));
    EXPECT_EQ(queryRuns, 4);
    EXPECT_EQ(b.values.size(), 2);
    EXPECT_EQ(late.lastN(), 1);
}

TEST_F(SqlConnection, WritesDuringARunCoalesceIntoOneMoreRunAndARunAfterThemNeedsNone)
{
    auto c = open();
    Seen seen;
    auto sub = seen.listen(c->watch(countQuery(), kReadsItems));
    ASSERT_TRUE(spinUntil([&] { return seen.values.size() == 1; }));

    std::vector<Task<qint64>> writes;
    for (int i = 0; i < 5; ++i)
        writes.push_back(insertItem(c, QStringLiteral("w%1").arg(i)));
    for (auto& w : writes)
        get(std::move(w));
    ASSERT_TRUE(spinUntil([&] { return seen.lastN() == 5; }));
    get(c->run([](Executor&) {}));
    spinBriefly();
    // The first write starts a run, queued behind the other four. It began
    // after them all, so the other four, announced while it was queued, ask
    // for no run of their own.
    EXPECT_EQ(queryRuns, 2);
    EXPECT_EQ(seen.values.size(), 2);

    // A run queued in front of four writes: one more run for the four.
    get(insertItem(c, QStringLiteral("x")));
    writes.clear();
    for (int i = 0; i < 4; ++i)
        writes.push_back(insertItem(c, QStringLiteral("y%1").arg(i)));
    for (auto& w : writes)
        get(std::move(w));
    ASSERT_TRUE(spinUntil([&] { return seen.lastN() == 10; }));
    get(c->run([](Executor&) {}));
    spinBriefly();
    EXPECT_EQ(queryRuns, 4);
    EXPECT_EQ(seen.values.size(), 4);
}

TEST_F(SqlConnection, AFailingWatchedQueryReachesItsListenersAsAnError)
{
    auto c = open();
    Seen first, late;
    auto stream = c->watch({QStringLiteral("SELECT * FROM missing_table"), {}}, {QStringLiteral("missing_table")});
    auto sub = first.listen(stream);
    ASSERT_TRUE(spinUntil([&] { return !first.errors.isEmpty(); }));
    EXPECT_TRUE(first.errors.front().contains(QStringLiteral("no such table: missing_table")));
    EXPECT_TRUE(first.values.isEmpty());
    auto subLate = late.listen(stream);
    EXPECT_EQ(late.errors, first.errors);

    // It recovers once the table exists and a write names it.
    get(c->run([](Executor& e) {
        e.exec(QStringLiteral("CREATE TABLE missing_table (v)"));
        e.markChanged({QStringLiteral("missing_table")});
    }));
    ASSERT_TRUE(spinUntil([&] { return first.values.size() == 1; }));
    EXPECT_TRUE(first.values.front().isEmpty());
}

TEST_F(SqlConnection, TheQueriesOneWriteWakesRunAsOneJobAndFailAlone)
{
    auto c = open();
    Seen all, some, broken;
    auto subAll = all.listen(c->watch(countQuery(), kReadsItems));
    auto subSome = some.listen(c->watch(countQuery(5), kReadsItems));
    // Fails only once an item exists.
    auto subBroken = broken.listen(c->watch(
        {QStringLiteral("SELECT CASE WHEN (SELECT count(*) FROM items) = 0 THEN 0 ELSE abs(-9223372036854775807 - 1) END AS n"),
         {}},
        kReadsItems));
    ASSERT_TRUE(spinUntil([&] { return all.values.size() == 1 && some.values.size() == 1 && broken.values.size() == 1; }));

    get(insertItem(c, QStringLiteral("a"), 7));
    // The write's answer comes once the runs it woke were posted: one job
    // (and the write's own, which the worker counts off just after handing
    // its answer over, may still be counted).
    EXPECT_LE(c->unfinishedJobs(), 2);
    ASSERT_TRUE(spinUntil([&] { return all.values.size() == 2 && some.values.size() == 2 && !broken.errors.isEmpty(); }));
    EXPECT_EQ(all.lastN(), 1);
    EXPECT_EQ(some.lastN(), 1);
    EXPECT_TRUE(broken.errors.front().contains(QStringLiteral("integer overflow")));

    // Each goes on after the failure.
    std::vector<Task<qint64>> writes;
    for (int i = 0; i < 4; ++i)
        writes.push_back(insertItem(c, QStringLiteral("w%1").arg(i), i * 2));
    for (auto& w : writes)
        get(std::move(w));
    ASSERT_TRUE(spinUntil([&] { return all.lastN() == 5 && some.lastN() == 2; }));
    get(c->run([](Executor&) {}));
    spinBriefly();
    // One run, behind all four writes.
    EXPECT_EQ(all.values.size(), 3);
    EXPECT_EQ(some.values.size(), 3);
    EXPECT_EQ(broken.errors.size(), 2);
}

TEST_F(SqlConnection, ABurstOfWritesGoesAheadOfTheQueryItWakesWhichThenRunsOnce)
{
    auto c = open(0, 0, 60000);
    Seen seen;
    auto sub = seen.listen(c->watch(countQuery(), kReadsItems));
    ASSERT_TRUE(spinUntil([&] { return seen.values.size() == 1; }));

    const auto insertInTransaction = [&c](const char* id) {
        return c->transaction([id](Executor& e) {
            return e.execute(insert(kItems, {{QStringLiteral("id"), text(id)}, {QStringLiteral("pos"), qint64(0)}}),
                             kReadsItems, WriteKind::Insert);
        });
    };
    std::atomic<bool> release{false};
    auto first = insertItem(c, QStringLiteral("a"));
    auto held = c->run([&release](Executor&) {
        while (!release)
            QThread::usleep(100);
    });
    get(std::move(first));  // its answer wakes the query, whose run waits behind the held job
    auto second = insertInTransaction("b");
    auto third = insertInTransaction("c");
    auto plain = c->run([](Executor&) { return 0; });  // not a transaction: keeps its place
    release = true;
    get(std::move(held));
    get(std::move(second));
    get(std::move(third));
    get(std::move(plain));
    // The run went after both writes and before the plain job, and held both
    // writes, so they asked for no run of their own.
    ASSERT_EQ(seen.values.size(), 2);
    EXPECT_EQ(seen.lastN(), 3);
    spinBriefly();
    EXPECT_EQ(queryRuns, 2);
    EXPECT_EQ(seen.values.size(), 2);

    // A write after the run still wakes it.
    get(insertInTransaction("d"));
    ASSERT_TRUE(spinUntil([&] { return seen.values.size() == 3; }));
    EXPECT_EQ(seen.lastN(), 4);
}

TEST_F(SqlConnection, AWatchStopsWhenItsLastListenerLeavesAndStartsAfreshWhenListenedAgain)
{
    auto c = open();
    auto stream = c->watch(countQuery(), kReadsItems);
    Seen seen;
    {
        auto a = seen.listen(stream);
        auto b = seen.listen(stream);
        ASSERT_TRUE(spinUntil([&] { return seen.values.size() == 2; }));
    }
    const int runsBefore = queryRuns;
    get(insertItem(c, QStringLiteral("a")));
    get(c->run([](Executor&) {}));
    spinBriefly();
    EXPECT_EQ(queryRuns, runsBefore);

    // No stale rows are replayed: the new listener waits for a fresh run.
    Seen again;
    auto sub = again.listen(stream);
    EXPECT_TRUE(again.values.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return again.values.size() == 1; }));
    EXPECT_EQ(again.lastN(), 1);
    EXPECT_EQ(queryRuns, runsBefore + 1);
}

TEST_F(SqlConnection, ALeavingListenerDropsTheResultOfARunInFlight)
{
    auto c = open();
    auto stream = c->watch(countQuery(), kReadsItems);
    Seen early;
    auto block = c->run([](Executor&) { QThread::msleep(30); });
    {
        auto sub = early.listen(stream);  // its run waits behind the slow job
    }
    Seen later;
    auto sub = later.listen(stream);
    get(std::move(block));
    ASSERT_TRUE(spinUntil([&] { return later.values.size() == 1; }));
    get(c->run([](Executor&) {}));
    spinBriefly();
    EXPECT_TRUE(early.values.isEmpty());
    EXPECT_EQ(later.values.size(), 1);
    EXPECT_EQ(later.lastRun(), 2);  // the first run's result was not delivered
}

TEST_F(SqlConnection, WatchesOnAClosedConnectionFail)
{
    auto c = open();
    get(c->close());
    Seen seen;
    auto sub = seen.listen(c->watch(countQuery(), kReadsItems));
    EXPECT_TRUE(seen.errors.isEmpty());  // never synchronously inside listen()
    ASSERT_TRUE(spinUntil([&] { return !seen.errors.isEmpty(); }));
    EXPECT_EQ(seen.errors, QStringList{QStringLiteral("database is closed")});
    EXPECT_EQ(opens, 0);
}

TEST_F(SqlConnection, AThrowingListenerLeavesTheWatchAndItsOtherListenersRunning)
{
    QStringList lines;
    auto previous = setDebugSink([&](const QString& line) { lines << line; });
    auto c = open();
    auto stream = c->watch(countQuery(), kReadsItems);
    auto broken = stream.listen([](const Rows&) { throw std::runtime_error("listener broke"); });
    Seen seen;
    auto sub = seen.listen(stream);
    const bool first = spinUntil([&] { return seen.values.size() == 1; });
    get(insertItem(c, QStringLiteral("a")));
    const bool second = spinUntil([&] { return seen.values.size() == 2; });
    get(insertItem(c, QStringLiteral("b")));
    const bool third = spinUntil([&] { return seen.values.size() == 3; });
    setDebugSink(previous);

    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(seen.lastN(), 2);
    EXPECT_EQ(lines.size(), 3);  // one line for each result the broken listener was handed
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Tavrin: ")) && line.endsWith(QStringLiteral("listener broke")))
            << line.toStdString();
    EXPECT_EQ(count(c, QStringLiteral("items")), 2);  // the connection carries on
}

TEST_F(SqlConnection, AQueryNobodyListensToLeavesTheRegistry)
{
    auto c = open();
    auto kept = c->watch(countQuery(), kReadsItems);
    EXPECT_EQ(c->watchedQueryCount(), 0);  // registered only once listened to
    {
        Seen a, b;
        auto subA = a.listen(kept);
        auto subB = b.listen(c->watch(countQuery(), kReadsItems));
        ASSERT_TRUE(spinUntil([&] { return a.values.size() == 1 && b.values.size() == 1; }));
        EXPECT_EQ(c->watchedQueryCount(), 1);
    }
    EXPECT_EQ(c->watchedQueryCount(), 0);  // though a copy of the stream is still kept

    // A timeline scrolled through many ranges, each watched for a moment.
    for (int i = 0; i < 300; ++i) {
        Seen range;
        auto sub = range.listen(c->watch(countQuery(i), kReadsItems));
        ASSERT_TRUE(spinUntil([&] { return range.values.size() == 1; }));
    }
    EXPECT_EQ(c->watchedQueryCount(), 0);
    const int runs = queryRuns;
    get(insertItem(c, QStringLiteral("a")));
    get(c->run([](Executor&) {}));
    spinBriefly();
    EXPECT_EQ(queryRuns, runs);  // no dropped query runs again

    // The kept stream starts afresh when listened to again.
    Seen again;
    auto sub = again.listen(kept);
    ASSERT_TRUE(spinUntil([&] { return again.values.size() == 1; }));
    EXPECT_EQ(again.lastN(), 1);
    EXPECT_EQ(c->watchedQueryCount(), 1);
}

TEST_F(SqlConnection, AKeptStreamListenedAgainSharesTheEqualQueryWatchedMeanwhile)
{
    auto c = open();
    auto kept = c->watch(countQuery(), kReadsItems);  // not listened to: another watch() starts its own
    Seen fresh, old;
    auto subFresh = fresh.listen(c->watch(countQuery(), kReadsItems));
    ASSERT_TRUE(spinUntil([&] { return fresh.values.size() == 1; }));
    auto subOld = old.listen(kept);
    ASSERT_EQ(old.values.size(), 1);  // the running query's latest, at once
    EXPECT_EQ(old.lastRun(), fresh.lastRun());

    get(insertItem(c, QStringLiteral("a")));
    ASSERT_TRUE(spinUntil([&] { return fresh.values.size() == 2 && old.values.size() == 2; }));
    EXPECT_EQ(old.lastRun(), fresh.lastRun());
    EXPECT_EQ(queryRuns, 2);
    EXPECT_EQ(c->watchedQueryCount(), 1);

    // The first listener leaving does not stop what the other still hears.
    subFresh.cancel();
    get(insertItem(c, QStringLiteral("b")));
    ASSERT_TRUE(spinUntil([&] { return old.values.size() == 3; }));
    EXPECT_EQ(old.lastN(), 2);
    subOld.cancel();
    EXPECT_EQ(c->watchedQueryCount(), 0);
}

TEST_F(SqlConnection, BackgroundQueriesWaitWhileHeldAndRunOnceReleased)
{
    auto c = open();
    const auto rowsOf = [](const Rows& r) { return r; };
    c->holdBackgroundRuns();
    Seen whole, window, dropped;
    auto subWhole = whole.listen(c->watch(countQuery(), kReadsItems, rowsOf, {}, true));
    auto subDropped = dropped.listen(c->watch(countQuery(7), kReadsItems, rowsOf, {}, true));
    auto subWindow = window.listen(c->watch(countQuery(1), kReadsItems, rowsOf));
    ASSERT_TRUE(spinUntil([&] { return window.values.size() == 1; }));
    // A write wakes the query on screen, not the ones held back.
    get(insertItem(c, QStringLiteral("a"), 3));
    ASSERT_TRUE(spinUntil([&] { return window.values.size() == 2; }));
    get(c->run([](Executor&) {}));
    spinBriefly();
    EXPECT_TRUE(whole.values.isEmpty());
    EXPECT_EQ(c->watchRunsBehind<decltype(rowsOf)>(countQuery()), 1);  // it owes its first list
    EXPECT_EQ(queryRuns, 2);

    subDropped.cancel();  // a query left before the release never runs
    c->releaseBackgroundRuns();
    c->releaseBackgroundRuns();
    ASSERT_TRUE(spinUntil([&] { return whole.values.size() == 1; }));
    EXPECT_EQ(whole.lastN(), 1);
    get(c->run([](Executor&) {}));
    spinBriefly();
    EXPECT_EQ(queryRuns, 3);
    EXPECT_TRUE(dropped.values.isEmpty());

    // Released, they follow writes as any other.
    get(insertItem(c, QStringLiteral("b")));
    ASSERT_TRUE(spinUntil([&] { return whole.values.size() == 2 && window.values.size() == 3; }));
    EXPECT_EQ(whole.lastN(), 2);
    EXPECT_TRUE(whole.errors.isEmpty());
}

namespace {

// A background list whose whole read is long: it holds on until a write
// issued once the read has its view finishes, or gives up after a while.
// The list tells how many rows the whole read saw, whether the write
// finished while it read, and the rowids patched in after it.
struct SlowWholeRead {
    std::shared_ptr<std::atomic<bool>> reading = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> written = std::make_shared<std::atomic<bool>>(false);

    QString readWhole(Executor& e, const Statement& s) const
    {
        const qint64 n = std::get<qint64>(e.select(s).front().at(0));
        *reading = true;
        for (int i = 0; i < 500 && !*written; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return QStringLiteral("%1 rows, %2").arg(n).arg(*written ? QStringLiteral("written meanwhile") : QStringLiteral("nothing written"));
    }
    static QString rowsOf(const WrittenRows* w)
    {
        if (!w)
            return QStringLiteral("whole");
        QList<qint64> rows(w->rows.cbegin(), w->rows.cend());
        std::sort(rows.begin(), rows.end());
        QStringList out;
        for (qint64 r : rows)
            out << QString::number(r);
        return out.join(QLatin1Char(','));
    }
    QString operator()(Executor& e, const Statement& s, const WrittenRows* w) const
    {
        return w ? QStringLiteral("patched ") + rowsOf(w) : readWhole(e, s);
    }
    std::shared_ptr<void> readAside(Executor& e, const Statement& s) const
    {
        return std::make_shared<QString>(readWhole(e, s));
    }
    QString adoptAside(Executor& e, const Statement& s, std::shared_ptr<void> aside, const WrittenRows* w) const
    {
        if (!aside)
            return readWhole(e, s);
        return *std::static_pointer_cast<QString>(aside) + QStringLiteral("; patched ") + rowsOf(w);
    }
};

} // namespace

// The first list of a background query is read beside the worker: a write
// never waits behind that whole read, and what it wrote is patched in.
TEST_F(SqlConnection, ABackgroundListIsReadBesideTheWorkerAndTheWritesMeanwhilePatchedIn)
{
    auto c = open(0, 2);
    get(c->run([](Executor& e) { e.select(QStringLiteral("PRAGMA journal_mode = WAL")); }));
    get(insertItem(c, QStringLiteral("a")));
    SlowWholeRead decode;
    const Statement counted{QStringLiteral("SELECT count(*) FROM items"), {}};
    QStringList seen;
    auto sub = c->watch(counted, kReadsItems, decode, QStringLiteral("items"), true).listen([&](const QString& v) {
        seen << v;
    });
    ASSERT_TRUE(spinUntil([&] { return bool(*decode.reading); }));
    get(insertItem(c, QStringLiteral("b")));
    *decode.written = true;
    ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen, QStringList{QStringLiteral("1 rows, written meanwhile; patched 2")});
    get(c->run([](Executor&) {}));
    spinBriefly();
    EXPECT_EQ(c->watchRunsBehind<SlowWholeRead>(counted), 0) << "the write is in the list already";

    // Later writes are patched on the worker, as for any patching list.
    get(insertItem(c, QStringLiteral("c")));
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), QStringLiteral("patched 3"));
    EXPECT_EQ(count(c, QStringLiteral("items")), 3);
}

TEST_F(SqlConnection, WatchedRowsAreDecodedOnTheWorkerOncePerRun)
{
    auto c = open();
    std::atomic<int> decodes{0};
    std::atomic<bool> onUiThread{false};
    auto* ui = QThread::currentThread();
    const auto decode = [&decodes, &onUiThread, ui](const Rows& rows) {
        ++decodes;
        if (QThread::currentThread() == ui)
            onUiThread = true;
        return std::get<qint64>(rows.front().value("n"));
    };
    QList<qint64> a, b;
    auto subA = c->watch(countQuery(), kReadsItems, decode).listen([&](qint64 n) { a.append(n); });
    auto subB = c->watch(countQuery(), kReadsItems, decode).listen([&](qint64 n) { b.append(n); });
    ASSERT_TRUE(spinUntil([&] { return a.size() == 1 && b.size() == 1; }));
    get(insertItem(c, QStringLiteral("a")));
    ASSERT_TRUE(spinUntil([&] { return a.size() == 2 && b.size() == 2; }));
    EXPECT_EQ(a, (QList<qint64>{0, 1}));
    EXPECT_EQ(b, a);
    EXPECT_EQ(decodes, 2);
    EXPECT_FALSE(onUiThread);

    // A decoder that fails reaches the listeners as an error of the stream.
    QStringList errors;
    auto subBad = c->watch(countQuery(), kReadsItems, [](const Rows&) -> qint64 {
                       throw InvalidArgument(QStringLiteral("cannot read the count"));
                   }).listen([](qint64) {}, [&](std::exception_ptr e) { errors << describeException(e); });
    ASSERT_TRUE(spinUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{QStringLiteral("cannot read the count")});
}

namespace {

// What a patching decoder is handed for each run: the rowids written since
// the run before, in order, or "whole" when they are not known.
struct TellsWrittenRows {
    QString operator()(Executor&, const Statement&, const QSet<qint64>* written) const
    {
        if (!written)
            return QStringLiteral("whole");
        QList<qint64> rows(written->cbegin(), written->cend());
        std::sort(rows.begin(), rows.end());
        QStringList out;
        for (qint64 r : rows)
            out << QString::number(r);
        return out.join(QLatin1Char(','));
    }
};

Statement setPos(const char* id, qint64 pos)
{
    return *update(kItems, {{QStringLiteral("pos"), pos}}, col("id") == text(id));
}

} // namespace

TEST_F(SqlConnection, APatchingWatchIsToldTheRowsEachWriteNamed)
{
    auto c = open();
    const TableSet reads{QStringLiteral("items"), QStringLiteral("other")};
    QStringList seen;
    auto sub = c->watch(Statement{QStringLiteral("SELECT 1"), {}}, reads, TellsWrittenRows{}, QStringLiteral("items"))
                   .listen([&](const QString& v) { seen << v; });
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back(), QStringLiteral("whole"));

    const auto job = [&c](std::function<void(Executor&)> f) { return c->run(std::move(f)); };
    const std::vector<std::tuple<const char*, std::function<void()>, QString>> steps = {
        {"insert", [&] { get(insertItem(c, QStringLiteral("a"))); }, QStringLiteral("1")},
        {"two inserts in one transaction",
         [&] {
             get(c->transaction([](Executor& e) {
                 for (const char* id : {"b", "c"})
                     e.execute(insert(kItems, {{QStringLiteral("id"), text(id)}}), {QStringLiteral("items")},
                               WriteKind::Insert);
             }));
         },
         QStringLiteral("2,3")},
        {"update", [&] { get(job([](Executor& e) { e.execute(setPos("a", 4), {QStringLiteral("items")}, WriteKind::UpdateOrDelete); })); },
         QStringLiteral("1")},
        {"delete",
         [&] {
             get(job([](Executor& e) {
                 e.execute(remove(kItems, col("id") == text("b")), {QStringLiteral("items")}, WriteKind::UpdateOrDelete);
             }));
         },
         QStringLiteral("2")},
        {"a part rolled back names only what stayed",
         [&] {
             get(c->transaction([](Executor& e) {
                 e.execute(setPos("a", 5), {QStringLiteral("items")}, WriteKind::UpdateOrDelete);
                 try {
                     e.transaction([](Executor& inner) {
                         inner.execute(setPos("c", 5), {QStringLiteral("items")}, WriteKind::UpdateOrDelete);
                         throw BadState(QStringLiteral("roll this part back"));
                     });
                 } catch (const BadState&) {
                 }
             }));
         },
         QStringLiteral("1")},
        {"tables marked by hand", [&] { get(job([](Executor& e) { e.markChanged({QStringLiteral("items")}); })); },
         QStringLiteral("whole")},
        {"a table emptied at once",
         [&] {
             get(job([](Executor& e) {
                 e.execute(QStringLiteral("DELETE FROM items"), {}, {QStringLiteral("items")}, WriteKind::Custom);
             }));
         },
         QStringLiteral("whole")},
        {"another table the query reads",
         [&] {
             get(job([](Executor& e) {
                 e.execute(QStringLiteral("INSERT INTO other (x) VALUES (1)"), {}, {QStringLiteral("other")}, WriteKind::Insert);
             }));
         },
         QStringLiteral("whole")},
        {"after a write its job did not announce",
         [&] {
             get(job([](Executor& e) { e.execute(QStringLiteral("INSERT INTO items (id) VALUES ('quiet')"), {}, {}, WriteKind::Custom); }));
             get(insertItem(c, QStringLiteral("d")));
         },
         QStringLiteral("whole")},
        {"and named again after that", [&] { get(job([](Executor& e) { e.execute(setPos("d", 1), {QStringLiteral("items")}, WriteKind::UpdateOrDelete); })); },
         QStringLiteral("2")},
    };
    for (const auto& [name, step, expected] : steps) {
        SCOPED_TRACE(name);
        const qsizetype before = seen.size();
        step();
        ASSERT_TRUE(spinUntil([&] { return seen.size() > before; }));
        get(c->run([](Executor&) {}));
        spinBriefly();
        EXPECT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back(), expected);
    }

    // Writes while a run is in flight reach the next run together.
    std::vector<Task<qint64>> writes;
    for (const char* id : {"e", "f", "g"})
        writes.push_back(insertItem(c, QString::fromLatin1(id)));
    for (auto& w : writes)
        get(std::move(w));
    get(c->run([](Executor&) {}));
    spinBriefly();
    QStringList named;
    for (const QString& v : seen.mid(qsizetype(steps.size()) + 1))
        named += v.split(u',', Qt::SkipEmptyParts);
    named.sort();
    EXPECT_EQ(named, (QStringList{"3", "4", "5"}));
}

TEST_F(SqlConnection, ARunQueuedBehindAWriteIsHandedThatWritesRows)
{
    auto c = open();
    QStringList seen;
    auto sub = c->watch(Statement{QStringLiteral("SELECT 1"), {}}, {QStringLiteral("items")}, TellsWrittenRows{},
                        QStringLiteral("items"))
                   .listen([&](const QString& v) { seen << v; });
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));

    // The run that the first write wakes is queued behind the second write,
    // so the first value after both returned must name both rows.
    auto first = insertItem(c, QStringLiteral("a"));
    auto second = insertItem(c, QStringLiteral("b"));
    get(std::move(first));
    get(std::move(second));
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen.at(1), QStringLiteral("1,2"));
    get(c->run([](Executor&) {}));
    spinBriefly();
    for (const QString& later : seen.mid(2))
        EXPECT_EQ(later, QString()) << "no row is handed twice";
}

namespace {

// The items a copy of the file alone holds, without its log: the rows whose
// pages were checkpointed.
qint64 itemsInFileAlone(const QString& path)
{
    const QString copy = path + QStringLiteral(".alone");
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + QLatin1String(suffix));
    if (!QFile::copy(path, copy))
        return -1;
    Connection::Options o;
    o.opener = [copy] { return copy; };
    auto c = Connection::create(std::move(o));
    qint64 out = -1;
    try {
        const Rows rows = get(c->run([](Executor& e) { return e.select(QStringLiteral("SELECT count(*) FROM items")); }));
        out = std::get<qint64>(rows.front().at(0));
    } catch (const std::exception&) {
    }
    get(c->close());
    return out;
}

} // namespace

namespace {

// Wraps the default file system of SQLite to note the threads that write
// pages into a main database file (not its log): a checkpoint's copying.
struct FileWrites {
    static inline sqlite3_vfs* base = nullptr;
    static inline sqlite3_vfs vfs{};
    static inline std::mutex mutex;
    static inline QByteArray watched;  // the file to note writes to
    static inline std::vector<std::thread::id> threads;

    struct File {
        sqlite3_file head;
        sqlite3_file* real;
        bool noted;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    // While set, a write to the file from any thread but this one waits
    // until it is cleared.
    static inline std::optional<std::thread::id> heldBut;
    static inline std::condition_variable released;
    static inline int held = 0;  // writes waiting so

    static int write(sqlite3_file* f, const void* data, int n, sqlite3_int64 at)
    {
        if (reinterpret_cast<File*>(f)->noted) {
            std::unique_lock lock(mutex);
            threads.push_back(std::this_thread::get_id());
            if (heldBut && *heldBut != std::this_thread::get_id()) {
                ++held;
                released.wait(lock, [] { return !heldBut; });
                --held;
            }
        }
        return real(f)->pMethods->xWrite(real(f), data, n, at);
    }
    static void hold(std::optional<std::thread::id> but)
    {
        {
            std::lock_guard lock(mutex);
            heldBut = but;
        }
        released.notify_all();
    }
    static int heldWrites()
    {
        std::lock_guard lock(mutex);
        return held;
    }
    static int close(sqlite3_file* f)
    {
        const int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
        sqlite3_free(real(f));
        return rc;
    }
    static inline const sqlite3_io_methods methods{
        3,
        &close,
        [](sqlite3_file* f, void* d, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), d, n, at); },
        &write,
        [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); },
        [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); },
        [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file* f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
        [](sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); },
        [](sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); },
        [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return real(f)->pMethods->xFetch(real(f), at, n, out); },
        [](sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); },
    };

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* file = reinterpret_cast<File*>(f);
        file->head.pMethods = nullptr;
        file->real = static_cast<sqlite3_file*>(sqlite3_malloc(base->szOsFile));
        if (!file->real)
            return SQLITE_NOMEM;
        std::memset(file->real, 0, size_t(base->szOsFile));
        const int rc = base->xOpen(base, name, file->real, flags, outFlags);
        if (rc != SQLITE_OK) {
            sqlite3_free(file->real);
            return rc;
        }
        {
            std::lock_guard lock(mutex);
            file->noted = (flags & SQLITE_OPEN_MAIN_DB) && name && QByteArray(name).endsWith(watched);
        }
        file->head.pMethods = &methods;
        return SQLITE_OK;
    }

    // The wrapper as the default while it lives.
    explicit FileWrites(const QString& path)
    {
        base = sqlite3_vfs_find(nullptr);
        vfs = *base;
        vfs.zName = "file_writes";
        vfs.szOsFile = int(sizeof(File));
        vfs.xOpen = &open;
        watched = (QStringLiteral("/") + QFileInfo(path).fileName()).toUtf8();
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FileWrites()
    {
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(base, 1);
    }
    static std::vector<std::thread::id> writers()
    {
        std::lock_guard lock(mutex);
        return threads;
    }
};

} // namespace

// A commit leaves its pages in the log; the worker copies them into the file
// once it is idle, and writes that never pause still checkpoint at the bound.
TEST_F(SqlConnection, TheLogIsCheckpointedWhenIdleAndKeptWithinItsBound)
{
    constexpr int kBound = 40;
    Connection::Options o = walItems();
    o.idleDelayMs = 500;
    o.walBoundFrames = kBound;
    auto c = Connection::create(std::move(o));
    get(insertItem(c, QStringLiteral("a")));
    ASSERT_TRUE(spinUntil([&] { return itemsInFileAlone(path()) == 1; })) << "checkpointed once idle";

    get(insertItem(c, QStringLiteral("b")));
    EXPECT_EQ(itemsInFileAlone(path()), 1) << "the commit itself leaves the file alone";
    EXPECT_TRUE(spinUntil([&] { return itemsInFileAlone(path()) == 2; }));

    // Two frames a commit (the row and its key), 400 in all, never a pause.
    for (int i = 0; i < 200; ++i)
        get(insertItem(c, QStringLiteral("c%1").arg(i)));
    const qint64 frameBytes = 4096 + 24;
    // Twice the bound, or four times while the checkpointer was copying.
    EXPECT_LE(QFileInfo(path() + QStringLiteral("-wal")).size(), 32 + (4 * kBound + 2) * frameBytes);
    EXPECT_EQ(count(c, QStringLiteral("items")), 202);
    get(c->close());
    EXPECT_EQ(itemsInFileAlone(path()), 202);
}

// One commit far past the bound: the small write queued right behind it
// does not copy the log; the checkpointer beside the worker, or the quiet
// time after them, does.
TEST_F(SqlConnection, ASmallWriteBehindALargeOneLeavesTheLogToTheQuietTime)
{
    FileWrites writes(path());
    constexpr int kBound = 40;
    Connection::Options o = walItems();
    o.idleDelayMs = 300;
    o.walBoundFrames = kBound;
    auto c = Connection::create(std::move(o));
    const std::thread::id worker = get(c->run([](Executor&) { return std::this_thread::get_id(); }));
    get(insertItem(c, QStringLiteral("a")));
    ASSERT_TRUE(spinUntil([&] { return itemsInFileAlone(path()) == 1; }));
    const auto ofWorker = [&] {
        const auto all = FileWrites::writers();
        return std::count(all.begin(), all.end(), worker);
    };
    const auto before = ofWorker();

    // Rows of 2 kB: a hundred of them fill about one and a half times the bound.
    auto large = c->run([](Executor& e) {
        return e.transaction([](Executor& t) {
            for (int i = 0; i < 100; ++i)
                t.execute(insert(kItems, {{QStringLiteral("id"), QStringLiteral("big%1").arg(i)},
                                          {QStringLiteral("title"), QString(2000, QLatin1Char('x'))},
                                          {QStringLiteral("pos"), qint64(i)}}),
                          {QStringLiteral("items")}, WriteKind::Insert);
            return true;
        });
    });
    auto small = insertItem(c, QStringLiteral("after"));
    get(std::move(large));
    get(std::move(small));
    EXPECT_GT(QFileInfo(path() + QStringLiteral("-wal")).size(), kBound * (4096 + 24));
    EXPECT_EQ(ofWorker(), before) << "neither commit copied the log";
    EXPECT_TRUE(spinUntil([&] { return itemsInFileAlone(path()) == 102; })) << "the checkpointer or the quiet time does";
    get(c->close());
}

// A log past its bound is copied back beside the worker, with no quiet time
// and no commit waiting for it; a write after a whole copy starts it afresh.
TEST_F(SqlConnection, TheLogPastItsBoundIsCopiedBesideTheWorker)
{
    FileWrites writes(path());
    constexpr int kBound = 40;
    const auto c = withLogBound(kBound);
    const std::thread::id worker = get(c->run([](Executor&) { return std::this_thread::get_id(); }));
    const auto ofWorker = [&] {
        const auto all = FileWrites::writers();
        return std::count(all.begin(), all.end(), worker);
    };
    const auto opening = ofWorker();  // the opening writes the file's header

    // The opening leaves three frames in the log (the header page, the table
    // and its key), then two a commit: the 19th passes the bound, and 25 do not
    // pass it twice over. A copy that runs before the 20th holds 19 items.
    for (int i = 0; i < 25; ++i)
        get(insertItem(c, QStringLiteral("a%1").arg(i)));
    EXPECT_TRUE(spinUntil([&] { return itemsInFileAlone(path()) >= 19; })) << "copied back with no quiet time";
    EXPECT_EQ(ofWorker(), opening) << "the worker copied the log";

    // Started afresh after a whole copy, the log stays within its bound.
    for (int i = 0; i < 5; ++i)
        get(insertItem(c, QStringLiteral("b%1").arg(i)));
    EXPECT_LE(QFileInfo(path() + QStringLiteral("-wal")).size(), 32 + (2 * kBound + 2) * (4096 + 24));
    get(c->close());
    EXPECT_EQ(itemsInFileAlone(path()), 30);
}

// While the checkpointer's copy is held up (a slow disk), commits that take
// the log past twice its bound, short of four times, do not wait for it: the
// worker neither copies beside it nor stops, and the held copy brings the
// log back afterwards.
TEST_F(SqlConnection, CommitsPastTwiceTheBoundDoNotWaitForTheCheckpointersCopy)
{
    FileWrites writes(path());
    constexpr int kBound = 40;
    const auto c = withLogBound(kBound);
    const std::thread::id worker = get(c->run([](Executor&) { return std::this_thread::get_id(); }));
    FileWrites::hold(worker);
    // A guard: should a commit wait for the copy, the test ends by failing
    // rather than never.
    std::atomic<bool> done{false};
    std::thread guard([&] {
        for (int i = 0; i < 1000 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        FileWrites::hold(std::nullopt);
    });
    // Three frames at the opening, then two a commit: 75 pass twice the
    // bound and stay short of four times.
    for (int i = 0; i < 75; ++i)
        get(insertItem(c, QStringLiteral("a%1").arg(i)));
    const bool stillHeld = FileWrites::heldWrites() > 0;
    done = true;
    guard.join();
    EXPECT_TRUE(stillHeld) << "every commit returned while the checkpointer's copy was held";
    EXPECT_TRUE(spinUntil([&] { return itemsInFileAlone(path()) == 75; })) << "the held copy brings the log back";
    get(c->close());
    EXPECT_EQ(itemsInFileAlone(path()), 75);
}

// With a threshold, a quiet moment leaves a short log alone (a checkpoint
// syncs the file), and copies it back once the log holds that many pages.
TEST_F(SqlConnection, AQuietCheckpointWaitsForTheLogToHoldItsThreshold)
{
    Connection::Options o = walItems();
    o.idleDelayMs = 50;
    o.walBoundFrames = 1000;
    o.idleCheckpointFrames = 20;
    auto c = Connection::create(std::move(o));
    get(insertItem(c, QStringLiteral("a")));
    ASSERT_TRUE(spinUntil([&] { return itemsInFileAlone(path()) == 1; })) << "the log of the opening is copied back";

    get(insertItem(c, QStringLiteral("b")));
    spinBriefly();
    QThread::msleep(300);
    spinBriefly();
    EXPECT_EQ(itemsInFileAlone(path()), 1) << "two pages of log stay in it, idle or not";

    // Two frames a commit: the threshold is passed within a dozen more.
    for (int i = 0; i < 12; ++i)
        get(insertItem(c, QStringLiteral("c%1").arg(i)));
    EXPECT_TRUE(spinUntil([&] { return itemsInFileAlone(path()) == 14; }));
    get(c->close());
}

// Quiet-time work runs in the gaps between jobs, in front of one that waits
// only once a share is long overdue (a queue that never empties); a share
// hears when a job comes.
TEST_F(SqlConnection, IdleSharesRunInFrontOfAWaitingJobOnlyWhenLongOverdue)
{
    std::atomic<int> shares{0};
    std::atomic<bool> sawAJobWaiting{false};
    Connection::Options o;
    o.opener = [this] { return path(); };
    o.setup = [](Executor& e) { e.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, title TEXT, pos INTEGER);")); };
    o.idleWork = [&](Executor&, const std::function<bool()>& jobWaiting) {
        ++shares;
        // Long enough for the test to queue a job meanwhile.
        for (int i = 0; i < 200 && !jobWaiting(); ++i)
            QThread::msleep(5);
        sawAJobWaiting = sawAJobWaiting || jobWaiting();
        return true; // always more: shares follow one another while idle
    };
    auto c = Connection::create(std::move(o));
    get(insertItem(c, QStringLiteral("a")));

    // A job past the time a share is due, though not long past, with one
    // queued behind it.
    const auto longJob = [&](int ms) {
        auto slow = c->run([&shares, ms](Executor&) {
            const int atStart = shares.load();
            QThread::msleep(ms);
            return atStart;
        });
        auto behind = c->run([&shares](Executor&) { return shares.load(); });
        const int atSlowStart = get(std::move(slow));
        return get(std::move(behind)) - atSlowStart;
    };
    EXPECT_EQ(longJob(150), 0) << "no share ran between the job and the one waiting behind it";

    // Left alone, shares run; a job that comes cuts the running one short.
    ASSERT_TRUE(spinUntil([&] { return shares.load() > 0; }));
    get(insertItem(c, QStringLiteral("b")));
    EXPECT_TRUE(sawAJobWaiting.load());

    // Long overdue, one runs in front of the waiting job.
    EXPECT_EQ(longJob(900), 1);
    get(c->close());
}

TEST_F(SqlConnection, TransactionsQueuedTogetherShareACommitAndFailAlone)
{
    auto c = open();
    get(insertItem(c, QStringLiteral("first")));  // the file is open, so the rest may be grouped
    QStringList announced;
    auto sub = c->onTablesChanged([&](const TableSet& tables) {
        if (tables.contains(QStringLiteral("items")))
            announced << QStringLiteral("items");
    });
    std::vector<Task<qint64>> jobs;
    for (int i = 0; i < 6; ++i) {
        jobs.push_back(c->transaction([i](Executor& e) {
            e.execute(insert(kItems, {{QStringLiteral("id"), QStringLiteral("t%1").arg(i)}}), {QStringLiteral("items")},
                      WriteKind::Insert);
            if (i == 2)
                throw BadState(QStringLiteral("this one fails"));
            return qint64(i);
        }));
    }
    QStringList outcomes;
    for (auto& job : jobs) {
        try {
            outcomes << QString::number(get(std::move(job)));
        } catch (const BadState& e) {
            outcomes << e.message();
        }
    }
    EXPECT_EQ(outcomes, (QStringList{"0", "1", "this one fails", "3", "4", "5"}));
    const Rows ids = get(c->run([](Executor& e) { return e.select(QStringLiteral("SELECT id FROM items ORDER BY id")); }));
    QStringList stored;
    for (const Row& r : ids)
        stored << std::get<QString>(r.at(0));
    EXPECT_EQ(stored, (QStringList{"first", "t0", "t1", "t3", "t4", "t5"})) << "only the failing one rolled back";
    EXPECT_EQ(announced.size(), 5) << "each committed one is announced, the failed one not";
}

namespace {

// The rows of shares of items by pos, each share's in its own list.
using ShareRows = std::vector<QList<qint64>>;

ShareRows readInShares(Executor& e, int shares, std::set<std::thread::id>* threads = nullptr)
{
    QList<Statement> statements;
    for (int i = 0; i < shares; ++i)
        statements.append({QStringLiteral("SELECT pos FROM items WHERE pos % ? = ? ORDER BY pos"), {qint64(shares), qint64(i)}});
    ShareRows out(shares);
    std::mutex mutex;
    e.forEachRowInShares(statements, [&](int share, const Row& row) {
        out[share].append(std::get<qint64>(row.at(0)));
        if (threads) {
            std::lock_guard lock(mutex);
            threads->insert(std::this_thread::get_id());
        }
    });
    return out;
}

ShareRows expectedShares(int shares, qint64 rows)
{
    ShareRows out(shares);
    for (qint64 pos = 0; pos < rows; ++pos)
        out[pos % shares].append(pos);
    return out;
}

} // namespace

// With read connections or without, in a transaction (whose writes only the
// worker sees) or not, every share reads what the job would read now: the
// job's own writes, and another connection's commit from before the call.
TEST_F(SqlConnection, ReadsInSharesSeeWhatTheJobWouldReadNow)
{
    for (const int readers : {0, 4}) {
        for (const bool inTransaction : {false, true}) {
            SCOPED_TRACE(testing::Message() << readers << " readers" << (inTransaction ? ", in a transaction" : ""));
            QFile::remove(path());
            auto c = open(readers);
            get(c->run([](Executor& e) {
                e.select(QStringLiteral("PRAGMA journal_mode = WAL"));
                e.exec(QStringLiteral("DELETE FROM items"));
                for (int pos = 0; pos < 500; ++pos)
                    e.execute(QStringLiteral("INSERT INTO items (id, pos) VALUES (?, ?)"), {QString::number(pos), qint64(pos)},
                              {QStringLiteral("items")}, WriteKind::Insert);
            }));
            const auto job = [](Executor& e) {
                e.execute(QStringLiteral("INSERT INTO items (id, pos) VALUES ('new', (SELECT max(pos) + 1 FROM items))"), {},
                          {QStringLiteral("items")}, WriteKind::Insert);
                return readInShares(e, 7);
            };
            EXPECT_EQ(inTransaction ? get(c->transaction(job)) : get(c->run(job)), expectedShares(7, 501));

            // Another connection writes between jobs; the read connections
            // took no view of the file that outlives a call.
            auto other = open();
            EXPECT_EQ(get(insertItem(other, QStringLiteral("other"), 501)), 1);
            get(other->close());
            EXPECT_EQ(get(c->run([](Executor& e) { return readInShares(e, 7); })), expectedShares(7, 502));
            get(c->close());
        }
    }
}

// The read connections open at the first reads in shares, the worker and
// the pool step shares at once, a failing share fails the call, and closing
// the database closes them too.
TEST_F(SqlConnection, ReadConnectionsOpenWhenFirstUsedShareTheWorkAndCloseWithTheDatabase)
{
    auto c = open(3);
    get(c->run([](Executor& e) {
        e.select(QStringLiteral("PRAGMA journal_mode = WAL"));
        for (int pos = 0; pos < 2000; ++pos)
            e.execute(QStringLiteral("INSERT INTO items (id, pos) VALUES (?, ?)"), {QString::number(pos), qint64(pos)},
                      {QStringLiteral("items")}, WriteKind::Insert);
    }));
    EXPECT_EQ(readerSetups, 0);
    EXPECT_EQ(get(c->run([](Executor& e) { return readInShares(e, 1); })), expectedShares(1, 2000)) << "one share reads alone";
    EXPECT_EQ(readerSetups, 0);

    // The pool may be slow to start, so some call has to show more than one
    // thread; every call gives the whole result.
    bool spread = false;
    for (int attempt = 0; attempt < 50 && !spread; ++attempt) {
        const auto [rows, threads] = get(c->run([](Executor& e) {
            std::set<std::thread::id> threads;
            ShareRows rows = readInShares(e, 40, &threads);
            return std::pair{rows, threads};
        }));
        ASSERT_EQ(rows, expectedShares(40, 2000));
        spread = threads.size() > 1;
    }
    EXPECT_TRUE(spread);
    EXPECT_EQ(readerSetups, 3);

    const auto failure = failureOf(c->run([](Executor& e) {
        QList<Statement> statements(8, Statement{QStringLiteral("SELECT pos FROM items"), {}});
        e.forEachRowInShares(statements, [](int share, const Row& row) {
            if (share == 5 && std::get<qint64>(row.at(0)) == 100)
                throw InvalidArgument(QStringLiteral("share five fails"));
        });
    }));
    EXPECT_EQ(messageOf(failure), QStringLiteral("share five fails"));
    // Nothing is left holding a view of the file: a write and reads go on.
    EXPECT_EQ(get(insertItem(c, QStringLiteral("after"), 2000)), 1);
    EXPECT_EQ(get(c->run([](Executor& e) { return readInShares(e, 5); })), expectedShares(5, 2001));

    // Once closed, no connection is left on the file: it can leave the log.
    get(c->close());
    auto other = open();
    const Rows mode = get(other->run([](Executor& e) { return e.select(QStringLiteral("PRAGMA journal_mode = DELETE")); }));
    EXPECT_EQ(mode.front().at(0), text("delete"));
    get(other->close());
}

namespace {

QString titleIn(Executor& e, const char* id)
{
    const Rows rows = e.select(QStringLiteral("SELECT title FROM items WHERE id = ?"), {text(id)});
    return rows.isEmpty() ? QString() : std::get<QString>(rows.front().at(0));
}

Task<void> setTitle(std::shared_ptr<Connection> c, QString id, QString title)
{
    co_await c->run([id, title](Executor& e) {
        e.execute(QStringLiteral("UPDATE items SET title = ? WHERE id = ?"), {title, id}, {QStringLiteral("items")},
                  WriteKind::UpdateOrDelete);
    });
}

} // namespace

// A session's jobs run off the worker, all on the state the first one saw:
// a write committed meanwhile shows to sessions begun after it, and to this
// one's jobs once it ended (they run on the worker then).
TEST_F(SqlConnection, AReadSessionSeesOneCommittedStateBesideTheWorker)
{
    auto c = open(0, 4);
    EXPECT_FALSE(c->beginReading()->reading()) << "the file is not open yet";
    get(c->run([](Executor& e) {
        e.select(QStringLiteral("PRAGMA journal_mode = WAL"));
        e.exec(QStringLiteral("INSERT INTO items (id, title) VALUES ('a', 'before')"));
    }));
    const auto session = c->beginReading();
    ASSERT_TRUE(session->reading());
    EXPECT_EQ(get(session->run([](Executor& e) { return titleIn(e, "a"); })), QStringLiteral("before"));

    // A session's job runs while the worker is held by a long one.
    std::atomic<bool> release{false};
    auto longJob = c->run([&release](Executor&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    bool sideBySide = false;
    auto beside = [](std::shared_ptr<ReadSession> s, bool* seen, std::atomic<bool>* release) -> Task<void> {
        co_await s->run([](Executor& e) { return titleIn(e, "a"); });
        *seen = !*release;
        *release = true;
    }(session, &sideBySide, &release);
    EXPECT_EQ(get(std::move(longJob)), 0);
    EXPECT_TRUE(sideBySide);

    get(setTitle(c, QStringLiteral("a"), QStringLiteral("after")));
    EXPECT_EQ(get(session->run([](Executor& e) { return titleIn(e, "a"); })), QStringLiteral("before"));
    const auto later = c->beginReading();
    EXPECT_EQ(get(later->run([](Executor& e) { return titleIn(e, "a"); })), QStringLiteral("after"));
    session->end();
    EXPECT_FALSE(session->reading());
    EXPECT_EQ(get(session->run([](Executor& e) { return titleIn(e, "a"); })), QStringLiteral("after"));
    get(c->close());
}

// What a read connection cannot run goes to the worker with the same body:
// a write, and a statement its hook sends there; a session beyond the count
// of connections, and one on a closed database, never get a connection.
TEST_F(SqlConnection, AReadSessionHandsTheWorkerWhatOnlyItCanRun)
{
    auto c = open(0, 2);
    get(c->run([](Executor& e) {
        e.select(QStringLiteral("PRAGMA journal_mode = WAL"));
        e.exec(QStringLiteral("INSERT INTO other (x) VALUES (7)"));
    }));
    const auto session = c->beginReading();
    ASSERT_TRUE(session->reading());
    const auto worker = get(c->run([](Executor&) { return std::this_thread::get_id(); }));

    TableSet announced;
    const Subscription heard = c->onTablesChanged([&announced](const TableSet& t) { announced.unite(t); });
    const auto written = get(session->run([](Executor& e) {
        e.execute(QStringLiteral("INSERT INTO items (id, title) VALUES ('w', 'written')"), {}, {QStringLiteral("items")},
                  WriteKind::Insert);
        return std::this_thread::get_id();
    }));
    EXPECT_EQ(written, worker);
    EXPECT_TRUE(announced.contains(QStringLiteral("items")));
    EXPECT_EQ(count(c, QStringLiteral("items")), 1);

    const auto [x, onThread] = get(session->run([](Executor& e) {
        return std::pair{std::get<qint64>(e.select(QStringLiteral("SELECT x FROM other")).front().at(0)),
                         std::this_thread::get_id()};
    }));
    EXPECT_EQ(x, 7);
    EXPECT_EQ(onThread, worker);
    const auto plain = get(session->run([](Executor&) { return std::this_thread::get_id(); }));
    EXPECT_NE(plain, worker);

    // A failure of the job itself is the caller's, as on the worker.
    const auto failure = failureOf(session->run([](Executor& e) { return e.select(QStringLiteral("SELECT nope FROM items")); }));
    ASSERT_NE(as<SqlError>(failure), nullptr);
    EXPECT_TRUE(messageOf(failure).contains(QStringLiteral("nope")));

    const auto second = c->beginReading();
    EXPECT_TRUE(second->reading());
    const auto third = c->beginReading();
    EXPECT_FALSE(third->reading()) << "two connections, two sessions";
    EXPECT_EQ(get(third->run([](Executor& e) { return titleIn(e, "w"); })), QStringLiteral("written"));
    second->end();
    // The place comes back once the end has run on the session's thread.
    bool placeBack = false;
    spinUntil([&] { return placeBack = placeBack || c->beginReading()->reading(); });
    EXPECT_TRUE(placeBack) << "an ended session gives its place back";

    get(c->close());
    EXPECT_FALSE(c->beginReading()->reading());
    const auto closed = failureOf(session->run([](Executor& e) { return titleIn(e, "w"); }));
    EXPECT_EQ(messageOf(closed), QStringLiteral("database is closed"));
}

// A read of what the worker keeps up lazily: the worker only does that work,
// the read runs on the session's own connection on the state right after it,
// and a write meanwhile waits for none of the read.
TEST_F(SqlConnection, AReadSessionHasTheWorkerCatchUpAndStillReadsBesideIt)
{
    Connection::Options o;
    o.readSessions = 2;
    o.opener = [this] { return path(); };
    o.setup = [](Executor& e) {
        e.select(QStringLiteral("PRAGMA journal_mode = WAL"));
        e.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, title TEXT, pos INTEGER);"
                              "CREATE TABLE IF NOT EXISTS pending (x); CREATE TABLE IF NOT EXISTS lazy (x)"));
        e.setReadHook(QStringLiteral("lazy"), [](Executor& w) {
            w.exec(QStringLiteral("INSERT INTO lazy SELECT x FROM pending; DELETE FROM pending"));
        });
    };
    o.readSessionSetup = [](Executor& e) {
        e.setReadHook(QStringLiteral("lazy"), [](Executor& r) {
            if (!r.select(QStringLiteral("SELECT 1 FROM pending LIMIT 1")).isEmpty())
                throw NeedsWorker();
        });
    };
    auto c = Connection::create(std::move(o));
    const auto addPending = [&c](int x) {
        get(c->run([x](Executor& e) {
            e.execute(QStringLiteral("INSERT INTO pending (x) VALUES (?)"), {qint64(x)}, {QStringLiteral("pending")},
                      WriteKind::Insert);
        }));
    };
    const auto worker = get(c->run([](Executor& e) {
        e.exec(QStringLiteral("INSERT INTO items (id, title) VALUES ('a', 'before')"));
        return std::this_thread::get_id();
    }));
    addPending(1);
    addPending(2);

    struct Seen {
        qint64 lazy = 0, pending = -1;
        QString titleAfterWrite;
        std::thread::id thread;
    };
    const auto countOf = [](Executor& e, const char* table) {
        return std::get<qint64>(e.select(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).front().at(0));
    };
    std::atomic<bool> reading{false}, release{false};
    const auto session = c->beginReading();
    ASSERT_TRUE(session->reading());
    std::optional<Seen> seen;
    std::exception_ptr error;
    bool done = false;
    auto runner = settle(session->run([&](Executor& e) {
        Seen s;
        s.lazy = countOf(e, "lazy");
        s.pending = countOf(e, "pending");
        s.thread = std::this_thread::get_id();
        reading = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.titleAfterWrite = titleIn(e, "a");
        return s;
    }), &seen, &error, &done);
    ASSERT_TRUE(spinUntil([&] { return reading.load(); }));

    // The worker is free: a write, and one more row for the lazy table, land
    // while the read still holds its state.
    bool wrote = false;
    try {
        get(setTitle(c, QStringLiteral("a"), QStringLiteral("after")));
        addPending(3);
        wrote = !release;
    } catch (...) {
    }
    release = true;
    ASSERT_TRUE(spinUntil([&] { return done; }));
    if (error)
        std::rethrow_exception(error);
    EXPECT_TRUE(wrote) << "a write waited for a read on a session's connection";
    EXPECT_EQ(seen->lazy, 2) << "the read saw the lazy table before the worker's work";
    EXPECT_EQ(seen->pending, 0);
    EXPECT_NE(seen->thread, worker);
    EXPECT_EQ(seen->titleAfterWrite, QStringLiteral("before")) << "one state for the whole read";

    // Behind again: the next session's read catches up the same way.
    const auto later = c->beginReading();
    const auto [lazy, thread] = get(later->run([&](Executor& e) { return std::pair{countOf(e, "lazy"), std::this_thread::get_id()}; }));
    EXPECT_EQ(lazy, 3);
    EXPECT_NE(thread, worker);
    session->end();
    later->end();
    get(c->close());
}

#if defined(__GLIBC__)
// A long list dies on the worker as many small blocks, which glibc keeps
// unmerged until a large allocation; the worker merges them right away, so
// that the next job does not. Counted on a thread of its own, whose blocks
// only it frees.
TEST(SettleFreedMemory, MergesTheSmallBlocksFreedOnThisThread)
{
    constexpr std::size_t kBlocks = 50000;
    std::size_t before = 0, freed = 0, settled = 0;
    std::thread([&] {
        std::vector<void*> blocks(kBlocks);
        for (void*& b : blocks)
            b = std::malloc(48);
        before = mallinfo2().smblks;
        for (void* b : blocks)
            std::free(b);
        freed = mallinfo2().smblks;
        sql::detail::settleFreedMemory();
        settled = mallinfo2().smblks;
    }).join();
    if (freed < before + kBlocks / 2)
        GTEST_SKIP() << "this allocator merges small blocks as they are freed";
    EXPECT_LT(settled, before + kBlocks / 100);
}

namespace {

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * qint64(sysconf(_SC_PAGESIZE)) : -1;
}

} // namespace

// Freed space between live blocks stays resident until it is trimmed: once
// the worker falls quiet after a write, it is given back to the system.
TEST_F(SqlConnection, FreedMemoryIsGivenBackOnceTheWorkerFallsQuiet)
{
    auto c = Connection::create(walItems());
    get(insertItem(c, QStringLiteral("a")));
    ASSERT_TRUE(spinUntil([&] { return c->workerQuiet(); }));
    // 96 MiB of 2 KiB blocks on a thread of its own, one in 64 kept (and the
    // last, so the heap cannot merely shrink from its end).
    constexpr std::size_t kBlocks = 48 * 1024;
    std::vector<void*> kept;
    qint64 held = 0;
    const std::size_t freeBefore = mallinfo2().fordblks;
    std::thread([&] {
        std::vector<void*> blocks(kBlocks);
        for (void*& b : blocks) {
            b = std::malloc(2048);
            std::memset(b, 1, 2048);
        }
        for (std::size_t i = 0; i < kBlocks; ++i) {
            if (i % 64 == 0 || i + 1 == kBlocks)
                kept.push_back(blocks[i]);
            else
                std::free(blocks[i]);
        }
    }).join();
    if (mallinfo2().fordblks < freeBefore + (48u << 20)) {
        for (void* b : kept)
            std::free(b);
        GTEST_SKIP() << "this allocator keeps freed blocks outside glibc's heaps";
    }
    held = residentBytes();
    ASSERT_GT(held, 0);

    get(insertItem(c, QStringLiteral("b")));
    EXPECT_TRUE(spinUntil([&] { return residentBytes() < held - 48 * 1024 * 1024; }, 8000))
        << "resident " << held / 1048576 << " MiB, now " << residentBytes() / 1048576 << " MiB";
    for (void* b : kept)
        std::free(b);
    get(c->close());
}
#endif

// A write transaction that reads before it writes holds the write lock from
// its start: another writer arriving meanwhile waits or gives up, and the
// transaction never fails on a snapshot another connection overtook.
TEST_F(SqlConnection, AnotherWriterCannotOvertakeAWriteTransactionThatReadsFirst)
{
    auto c = open();
    get(insertItem(c, QStringLiteral("a")));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(other, 50);
    int otherWrite = SQLITE_OK;
    EXPECT_EQ(get(c->transaction([&](Executor& e) {
                  const Rows before = e.select(QStringLiteral("SELECT count(*) FROM items"));
                  otherWrite = sqlite3_exec(other, "INSERT INTO items (id) VALUES ('elsewhere')", nullptr, nullptr, nullptr);
                  e.execute(insert(kItems, {{QStringLiteral("id"), text("b")}}), {QStringLiteral("items")}, WriteKind::Insert);
                  return std::get<qint64>(before.front().at(0));
              })),
              1);
    EXPECT_EQ(otherWrite, SQLITE_BUSY);
    sqlite3_close(other);
    EXPECT_EQ(count(c, QStringLiteral("items")), 2);
}
