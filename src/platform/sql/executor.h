#pragma once

#include "platform/sql/statements.h"
#include "platform/sql/value.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

struct sqlite3;

namespace tavrin::sql {

using TableSet = QSet<QString>;

// The rowids a job wrote, per table written. A written table missing here
// had writes SQLite could not name row by row (a table emptied at once, a
// write recorded without running it, too many rows): read it whole.
using RowChanges = QHash<QString, QSet<qint64>>;

// A write of the same columns of many rows of one table whose outcome its
// writer knows: each column set to one value, or a whole number added to it
// (null stays null), on every row; or, when perRow is filled, each row set
// to values of its own. Passed on beside the rowids, so that a held copy of
// those rows can be changed in place instead of read again.
struct KnownChange {
    QStringList columns;
    QList<Value> values;  // one per column, for every row
    QList<bool> adds;     // one per column: the value is added, not set
    // The rows written, with perRow each with the place of its values (for
    // executeKnown: the places of the rows it may write).
    QHash<qint64, qsizetype> rows;
    QList<Value> perRow;  // columns.size() per place

    // The value row's column c takes, given its value stored before.
    Value valueOf(qsizetype place, qsizetype c, const Value& before) const;
};
// Per table, in the order written.
using KnownChanges = QHash<QString, QList<std::shared_ptr<const KnownChange>>>;

// The rows of one table written since a patched query last ran: every one,
// those written other than by known changes, and the known changes in the
// order written.
struct WrittenRows {
    QSet<qint64> rows;
    QSet<qint64> plain;
    QList<std::shared_ptr<const KnownChange>> known;
};

// What one job wrote. plain: the rows of rows written other than by a
// known change (a row only ever written by known changes is in none).
struct JobChanges {
    TableSet tables;
    RowChanges rows;
    RowChanges plain;
    KnownChanges known;
};

// How a write counts for change announcements: an insert always counts, an
// update or delete only when it changed at least one row, custom SQL always
// counts for the tables its caller names.
enum class WriteKind { Insert, UpdateOrDelete, Custom };

namespace detail {
class ConnectionWorker;
class ReadConnections;
struct SessionReaders;
}

// Runs statements synchronously on the database's worker thread, inside one
// job. Never keep it beyond the job that was handed it.
class Executor {
public:
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    Rows select(const QString& sql, const QList<Value>& args = {});
    Rows select(const Statement& s) { return select(s.sql, s.args); }
    // Hands each row to `each` as it is stepped, without keeping the result:
    // the row is refilled in place, so it must not be kept past the call.
    using RowSink = std::function<void(const Row&)>;
    void forEachRow(const QString& sql, const QList<Value>& args, const RowSink& each);
    void forEachRow(const Statement& s, const RowSink& each) { forEachRow(s.sql, s.args, each); }
    // Reads split in shares: each statement's rows go to each(share, row),
    // where share is its place in the list. When the database has read
    // connections the shares run at once, on threads of the pool as well
    // as this one, so `each` must be safe to call from several threads for
    // different shares (one share's rows come on one thread, in order).
    // Every share sees the state of the file a statement run here now would
    // see; where that cannot be had (inside a transaction, another process
    // wrote meanwhile) they run here, one after another.
    using ShareSink = std::function<void(int share, const Row&)>;
    void forEachRowInShares(const QList<Statement>& shares, const ShareSink& each);
    // At most one row; more than one throws BadState.
    std::optional<Row> selectOne(const Statement& s);

    // Runs one write and returns the number of rows it changed. The tables in
    // `changed` are recorded as written following `kind`.
    qint64 execute(const QString& sql, const QList<Value>& args, const TableSet& changed, WriteKind kind);
    qint64 execute(const Statement& s, const TableSet& changed, WriteKind kind)
    {
        return execute(s.sql, s.args, changed, kind);
    }
    // An update of `table` whose outcome on every row it writes is `known`
    // (its rows are filled in as SQLite reports them).
    qint64 executeKnown(const QString& sql, const QList<Value>& args, const QString& table, KnownChange known);
    // Records tables as written without running anything (for writes made by
    // exec, or by SQL whose effect the caller knows). Their rows count as
    // unknown, so queries over them are read whole.
    void markChanged(const TableSet& tables);

    // Raw statements separated by ";" with no parameters: schema steps only.
    void exec(const QString& script);

    // A scalar SQL function for this connection, called on the worker;
    // argumentCount -1 takes any number. An exception becomes an SQL error.
    using Function = std::function<Value(const QList<Value>& args)>;
    void defineFunction(const QString& name, int argumentCount, Function function, bool deterministic = false);

    // Before a statement whose SQL names `marker`, runs hook in the same job
    // (never for the hook's own statements): work left for later, such as
    // an index kept up lazily, is done before anything reads it.
    void setReadHook(QString marker, std::function<void(Executor&)> hook);
    // Runs the hook now, as a statement naming the marker would (none set:
    // nothing).
    void runReadHook();

    qint64 lastInsertRowId() const;
    // Moves on with every row a statement (or a trigger) writes and with every
    // rollback: while it stands still, rows read earlier are as stored.
    quint64 changeMark() const;
    // The same for the rows of one table: it stands still while other tables
    // are written.
    quint64 changeMark(const QString& table) const;
    // Unique to this executor and the file it has open, never given again:
    // with changeMark and the file's data_version it names the state its
    // reads see, so what was worked out from them can be kept until one moves.
    quint64 serial() const;
    int userVersion();
    void setUserVersion(int version);
    bool inTransaction() const;

    // Runs f(*this) inside a transaction (a savepoint when one is open
    // already): committed when f returns, rolled back when it throws, and the
    // exception goes on. Changes made inside count only once committed.
    template <class F>
    auto transaction(F f) -> decltype(f(*this))
    {
        using R = decltype(f(*this));
        const int level = beginTransaction();
        try {
            if constexpr (std::is_void_v<R>) {
                f(*this);
                commitTransaction(level);
            } else {
                R result = f(*this);
                commitTransaction(level);
                return result;
            }
        } catch (...) {
            rollbackTransaction(level);
            throw;
        }
    }

private:
    friend class detail::ConnectionWorker;
    friend class detail::ReadConnections;
    friend struct detail::SessionReaders;
    Executor();
    ~Executor();

    void attach(sqlite3* db);
    void setCacheCapacity(int statements);
    void setReadConnections(std::shared_ptr<detail::ReadConnections> readers);
    sqlite3* detach();  // finalises every cached statement
    // Lets go of the page cache's unused pages (all of them outside a read).
    void releaseMemory();
    void beginJob();
    JobChanges endJob();
    void markWritten(const TableSet& tables);
    void beforeStatement(const QString& sql);
    static void rowWritten(void* impl, int op, const char* database, const char* table, long long rowid);
    int beginTransaction();
    void commitTransaction(int level);
    void rollbackTransaction(int level) noexcept;

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tavrin::sql
