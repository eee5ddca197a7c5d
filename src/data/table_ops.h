#pragma once

// Generic statements over the generated tables, run synchronously on the
// database worker (inside a job or a transaction).

#include "data/tables.h"
#include "platform/sql/connection.h"
#include "platform/sql/expr.h"
#include "platform/sql/statements.h"

#include <optional>

namespace tavrin::data {

// Throws InvalidDataError with the change set's text and one line per report.
void throwIfInvalid(const QString& companionText, const QList<IntegrityReport>& reports);

template <typename Companion>
void checkOrThrow(const Companion& c, bool inserting)
{
    const auto reports = c.check(inserting);
    if (!reports.isEmpty())
        throwIfInvalid(c.toString(), reports);
}

// The access layer's view of a table, made once.
template <typename Row>
const sql::TableInfo& tableInfo()
{
    static const sql::TableInfo info = Row::table().info();
    return info;
}

template <typename Row>
QList<Row> readRows(const sql::Rows& rows)
{
    QList<Row> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.append(Row::read(r));
    return out;
}

// Decodes each row as the statement steps, with no intermediate result.
template <typename Row>
QList<Row> readRows(sql::Executor& e, const sql::Statement& s)
{
    QList<Row> out;
    e.forEachRow(s, [&out](const sql::Row& r) { out.append(Row::read(r)); });
    return out;
}

template <typename Row>
std::optional<Row> readSingle(const sql::Rows& rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    if (rows.size() > 1)
        throw BadState(QStringLiteral("Expected at most one row from %1, got %2").arg(Row::table().name).arg(rows.size()));
    return Row::read(rows.front());
}

template <typename Row>
QList<Row> selectRows(sql::Executor& e, const std::optional<sql::Expr>& where = {},
                      const QList<sql::OrderTerm>& order = {})
{
    return readRows<Row>(e, sql::selectAll(tableInfo<Row>(), where, order));
}

template <typename Row>
std::optional<Row> selectSingle(sql::Executor& e, const sql::Expr& where)
{
    return readSingle<Row>(e.select(sql::selectAll(tableInfo<Row>(), where)));
}

template <typename Companion>
qint64 insertRow(sql::Executor& e, const Companion& c)
{
    using Row = typename Companion::RowType;
    checkOrThrow(c, true);
    e.execute(sql::insert(tableInfo<Row>(), c.toColumns()), {Row::table().name}, sql::WriteKind::Insert);
    return e.lastInsertRowId();
}

template <typename Companion>
qint64 upsertRow(sql::Executor& e, const Companion& c)
{
    using Row = typename Companion::RowType;
    checkOrThrow(c, true);
    e.execute(sql::upsert(tableInfo<Row>(), c.toColumns()), {Row::table().name}, sql::WriteKind::Insert);
    return e.lastInsertRowId();
}

// Writes exactly the present columns; an empty change set runs nothing.
template <typename Companion>
qint64 updateRows(sql::Executor& e, const Companion& c, const std::optional<sql::Expr>& where)
{
    using Row = typename Companion::RowType;
    checkOrThrow(c, false);
    auto stmt = sql::update(tableInfo<Row>(), c.toColumns(), where);
    if (!stmt)
        return 0;
    return e.execute(*stmt, {Row::table().name}, sql::WriteKind::UpdateOrDelete);
}

template <typename Row>
qint64 deleteRows(sql::Executor& e, const std::optional<sql::Expr>& where)
{
    return e.execute(sql::remove(tableInfo<Row>(), where), {Row::table().name}, sql::WriteKind::UpdateOrDelete);
}

inline sql::Expr byId(const QString& id)
{
    return sql::col(u"id") == sql::val(id);
}

} // namespace tavrin::data
