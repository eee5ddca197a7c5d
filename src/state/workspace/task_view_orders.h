#pragma once

// The orders the lower pane's views show the personal tasks in: the table
// by its sort, the gallery newest created first, and the board's columns.
// Each is kept from one list to the next by the rows the list says it
// changed, on a pool thread; a list that does not say so is worked out
// whole. The ordered rows are lists of their own in shared chunks, so an
// edit copies only the chunks around the rows it moved.

#include "data/shared_rows.h"
#include "data/tables.h"
#include "models/tasks/board_columns.h"
#include "platform/reactive/reactive.h"
#include "state/workspace/task_streams.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tavrin::state {

// Tasks in the order a view shows them.
struct OrderedTasks {
    TaskRows source;  // the list they were worked out from
    data::SharedRows<data::TaskBlock> rows;

    qsizetype size() const { return rows.size(); }
    bool isEmpty() const { return rows.isEmpty(); }
    const data::TaskBlock& at(qsizetype i) const { return rows.at(i); }
};

struct BoardColumnRows {
    models::BoardColumnKey key;
    QString title;
    QString subtitle;
    bool emphasised = false;
    data::SharedRows<data::TaskBlock> rows;  // display order
};

struct BoardColumns {
    TaskRows source;
    models::BoardGrouping grouping = models::BoardGrouping::day;
    QString field;  // in normal form
    QList<BoardColumnRows> columns;
};

// The gallery's order worked out over every row: newest created first,
// tasks made at one time in list order.
OrderedTasks galleryOrderOf(const TaskRows& tasks);

// The table's rows by tableSortProvider. Dropped when unwatched.
extern const StreamProvider<std::shared_ptr<const OrderedTasks>> tableOrderProvider;
extern const StreamProvider<std::shared_ptr<const OrderedTasks>> galleryOrderProvider;
// By boardGroupingProvider and boardGroupPropertyProvider; no columns while
// a row's fields do not read under the field grouping. Dropped when
// unwatched.
extern const StreamProvider<std::shared_ptr<const BoardColumns>> boardColumnsProvider;

} // namespace tavrin::state
