#pragma once

// What the knowledge graph is built from, read from the store instead of
// the list of all tasks: only a task whose texts hold an at sign and a
// bracket can link, and the partial index of those finds them.

#include "data/tables.h"
#include "platform/sql/executor.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::state {

// Every live task whose texts may hold a link, the live tasks they link
// to, and, when unlinked notes show (`showUnlinked`; by default when no
// link joins two tasks), the most recently updated live tasks without
// links that pass the query, as many as the graph places. By start, then
// id. buildLinkGraph over them gives the graph it gives over every task.
QList<data::TaskBlock> linkGraphRowsIn(sql::Executor& e, const QString& query, std::optional<bool> showUnlinked);

} // namespace tavrin::state
