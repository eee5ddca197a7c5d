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

template <typename Row>
QList<Row> readRows(const sql::Rows& rows)
{
    QList<Row> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.append(Row::read(r));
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
    return readRows<Row>(e.select(sql::selectAll(Row::table().info(), where, order)));
}

template <typename Row>
std::optional<Row> selectSingle(sql::Executor& e, const sql::Expr& where)
{
    return readSingle<Row>(e.select(sql::selectAll(Row::table().info(), where)));
}

template <typename Companion>
qint64 insertRow(sql::Executor& e, const Companion& c)
{
    using Row = typename Companion::RowType;
    throwIfInvalid(c.toString(), c.check(true));
    e.execute(sql::insert(Row::table().info(), c.toColumns()), {Row::table().name}, sql::WriteKind::Insert);
    return e.lastInsertRowId();
}

template <typename Companion>
qint64 upsertRow(sql::Executor& e, const Companion& c)
{
    using Row = typename Companion::RowType;
    throwIfInvalid(c.toString(), c.check(true));
    e.execute(sql::upsert(Row::table().info(), c.toColumns()), {Row::table().name}, sql::WriteKind::Insert);
    return e.lastInsertRowId();
}

// Writes exactly the present columns; an empty change set runs nothing.
template <typename Companion>
qint64 updateRows(sql::Executor& e, const Companion& c, const std::optional<sql::Expr>& where)
{
    using Row = typename Companion::RowType;
    throwIfInvalid(c.toString(), c.check(false));
    auto stmt = sql::update(Row::table().info(), c.toColumns(), where);
    if (!stmt)
        return 0;
    return e.execute(*stmt, {Row::table().name}, sql::WriteKind::UpdateOrDelete);
}

template <typename Row>
qint64 deleteRows(sql::Executor& e, const std::optional<sql::Expr>& where)
{
    return e.execute(sql::remove(Row::table().info(), where), {Row::table().name}, sql::WriteKind::UpdateOrDelete);
}

inline sql::Expr byId(const QString& id)
{
    return sql::col(u"id") == sql::val(id);
}

} // namespace tavrin::data
