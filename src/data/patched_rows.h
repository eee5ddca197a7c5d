#pragma once

// A watched list of whole rows of one table in the order of plain columns,
// which a write that names its rowids patches: only the written rows are
// read again and put in their places, and the list stays exactly what the
// whole query would give. Writes whose rows are unknown read it whole.

#include "data/table_ops.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavrin::data {

struct PatchOrder {
    QString column;
    bool descending = false;
};

// The query over the whole list: each row with its rowid first, ordered by
// the columns, ties by rowid in the direction of the last column (the order
// an index over those columns gives anyway).
sql::Statement patchedSelect(const sql::TableInfo& table, const std::optional<sql::Expr>& where,
                             const QList<PatchOrder>& order);
// The same rows among the rowids in a JSON array bound first.
sql::Statement patchedSelectOf(const sql::TableInfo& table, const std::optional<sql::Expr>& where);

template <typename Row>
class PatchedRows {
public:
    PatchedRows(std::optional<sql::Expr> where, QList<PatchOrder> order)
        : m_state(std::make_shared<State>())
    {
        m_state->some = patchedSelectOf(tableInfo<Row>(), where);
        m_state->order = std::move(order);
    }

    QList<Row> operator()(sql::Executor& e, const sql::Statement& whole, const QSet<qint64>* written) const
    {
        State& s = *m_state;
        try {
            if (!written || !s.valid || written->size() > std::max<qsizetype>(64, s.rows.size() / 8))
                s.readWhole(e, whole);
            else if (!written->isEmpty())
                s.patch(e, *written);
        } catch (...) {
            s.clear();
            throw;
        }
        return s.rows;
    }

private:
    // Touched only on the worker, one run at a time.
    struct State {
        sql::Statement some;
        QList<PatchOrder> order;
        bool valid = false;
        QList<Row> rows;
        std::vector<qint64> rowids;    // per row
        std::vector<sql::Value> keys;  // order.size() per row
        QHash<QString, qint64> rowidOfId;

        struct Read {
            qint64 rowid;
            std::vector<sql::Value> key;
            Row row;
        };

        void clear()
        {
            valid = false;
            rows.clear();
            rowids.clear();
            keys.clear();
            rowidOfId.clear();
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
            const qsizetype expected = rows.size();
            clear();
            rows.reserve(expected);
            rowids.reserve(size_t(expected));
            keys.reserve(size_t(expected) * size_t(order.size()));
            rowidOfId.reserve(expected);
            forEachRead(e, whole, [this](Read&& r) {
                rowids.push_back(r.rowid);
                for (auto& k : r.key)
                    keys.push_back(std::move(k));
                rowidOfId.insert(r.row.id, r.rowid);
                rows.append(std::move(r.row));
            });
            valid = true;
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

        void patch(sql::Executor& e, const QSet<qint64>& written)
        {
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
            std::vector<qint64> gone(written.begin(), written.end());
            for (const Read& r : fresh)
                if (const auto it = rowidOfId.constFind(r.row.id); it != rowidOfId.constEnd() && *it != r.rowid)
                    gone.push_back(*it);
            // One pass over the list, in order, however many rows were written.
            const QSet<qint64> goneSet(gone.begin(), gone.end());
            std::vector<qsizetype> drop;
            for (size_t i = 0; i < rowids.size(); ++i)
                if (goneSet.contains(rowids[i]))
                    drop.push_back(qsizetype(i));

            const size_t k = size_t(order.size());
            std::sort(fresh.begin(), fresh.end(), [this](const Read& a, const Read& b) {
                return compare(a.key.data(), a.rowid, b.key.data(), b.rowid) < 0;
            });
            // Where each read row goes among the rows as they were (the
            // dropped ones are skipped over when the list is rebuilt).
            std::vector<qsizetype> at;
            at.reserve(fresh.size());
            for (const Read& r : fresh) {
                qsizetype lo = 0, hi = rows.size();
                while (lo < hi) {
                    const qsizetype mid = (lo + hi) / 2;
                    if (compare(keys.data() + size_t(mid) * k, rowids[size_t(mid)], r.key.data(), r.rowid) < 0)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                at.push_back(lo);
            }

            for (qsizetype d : drop) {
                // at(): the list is shared with its listeners, [] would copy it whole.
                const auto it = rowidOfId.constFind(rows.at(d).id);
                if (it != rowidOfId.constEnd() && *it == rowids[size_t(d)])
                    rowidOfId.remove(rows.at(d).id);
            }
            const qsizetype n = rows.size();
            QList<Row> out;
            out.reserve(n - qsizetype(drop.size()) + qsizetype(fresh.size()));
            std::vector<qint64> outRowids;
            outRowids.reserve(size_t(out.capacity()));
            std::vector<sql::Value> outKeys;
            outKeys.reserve(size_t(out.capacity()) * k);
            size_t f = 0, dn = 0;
            auto putFresh = [&](Read& r) {
                rowidOfId.insert(r.row.id, r.rowid);
                outRowids.push_back(r.rowid);
                for (auto& v : r.key)
                    outKeys.push_back(std::move(v));
                out.append(std::move(r.row));
            };
            for (qsizetype i = 0; i < n; ++i) {
                while (f < fresh.size() && at[f] == i)
                    putFresh(fresh[f++]);
                if (dn < drop.size() && drop[dn] == i) {
                    ++dn;
                    continue;
                }
                outRowids.push_back(rowids[size_t(i)]);
                for (size_t c = 0; c < k; ++c)
                    outKeys.push_back(keys[size_t(i) * k + c]);
                out.append(rows.at(i));
            }
            while (f < fresh.size())
                putFresh(fresh[f++]);
            rows = std::move(out);
            rowids = std::move(outRowids);
            keys = std::move(outKeys);
        }
    };

    std::shared_ptr<State> m_state;
};

} // namespace tavrin::data
