/*
 * Runs SQL on one SQLite connection, which it borrows and does not close, and records what each
 * job wrote. Statements go through Impl::run, which takes a prepared statement from a cache keyed
 * by SQL text, binds the arguments and passes rows on. While a statement writes, SQLite's update
 * hook reports rowids to the top entry of rowLevels; the tables a caller announces go to the top
 * entry of changes. Both stacks gain an entry when a transaction opens, fold it into the one below
 * at commit and drop it at rollback. endJob turns the bottom entries into the job's result. The
 * order is attach, then beginJob, statements and endJob for each job, then detach before the
 * connection is closed.
 */
#include "platform/sql/executor.h"

#include "platform/base/errors.h"
#include "platform/sql/read_connections.h"
#include "platform/sql/sql_error.h"

#include <QHash>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <cstring>
#include <list>
#include <atomic>

namespace tavrin::sql {

namespace {

// The connection's own message is taken when its last error has the same primary code as rc, the
// low 8 bits. Otherwise that message belongs to another call, and the general text for rc is used
// instead.
[[noreturn]] void fail(sqlite3* db, int rc, const QString& sql)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const char* message = db && (sqlite3_errcode(db) & 0xff) == (rc & 0xff) ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqlError(code, QString::fromUtf8(message), sql);
}

// Leaves a cached statement clean for its next use, whatever happened.
struct ResetGuard {
    sqlite3_stmt* stmt;
    ~ResetGuard()
    {
        // Without the reset a statement left halfway would keep its read transaction open. The
        // bindings are cleared because they may point into buffers that die when run returns.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// The type is asked first, since reading a column in another form may convert it. The byte count
// is read after the text or blob pointer, so that it measures the form just fetched.
Value columnValue(sqlite3_stmt* stmt, int c)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, c);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, c));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
        const int size = sqlite3_column_bytes(stmt, c);
        // SQLite gives a null pointer for a blob of no bytes. The result is then an empty
        // QByteArray, still a blob and distinct from the monostate that stands for NULL.
        return size > 0 ? QByteArray(data, size) : QByteArray();
    }
    default:
        return std::monostate{};
    }
}

Value argumentValue(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QString::fromUtf8(text, sqlite3_value_bytes(v));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(v));
        const int size = sqlite3_value_bytes(v);
        return size > 0 ? QByteArray(data, size) : QByteArray();
    }
    default:
        return std::monostate{};
    }
}

// SQLite calls this for the functions made by defineFunction, whose heap copy comes back as user
// data. An exception must not unwind through SQLite's C frames, so each one becomes an SQL error
// that fails the calling statement.
void callFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto& function = *static_cast<const Executor::Function*>(sqlite3_user_data(context));
    try {
        QList<Value> args;
        args.reserve(argc);
        for (int i = 0; i < argc; ++i)
            args.append(argumentValue(argv[i]));
        const Value result = function(args);
        if (auto n = std::get_if<qint64>(&result)) {
            sqlite3_result_int64(context, *n);
        } else if (auto d = std::get_if<double>(&result)) {
            sqlite3_result_double(context, *d);
        } else if (auto s = std::get_if<QString>(&result)) {
            const QByteArray u = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes now, as the buffer dies at the end of
            // this block.
            sqlite3_result_text64(context, u.isEmpty() ? "" : u.constData(), sqlite3_uint64(u.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (auto b = std::get_if<QByteArray>(&result)) {
            // An empty array is returned as a blob of length zero, so that SQL sees a blob and not
            // NULL.
            if (b->isEmpty())
                sqlite3_result_zeroblob(context, 0);
            else
                sqlite3_result_blob64(context, b->constData(), sqlite3_uint64(b->size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_result_null(context);
        }
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {
        sqlite3_result_error(context, "unknown error in an SQL function", -1);
    }
}

} // namespace

namespace {

// Serials of executors and the files they open: a new one at every opening,
// so an executor made where an old one was never passes for it.
std::atomic<quint64> gLastSerial{0};

} // namespace

struct Executor::Impl {
    struct Cached {
        QString sql;
        sqlite3_stmt* stmt;
    };

    sqlite3* db = nullptr;
    std::shared_ptr<detail::ReadConnections> readers;
    int cacheCapacity = 128;
    QString hookMarker;
    std::function<void(Executor&)> readHook;
    bool inHook = false;
    // A list, because its nodes keep their place in memory: the iterators held in index stay valid
    // while entries are moved to the front or others are removed.
    std::list<Cached> lru;  // most recently used first
    QHash<QString, std::list<Cached>::iterator> index;
    int depth = 0;
    QList<bool> savepoint;      // per open transaction level: a savepoint, not BEGIN
    QList<TableSet> changes;    // [0]: the job; one more per open transaction level

    // The rows SQLite reported written, kept level by level like changes.
    struct RowLevel {
        RowChanges rows;
        RowChanges plain;  // of rows, those written other than by a known change
        KnownChanges known;
        TableSet unknown;  // written in ways the rowids do not tell
    };
    // The known change being written, and its table.
    KnownChange* knownOpen = nullptr;
    QString knownTable;
    QHash<qint64, qsizetype> knownPlaces;  // with values per row: where each row's are
    QList<RowLevel> rowLevels{RowLevel{}};
    quint64 rowEvents = 0;
    quint64 rollbacks = 0;
    // Unlike the row levels, these counts outlive a job and are not taken back by a rollback;
    // changeMark adds the number of rollbacks to them.
    QHash<QString, quint64> tableMarks;  // rows written per table, named or not
    // Written in an earlier job without being announced: unknown at the next
    // announcement, since the rows written then were not passed on.
    TableSet unannounced;
    // Beyond this many rows of one table a list is no cheaper than a re-read.
    static constexpr qsizetype kMaxRowsPerTable = 20000;

    quint64 serial = ++gLastSerial;

    // The name of the table written last: a write of many rows reports
    // each one with it.
    QByteArray lastTableUtf8;
    QString lastTable;

    // Runs inside SQLite's update hook, once per row written, so it touches memory only and must
    // not use the connection. The event and the table's mark are counted before the early return:
    // execute compares the event count with SQLite's own, even for a table already unknown.
    void noteRow(const char* table, qint64 rowid)
    {
        ++rowEvents;
        RowLevel& level = rowLevels.back();
        if (lastTableUtf8 != table) {
            lastTableUtf8 = table;
            lastTable = QString::fromUtf8(lastTableUtf8);
        }
        const QString& name = lastTable;
        ++tableMarks[name];
        if (level.unknown.contains(name))
            return;
        QSet<qint64>& rows = level.rows[name];
        rows.insert(rowid);
        // A place of -1 means a plain write: no known change is open, the table is another one (a
        // trigger's, say), or the rowid is not among those with values of their own. With one set
        // of values for all rows the place is 0.
        const qsizetype place = !knownOpen || name != knownTable ? -1
                                : knownOpen->perRow.isEmpty()    ? 0
                                                                 : knownPlaces.value(rowid, -1);
        if (place >= 0)
            knownOpen->rows.insert(rowid, place);
        else
            level.plain[name].insert(rowid);
        // The set holds distinct rowids, so writing one row twice counts once. The 20001st row
        // moves the table to unknown and frees its lists; later rows of it stop at the check
        // above.
        if (rows.size() > kMaxRowsPerTable) {
            level.rows.remove(name);
            level.plain.remove(name);
            level.known.remove(name);
            level.unknown.insert(name);
        }
    }

    // Keeps the rule that a table in unknown has no entry in rows, plain or known of the same
    // level. The mark rises by one per call, however many rows were written.
    void markUnknown(const TableSet& tables)
    {
        RowLevel& level = rowLevels.back();
        for (const QString& t : tables) {
            ++tableMarks[t];
            level.rows.remove(t);
            level.plain.remove(t);
            level.known.remove(t);
            level.unknown.insert(t);
        }
    }

    // Folds a committed level into the one below it. Unknown on either side wins, because a list
    // that covers only part of the writes would pass for a complete one.
    static void mergeRows(RowLevel& into, RowLevel&& from)
    {
        const auto lose = [&into](const QString& t) {
            into.rows.remove(t);
            into.plain.remove(t);
            into.known.remove(t);
            into.unknown.insert(t);
        };
        for (const QString& t : std::as_const(from.unknown))
            lose(t);
        for (auto it = from.rows.begin(); it != from.rows.end(); ++it) {
            if (into.unknown.contains(it.key()))
                continue;
            QSet<qint64>& rows = into.rows[it.key()];
            rows.unite(it.value());
            // Two levels may each be within the limit and exceed it together: 15000 and 8000
            // distinct rows make 23000, so the table becomes unknown here. The loops for plain and
            // known come after this one so that they skip such a table.
            if (rows.size() > kMaxRowsPerTable)
                lose(it.key());
        }
        for (auto it = from.plain.begin(); it != from.plain.end(); ++it)
            if (!into.unknown.contains(it.key()))
                into.plain[it.key()].unite(it.value());
        // Appended after the changes already there, which keeps known changes in the order they
        // were written.
        for (auto it = from.known.begin(); it != from.known.end(); ++it)
            if (!into.unknown.contains(it.key()))
                into.known[it.key()].append(it.value());
    }

    // The cache key is the exact SQL text, so two spellings of one query take two entries. The
    // statement stays owned by the cache; callers reset it and do not finalize it.
    sqlite3_stmt* prepare(const QString& sql)
    {
        if (!db)
            throw BadState(QStringLiteral("the database is not open"));
        if (auto it = index.find(sql); it != index.end()) {
            lru.splice(lru.begin(), lru, it.value());
            return it.value()->stmt;
        }
        const QByteArray utf8 = sql.toUtf8();
        const char* end = utf8.constData() + utf8.size();
        const char* tail = nullptr;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()) + 1, SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        if (rc != SQLITE_OK)
            fail(db, rc, sql);
        // SQLite reports success with no statement for text that holds only blanks or comments.
        if (!stmt)
            throw InvalidArgument(QStringLiteral("no SQL statement in \"%1\"").arg(sql));
        // SQLite compiles just the first statement and points tail at the rest. Compiling the rest
        // tells a harmless ending from a second statement: "SELECT 1; -- note" passes, "SELECT 1;
        // SELECT 2" is refused, and so is a rest that does not compile.
        if (tail && tail < end) {
            sqlite3_stmt* extra = nullptr;
            rc = sqlite3_prepare_v3(db, tail, int(end - tail) + 1, 0, &extra, nullptr);
            sqlite3_finalize(extra);
            if (rc != SQLITE_OK || extra) {
                sqlite3_finalize(stmt);
                throw InvalidArgument(QStringLiteral("only one SQL statement may run at a time: %1").arg(sql));
            }
        }
        lru.push_front({sql, stmt});
        index.insert(sql, lru.begin());
        // The new entry is at the front and the capacity is at least 1, so the statement about to
        // be returned is not the one evicted. The index entry goes first, while the list node
        // still holds its key.
        while (int(lru.size()) > cacheCapacity) {
            index.remove(lru.back().sql);
            sqlite3_finalize(lru.back().stmt);
            lru.pop_back();
        }
        return stmt;
    }

    // Must run while the connection is still open: sqlite3_close refuses a connection that has
    // unfinalized statements.
    void finalizeAll()
    {
        for (auto& c : lru)
            sqlite3_finalize(c.stmt);
        lru.clear();
        index.clear();
    }

    // Runs one statement to its end; rows go to `out` when given, or one by
    // one to `each`.
    void run(const QString& sql, const QList<Value>& args, Rows* out, const RowSink* each = nullptr)
    {
        sqlite3_stmt* stmt = prepare(sql);
        QVarLengthArray<QByteArray, 16> texts;  // bound without copying; must outlive the guard
        ResetGuard guard{stmt};
        // A wrong count is refused before anything is bound or run; SQLite itself would read a
        // missing argument as NULL.
        const int expected = sqlite3_bind_parameter_count(stmt);
        if (expected != args.size())
            throw InvalidArgument(QStringLiteral("the statement takes %1 arguments, %2 given: %3")
                                      .arg(expected)
                                      .arg(args.size())
                                      .arg(sql));
        texts.reserve(args.size());
        for (int i = 0; i < args.size(); ++i) {
            const Value& v = args[i];
            const int p = i + 1;
            int rc = SQLITE_OK;
            if (std::holds_alternative<std::monostate>(v)) {
                rc = sqlite3_bind_null(stmt, p);
            } else if (auto n = std::get_if<qint64>(&v)) {
                rc = sqlite3_bind_int64(stmt, p, *n);
            } else if (auto d = std::get_if<double>(&v)) {
                rc = sqlite3_bind_double(stmt, p, *d);
            } else if (auto s = std::get_if<QString>(&v)) {
                texts.append(s->toUtf8());
                const QByteArray& u = texts.back();
                // A null pointer would bind NULL, so empty text gets a real one.
                rc = sqlite3_bind_text64(stmt, p, u.isEmpty() ? "" : u.constData(), sqlite3_uint64(u.size()),
                                         SQLITE_STATIC, SQLITE_UTF8);
            } else if (auto b = std::get_if<QByteArray>(&v)) {
                // Blobs are bound straight from args without a copy, which holds because args
                // outlives this call and the guard clears the bindings before it returns.
                rc = b->isEmpty() ? sqlite3_bind_zeroblob(stmt, p, 0)
                                  : sqlite3_bind_blob64(stmt, p, b->constData(), sqlite3_uint64(b->size()), SQLITE_STATIC);
            }
            if (rc != SQLITE_OK)
                fail(db, rc, sql);
        }

        const int columns = sqlite3_column_count(stmt);
        std::shared_ptr<const RowColumns> names;
        Row streamed;
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                fail(db, rc, sql);
            if (!out && !each)
                continue;
            // The names are built at the first row and shared by all rows of the result, so a
            // query without rows does not pay for them.
            if (!names) {
                QStringList list;
                list.reserve(columns);
                for (int c = 0; c < columns; ++c)
                    list.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
                names = std::make_shared<const RowColumns>(std::move(list));
                streamed.m_columns = names;
                streamed.m_values.resize(columns);
            }
            // One Row object is refilled for each step. A sink that wants a row later must copy
            // it, as a reference would show the values of the row after it.
            if (each) {
                for (int c = 0; c < columns; ++c)
                    streamed.m_values[c] = columnValue(stmt, c);
                (*each)(streamed);
                continue;
            }
            QList<Value> values;
            values.reserve(columns);
            for (int c = 0; c < columns; ++c)
                values.append(columnValue(stmt, c));
            out->append(Row(names, std::move(values)));
        }
    }

    // Goes around the statement cache and takes no arguments. SQLite stops at the first error, and
    // the statements before it stay done unless a transaction encloses them.
    void runScript(const QString& script)
    {
        if (!db)
            throw BadState(QStringLiteral("the database is not open"));
        char* message = nullptr;
        const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            // The text is copied before sqlite3_free, since SQLite allocated the message and it
            // must be released here even though an exception follows.
            const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_free(message);
            throw SqlError(sqlite3_extended_errcode(db), text, script);
        }
    }
};

Executor::Executor() : d(std::make_unique<Impl>()) {}

Executor::~Executor()
{
    d->finalizeAll();
}

// Cached statements belong to the connection they were prepared on, so they go before the handle
// changes. A null db leaves the executor without a connection, and statements then throw BadState.
void Executor::attach(sqlite3* db)
{
    d->finalizeAll();
    d->db = db;
    d->serial = ++gLastSerial;
    if (db)
        sqlite3_update_hook(db, &Executor::rowWritten, d.get());
}

void Executor::setReadConnections(std::shared_ptr<detail::ReadConnections> readers)
{
    d->readers = std::move(readers);
}

// The floor of 1 protects the statement prepare has just added. A smaller capacity takes effect
// the next time a new statement is prepared, not at once.
void Executor::setCacheCapacity(int statements)
{
    d->cacheCapacity = std::max(statements, 1);
}

// Inserts, updates and deletes are treated alike. For a database other than main the table is
// marked unknown, because its rowids would mix with those of a table of the same name in main.
void Executor::rowWritten(void* impl, int, const char* database, const char* table, long long rowid)
{
    auto* d = static_cast<Impl*>(impl);
    if (std::strcmp(database, "main") == 0)
        d->noteRow(table, rowid);
    else
        d->markUnknown({QString::fromUtf8(table)});
}

void Executor::releaseMemory()
{
    if (d->db)
        sqlite3_db_release_memory(d->db);
}

// The hook holds a pointer to this Impl, so it is taken off before the handle goes back to the
// caller, who owns it from here.
sqlite3* Executor::detach()
{
    d->finalizeAll();
    if (d->db)
        sqlite3_update_hook(d->db, nullptr, nullptr);
    return std::exchange(d->db, nullptr);
}

// Drops whatever an earlier job left and sets up the bottom level of both stacks. The marks, the
// rollback count and the unannounced tables carry over between jobs.
void Executor::beginJob()
{
    d->depth = 0;
    d->savepoint.clear();
    d->changes = {TableSet{}};
    d->rowLevels = {Impl::RowLevel{}};
}

// A table listed in tables but missing from rows is one whose rows are not known and must be read
// again. An empty set in rows means something else: the table was announced, but no row of it was
// reported.
JobChanges Executor::endJob()
{
    JobChanges out;
    out.tables = d->changes.isEmpty() ? TableSet{} : d->changes.front();
    Impl::RowLevel level = d->rowLevels.isEmpty() ? Impl::RowLevel{} : std::move(d->rowLevels.front());
    for (const QString& t : std::as_const(out.tables)) {
        // Suppose one job writes rows of a table without announcing it, and the next job does
        // announce it. Its list would lack the earlier rows, so it is left out this once; removing
        // the name lets later lists count again.
        const bool missed = d->unannounced.remove(t);
        if (missed || level.unknown.contains(t))
            continue;
        out.rows.insert(t, level.rows.value(t));
        if (const auto plain = level.plain.constFind(t); plain != level.plain.cend())
            out.plain.insert(t, *plain);
        if (const auto known = level.known.constFind(t); known != level.known.cend())
            out.known.insert(t, *known);
    }
    // Written but not announced, as after exec without markChanged: the name is kept for the job
    // that next announces the table.
    for (auto it = level.rows.cbegin(); it != level.rows.cend(); ++it)
        if (!out.tables.contains(it.key()))
            d->unannounced.insert(it.key());
    for (const QString& t : std::as_const(level.unknown))
        if (!out.tables.contains(t))
            d->unannounced.insert(t);
    d->changes = {TableSet{}};
    d->rowLevels = {Impl::RowLevel{}};
    d->savepoint.clear();
    d->depth = 0;
    return out;
}

void Executor::setReadHook(QString marker, std::function<void(Executor&)> hook)
{
    d->hookMarker = std::move(marker);
    d->readHook = std::move(hook);
}

void Executor::beforeStatement(const QString& sql)
{
    if (d->readHook && sql.contains(d->hookMarker))
        runReadHook();
}

void Executor::runReadHook()
{
    // The hook receives this executor and may run statements that contain the marker themselves;
    // without the flag it would call itself without end.
    if (!d->readHook || d->inHook)
        return;
    d->inHook = true;
    try {
        d->readHook(*this);
    } catch (...) {
        // If the flag stayed set after an exception, the hook would not run again.
        d->inHook = false;
        throw;
    }
    d->inHook = false;
}

Rows Executor::select(const QString& sql, const QList<Value>& args)
{
    beforeStatement(sql);
    Rows rows;
    d->run(sql, args, &rows);
    return rows;
}

void Executor::forEachRow(const QString& sql, const QList<Value>& args, const RowSink& each)
{
    beforeStatement(sql);
    d->run(sql, args, nullptr, &each);
}

// The hook runs for all shares first, on this connection, so that what it does is over before any
// share is read. The sink gets the index of the share with each row.
void Executor::forEachRowInShares(const QList<Statement>& shares, const ShareSink& each)
{
    for (const Statement& s : shares)
        beforeStatement(s.sql);
    // Inside a transaction the shares stay on this connection, since other connections cannot see
    // its uncommitted writes. When the readers return false, the shares run here one after the
    // other.
    if (shares.size() > 1 && d->readers && !inTransaction() && d->readers->run(d->db, shares, each))
        return;
    for (qsizetype i = 0; i < shares.size(); ++i) {
        const RowSink sink = [&](const Row& row) { each(int(i), row); };
        d->run(shares.at(i).sql, shares.at(i).args, nullptr, &sink);
    }
}

std::optional<Row> Executor::selectOne(const Statement& s)
{
    Rows rows = select(s);
    if (rows.size() > 1)
        throw BadState(QStringLiteral("expected at most one row, the query gave %1: %2").arg(rows.size()).arg(s.sql));
    if (rows.isEmpty())
        return std::nullopt;
    return rows.front();
}

qint64 Executor::execute(const QString& sql, const QList<Value>& args, const TableSet& changed, WriteKind kind)
{
    beforeStatement(sql);
    // Emptying a table of 500 rows with a bare DELETE can report 0 rows against a count of 500, so
    // the table becomes unknown. Updating 3 rows gives at least 3 reports, and the list is kept.
    const quint64 eventsBefore = d->rowEvents;
    d->run(sql, args, nullptr);
    const qint64 count = sqlite3_changes64(d->db);
    // Each changed row is reported once (triggers add more); fewer reports
    // mean rows went unnamed, as when a table is emptied at once.
    if (qint64(d->rowEvents - eventsBefore) < count)
        d->markUnknown(changed);
    // An update or delete that matched no row announces nothing, so nobody re-reads for it. Other
    // kinds of write announce their tables whatever the count.
    if (kind != WriteKind::UpdateOrDelete || count > 0)
        markWritten(changed);
    return count;
}

// For updates whose new values the caller already has, so that they can be passed on with the
// rowids. It works through noteRow, which sorts the reported rows into this change while knownOpen
// is set.
qint64 Executor::executeKnown(const QString& sql, const QList<Value>& args, const QString& table, KnownChange known)
{
    auto change = std::make_shared<KnownChange>(std::move(known));
    // The caller's map of rowid to place becomes a lookup, and the change starts with no rows.
    // noteRow puts back those SQLite reports, so a row the statement did not match drops out.
    d->knownPlaces = std::exchange(change->rows, {});
    d->knownOpen = change.get();
    d->knownTable = table;
    // Has to run on failure too: knownOpen would otherwise point at a freed change, and later
    // writes to the table would be taken for part of it.
    const auto close = [this] {
        d->knownOpen = nullptr;
        d->knownPlaces = {};
    };
    qint64 count = 0;
    try {
        count = execute(sql, args, {table}, WriteKind::UpdateOrDelete);
    } catch (...) {
        close();
        throw;
    }
    close();
    Impl::RowLevel& level = d->rowLevels.back();
    // If the table turned unknown during the write, the change is dropped, in keeping with the
    // rule that unknown tables have no known entries.
    if (!change->rows.isEmpty() && !level.unknown.contains(table))
        level.known[table].append(std::move(change));
    return count;
}

Value KnownChange::valueOf(qsizetype place, qsizetype c, const Value& before) const
{
    // Values per row lie row after row in one list: with 3 columns, place 2 and column 1 are at
    // index 2 * 3 + 1 = 7.
    if (!perRow.isEmpty())
        return perRow.at(place * columns.size() + c);
    // A column not flagged in adds is simply replaced. A flagged one is a step on the old value,
    // so 5 with a step of 2 gives 7; unless both are integers the result is an empty Value.
    if (!adds.value(c))
        return values.at(c);
    const auto* base = std::get_if<qint64>(&before);
    const auto* step = std::get_if<qint64>(&values.at(c));
    return base && step ? Value(*base + *step) : Value();
}

// For writes whose rows the caller cannot name, such as those made by exec: the tables are
// announced and their row lists given up.
void Executor::markChanged(const TableSet& tables)
{
    d->markUnknown(tables);
    markWritten(tables);
}

// Goes to the innermost open level, so that a rollback of that level also takes the announcement
// back.
void Executor::markWritten(const TableSet& tables)
{
    if (d->changes.isEmpty())
        d->changes.append(TableSet{});
    d->changes.back().unite(tables);
}

// Neither runs the read hook nor announces tables. Rows it writes are still reported by SQLite,
// and endJob holds their tables as unannounced unless markChanged names them.
void Executor::exec(const QString& script)
{
    d->runScript(script);
}

void Executor::defineFunction(const QString& name, int argumentCount, Function function, bool deterministic)
{
    if (!d->db)
        throw BadState(QStringLiteral("the database is not open"));
    if (!function)
        throw InvalidArgument(QStringLiteral("SQL function \"%1\" has no body").arg(name));
    // SQLite owns this copy from here and deletes it through the last argument when the function
    // is replaced or the connection closes. The deterministic flag lets SQLite reuse a result, so
    // it fits only functions that give the same result for the same arguments.
    auto* owned = new Function(std::move(function));
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    const int rc = sqlite3_create_function_v2(
        d->db, name.toUtf8().constData(), argumentCount, flags, owned, callFunction, nullptr, nullptr,
        [](void* p) { delete static_cast<Function*>(p); });
    // On failure SQLite has already called the destructor.
    if (rc != SQLITE_OK)
        fail(d->db, rc, QString());
}

qint64 Executor::lastInsertRowId() const
{
    return d->db ? sqlite3_last_insert_rowid(d->db) : 0;
}

// Two equal marks mean no write was seen between them. SQLite's total does not go down when writes
// are undone, so rollbacks are added to make an undo change the mark as well.
quint64 Executor::changeMark() const
{
    return (d->db ? quint64(sqlite3_total_changes64(d->db)) : 0) + d->rollbacks;
}

// A rollback moves the mark of every table, as which tables it restored is not kept here. That may
// cause a needless re-read but does not miss an undo.
quint64 Executor::changeMark(const QString& table) const
{
    return d->tableMarks.value(table) + d->rollbacks;
}

int Executor::userVersion()
{
    const Rows rows = select(QStringLiteral("PRAGMA user_version"));
    if (rows.isEmpty() || rows.front().isEmpty())
        return 0;
    const auto* v = std::get_if<qint64>(&rows.front().at(0));
    return v ? int(*v) : 0;
}

void Executor::setUserVersion(int version)
{
    // PRAGMA takes no parameters; an int printed in decimal is safe to splice.
    d->runScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// Asks SQLite rather than depth, so that a transaction opened by a script through exec counts too.
bool Executor::inTransaction() const
{
    return d->db && !sqlite3_get_autocommit(d->db);
}

// Returns the level that must be given back to commitTransaction or rollbackTransaction. Inside an
// open transaction, even one begun by a script, it makes a savepoint, because SQLite refuses a
// second BEGIN.
int Executor::beginTransaction()
{
    const bool nested = d->depth > 0 || inTransaction();
    const int level = d->depth + 1;
    // Prepared once per level and kept, as grouped writes open one each.
    if (nested)
        d->run(QStringLiteral("SAVEPOINT \"tavrin_%1\"").arg(level), {}, nullptr);
    else if (d->db && sqlite3_db_readonly(d->db, "main") == 0)
        // A writer takes the write lock at the start: a deferred one that
        // read first fails at its first write (SQLITE_BUSY_SNAPSHOT) when
        // another connection wrote meanwhile, and no busy wait helps it.
        d->run(QStringLiteral("BEGIN IMMEDIATE"), {}, nullptr);
    else
        d->run(QStringLiteral("BEGIN"), {}, nullptr);
    // The books change after SQLite has accepted the statement; if that throws, there is no level
    // to end.
    d->depth = level;
    d->savepoint.append(nested);
    d->changes.append(TableSet{});
    d->rowLevels.append(Impl::RowLevel{});
    return level;
}

// Levels end innermost first. COMMIT may fail, for instance on a deferred constraint, and it runs
// before the books change, so the level is still open and can be rolled back.
void Executor::commitTransaction(int level)
{
    if (d->depth != level)
        throw BadState(QStringLiteral("transactions ended out of order"));
    if (d->savepoint.back())
        d->run(QStringLiteral("RELEASE \"tavrin_%1\"").arg(level), {}, nullptr);
    else
        d->run(QStringLiteral("COMMIT"), {}, nullptr);
    // The level is taken off first, so that back() below means the enclosing one. Committing level
    // 2 hands its tables and rows to level 1; committing level 1 hands them to the job.
    const TableSet done = d->changes.takeLast();
    Impl::RowLevel rows = d->rowLevels.takeLast();
    d->savepoint.removeLast();
    --d->depth;
    Impl::mergeRows(d->rowLevels.back(), std::move(rows));
    markWritten(done);
}

// Does nothing when level is not the innermost open one. The books are put right before SQLite is
// asked, and its results are ignored, since a noexcept method cannot report them.
void Executor::rollbackTransaction(int level) noexcept
{
    if (d->depth != level)
        return;
    ++d->rollbacks;
    const bool nested = d->savepoint.back();
    // Undone writes are not passed on: the level's tables and rows are thrown away, while the
    // bottom row level, the job's own, stays.
    d->changes.removeLast();
    if (d->rowLevels.size() > 1)
        d->rowLevels.removeLast();
    d->savepoint.removeLast();
    --d->depth;
    // SQLite may have rolled back on its own already (a full disk, for one):
    // then there is nothing left to undo and these fail harmlessly.
    if (!d->db || sqlite3_get_autocommit(d->db))
        return;
    if (nested) {
        const QByteArray name = QStringLiteral("\"tavrin_%1\"").arg(level).toUtf8();
        // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to follow to
        // close it.
        sqlite3_exec(d->db, ("ROLLBACK TO " + name).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(d->db, ("RELEASE " + name).constData(), nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Changes with every attach. A caller that remembers it can tell a new opening from an old one,
// which the executor's address alone would not show.
quint64 Executor::serial() const
{
    return d->serial;
}

} // namespace tavrin::sql
