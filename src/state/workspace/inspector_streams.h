#pragma once

// Per-task streams of the inspector's sections, each dropped once nothing
// watches it.

#include "data/tables.h"
#include "platform/reactive/reactive.h"

#include <QList>
#include <QString>

namespace tavrin::state {

// The live sub-tasks of the task by start: one watched query on the parent.
extern const StreamProviderFamily<QList<data::TaskBlock>, QString> subtasksProvider;
// The cards of the task's own board, by z.
extern const StreamProviderFamily<QList<data::BoardItem>, QString> boardItemsForBlockProvider;
// The connections whose two ends are both cards of the task's board.
extern const StreamProviderFamily<QList<data::BoardConnection>, QString> boardConnectionsForBlockProvider;

} // namespace tavrin::state
