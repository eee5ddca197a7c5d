#pragma once

// The orders the lower pane's views show the personal tasks in: the table
// by its sort, the gallery newest created first, and the board's columns.
// Each is kept from one list to the next by the rows the list says it
// changed, on a pool thread; a list that does not say so is worked out
// whole. An order holds each task by its start and id, found again in the
// list it was worked out from, in shared chunks of its own: an edit copies
// only the chunks around the tasks it moved, and no task row is copied.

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

// A task of a list by start, as in the list, and id.
struct TaskPlace {
    DateTime start;
    QString id;

    bool operator==(const TaskPlace&) const = default;
};

// Tasks in the order a view shows them.
struct OrderedTasks {
    TaskRows source;  // the list they were worked out from
    data::SharedRows<TaskPlace> rows;

    qsizetype size() const { return rows.size(); }
    bool isEmpty() const { return rows.isEmpty(); }
    // A binary search of the source.
    const data::TaskBlock& at(qsizetype i) const;
};

struct BoardColumnRows {
    models::BoardColumnKey key;
    QString title;
    QString subtitle;
    bool emphasised = false;
    data::SharedRows<TaskPlace> rows;  // display order
};

struct BoardColumns {
    TaskRows source;
    models::BoardGrouping grouping = models::BoardGrouping::day;
    QString field;  // in normal form
    QList<BoardColumnRows> columns;

    // A binary search of the source.
    const data::TaskBlock& taskAt(qsizetype column, qsizetype index) const;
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
