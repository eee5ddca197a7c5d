#pragma once

// A watched list of whole rows of one table under a filter that each row
// meets or not by its own values alone (a range of times, say). A write of
// rows that were not in the list and do not meet the filter now leaves the
// list as it was: it is handed out again, the same list, without reading
// the query. Any other write reads it whole.

#include "data/patched_rows.h"
#include "platform/sql/executor.h"
#include "platform/sql/statements.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tavrin::data {

template <typename Row>
class OwnRows {
public:
    explicit OwnRows(const std::optional<sql::Expr>& where) : m_state(std::make_shared<State>())
    {
        m_state->some = patchedSelectOf(tableInfo<Row>(), where);
    }

    // whole: the query with each row's rowid first (patchedSelect).
    QList<Row> operator()(sql::Executor& e, const sql::Statement& whole, const sql::WrittenRows* written) const
    {
        State& s = *m_state;
        try {
            if (!s.valid || !written || s.touchedBy(e, written->rows))
                s.readWhole(e, whole);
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
        return old;
    }

private:
    // Touched only on the worker, one run at a time.
    struct State {
        sql::Statement some;  // the filter's rows among rowids bound as a JSON array
        bool valid = false;
        QList<Row> rows;
        QSet<qint64> rowids;

        void clear()
        {
            valid = false;
            rows = {};
            rowids.clear();
        }

        // Whether a row written was in the list, or meets the filter now.
        bool touchedBy(sql::Executor& e, const QSet<qint64>& written) const
        {
            // Past this many, a lookup a row costs more than the list.
            if (written.size() > std::max<qsizetype>(256, 4 * rows.size()))
                return true;
            QString list = QStringLiteral("[");
            for (const qint64 r : written) {
                if (rowids.contains(r))
                    return true;
                if (list.size() > 1)
                    list += QLatin1Char(',');
                list += QString::number(r);
            }
            if (list.size() == 1)
                return false;
            list += QLatin1Char(']');
            sql::Statement st = some;
            st.args.prepend(list);
            bool meets = false;
            e.forEachRow(st, [&meets](const sql::Row&) { meets = true; });
            return meets;
        }

        void readWhole(sql::Executor& e, const sql::Statement& whole)
        {
            clear();
            e.forEachRow(whole, [this](const sql::Row& r) {
                rowids.insert(std::get<qint64>(r.at(0)));
                rows.append(Row::read(r));
            });
            valid = true;
        }
    };
    std::shared_ptr<State> m_state;
};

} // namespace tavrin::data
