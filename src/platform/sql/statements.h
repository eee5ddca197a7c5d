#pragma once

#include "platform/sql/expr.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tavrin::sql {

// What the builders need to know about a table. When columns is empty the
// builders take any column name on trust.
struct TableInfo {
    QString name;
    QStringList columns;
    QStringList primaryKey;
};

// SQL text with its bound values, in the order of the "?" in the text.
struct Statement {
    QString sql;
    QList<Value> args;
    bool operator==(const Statement&) const = default;
};

// A change set: the columns to write, each once, in the order given.
using ColumnValues = QList<std::pair<QString, Value>>;

// SELECT * FROM "t" [WHERE ...] [ORDER BY "a" ASC, ...] [LIMIT ?]
Statement selectAll(const TableInfo& table, const std::optional<Expr>& where,
                    const QList<OrderTerm>& order = {}, std::optional<int> limit = {});
// SELECT DISTINCT "a", "b" FROM "t" [WHERE ...]
Statement selectDistinct(const TableInfo& table, const QStringList& columns, const std::optional<Expr>& where);
// INSERT INTO "t" ("a", "b") VALUES (?, ?); no columns gives DEFAULT VALUES.
Statement insert(const TableInfo& table, const ColumnValues& columns);
// An insert that, on a clash of primary keys, sets exactly the carried
// columns that are not key columns: ON CONFLICT("id") DO UPDATE SET
// "c" = "excluded"."c", or DO NOTHING when only key columns are carried.
Statement upsert(const TableInfo& table, const ColumnValues& columns);
// UPDATE "t" SET "a" = ?, ... [WHERE ...]; nullopt for an empty change set,
// which must run no statement at all.
std::optional<Statement> update(const TableInfo& table, const ColumnValues& columns, const std::optional<Expr>& where);
// DELETE FROM "t" [WHERE ...]
Statement remove(const TableInfo& table, const std::optional<Expr>& where);

} // namespace tavrin::sql
