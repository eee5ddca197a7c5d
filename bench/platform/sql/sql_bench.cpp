// The access layer against raw sqlite3 calls on the same data, and how still
// the UI thread stays while a long query runs on the worker.
#include "bench_support.h"
#include "platform/sql/connection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <memory>

using namespace tavrin;
using namespace tavrin::sql;

namespace {

constexpr int kRows = 10000;

TableInfo wideTable()
{
    // The column list starts with id and gets c1 to c19 appended, so an index equals the number in
    // the name: columns[7] is c7. rowsToWrite() depends on that.
    TableInfo t{QStringLiteral("wide"), {QStringLiteral("id")}, {QStringLiteral("id")}};
    for (int c = 1; c < 20; ++c)
        t.columns << QStringLiteral("c%1").arg(c);
    return t;
}

// Both fixtures create their table from this text, so the two sides share one schema. The names
// must match wideTable(), and the types follow the value groups in rowsToWrite().
const char* kCreate =
    "CREATE TABLE IF NOT EXISTS wide (id TEXT NOT NULL, c1 TEXT, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT,"
    " c7 INTEGER, c8 INTEGER, c9 INTEGER, c10 INTEGER, c11 INTEGER, c12 INTEGER, c13 REAL, c14 REAL, c15 REAL,"
    " c16 REAL, c17 TEXT, c18 TEXT, c19 TEXT, PRIMARY KEY (id))";

// The same 10,000 change sets for both sides.
const QList<ColumnValues>& rowsToWrite()
{
    static const QList<ColumnValues> rows = [] {
        const TableInfo t = wideTable();
        QList<ColumnValues> out;
        out.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            ColumnValues r;
            r.append({t.columns[0], QStringLiteral("row-%1").arg(i)});
            for (int c = 1; c <= 6; ++c)
                r.append({t.columns[c], QStringLiteral("text value %1 of column %2 with some length").arg(i).arg(c)});
            // The value types follow the schema: the cast makes these qint64 for the INTEGER
            // columns, and the division by a double below fills the REAL ones.
            for (int c = 7; c <= 12; ++c)
                r.append({t.columns[c], qint64(i) * c});
            for (int c = 13; c <= 16; ++c)
                r.append({t.columns[c], i / double(c)});
            // Every third row, starting with row 0, has NULL in all three of these columns, so the
            // null path is measured too.
            for (int c = 17; c <= 19; ++c)
                r.append({t.columns[c], (i % 3) ? Value(QStringLiteral("n%1").arg(i)) : Value()});
            out.append(r);
        }
        return out;
    }();
    return rows;
}

struct LayerFixture {
    // Declared before the connection, so it is destroyed after it: the files are removed once
    // nothing holds them.
    QTemporaryDir dir;
    std::shared_ptr<Connection> connection;
    LayerFixture()
    {
        Connection::Options o;
        // The path is captured by value, so the opener does not depend on the fixture when it is
        // called.
        o.opener = [path = dir.filePath(QStringLiteral("layer.sqlite"))] { return path; };
        o.setup = [](Executor& e) {
            e.exec(QString::fromUtf8(kCreate));
            e.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        };
        connection = Connection::create(std::move(o));
    }
    // Waits until the close has finished, because the directory is deleted right after this body.
    ~LayerFixture() { QCoro::waitFor(connection->close()); }
};

struct RawFixture {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    RawFixture()
    {
        sqlite3_open_v2(dir.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    }
    ~RawFixture() { sqlite3_close_v2(db); }
};

void layerWrite(Connection& c)
{
    const TableInfo table = wideTable();
    const auto& rows = rowsToWrite();
    // The lambda refers to locals of this function, which is fine only because waitFor() does not
    // return before the transaction is over.
    QCoro::waitFor(c.transaction([&](Executor& e) {
        // Empties the table first, so each pass inserts the same 10,000 ids without breaking the
        // primary key.
        e.execute(QStringLiteral("DELETE FROM wide"), {}, {QStringLiteral("wide")}, WriteKind::Custom);
        for (const ColumnValues& r : rows)
            e.execute(insert(table, r), {QStringLiteral("wide")}, WriteKind::Insert);
    }));
}

// Binds by the type held in the variant; anything that is not an integer, a double or a string
// becomes NULL. SQLITE_TRANSIENT makes SQLite copy the text, so keep can be overwritten by the
// next parameter.
void rawBind(sqlite3_stmt* st, int p, const Value& v, QByteArray& keep)
{
    if (auto n = std::get_if<qint64>(&v)) {
        sqlite3_bind_int64(st, p, *n);
    } else if (auto d = std::get_if<double>(&v)) {
        sqlite3_bind_double(st, p, *d);
    } else if (auto s = std::get_if<QString>(&v)) {
        keep = s->toUtf8();
        sqlite3_bind_text(st, p, keep.constData(), int(keep.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(st, p);
    }
}

void rawWrite(sqlite3* db)
{
    const auto& rows = rowsToWrite();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM wide", nullptr, nullptr, nullptr);
    // One statement serves all rows, since each row lists the same 20 columns in the same order.
    // The layer side calls insert() anew for each row.
    const QByteArray sql = insert(wideTable(), rows.front()).sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v3(db, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    QByteArray keep;
    for (const ColumnValues& r : rows) {
        // SQLite numbers parameters from 1, hence i + 1.
        for (int i = 0; i < r.size(); ++i)
            rawBind(st, i + 1, r[i].second, keep);
        sqlite3_step(st);
        // A stepped statement must be reset before it takes new values. Old bindings survive the
        // reset, but each row binds all 20 again.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// The cost of building the statements alone.
void BM_BuildInsert10k(benchmark::State& state)
{
    const TableInfo table = wideTable();
    const auto& rows = rowsToWrite();
    for (auto _ : state)
        for (const ColumnValues& r : rows)
            benchmark::DoNotOptimize(insert(table, r));
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BuildInsert10k)->Unit(benchmark::kMillisecond);

void BM_LayerWrite10k(benchmark::State& state)
{
    LayerFixture f;
    for (auto _ : state)
        layerWrite(*f.connection);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LayerWrite10k)->Unit(benchmark::kMillisecond);

void BM_RawWrite10k(benchmark::State& state)
{
    RawFixture f;
    for (auto _ : state)
        rawWrite(f.db);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawWrite10k)->Unit(benchmark::kMillisecond);

void BM_LayerRead10k(benchmark::State& state)
{
    LayerFixture f;
    layerWrite(*f.connection);
    const Statement all = selectAll(wideTable(), std::nullopt);
    for (auto _ : state) {
        // The time covers the query and the wait for its rows to arrive on the calling thread.
        Rows rows = QCoro::waitFor(f.connection->run([&](Executor& e) { return e.select(all); }));
        // Read every value back on the UI thread, as a caller would.
        qint64 sum = 0;
        // Adds up the type index of each value, not its content: enough to visit all of them and
        // keep the compiler from dropping the read.
        for (const Row& r : rows)
            for (const Value& v : r.values())
                sum += qint64(v.index());
        benchmark::DoNotOptimize(sum);
        if (rows.size() != kRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LayerRead10k)->Unit(benchmark::kMillisecond);

// The raw side turns values into the same Qt types, so that the difference
// is the layer itself and not the cost of QString.
void BM_RawRead10k(benchmark::State& state)
{
    RawFixture f;
    rawWrite(f.db);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v3(f.db, "SELECT * FROM \"wide\"", -1, 0, &st, nullptr);
        const int n = sqlite3_column_count(st);
        std::vector<Value> values;
        // Room for 10,000 * 20 = 200,000 values, so the list does not grow while rows are being
        // read.
        values.reserve(size_t(kRows) * n);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: values.emplace_back(qint64(sqlite3_column_int64(st, c))); break;
                case SQLITE_FLOAT: values.emplace_back(sqlite3_column_double(st, c)); break;
                // SQLite's text pointer is valid only until the next step, so the text is turned
                // into a QString at once.
                case SQLITE_TEXT:
                    values.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                          sqlite3_column_bytes(st, c)));
                    break;
                // Reached by the NULLs in c17 to c19.
                default: values.emplace_back(std::monostate{});
                }
            }
        }
        sqlite3_finalize(st);
        qint64 sum = 0;
        for (const Value& v : values)
            sum += qint64(v.index());
        benchmark::DoNotOptimize(sum);
        if (values.size() != size_t(kRows) * n)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawRead10k)->Unit(benchmark::kMillisecond);

// A recursive CTE sized to take about half a second.
QString slowQuery(qint64 steps)
{
    // The sum forces all steps to be worked out but returns a single row, so the time goes into
    // the query and not into handing over results.
    return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                          "SELECT sum(x) AS s FROM c").arg(steps);
}

qint64 stepsForHalfASecond()
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    const qint64 probe = 2'000'000;
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, slowQuery(probe).toUtf8().constData(), nullptr, nullptr, nullptr);
    // At least 1 ms, to avoid dividing by zero. If the 2,000,000 probe steps take 100 ms, the
    // result is 2,000,000 * 500 / 100 = 10,000,000 steps.
    const qint64 ms = std::max<qint64>(t.elapsed(), 1);
    sqlite3_close(db);
    return probe * 500 / ms;
}

// The longest wait between 1 ms timer ticks on the UI thread while the
// worker runs the slow query.
void BM_UiStallDuringSlowQuery(benchmark::State& state)
{
    LayerFixture f;
    QCoro::waitFor(f.connection->run([](Executor& e) { e.select(QStringLiteral("SELECT 1")); }));  // opened already
    const QString sql = slowQuery(stepsForHalfASecond());
    double worstGap = 0, queryMs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer clock;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        qint64 last = 0, gap = 0;
        // Each tick measures the time since the one before, the first since the clock started. A
        // UI thread blocked for 8 ms shows up as a gap of about 8 ms.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        bool done = false;
        clock.start();
        ticker.start();
        // The lambda has a name because the coroutine reaches its captures through the lambda
        // object, which must outlive the suspended job. A temporary would be gone after the call.
        auto job = [&]() -> Task<void> {
            co_await f.connection->run([sql](Executor& e) { e.select(sql); });
            done = true;
            loop.quit();
        };
        auto task = job();
        // If the job has already finished, its quit() came before the loop ran and had no effect;
        // exec() would then never return.
        if (!done)
            loop.exec();
        const qint64 total = clock.nsecsElapsed();
        ticker.stop();
        state.SetIterationTime(double(total) / 1e9);
        worstGap = std::max(worstGap, double(gap) / 1e6);
        // Overwritten each time, so query_ms shows the last iteration, while the gap above is the
        // worst of all of them.
        queryMs = double(total) / 1e6;
    }
    state.counters["query_ms"] = queryMs;
    state.counters["max_ui_gap_ms"] = worstGap;
}
// The reported time is the one passed to SetIterationTime. Three fixed iterations of about half a
// second keep the run short.
BENCHMARK(BM_UiStallDuringSlowQuery)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return tavrin::bench::runBenchmarks(argc, argv);
}
