#pragma once

// A watched list of whole rows of one table in the order of plain columns,
// which a write that names its rowids patches: only the written rows are
// read again and put in their places, and the list stays exactly what the
// whole query would give. Writes whose rows are unknown read it whole.
// Each list comes with what it changed against the one before, so that
// listeners can follow the rows that changed rather than compare them all.

#include "data/held_rows.h"
#include "data/table_ops.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tavrin::data {

struct PatchOrder {
    QString column;
    bool descending = false;
};

// What one list changed against the list delivered before it. Every row
// not named is that list's row, sharing its texts, in the same order.
template <typename Row>
struct RowsChange {
    quint64 serial = 0;  // of this list; delivered again unchanged, it keeps it
    quint64 after = 0;   // of the list before; 0 when read whole (any row may differ)
    // Places in the list before of the rows that left it or were read again,
    // ascending, and those rows as they were.
    std::vector<qsizetype> left;
    QList<Row> leftRows;
    // Places in this list of the rows read afresh (changed or new), ascending.
    std::vector<qsizetype> read;

    bool whole() const { return after == 0; }
};

template <typename Row>
struct PatchedList {
    QList<Row> rows;
    std::shared_ptr<const RowsChange<Row>> change;
};

// A number no other list was given (never 0).
quint64 nextListSerial();

// Called on the pool before each stretch of rows a spare copy makes, and once
// it is whole, with the rows made so far; tests hold copies in flight with it.
void setSpareCopyPause(std::function<void(qsizetype)> pause);
void pauseSpareCopy(qsizetype made);

// The query over the whole list: each row with its rowid first, ordered by
// the columns, ties by rowid in the direction of the last column (the order
// an index over those columns gives anyway).
sql::Statement patchedSelect(const sql::TableInfo& table, const std::optional<sql::Expr>& where,
                             const QList<PatchOrder>& order);
// The same rows among the rowids in a JSON array bound first.
sql::Statement patchedSelectOf(const sql::TableInfo& table, const std::optional<sql::Expr>& where);

// The list a patched query handed out last, as a job on the worker reads it.
template <typename Row>
struct HeldView {
    const QList<Row>& rows;
    const std::vector<qint64>& rowids;  // of each place
    const RowidPlaces& places;          // made at the first view of each list
    quint64 mark;                       // the table's change mark it was made at
};

template <typename Row>
class PatchedRows {
    struct State;
    struct HeldSlot;

public:
    PatchedRows(std::optional<sql::Expr> where, QList<PatchOrder> order)
        : m_state(std::make_shared<State>())
    {
        m_state->some = patchedSelectOf(tableInfo<Row>(), where);
        m_state->order = std::move(order);
    }

    PatchedList<Row> operator()(sql::Executor& e, const sql::Statement& whole, const QSet<qint64>* written) const
    {
        State& s = *m_state;
        try {
            if (!written || !s.valid || written->size() > std::max<qsizetype>(64, s.now.rows.size() / 8))
                s.readWhole(e, whole);
            else if (!written->isEmpty())
                s.patch(e, *written);
        } catch (...) {
            s.clear();
            throw;
        }
        m_held->made(e, m_state);
        return {s.now.rows, s.change};
    }

    // A handle on the list handed out last, for jobs on the worker; it
    // follows the query's state as listening stops and starts again.
    class Held {
    public:
        // Runs f(HeldView) when the query is listened to and its last list
        // is what the table holds now: no row of it written since (by this
        // connection, rolled back or not) and no commit by another
        // connection. Gives whether f ran.
        template <typename F>
        bool ifCurrent(sql::Executor& e, F&& f) const
        {
            if (!m_held)
                return false;
            const std::shared_ptr<const State> s = m_held->state.lock();
            if (!s || !s->valid || !s->change || e.changeMark(Row::table().name) != m_held->mark ||
                m_held->version < 0 || fileVersion(e) != m_held->version)
                return false;
            if (m_held->placesOf != s->change->serial) {
                m_held->places = RowidPlaces(s->now.rowids);
                m_held->placesOf = s->change->serial;
            }
            f(HeldView<Row>{s->now.rows, s->now.rowids, m_held->places, m_held->mark});
            return true;
        }

    private:
        friend class PatchedRows;
        std::shared_ptr<typename PatchedRows::HeldSlot> m_held;
    };
    Held held() const
    {
        Held h;
        h.m_held = m_held;
        return h;
    }

    // Hands over what the query keeps (its rows, twice over), for the caller
    // to let go of on the worker, and starts afresh: the next run reads the
    // query whole. Runs in flight keep the old state until they end.
    std::shared_ptr<void> detachState()
    {
        auto old = std::exchange(m_state, std::make_shared<State>());
        m_state->some = old->some;
        m_state->order = old->order;
        return old;
    }

private:
    // One copy of the list with, per row, its rowid and order key.
    struct Buffer {
        QList<Row> rows;
        std::vector<qint64> rowids;
        std::vector<sql::Value> keys;  // order.size() per row

        void clear()
        {
            rows.clear();
            rowids.clear();
            keys.clear();
        }
    };

    // The spare list made on the pool after a whole read, from the list
    // handed out (rows nobody changes; their texts' counts are atomic). Its
    // rows, and those it copies from, are let go only by the State, on the
    // worker: the pool job never destroys a row.
    struct SpareCopy {
        static constexpr qsizetype kRowsBetweenLooks = 512;

        std::mutex mutex;
        std::condition_variable ended;
        bool started = false;  // by the pool
        bool running = false;
        bool done = false;  // `to` is a whole copy of `from`
        std::atomic<bool> stop{false};
        QList<Row> from;
        Buffer to;  // its rowids and keys are given with the job

        void run()
        {
            {
                std::lock_guard lock(mutex);
                if (stop.load())
                    return;
                started = running = true;
            }
            bool whole = false;
            try {
                to.rows.reserve(from.size());
                qsizetype i = 0;
                for (;;) {
                    pauseSpareCopy(i);
                    if (i == from.size() || stop.load(std::memory_order_relaxed))
                        break;
                    const qsizetype last = std::min(from.size(), i + kRowsBetweenLooks);
                    for (; i < last; ++i)
                        to.rows.append(from.at(i));
                }
                whole = i == from.size();
            } catch (...) {
                // Out of memory: the edits copy as they would without it.
            }
            std::lock_guard lock(mutex);
            running = false;
            done = whole && !stop.load();
            ended.notify_all();
        }

        // Ends the job and hands back what it copied from and what it made,
        // whole when this returns true. A copy being made is waited for when
        // `finish` is set (never longer than copying on the worker would
        // take), else stopped within a few hundred rows; one the pool has not
        // started is given up.
        bool end(bool finish, Buffer& made, QList<Row>& source)
        {
            std::unique_lock lock(mutex);
            if (!finish || !started)
                stop = true;
            ended.wait(lock, [this] { return !running; });
            made = std::move(to);
            source = std::move(from);
            return done;
        }
    };

    // Touched only on the worker, one run at a time.
    struct State {
        sql::Statement some;
        QList<PatchOrder> order;
        bool valid = false;
        Buffer now;  // the list handed out last
        // The list handed out before it, patched in place next time when the
        // listeners have let go of it (a copy of 100,000 rows costs far more
        // than the few rows a write changes); behind lists what may differ.
        Buffer spare;
        bool spareValid = false;
        QSet<qint64> behind;
        QHash<QString, qint64> rowidOfId;  // of now
        std::shared_ptr<const RowsChange<Row>> change;  // of now
        // After a whole read, until the first patch takes it as the spare.
        std::shared_ptr<SpareCopy> copy;

        State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State() { dropCopy(); }

        struct Read {
            qint64 rowid;
            std::vector<sql::Value> key;
            Row row;
            bool carried = false;  // a row of now put back as it is, not read
        };

        void clear()
        {
            dropCopy();
            valid = false;
            now.clear();
            dropSpare();
            rowidOfId.clear();
            change.reset();
        }
        void dropSpare()
        {
            spareValid = false;
            // Let go of its room too: a whole read drops it for good, and
            // the first patch would otherwise free a whole list's arrays.
            spare = Buffer{};
            behind.clear();
        }
        // The rows a stopped copy made die here, on the worker.
        void dropCopy()
        {
            if (!copy)
                return;
            Buffer made;
            QList<Row> source;
            std::exchange(copy, nullptr)->end(false, made, source);
        }

        // Copies now on the pool, to be the spare list the first patch works
        // in, so that no edit copies the whole list on the worker.
        void startCopy()
        {
            if (now.rows.isEmpty())
                return;
            copy = std::make_shared<SpareCopy>();
            copy->from = now.rows;
            copy->to.rowids = now.rowids;
            copy->to.keys = now.keys;
            QThreadPool::globalInstance()->start([c = copy] { c->run(); });
        }
        // Makes the pool's copy the spare, if it can be had.
        void takeCopy()
        {
            Buffer made;
            QList<Row> source;
            if (std::exchange(copy, nullptr)->end(true, made, source)) {
                spare = std::move(made);
                spareValid = true;
                behind.clear();  // the copy is now as it is
            }
        }

        template <typename F>
        void forEachRead(sql::Executor& e, const sql::Statement& st, F each)
        {
            std::vector<int> at;
            e.forEachRow(st, [&](const sql::Row& r) {
                if (at.empty())
                    for (const PatchOrder& o : order) {
                        at.push_back(r.names().indexOf(o.column));
                        if (at.back() < 0)
                            throw BadState(QStringLiteral("the order column %1 is not in the rows").arg(o.column));
                    }
                Read read{std::get<qint64>(r.at(0)), {}, Row::read(r)};
                read.key.reserve(at.size());
                for (int c : at)
                    read.key.push_back(r.at(c));
                each(std::move(read));
            });
        }

        void readWhole(sql::Executor& e, const sql::Statement& whole)
        {
            const qsizetype expected = now.rows.size();
            clear();
            now.rows.reserve(expected);
            now.rowids.reserve(size_t(expected));
            now.keys.reserve(size_t(expected) * size_t(order.size()));
            rowidOfId.reserve(expected);
            forEachRead(e, whole, [this](Read&& r) {
                now.rowids.push_back(r.rowid);
                for (auto& k : r.key)
                    now.keys.push_back(std::move(k));
                rowidOfId.insert(r.row.id, r.rowid);
                now.rows.append(std::move(r.row));
            });
            auto c = std::make_shared<RowsChange<Row>>();
            c->serial = nextListSerial();
            change = std::move(c);
            valid = true;
            startCopy();
        }

        // Negative when the row with key a and rowid ra comes first.
        int compare(const sql::Value* a, qint64 ra, const sql::Value* b, qint64 rb) const
        {
            for (qsizetype i = 0; i < order.size(); ++i) {
                const int c = sql::compareAsSql(a[i], b[i]);
                if (c)
                    return order[i].descending ? -c : c;
            }
            const int c = ra < rb ? -1 : (ra > rb ? 1 : 0);
            return !order.isEmpty() && order.back().descending ? -c : c;
        }

        // The places of the given rowids in b, in order.
        static std::vector<qsizetype> placesOf(const Buffer& b, const QSet<qint64>& rowids)
        {
            std::vector<qsizetype> out;
            if (rowids.isEmpty())
                return out;
            const std::vector<qint64> few(rowids.begin(), rowids.end());
            const bool small = few.size() <= 8;
            for (size_t i = 0; i < b.rowids.size(); ++i) {
                const qint64 r = b.rowids[i];
                if (small ? std::find(few.begin(), few.end(), r) != few.end() : rowids.contains(r))
                    out.push_back(qsizetype(i));
            }
            return out;
        }

        // Where each read row goes among the rows of b as they are (the
        // dropped ones still counted).
        std::vector<qsizetype> insertionPoints(const Buffer& b, const std::vector<Read>& fresh) const
        {
            const size_t k = size_t(order.size());
            std::vector<qsizetype> at;
            at.reserve(fresh.size());
            for (const Read& r : fresh) {
                qsizetype lo = 0, hi = b.rows.size();
                while (lo < hi) {
                    const qsizetype mid = (lo + hi) / 2;
                    if (compare(b.keys.data() + size_t(mid) * k, b.rowids[size_t(mid)], r.key.data(), r.rowid) < 0)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                at.push_back(lo);
            }
            return at;
        }

        void patch(sql::Executor& e, const QSet<qint64>& written)
        {
            if (copy)
                takeCopy();
            // The spare list is ours alone once every listener let go of it.
            const bool inPlace = spareValid && spare.rows.isDetached();
            // Whatever the last holder did with those rows happened before.
            std::atomic_thread_fence(std::memory_order_acquire);
            QString list = QStringLiteral("[");
            for (qint64 r : written) {
                if (list.size() > 1)
                    list += QLatin1Char(',');
                list += QString::number(r);
            }
            list += QLatin1Char(']');
            sql::Statement st = some;
            st.args.prepend(list);
            std::vector<Read> fresh;
            forEachRead(e, st, [&fresh](Read&& r) { fresh.push_back(std::move(r)); });

            // Written rows leave their places; so does an older row of the same
            // id under another rowid (a row replaced on a key clash).
            QSet<qint64> gone = written;
            for (const Read& r : fresh)
                if (const auto it = rowidOfId.constFind(r.row.id); it != rowidOfId.constEnd() && *it != r.rowid)
                    gone.insert(*it);
            auto c = std::make_shared<RowsChange<Row>>();
            c->serial = nextListSerial();
            c->after = change->serial;
            c->left = placesOf(now, gone);
            c->leftRows.reserve(qsizetype(c->left.size()));
            for (qsizetype d : c->left) {
                // at(): the list is shared with its listeners, [] would copy it whole.
                c->leftRows.append(now.rows.at(d));
                const auto it = rowidOfId.constFind(now.rows.at(d).id);
                if (it != rowidOfId.constEnd() && *it == now.rowids[size_t(d)])
                    rowidOfId.remove(now.rows.at(d).id);
            }
            for (const Read& r : fresh)
                rowidOfId.insert(r.row.id, r.rowid);

            if (inPlace) {
                // The spare list is two writes behind: the rows of both leave
                // it; those of the write before come back as now holds them
                // (so that they keep its texts), with the rows just read.
                QSet<qint64> carry = behind;
                carry.subtract(gone);
                for (qsizetype p : placesOf(now, carry)) {
                    Read r{now.rowids[size_t(p)], {}, now.rows.at(p), true};
                    const size_t k = size_t(order.size());
                    r.key.assign(now.keys.begin() + qsizetype(size_t(p) * k), now.keys.begin() + qsizetype(size_t(p + 1) * k));
                    fresh.push_back(std::move(r));
                }
                sortByOrder(fresh);
                QSet<qint64> goneSpare = behind;
                goneSpare.unite(gone);
                patchInPlace(spare, placesOf(spare, goneSpare), fresh, c->read);
                std::swap(spare, now);
            } else {
                sortByOrder(fresh);
                Buffer out = merged(now, c->left, fresh, c->read);
                spare = std::move(now);
                now = std::move(out);
            }
            spareValid = true;
            behind = std::move(gone);
            change = std::move(c);
        }

        void sortByOrder(std::vector<Read>& rows) const
        {
            std::sort(rows.begin(), rows.end(), [this](const Read& a, const Read& b) {
                return compare(a.key.data(), a.rowid, b.key.data(), b.rowid) < 0;
            });
        }

        // A new list: b without the dropped rows, with the read rows in their
        // places (noted in readAt). One pass over b, in order, however many
        // rows were written.
        Buffer merged(const Buffer& b, const std::vector<qsizetype>& drop, std::vector<Read>& fresh,
                      std::vector<qsizetype>& readAt) const
        {
            const size_t k = size_t(order.size());
            const std::vector<qsizetype> at = insertionPoints(b, fresh);
            const qsizetype n = b.rows.size();
            Buffer out;
            out.rows.reserve(n - qsizetype(drop.size()) + qsizetype(fresh.size()));
            out.rowids.reserve(size_t(out.rows.capacity()));
            out.keys.reserve(size_t(out.rows.capacity()) * k);
            size_t f = 0, dn = 0;
            auto putFresh = [&](Read& r) {
                readAt.push_back(out.rows.size());
                out.rowids.push_back(r.rowid);
                for (auto& v : r.key)
                    out.keys.push_back(std::move(v));
                out.rows.append(std::move(r.row));
            };
            for (qsizetype i = 0; i < n; ++i) {
                while (f < fresh.size() && at[f] == i)
                    putFresh(fresh[f++]);
                if (dn < drop.size() && drop[dn] == i) {
                    ++dn;
                    continue;
                }
                out.rowids.push_back(b.rowids[size_t(i)]);
                for (size_t c = 0; c < k; ++c)
                    out.keys.push_back(b.keys[size_t(i) * k + c]);
                out.rows.append(b.rows.at(i));
            }
            while (f < fresh.size())
                putFresh(fresh[f++]);
            return out;
        }

        // The same change made to b itself, which nobody else holds: only the
        // stretch from the first place touched to the last is rewritten (one
        // row for a title edit, the rows between for a move); the rows after
        // it shift only when the count changes.
        void patchInPlace(Buffer& b, const std::vector<qsizetype>& drop, const std::vector<Read>& freshRows,
                          std::vector<qsizetype>& readAt) const
        {
            if (drop.empty() && freshRows.empty())
                return;
            const size_t k = size_t(order.size());
            const std::vector<qsizetype> at = insertionPoints(b, freshRows);
            qsizetype lo = b.rows.size(), hi = 0;
            if (!drop.empty()) {
                lo = drop.front();
                hi = drop.back() + 1;
            }
            if (!at.empty()) {
                lo = std::min(lo, at.front());
                hi = std::max(hi, at.back());
            }
            Row* rows = b.rows.data();  // detached: no copy
            std::vector<Row> outRows;
            std::vector<qint64> outRowids;
            std::vector<sql::Value> outKeys;
            size_t f = 0, dn = 0;
            auto putFresh = [&](const Read& r) {
                if (!r.carried)
                    readAt.push_back(lo + qsizetype(outRows.size()));
                outRows.push_back(r.row);
                outRowids.push_back(r.rowid);
                outKeys.insert(outKeys.end(), r.key.begin(), r.key.end());
            };
            for (qsizetype i = lo; i < hi; ++i) {
                while (f < freshRows.size() && at[f] == i)
                    putFresh(freshRows[f++]);
                if (dn < drop.size() && drop[dn] == i) {
                    ++dn;
                    continue;
                }
                outRows.push_back(std::move(rows[i]));
                outRowids.push_back(b.rowids[size_t(i)]);
                for (size_t c = 0; c < k; ++c)
                    outKeys.push_back(std::move(b.keys[size_t(i) * k + c]));
            }
            while (f < freshRows.size())
                putFresh(freshRows[f++]);

            const qsizetype was = hi - lo;
            const qsizetype len = qsizetype(outRows.size());
            if (len > was) {
                b.rows.insert(hi, len - was, Row{});
                b.rowids.insert(b.rowids.begin() + hi, size_t(len - was), 0);
                b.keys.insert(b.keys.begin() + qsizetype(size_t(hi) * k), size_t(len - was) * k, sql::Value{});
            } else if (len < was) {
                b.rows.remove(lo + len, was - len);
                b.rowids.erase(b.rowids.begin() + lo + len, b.rowids.begin() + hi);
                b.keys.erase(b.keys.begin() + qsizetype(size_t(lo + len) * k), b.keys.begin() + qsizetype(size_t(hi) * k));
            }
            rows = b.rows.data();
            for (qsizetype j = 0; j < len; ++j) {
                rows[lo + j] = std::move(outRows[size_t(j)]);
                b.rowids[size_t(lo + j)] = outRowids[size_t(j)];
                for (size_t c = 0; c < k; ++c)
                    b.keys[size_t(lo + j) * k + c] = std::move(outKeys[size_t(j) * k + c]);
            }
        }
    };

    std::shared_ptr<State> m_state;

    // The list handed out last, for Held: every copy of the query shares it;
    // touched only on the worker.
    struct HeldSlot {
        std::weak_ptr<const State> state;
        quint64 mark = 0;
        qint64 version = -1;
        quint64 placesOf = 0;  // the serial of the list they were made for
        RowidPlaces places;

        void made(sql::Executor& e, const std::shared_ptr<State>& now)
        {
            state = now;
            mark = e.changeMark(Row::table().name);
            version = fileVersion(e);
        }
    };
    std::shared_ptr<HeldSlot> m_held = std::make_shared<HeldSlot>();
};

} // namespace tavrin::data
