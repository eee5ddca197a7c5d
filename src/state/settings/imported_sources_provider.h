#pragma once

// The external sources of the live tasks (the file names of imported
// calendars), followed while someone listens.

#include "platform/reactive/reactive.h"

#include <QList>
#include <QString>

namespace tavrin::state {

// In the database's order; again on every change of the task table.
extern const StreamProvider<QList<QString>> importedSourcesProvider;

} // namespace tavrin::state
