/*
 * Builds parameterised SQL text for statements on one table, keeping the values apart in args in
 * the order of their placeholders. The builders check names against TableInfo and throw
 * InvalidArgument on bad ones, then quote them; the text of a caller's expressions goes in as
 * given. Insert and upsert share insertPart, and upsert also keeps its finished texts in a cache
 * for each thread. Nothing here runs a statement.
 */
#include "platform/sql/statements.h"

#include <QHash>

#include "platform/base/errors.h"

#include <QVarLengthArray>


namespace tavrin::sql {

namespace {

void checkTable(const TableInfo& table)
{
    if (table.name.isEmpty())
        throw InvalidArgument(QStringLiteral("a statement needs a table name"));
}

// The column's index in the table, or -1 when the table lists no columns.
qsizetype checkColumn(const TableInfo& table, const QString& column, qsizetype hint = 0)
{
    if (column.isEmpty())
        throw InvalidArgument(QStringLiteral("empty column name for table \"%1\"").arg(table.name));
    const qsizetype n = table.columns.size();
    if (n == 0)
        return -1;
    // The search starts at hint and wraps round, so a hint one past the last column is fine: with
    // three columns, hint 2 probes 2, 0, 1 and hint 3 starts at 0.
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype i = (hint + k) % n;
        if (table.columns[i] == column)
            return i;
    }
    throw InvalidArgument(QStringLiteral("table \"%1\" has no column \"%2\"").arg(table.name, column));
}

// Throws on an empty, unknown or repeated column name, so the builders can write the names out
// without looking again.
void checkChangeSet(const TableInfo& table, const ColumnValues& columns)
{
    const auto twice = [&](const QString& name) {
        return InvalidArgument(QStringLiteral("column \"%1\" is set twice").arg(name));
    };
    // Without a column list there are no indexes to mark, so each name is compared with the ones
    // before it.
    if (table.columns.isEmpty()) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            checkColumn(table, columns[i].first);
            for (qsizetype j = 0; j < i; ++j)
                if (columns[j].first == columns[i].first)
                    throw twice(columns[i].first);
        }
        return;
    }
    // Change sets usually list columns in table order: look after the last hit first.
    QVarLengthArray<bool, 64> seen(table.columns.size(), false);
    qsizetype hint = 0;
    for (const auto& [name, value] : columns) {
        // The list is not empty here, so checkColumn returns a real index or throws; -1 cannot
        // reach seen.
        const qsizetype i = checkColumn(table, name, hint);
        if (seen[i])
            throw twice(name);
        seen[i] = true;
        hint = i + 1;
    }
}

// Text and values are added together. Call it only once the values of all earlier placeholders are
// in args, or they bind to the wrong "?".
void appendWhere(Statement& s, const std::optional<Expr>& where)
{
    if (!where)
        return;
    s.sql += QLatin1String(" WHERE ");
    s.sql += where->sql;
    s.args.append(where->args);
}

// Appends straight to out to spare a temporary string; only a name that itself holds a double
// quote needs quote().
void appendQuoted(QString& out, QStringView name)
{
    if (name.contains(QLatin1Char('"'))) {
        out += quote(name);
        return;
    }
    out += QLatin1Char('"');
    out += name;
    out += QLatin1Char('"');
}

Statement insertPart(const TableInfo& table, const ColumnValues& columns)
{
    checkTable(table);
    checkChangeSet(table, columns);
    Statement s;
    // An estimate to avoid regrowth: each column costs its name, two quotes, ", " in the name list
    // and ", ?" in the value list, hence the 7.
    qsizetype length = 48 + table.name.size();
    for (const auto& [name, value] : columns)
        length += name.size() + 7;
    s.sql.reserve(length);
    s.sql += QLatin1String("INSERT INTO ");
    appendQuoted(s.sql, table.name);
    // SQLite's grammar has no empty column list, so a row without values needs this form.
    if (columns.isEmpty()) {
        s.sql += QLatin1String(" DEFAULT VALUES");
        return s;
    }
    s.sql += QLatin1String(" (");
    s.args.reserve(columns.size());
    for (const auto& [name, value] : columns) {
        // One value is appended after each name, so an empty args means this is the first column.
        if (!s.args.isEmpty())
            s.sql += QLatin1String(", ");
        appendQuoted(s.sql, name);
        s.args.append(value);
    }
    // The first "?" is written here and the loop adds the rest; this relies on the early return
    // for an empty change set.
    s.sql += QLatin1String(") VALUES (?");
    for (qsizetype i = 1; i < columns.size(); ++i)
        s.sql += QLatin1String(", ?");
    s.sql += QLatin1Char(')');
    return s;
}

} // namespace

Statement selectAll(const TableInfo& table, const std::optional<Expr>& where, const QList<OrderTerm>& order,
                    std::optional<int> limit)
{
    checkTable(table);
    Statement s;
    s.sql = QLatin1String("SELECT * FROM ") + quote(table.name);
    appendWhere(s, where);
    // Order terms may carry values of their own. They are appended after those of the WHERE part
    // and before the limit, as in the text.
    for (qsizetype i = 0; i < order.size(); ++i) {
        s.sql += i ? QLatin1String(", ") : QLatin1String(" ORDER BY ");
        s.sql += order[i].expr.sql;
        s.sql += order[i].descending ? QLatin1String(" DESC") : QLatin1String(" ASC");
        s.args.append(order[i].expr.args);
    }
    if (limit) {
        // SQLite takes a negative LIMIT as no limit at all, so it is refused here; 0 is allowed
        // and yields no rows.
        if (*limit < 0)
            throw InvalidArgument(QStringLiteral("a row limit cannot be negative (%1)").arg(*limit));
        s.sql += QLatin1String(" LIMIT ?");
        s.args.append(qint64(*limit));
    }
    return s;
}

Statement selectDistinct(const TableInfo& table, const QStringList& columns, const std::optional<Expr>& where)
{
    checkTable(table);
    if (columns.isEmpty())
        throw InvalidArgument(QStringLiteral("a distinct select needs at least one column"));
    Statement s;
    s.sql = QLatin1String("SELECT DISTINCT ");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        checkColumn(table, columns[i]);
        if (i)
            s.sql += QLatin1String(", ");
        s.sql += quote(columns[i]);
    }
    s.sql += QLatin1String(" FROM ") + quote(table.name);
    appendWhere(s, where);
    return s;
}

Statement insert(const TableInfo& table, const ColumnValues& columns)
{
    return insertPart(table, columns);
}

namespace {

// The text of an upsert depends only on the table and the carried columns;
// whole-row writes repeat the same few shapes, so the text is kept per thread.
QString upsertText(const TableInfo& table, const ColumnValues& columns)
{
    // insertPart also makes the checks, so a bad change set throws before any text is made. Its
    // args are dropped: upsert binds the values itself.
    Statement s = insertPart(table, columns);
    s.sql += QLatin1String(" ON CONFLICT(");
    for (qsizetype i = 0; i < table.primaryKey.size(); ++i) {
        if (i)
            s.sql += QLatin1String(", ");
        s.sql += quote(table.primaryKey[i]);
    }
    s.sql += QLatin1Char(')');
    QString sets;
    // Key columns already match on a clash and are left out. The new values come from "excluded",
    // so SET adds no placeholders and each value is bound once.
    for (const auto& [name, value] : columns) {
        if (table.primaryKey.contains(name))
            continue;
        if (!sets.isEmpty())
            sets += QLatin1String(", ");
        sets += quote(name) + QLatin1String(" = \"excluded\".") + quote(name);
    }
    s.sql += sets.isEmpty() ? QLatin1String(" DO NOTHING") : QLatin1String(" DO UPDATE SET ") + sets;
    return s.sql;
}

} // namespace

Statement upsert(const TableInfo& table, const ColumnValues& columns)
{
    if (table.primaryKey.isEmpty())
        throw InvalidArgument(QStringLiteral("table \"%1\" has no primary key to upsert on").arg(table.name));
    if (columns.isEmpty())
        throw InvalidArgument(QStringLiteral("an upsert into \"%1\" needs at least one column").arg(table.name));
    thread_local QHash<QString, QString> cache;
    // The key is the table name, the carried columns in order, then the primary key. The control
    // characters between them keep a column "ab" apart from the columns "a" and "b".
    QString key = table.name;
    key.reserve(key.size() + columns.size() * 24);
    for (const auto& [name, value] : columns) {
        key += QLatin1Char('\x1f');
        key += name;
    }
    key += QLatin1Char('\x1e');
    key += table.primaryKey.join(QLatin1Char('\x1f'));
    Statement s;
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        // Bounds the memory: once more than 512 texts are held, all are dropped and the cache
        // fills again.
        if (cache.size() > 512)
            cache.clear();
        it = cache.insert(key, upsertText(table, columns));
    } else {
        // The key does not include table.columns, so a hit does not prove that the names fit this
        // table; the checks run again.
        checkTable(table);
        checkChangeSet(table, columns);
    }
    s.sql = *it;
    s.args.reserve(columns.size());
    // The same order as the columns in the key, and so as the placeholders in the cached text.
    for (const auto& [name, value] : columns)
        s.args.append(value);
    return s;
}

std::optional<Statement> update(const TableInfo& table, const ColumnValues& columns, const std::optional<Expr>& where)
{
    checkTable(table);
    checkChangeSet(table, columns);
    if (columns.isEmpty())
        return std::nullopt;
    Statement s;
    s.sql = QLatin1String("UPDATE ") + quote(table.name) + QLatin1String(" SET ");
    s.args.reserve(columns.size());
    // The SET values go into args before those of the WHERE expression, as their placeholders do
    // in the text.
    for (const auto& [name, value] : columns) {
        if (!s.args.isEmpty())
            s.sql += QLatin1String(", ");
        s.sql += quote(name) + QLatin1String(" = ?");
        s.args.append(value);
    }
    appendWhere(s, where);
    return s;
}

Statement remove(const TableInfo& table, const std::optional<Expr>& where)
{
    checkTable(table);
    Statement s;
    // With no where the statement has no condition and deletes every row of the table.
    s.sql = QLatin1String("DELETE FROM ") + quote(table.name);
    appendWhere(s, where);
    return s;
}

} // namespace tavrin::sql
