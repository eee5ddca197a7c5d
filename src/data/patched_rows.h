#pragma once

// A watched list of whole rows of one table in the order of plain columns,
// which a write that names its rowids patches: only the written rows are
// read again and put in their places, and the list stays exactly what the
// whole query would give. Writes whose rows are unknown read it whole.
// Each list comes with what it changed against the one before, so that
// listeners can follow the rows that changed rather than compare them all.

#include "data/held_rows.h"
#include "data/shared_rows.h"
#include "data/table_ops.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <memory>
#include <numeric>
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
    // ascending, and those rows as they were (read from the list before).
    std::vector<qsizetype> left;
    RowsAt<Row> leftRows;
    // Places in this list of the rows read afresh (changed or new), ascending.
    std::vector<qsizetype> read;

    bool whole() const { return after == 0; }
};

template <typename Row>
struct PatchedList {
    SharedRows<Row> rows;
    std::shared_ptr<const RowsChange<Row>> change;
};

// A number no other list was given (never 0).
quint64 nextListSerial();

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
    const SharedRows<Row>& rows;
    const SharedRows<qint64>& rowids;  // of each place
    const RowidPlaces& places;         // made at the first view of each list
    quint64 mark;                      // the table's change mark it was made at
};

// Whether a write naming `written` of `listed` rows is patched rather than
// read whole. On the worker a patch of a tenth of the list costs what a whole
// read does, and one of half the list about half as much again; but it names
// the rows it changed, so every holder derived from the list follows those
// rows instead of starting over. Only a write of nearly every row is read
// whole.
inline bool patchesWrite(qsizetype written, qsizetype listed)
{
    return written <= std::max<qsizetype>(64, listed - listed / 10);
}

template <typename Row>
class PatchedRows {
    struct State;
    struct HeldSlot;

public:
    PatchedRows(std::optional<sql::Expr> where, QList<PatchOrder> order)
        : m_state(std::make_shared<State>())
    {
        m_state->some = patchedSelectOf(tableInfo<Row>(), where);
        m_state->filter = where ? where->sql.toLower() : QString();
        m_state->order = std::move(order);
    }

    PatchedList<Row> operator()(sql::Executor& e, const sql::Statement& whole, const sql::WrittenRows* written) const
    {
        State& s = *m_state;
        try {
            if (!written || !s.valid || !patchesWrite(written->rows.size(), s.rows.size()))
                s.readWhole(e, whole);
            else if (!written->rows.isEmpty())
                s.patch(e, *written);
        } catch (...) {
            s.clear();
            throw;
        }
        m_held->made(e, m_state);
        return {s.rows, s.change};
    }

    // The query read whole into a state of its own, on any connection: the
    // state the worker holds is left alone.
    std::shared_ptr<void> readAside(sql::Executor& e, const sql::Statement& whole) const
    {
        auto fresh = std::make_shared<State>();
        fresh->some = m_state->some;
        fresh->filter = m_state->filter;
        fresh->order = m_state->order;
        fresh->readWhole(e, whole);
        return fresh;
    }

    // On the worker: takes up a state read aside, then patches the rows
    // written since its read began (none known: reads whole). The read may
    // already hold some of them, so each is read again rather than changed
    // in place, which a change that adds would count twice.
    PatchedList<Row> adoptAside(sql::Executor& e, const sql::Statement& whole, std::shared_ptr<void> aside,
                                const sql::WrittenRows* written) const
    {
        if (!aside || !written)
            return (*this)(e, whole, nullptr);
        *m_state = std::move(*std::static_pointer_cast<State>(aside));
        const sql::WrittenRows reread{written->rows, written->rows, {}};
        return (*this)(e, whole, &reread);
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
            const std::shared_ptr<const State> s = current(e);
            if (!s)
                return false;
            if (m_held->placesOf != s->change->serial) {
                m_held->places = RowidPlaces(s->rowids);
                m_held->placesOf = s->change->serial;
            }
            f(HeldView<Row>{s->rows, s->rowids, m_held->places, m_held->mark});
            return true;
        }

        // The row of the id as the list holds it, when the list is what the
        // table holds now (as for ifCurrent) and the id is in it; found by
        // its key, so a list that just changed makes no table of places.
        std::optional<Row> rowOfId(sql::Executor& e, const QString& id) const
        {
            const std::shared_ptr<const State> s = current(e);
            if (!s)
                return std::nullopt;
            const auto rowid = s->rowidOfId.constFind(id);
            if (rowid == s->rowidOfId.constEnd())
                return std::nullopt;
            const auto key = s->keyOf.constFind(*rowid);
            if (key == s->keyOf.constEnd())
                return std::nullopt;
            const qsizetype at = s->lowerBound(*key, *rowid);
            if (at >= s->rowids.size() || s->rowids.at(at) != *rowid)
                return std::nullopt;
            return s->rows.at(at);
        }

    private:
        // The state of the list handed out last, when it is what the table
        // holds now; none otherwise.
        std::shared_ptr<const State> current(sql::Executor& e) const
        {
            if (!m_held)
                return nullptr;
            std::shared_ptr<const State> s = m_held->state.lock();
            if (!s || !s->valid || !s->change || e.changeMark(Row::table().name) != m_held->mark ||
                m_held->version < 0 || fileVersion(e) != m_held->version)
                return nullptr;
            return s;
        }

        friend class PatchedRows;
        std::shared_ptr<typename PatchedRows::HeldSlot> m_held;
    };
    Held held() const
    {
        Held h;
        h.m_held = m_held;
        return h;
    }

    // Hands over what the query keeps (its rows and their places), for the
    // caller to let go of on the worker, and starts afresh: the next run
    // reads the query whole. Runs in flight keep the old state until they end.
    std::shared_ptr<void> detachState()
    {
        auto old = std::exchange(m_state, std::make_shared<State>());
        m_state->some = old->some;
        m_state->filter = old->filter;
        m_state->order = old->order;
        return old;
    }

private:
    // The order columns of one row.
    using Key = QVarLengthArray<sql::Value, 1>;

    // Touched only on the worker, one run at a time.
    struct State {
        sql::Statement some;
        QString filter;  // the where clause, in lower case
        QList<PatchOrder> order;
        bool valid = false;
        // The list handed out last, and per place its rowid.
        SharedRows<Row> rows;
        SharedRows<qint64> rowids;
        QHash<qint64, Key> keyOf;           // of each rowid in the list
        QHash<QString, qint64> rowidOfId;  // of the list
        std::shared_ptr<const RowsChange<Row>> change;  // of the list

        struct Read {
            qint64 rowid;
            Key key;
            Row row;
        };

        void clear()
        {
            valid = false;
            rows = {};
            rowids = {};
            keyOf.clear();
            rowidOfId.clear();
            change.reset();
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
                for (int c : at)
                    read.key.append(r.at(c));
                each(std::move(read));
            });
        }

        void readWhole(sql::Executor& e, const sql::Statement& whole)
        {
            const qsizetype expected = rows.size();
            clear();
            typename SharedRows<Row>::Builder rowsMade;
            typename SharedRows<qint64>::Builder rowidsMade;
            rowsMade.reserve(expected);
            rowidsMade.reserve(expected);
            keyOf.reserve(expected);
            rowidOfId.reserve(expected);
            forEachRead(e, whole, [&](Read&& r) {
                rowidsMade.append(r.rowid);
                keyOf.insert(r.rowid, std::move(r.key));
                rowidOfId.insert(r.row.id, r.rowid);
                rowsMade.append(std::move(r.row));
            });
            rows = rowsMade.take();
            rowids = rowidsMade.take();
            auto c = std::make_shared<RowsChange<Row>>();
            c->serial = nextListSerial();
            change = std::move(c);
            valid = true;
        }

        // Negative when the row with key a and rowid ra comes first.
        int compare(const Key& a, qint64 ra, const Key& b, qint64 rb) const
        {
            for (qsizetype i = 0; i < order.size(); ++i) {
                const int c = sql::compareAsSql(a[i], b[i]);
                if (c)
                    return order[i].descending ? -c : c;
            }
            const int c = ra < rb ? -1 : (ra > rb ? 1 : 0);
            return !order.isEmpty() && order.back().descending ? -c : c;
        }
        const Key& keyAt(qint64 rowid) const
        {
            static const Key none;
            const auto it = keyOf.constFind(rowid);
            return it == keyOf.constEnd() ? none : *it;
        }
        // The first place of the list whose row does not come before (key,
        // rowid), at or after `from`, which no such place may lie before.
        // Rows looked up in order mostly land a few places apart, so it
        // looks a little way on before it halves.
        qsizetype lowerBound(const Key& key, qint64 rowid, qsizetype from = 0) const
        {
            const qsizetype n = rows.size();
            const auto before = [&](qsizetype at) {
                const qint64 r = rowids.at(at);
                return compare(keyAt(r), r, key, rowid) < 0;
            };
            qsizetype lo = from, hi = n;
            for (qsizetype step = 1; lo < n; step *= 2) {
                const qsizetype probe = std::min(lo + step - 1, n - 1);
                if (!before(probe)) {
                    hi = probe;
                    break;
                }
                lo = probe + 1;
            }
            while (lo < hi) {
                const qsizetype mid = lo + (hi - lo) / 2;
                if (before(mid))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo;
        }

        // The places of the given rowids in the list, ascending.
        std::vector<qsizetype> placesOf(const QSet<qint64>& gone) const
        {
            std::vector<qsizetype> out;
            if (gone.isEmpty())
                return out;
            // Many rows: one pass over the rowids costs less than a search per row.
            if (gone.size() * 16 > rows.size()) {
                for (auto it = rowids.begin(); it != rowids.end(); ++it)
                    if (gone.contains(*it))
                        out.push_back(it.index());
                return out;
            }
            out.reserve(size_t(gone.size()));
            for (const qint64 r : gone) {
                const auto key = keyOf.constFind(r);
                if (key == keyOf.constEnd())
                    continue;  // not in the list (new, or outside its filter)
                const qsizetype p = lowerBound(*key, r);
                if (p < rowids.size() && rowids.at(p) == r)
                    out.push_back(p);
            }
            std::sort(out.begin(), out.end());
            return out;
        }

        // Whether a known change can be made to the held rows themselves: it
        // leaves the id and every column the filter might read alone, so
        // that it moves no row into or out of the list.
        bool changesInPlace(const sql::KnownChange& k) const
        {
            static const Row sample{};
            for (const QString& column : k.columns)
                if (column == u"id" || filter.contains(column.toLower()) || !sample.storedValue(column))
                    return false;
            return true;
        }

        // Per known change, per column, the column's place in the key or -1.
        std::vector<QVarLengthArray<qsizetype, 4>> keyColumns(const sql::WrittenRows& w) const
        {
            std::vector<QVarLengthArray<qsizetype, 4>> out;
            for (const auto& k : w.known) {
                auto& places = out.emplace_back();
                for (const QString& column : k->columns) {
                    qsizetype i = 0;
                    while (i < order.size() && order[i].column != column)
                        ++i;
                    places.append(i < order.size() ? i : -1);
                }
            }
            return out;
        }

        // A known change's hit on a held row: which change, and the row's
        // place among that change's values.
        struct Hit {
            qsizetype change;
            qsizetype slot;
        };

        // Per known change, per column, the column's place in the row.
        static std::vector<QVarLengthArray<int, 4>> rowPlaces(const sql::WrittenRows& w)
        {
            std::vector<QVarLengthArray<int, 4>> out;
            for (const auto& k : w.known) {
                auto& places = out.emplace_back();
                for (const QString& column : k->columns)
                    places.append(Row::storedPlace(column));
            }
            return out;
        }

        // The held row with the known changes that hit it made to it, in
        // the order written. Only a column that adds reads what it held.
        static Row changedRow(const sql::WrittenRows& w, const std::vector<QVarLengthArray<int, 4>>& places,
                              const Hit* hit, const Hit* end, Row row)
        {
            static const sql::Value none;
            for (; hit != end; ++hit) {
                const sql::KnownChange& k = *w.known[hit->change];
                const auto& at = places[std::size_t(hit->change)];
                for (qsizetype c = 0; c < k.columns.size(); ++c)
                    row.setStoredAt(at[c], k.adds.value(c) ? k.valueOf(hit->slot, c, *row.storedValueAt(at[c]))
                                                           : k.valueOf(hit->slot, c, none));
            }
            return row;
        }

        // A row going into the list: read afresh (its row is in the rows
        // read), or held at a place and changed there by known changes.
        struct Fresh {
            qint64 rowid;
            Key key;
            qsizetype from;    // the held place, or -1 when read
            std::size_t read;  // else its place among the rows read
            std::size_t hits = 0;  // held: its first hit, then hitCount of them
            std::size_t hitCount = 0;
        };

        void patch(sql::Executor& e, const sql::WrittenRows& w)
        {
            const QSet<qint64>& written = w.rows;
            // Rows only known changes wrote are changed as held; the rest are read.
            QSet<qint64> inPlace;
            if (!w.known.isEmpty() &&
                std::all_of(w.known.cbegin(), w.known.cend(), [&](const auto& k) { return changesInPlace(*k); })) {
                qsizetype known = 0;
                for (const auto& k : w.known)
                    known += k->rows.size();
                if (w.plain.isEmpty() && known == written.size()) {
                    inPlace = written;  // only known changes wrote, each to rows of its own
                } else {
                    inPlace.reserve(std::min(known, written.size()));
                    for (const auto& k : w.known)
                        for (auto it = k->rows.cbegin(); it != k->rows.cend(); ++it)
                            if (!w.plain.contains(it.key()))
                                inPlace.insert(it.key());
                }
            }
            std::vector<Fresh> fresh;
            std::vector<Row> readRows;
            std::vector<Hit> hits;
            fresh.reserve(std::size_t(written.size()));
            if (inPlace.size() < written.size()) {
                QString list = QStringLiteral("[");
                for (qint64 r : written) {
                    if (inPlace.contains(r))
                        continue;
                    if (list.size() > 1)
                        list += QLatin1Char(',');
                    list += QString::number(r);
                }
                list += QLatin1Char(']');
                sql::Statement st = some;
                st.args.prepend(list);
                forEachRead(e, st, [&](Read&& r) {
                    fresh.push_back({r.rowid, std::move(r.key), -1, readRows.size(), 0, 0});
                    readRows.push_back(std::move(r.row));
                });
            }
            std::vector<qsizetype> inPlacePlaces;
            if (!inPlace.isEmpty()) {
                const auto keyColumn = keyColumns(w);
                inPlacePlaces = placesOf(inPlace);
                hits.reserve(inPlacePlaces.size());
                for (const qsizetype p : inPlacePlaces) {
                    const qint64 rowid = rowids.at(p);
                    Key key = keyAt(rowid);
                    const std::size_t first = hits.size();
                    for (qsizetype n = 0; n < w.known.size(); ++n) {
                        const sql::KnownChange& k = *w.known[n];
                        const auto it = k.rows.constFind(rowid);
                        if (it == k.rows.constEnd())
                            continue;
                        hits.push_back({n, *it});
                        for (qsizetype c = 0; c < k.columns.size(); ++c)
                            if (const qsizetype at = keyColumn[std::size_t(n)][c]; at >= 0)
                                key[at] = k.valueOf(*it, c, key[at]);
                    }
                    fresh.push_back({rowid, std::move(key), p, 0, first, hits.size() - first});
                }
            }

            // Written rows leave their places; so does an older row of the same
            // id under another rowid (a row replaced on a key clash).
            QSet<qint64> gone = written;
            for (const Fresh& f : fresh)
                if (f.from < 0)
                    if (const auto it = rowidOfId.constFind(readRows[f.read].id);
                        it != rowidOfId.constEnd() && *it != f.rowid)
                        gone.insert(*it);
            auto c = std::make_shared<RowsChange<Row>>();
            c->serial = nextListSerial();
            c->after = change->serial;
            // Nothing read: the rows that leave are those changed in place.
            c->left = readRows.empty() && gone.size() == inPlace.size() ? inPlacePlaces : placesOf(gone);

            // Where each row goes among the rows as they are (the leaving
            // ones still counted), found before their keys change. Sorted by
            // place, not moved: a row is large. Rows changed alike (a shift)
            // mostly keep their order.
            std::vector<std::size_t> byOrder(fresh.size());
            std::iota(byOrder.begin(), byOrder.end(), std::size_t(0));
            const auto freshBefore = [&](std::size_t a, std::size_t b) {
                return compare(fresh[a].key, fresh[a].rowid, fresh[b].key, fresh[b].rowid) < 0;
            };
            if (!std::is_sorted(byOrder.begin(), byOrder.end(), freshBefore))
                std::sort(byOrder.begin(), byOrder.end(), freshBefore);
            std::vector<qsizetype> putBefore;
            std::vector<typename SharedRows<qint64>::Put> putRowids;
            putBefore.reserve(fresh.size());
            putRowids.reserve(fresh.size());
            qsizetype at = 0;
            for (const std::size_t i : byOrder) {
                at = lowerBound(fresh[i].key, fresh[i].rowid, at);
                putBefore.push_back(at);
                putRowids.push_back({at, fresh[i].rowid});
            }

            // A row changed in place keeps its rowid and id: only its key is new.
            for (const std::size_t i : byOrder) {
                Fresh& f = fresh[i];
                if (f.from >= 0)
                    keyOf[f.rowid] = std::move(f.key);
            }
            for (qsizetype d : c->left) {
                const qint64 rowid = rowids.at(d);
                if (inPlace.contains(rowid))
                    continue;
                keyOf.remove(rowid);
                const auto it = rowidOfId.constFind(rows.at(d).id);
                if (it != rowidOfId.constEnd() && *it == rowid)
                    rowidOfId.remove(rows.at(d).id);
            }
            for (const std::size_t i : byOrder) {
                Fresh& f = fresh[i];
                if (f.from >= 0)
                    continue;
                rowidOfId.insert(readRows[f.read].id, f.rowid);
                keyOf.insert(f.rowid, std::move(f.key));
            }
            const SharedRows<Row> held = rows;
            const auto rowPlace = rowPlaces(w);
            c->leftRows = RowsAt<Row>(held, c->left);
            rows = held.patchedBy(
                c->left, putBefore,
                [&](std::size_t k) {
                    const Fresh& f = fresh[byOrder[k]];
                    if (f.from < 0)
                        return std::move(readRows[f.read]);
                    const Hit* first = hits.data() + f.hits;
                    return changedRow(w, rowPlace, first, first + f.hitCount, held.at(f.from));
                },
                &c->read);
            rowids = rowids.patched(c->left, putRowids);
            change = std::move(c);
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
