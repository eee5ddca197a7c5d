/*
 * Generates for each of the two row types, from its column list, a memory estimate, the difference
 * between two images as column values, and an update limited to that difference. The whole-row
 * write at the end tries that narrow update first and upserts the full row when it wrote nothing.
 */
#include "state/row_writes.h"

#include "data/table_ops.h"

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
// Must stay declared above the optional overload: QString lies outside this namespace, so the
// template finds only overloads declared before it, and optional text would otherwise count as 0.
// A text of 100 characters adds 200 bytes.
qsizetype fieldBytes(const QString& text)
{
    return text.size() * qsizetype(sizeof(QChar));
}
template <typename T>
qsizetype fieldBytes(const std::optional<T>& value)
{
    return value ? fieldBytes(*value) : 0;
}

// False means either that no column differs or that the update hit no row, as when the row is
// gone.
template <typename Row>
bool updateOver(sql::Executor& e, const Row& row, const Row& stored)
{
    const data::ColumnValues columns = changedColumns(stored, row);
    // An UPDATE without a single assignment is not valid SQL.
    if (columns.isEmpty())
        return false;
    const auto update = sql::update(data::tableInfo<Row>(), columns, data::byId(row.id));
    return e.execute(*update, {Row::table().name}, sql::WriteKind::UpdateOrDelete) > 0;
}

} // namespace

#define TV_FIELD_BYTES(name, sqlname, ctype, nul, def, req) bytes += fieldBytes(row.name);
// The braces give each column its own Codec alias, since all columns expand into one function
// body. The encoded values decide, so a field that differs only below the stored precision adds no
// column.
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
    }                                                                                      \
    bool updateChangedColumns(sql::Executor& e, const RowT& row, const RowT& stored)      \
    {                                                                                      \
        return updateOver(e, row, stored);                                                 \
    }

// The bare name is pasted onto TV_COLUMNS_OF_, which a qualified data::TaskBlock would break; the
// using declarations above make the short name usable as the type too.
TV_ROW_HELPERS(TaskBlock)
TV_ROW_HELPERS(BoardItem)

#undef TV_ROW_HELPERS
#undef TV_CHANGED_COLUMN
#undef TV_FIELD_BYTES

void writeRowOver(sql::Executor& e, const TaskBlock& row, const std::optional<TaskBlock>& stored)
{
    // A stored image of another id would yield a difference against the wrong row, so it goes
    // straight to the upsert.
    if (stored && stored->id == row.id && updateChangedColumns(e, row, *stored))
        return;
    data::upsertRow(e, row.toCompanion());
}

} // namespace tavrin::state
