#pragma once

// Writing a changed image of a row over the row as it is stored: only the
// columns that differ go into the statement, so an edit touches only the
// indexes and triggers of what it changed. Shared by the edit path and undo.

#include "data/columns.h"
#include "data/tables.h"
#include "platform/sql/expr.h"
#include "platform/sql/value.h"

#include <functional>
#include <optional>

namespace tavrin::sql {
class Executor;
}

namespace tavrin::state {

struct ColumnPatch;

// The columns whose stored value differs between the two images, as in to.
data::ColumnValues changedColumns(const data::TaskBlock& from, const data::TaskBlock& to);
data::ColumnValues changedColumns(const data::BoardItem& from, const data::BoardItem& to);

// The estimated memory of a row image: its record and its texts.
qsizetype rowBytes(const data::TaskBlock& row);
qsizetype rowBytes(const data::BoardItem& row);

// Stores row: when stored is the row of that id as stored now, only the
// columns that differ from it; otherwise, when no column differs or the row
// is gone, the whole row (insert, or update of every column by id).
void writeRowOver(sql::Executor& e, const data::TaskBlock& row, const std::optional<data::TaskBlock>& stored);

// The rows whose id is in the list, trashed ones too, through the id index;
// one parameter however long the list.
sql::Expr idListed(const QStringList& ids);

// The same columns changed on every task row that a condition picks, by one
// UPDATE over the rows the condition's index finds. The picked rows' stored
// values of those columns are read first, into the patch that undo writes
// back; read and write must run in one transaction.
class RowsWrite {
public:
    struct Column {
        QString name; // stored name
        sql::Value value;
        bool adds = false; // value is added to the stored integer, else it replaces it
    };
    using RowSink = std::function<void(const sql::Row&)>;

    RowsWrite(sql::Expr where, QList<Column> columns);

    // The picked rows as a patch, without writing. each, when given, sees
    // every row as read: rowid, id, the changed columns, then extra.
    ColumnPatch read(sql::Executor& e, const QStringList& extra = {}, const RowSink& each = {}) const;
    // Writes the change; the number of rows it changed.
    qint64 write(sql::Executor& e) const;

private:
    sql::Expr m_where;
    QList<Column> m_columns;
};

} // namespace tavrin::state
