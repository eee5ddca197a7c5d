#pragma once

// What the knowledge graph is built from, read from the store instead of
// the list of all tasks: only a task whose texts hold an at sign and a
// bracket can link, and the partial index of those finds them.

#include "data/tables.h"
#include "platform/sql/executor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrin::state {

struct LinkGraphRows {
    // By start, then id. Each row holds what the graph reads of a task (its
    // id, title, colour, tags, times, place and, where it may link, its
    // texts); the other fields hold their defaults: a note's history and
    // lists are the bulk of its row.
    QList<data::TaskBlock> rows;
    // What each row that may link links to (linkTargetsOf), by id; the
    // rows not in it link nowhere. buildLinkGraph takes it as it is.
    QHash<QString, QStringList> targets;
};

// Every live task whose texts may hold a link, the live tasks they link
// to, and, when unlinked notes show (`showUnlinked`; by default when no
// link joins two tasks), the most recently updated live tasks without
// links that pass the query, as many as the graph places. buildLinkGraph
// over them gives the graph it gives over every task.
LinkGraphRows linkGraphRowsIn(sql::Executor& e, const QString& query, std::optional<bool> showUnlinked);

} // namespace tavrin::state
