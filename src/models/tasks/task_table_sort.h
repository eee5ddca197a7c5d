#pragma once

// The order of task rows in the table view: one column, ascending or
// descending. Rows equal under the column keep no defined order among
// themselves: there is no second key.

#include "data/shared_rows.h"

#include <QList>
#include <QString>

#include <functional>

namespace tavrin::data {
struct TaskBlock;
}

namespace tavrin::models {

// Negative, zero or positive, as a three-way comparison of a with b.
using TaskRowComparison = std::function<int(const data::TaskBlock& a, const data::TaskBlock& b)>;

// The column keys:
// - "title": the lower-cased titles;
// - "due": by due time, tasks without one after all others in both
//   directions;
// - "priority": none, low, medium, high, anyhow;
// - "state": active, upcoming, partial, completed, missed, cancelled;
// - "prop:" and a property name (looked up in normal form): as numbers when
//   both tasks have it and both values read as numbers, NaN after every
//   other number; otherwise the raw values as texts, a missing property
//   counting as the empty text;
// - any other key ("start" included): the start times.
// Texts compare by UTF-16 code units, without locale rules.
//
// A property column that mixes numbers and texts is not a strict weak order
// (9 < 10 as numbers, 10 < 1a and 1a < 9 as texts): sort with
// std::stable_sort, whose merging stays in bounds, not std::sort.
TaskRowComparison taskTableComparator(const QString& column, bool ascending);

// The rows in the comparator's order, stably (equal rows keep their order);
// a property column reads each row's property once.
void sortTaskRows(QList<data::TaskBlock>& rows, const QString& column, bool ascending);
// The same order as the rows' indexes, leaving the rows as they are.
QList<qsizetype> taskTableOrder(const QList<data::TaskBlock>& rows, const QString& column, bool ascending);
QList<qsizetype> taskTableOrder(const data::SharedRows<data::TaskBlock>& rows, const QString& column, bool ascending);

} // namespace tavrin::models
