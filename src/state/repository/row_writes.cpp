#include "state/repository/row_writes.h"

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
qsizetype fieldBytes(const QString& text)
{
    return text.size() * qsizetype(sizeof(QChar));
}
template <typename T>
qsizetype fieldBytes(const std::optional<T>& value)
{
    return value ? fieldBytes(*value) : 0;
}

} // namespace

#define TV_FIELD_BYTES(name, sqlname, ctype, nul, def, req) bytes += fieldBytes(row.name);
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

TV_ROW_HELPERS(TaskBlock)
TV_ROW_HELPERS(BoardItem)

#undef TV_ROW_HELPERS
#undef TV_CHANGED_COLUMN
#undef TV_FIELD_BYTES

void writeRowOver(sql::Executor& e, const TaskBlock& row, const std::optional<TaskBlock>& stored)
{
    if (stored && stored->id == row.id) {
        const data::ColumnValues columns = changedColumns(*stored, row);
        if (!columns.isEmpty()) {
            const auto update = sql::update(data::tableInfo<TaskBlock>(), columns, data::byId(row.id));
            if (e.execute(*update, {TaskBlock::table().name}, sql::WriteKind::UpdateOrDelete) > 0)
                return;
        }
    }
    data::upsertRow(e, row.toCompanion());
}

} // namespace tavrin::state
