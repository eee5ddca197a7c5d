#pragma once

// A watched list of whole rows of one table under a filter that each row
// meets or not by its own values alone (a range of times, say), in the order
// of one column, ties by rowid. A write of rows that were not in the list
// and do not meet the filter leaves the list as it was: it is handed out
// again, the same list. Any other write reads only the rows it wrote and puts
// them in their places, so that a row's cost is its own, not the list's.
// Writes whose rows are unknown, or that wrote more than the list holds,
// read it whole.

#include "data/patched_rows.h"
#include "platform/sql/executor.h"
#include "platform/sql/statements.h"

#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavrin::data {

template <typename Row>
class OwnRows {
public:
    // order: the column the whole query sorts by first, ascending.
    OwnRows(const std::optional<sql::Expr>& where, QString order) : m_state(std::make_shared<State>())
    {
        m_state->some = patchedSelectOf(tableInfo<Row>(), where);
        m_state->order = std::move(order);
    }

    // whole: the query with each row's rowid first, by the order column and
    // then rowid (patchedSelect).
    QList<Row> operator()(sql::Executor& e, const sql::Statement& whole, const sql::WrittenRows* written) const
    {
        State& s = *m_state;
        try {
            // Past this many, a lookup a row costs more than the list.
            if (!s.valid || !written || written->rows.size() > std::max<qsizetype>(256, 4 * s.rows.size()))
                s.readWhole(e, whole);
            else if (!written->rows.isEmpty())
                s.patch(e, written->rows);
        } catch (...) {
            s.clear();
            throw;
        }
        return s.rows;
    }

    // What the query keeps, for the caller to let go of on the worker; the
    // next run reads the query whole.
    std::shared_ptr<void> detachState()
    {
        auto old = std::exchange(m_state, std::make_shared<State>());
        m_state->some = old->some;
        m_state->order = old->order;
        return old;
    }

private:
    // Touched only on the worker, one run at a time.
    struct State {
        sql::Statement some;  // the filter's rows among rowids bound as a JSON array
        QString order;
        bool valid = false;
        QList<Row> rows;
        // Per place in rows: its rowid and its order column's value.
        std::vector<qint64> rowids;
        std::vector<sql::Value> keys;
        QSet<qint64> listed;

        struct Read {
            qint64 rowid;
            sql::Value key;
            Row row;
        };

        void clear()
        {
            valid = false;
            rows = {};
            rowids.clear();
            keys.clear();
            listed.clear();
        }

        template <typename F>
        void forEachRead(sql::Executor& e, const sql::Statement& st, F each) const
        {
            int at = -1;
            e.forEachRow(st, [&](const sql::Row& r) {
                if (at < 0 && (at = r.names().indexOf(order)) < 0)
                    throw BadState(QStringLiteral("the order column %1 is not in the rows").arg(order));
                each(Read{std::get<qint64>(r.at(0)), r.at(at), Row::read(r)});
            });
        }

        void readWhole(sql::Executor& e, const sql::Statement& whole)
        {
            clear();
            forEachRead(e, whole, [this](Read&& r) {
                rowids.push_back(r.rowid);
                keys.push_back(std::move(r.key));
                listed.insert(r.rowid);
                rows.append(std::move(r.row));
            });
            valid = true;
        }

        static bool before(const sql::Value& a, qint64 ra, const sql::Value& b, qint64 rb)
        {
            const int c = sql::compareAsSql(a, b);
            return c < 0 || (c == 0 && ra < rb);
        }

        void patch(sql::Executor& e, const QSet<qint64>& written)
        {
            QString list = QStringLiteral("[");
            bool touched = false;
            for (const qint64 r : written) {
                touched = touched || listed.contains(r);
                if (list.size() > 1)
                    list += QLatin1Char(',');
                list += QString::number(r);
            }
            list += QLatin1Char(']');
            sql::Statement st = some;
            st.args.prepend(list);
            std::vector<Read> fresh;
            forEachRead(e, st, [&fresh](Read&& r) { fresh.push_back(std::move(r)); });
            if (!touched && fresh.empty())
                return;  // nothing of the list, nothing that joins it
            std::sort(fresh.begin(), fresh.end(),
                      [](const Read& a, const Read& b) { return before(a.key, a.rowid, b.key, b.rowid); });
            // A row written anew under another rowid (a key clash) leaves its old place.
            QSet<QString> freshIds;
            freshIds.reserve(qsizetype(fresh.size()));
            for (const Read& r : fresh)
                freshIds.insert(r.row.id);

            QList<Row> rowsMade;
            std::vector<qint64> rowidsMade;
            std::vector<sql::Value> keysMade;
            const std::size_t n = rowids.size() + fresh.size();
            rowsMade.reserve(qsizetype(n));
            rowidsMade.reserve(n);
            keysMade.reserve(n);
            listed.clear();
            const auto take = [&](Row&& row, qint64 rowid, sql::Value&& key) {
                listed.insert(rowid);
                rowidsMade.push_back(rowid);
                keysMade.push_back(std::move(key));
                rowsMade.append(std::move(row));
            };
            auto next = fresh.begin();
            for (std::size_t i = 0; i < rowids.size(); ++i) {
                if (written.contains(rowids[i]) || freshIds.contains(rows.at(qsizetype(i)).id))
                    continue;
                for (; next != fresh.end() && before(next->key, next->rowid, keys[i], rowids[i]); ++next)
                    take(std::move(next->row), next->rowid, std::move(next->key));
                take(Row(rows.at(qsizetype(i))), rowids[i], std::move(keys[i]));
            }
            for (; next != fresh.end(); ++next)
                take(std::move(next->row), next->rowid, std::move(next->key));
            rows = std::move(rowsMade);
            rowids = std::move(rowidsMade);
            keys = std::move(keysMade);
        }
    };
    std::shared_ptr<State> m_state;
};

} // namespace tavrin::data
