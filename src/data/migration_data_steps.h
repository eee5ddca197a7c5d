#pragma once

// The two upgrade steps that rewrite data. Both read only the columns they
// need, so they work on files that still lack the columns of later steps.

#include "data/migration_steps.h"
#include "platform/sql/executor.h"

namespace tavrin::data {

// Gives every task row without page blocks (trashed and unscheduled ones too)
// the default first page, one call of defaultPage per row. Nothing else in
// the row changes. Returns the number of rows filled; BadState when a row
// needs a page and none was handed in.
qint64 backfillDefaultPageBlocks(sql::Executor& e, const DefaultPageText& defaultPage);

// Moves tasks so that no two tasks of one lane overlap: each task, in start
// order, takes the first lane from its own onwards that is free at its time,
// or a new lane at the end. Returns the number of tasks moved.
qint64 spreadOverlappingBlocks(sql::Executor& e);

} // namespace tavrin::data
