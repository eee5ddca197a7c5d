/*
 * Builds the two SELECTs behind a patched list, one for the whole list and one for chosen rowids,
 * and hands out list serials. Both put the rowid first and apply the same filter, so their rows
 * fit the same list.
 */
#include "data/patched_rows.h"

#include <atomic>

namespace tavrin::data {

quint64 nextListSerial()
{
    static std::atomic<quint64> last{0};
    // Incrementing before returning makes the first serial 1, leaving 0 free to mark a whole read.
    return ++last;
}

namespace {

QString rowsOf(const sql::TableInfo& table, bool byRowid = false)
{
    // NOT INDEXED leaves only the rowid lookups: else the filter's index may
    // win and read every row it covers.
    return QStringLiteral("SELECT rowid AS \"_rowid\", * FROM ") + sql::quote(table.name) +
           (byRowid ? QStringLiteral(" NOT INDEXED") : QString());
}

} // namespace

sql::Statement patchedSelect(const sql::TableInfo& table, const std::optional<sql::Expr>& where,
                             const QList<PatchOrder>& order)
{
    sql::Statement s{rowsOf(table), {}};
    if (where) {
        s.sql += QStringLiteral(" WHERE ") + where->sql;
        s.args = where->args;
    }
    for (qsizetype i = 0; i < order.size(); ++i)
        s.sql += (i ? QStringLiteral(", ") : QStringLiteral(" ORDER BY ")) + sql::quote(order[i].column) +
                 (order[i].descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    const bool down = !order.isEmpty() && order.back().descending;
    s.sql += (order.isEmpty() ? QStringLiteral(" ORDER BY ") : QStringLiteral(", ")) +
             (down ? QStringLiteral("rowid DESC") : QStringLiteral("rowid ASC"));
    return s;
}

sql::Statement patchedSelectOf(const sql::TableInfo& table, const std::optional<sql::Expr>& where)
{
    // This placeholder precedes the filter's, so the caller must prepend the array to args.
    sql::Statement s{rowsOf(table, true) + QStringLiteral(" WHERE rowid IN (SELECT \"value\" FROM json_each(?))"), {}};
    if (where) {
        // The brackets keep an OR in the filter from bypassing the rowid condition.
        s.sql += QStringLiteral(" AND (") + where->sql + QLatin1Char(')');
        s.args = where->args;
    }
    return s;
}

} // namespace tavrin::data
