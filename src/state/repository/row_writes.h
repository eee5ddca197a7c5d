#pragma once

// Writing a changed image of a row over the row as it is stored: only the
// columns that differ go into the statement, so an edit touches only the
// indexes and triggers of what it changed. Shared by the edit path and undo.

#include "data/columns.h"
#include "data/tables.h"

#include <optional>

namespace tavrin::sql {
class Executor;
}

namespace tavrin::state {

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

} // namespace tavrin::state
