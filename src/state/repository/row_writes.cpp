/*
 * Writes changes to stored rows with as few columns as it can, and tells the executor which values
 * went in. One path compares two images of a task, updates the columns that differ and falls back
 * to storing the whole row. The other changes the same columns on every task a condition picks:
 * read gathers old and new values into a patch, and write then runs one UPDATE. The read has to
 * come first, because afterwards the old values are gone.
 */
#include "state/repository/row_writes.h"

#include "data/table_ops.h"
#include "platform/base/errors.h"
#include "platform/sql/executor.h"
#include "platform/text/json.h"
#include "state/repository/undo_manager.h"

#include <algorithm>

namespace tavrin::state {

using data::BoardItem;
using data::TaskBlock;

namespace {

// Text is what grows; fixed-size members are counted with the record.
template <typename T>
qsizetype fieldBytes(const T&)
{
    return 0;
}
qsizetype fieldBytes(const QString& text)
{
    // The size counts UTF-16 units of two bytes each, so "abc" adds 6.
    return text.size() * qsizetype(sizeof(QChar));
}
template <typename T>
qsizetype fieldBytes(const std::optional<T>& value)
{
    return value ? fieldBytes(*value) : 0;
}

} // namespace

// Expanded once per column inside rowBytes, and relies on that function's names row and bytes.
#define TV_FIELD_BYTES(name, sqlname, ctype, nul, def, req) bytes += fieldBytes(row.name);
// Expanded once per column inside changedColumns, where from, to and out must exist under these
// names. The comparison of the encoded values decides, so a difference that the stored form cannot
// hold yields no column.
#define TV_CHANGED_COLUMN(name, sqlname, ctype, nul, def, req)                             \
    {                                                                                      \
        using Codec = data::SqlCodec<TV_TYPE_##nul(ctype)>;                                \
        /* Equal fields store equal values; unequal ones may too (times to the second). */ \
        if (!(to.name == from.name)) {                                                     \
            sql::Value wanted = Codec::to(to.name);                                        \
            if (wanted != Codec::to(from.name))                                            \
                out.append({QStringLiteral(sqlname), std::move(wanted)});                  \
        }                                                                                  \
    }
#define TV_ROW_HELPERS(RowT)                                                               \
    qsizetype rowBytes(const RowT& row)                                                    \
    {                                                                                      \
        qsizetype bytes = qsizetype(sizeof(RowT));                                         \
        TV_COLUMNS_OF_##RowT(TV_FIELD_BYTES) return bytes;                                 \
    }                                                                                      \
    data::ColumnValues changedColumns(const RowT& from, const RowT& to)                    \
    {                                                                                      \
        data::ColumnValues out;                                                            \
        TV_COLUMNS_OF_##RowT(TV_CHANGED_COLUMN) return out;                                \
    }

// The column lists of the tables drive both helpers, so a column added there is measured and
// compared without a change here.
TV_ROW_HELPERS(TaskBlock)
TV_ROW_HELPERS(BoardItem)

#undef TV_ROW_HELPERS
#undef TV_CHANGED_COLUMN
#undef TV_FIELD_BYTES

void writeRowOver(sql::Executor& e, const TaskBlock& row, const std::optional<TaskBlock>& stored)
{
    // An image of another row would give a wrong difference, so the ids must match before it is
    // used.
    if (stored && stored->id == row.id) {
        const data::ColumnValues columns = changedColumns(*stored, row);
        if (!columns.isEmpty()) {
            const auto update = sql::update(data::tableInfo<TaskBlock>(), columns, data::byId(row.id));
            // The held lists take the values as written instead of reading
            // the row again, unless a text would be stored otherwise than
            // given (a lone surrogate becomes a replacement character).
            const bool asGiven = std::all_of(columns.cbegin(), columns.cend(), [](const auto& c) {
                const auto* text = std::get_if<QString>(&c.second);
                return !text || text->isValidUtf16();
            });
            if (asGiven) {
                sql::KnownChange known;
                for (const auto& [name, value] : columns) {
                    known.columns.append(name);
                    known.values.append(value);
                }
                // No changed row means the id is no longer stored; control then falls through to
                // the upsert, which puts the whole row in.
                if (e.executeKnown(update->sql, update->args, TaskBlock::table().name, std::move(known)) > 0)
                    return;
            } else if (e.execute(*update, {TaskBlock::table().name}, sql::WriteKind::UpdateOrDelete) > 0) {
                return;
            }
        }
    }
    data::upsertRow(e, row.toCompanion());
}

sql::Expr idListed(const QStringList& ids)
{
    // The ids travel as one JSON text, such as ["a","b"], which json_each unfolds into rows. An
    // empty list becomes [] and picks nothing.
    json::Json list = json::Json::array();
    for (const QString& id : ids)
        list.push_back(json::fromQString(id));
    return sql::raw(QStringLiteral("\"id\" IN (SELECT \"value\" FROM json_each(?))"), {json::writeQ(list)});
}

RowsWrite::RowsWrite(sql::Expr where, QList<Column> columns)
    : m_where(std::move(where)), m_columns(std::move(columns))
{
}

ColumnPatch RowsWrite::read(sql::Executor& e, const QStringList& extra, const RowSink& each) const
{
    ColumnPatch patch;
    // The order of the result columns is fixed: rowid at 0, id at 1, the changed columns from 2,
    // then the extra ones. With two changed columns the first extra one is at 4.
    QString text = QStringLiteral("SELECT rowid, \"id\"");
    for (const auto& c : m_columns) {
        patch.columns.append(c.name);
        text += QStringLiteral(", \"") + c.name + QLatin1Char('"');
    }
    for (const QString& name : extra)
        text += QStringLiteral(", \"") + name + QLatin1Char('"');
    text += QStringLiteral(" FROM \"") + TaskBlock::table().name + QStringLiteral("\" WHERE ") + m_where.sql;
    const int width = int(m_columns.size());
    e.forEachRow(text, m_where.args, [&](const sql::Row& row) {
        const auto* rowid = std::get_if<qint64>(&row.at(0));
        const auto* id = std::get_if<QString>(&row.at(1));
        if (!rowid || !id)
            throw BadState(QStringLiteral("A task row without an id"));
        // The patch is flat: each row adds one rowid, one id and width values to both before and
        // after. With three columns, the value of row 2, column 1 (from 0) is at 2 × 3 + 1 = 7.
        patch.rowids.append(*rowid);
        patch.ids.append(*id);
        for (int c = 0; c < width; ++c) {
            const sql::Value& stored = row.at(2 + c);
            patch.before.append(stored);
            const Column& column = m_columns[c];
            if (!column.adds) {
                patch.after.append(column.value);
                continue;
            }
            // As SQLite adds: NULL stays NULL.
            const auto* base = std::get_if<qint64>(&stored);
            const auto* step = std::get_if<qint64>(&column.value);
            // Checked even when the stored value is NULL, so a wrong step fails on the first
            // picked row.
            if (!step)
                throw InvalidArgument(QStringLiteral("Only a whole number can be added to a column"));
            qint64 sum = 0;
            // SQLite would turn an overflowing integer sum into a floating-point value, so the
            // patch is refused here instead, before write has run.
            if (base && __builtin_add_overflow(*base, *step, &sum))
                throw InvalidArgument(QStringLiteral("A changed value is out of range"));
            patch.after.append(base ? sql::Value(sum) : sql::Value());
        }
        if (each)
            each(row);
    });
    return patch;
}

qint64 RowsWrite::write(sql::Executor& e) const
{
    const QString& table = TaskBlock::table().name;
    // At least one column is needed, since an UPDATE with an empty SET is not valid SQL.
    QString text = QStringLiteral("UPDATE \"") + table + QStringLiteral("\" SET ");
    QList<sql::Value> args;
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        const QString quoted = QLatin1Char('"') + m_columns[c].name + QLatin1Char('"');
        // An adding column becomes "x" = "x" + ?, which works from each row's own stored value;
        // the others become "x" = ?.
        text += (c ? QStringLiteral(", ") : QString()) + quoted +
                (m_columns[c].adds ? QStringLiteral(" = ") + quoted + QStringLiteral(" + ?") : QStringLiteral(" = ?"));
        args.append(m_columns[c].value);
    }
    text += QStringLiteral(" WHERE ") + m_where.sql;
    // The placeholders of SET come before those of WHERE in the text, so the arguments must be
    // appended in that order.
    args.append(m_where.args);
    sql::KnownChange known;
    for (const Column& c : m_columns) {
        known.columns.append(c.name);
        // For an adding column this is the step, not the result; the matching entry in adds tells
        // the two apart.
        known.values.append(c.value);
        known.adds.append(c.adds);
    }
    return e.executeKnown(text, args, table, std::move(known));
}

} // namespace tavrin::state
