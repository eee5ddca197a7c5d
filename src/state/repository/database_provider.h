#pragma once

#include "data/app_database.h"
#include "platform/reactive/reactive.h"

#include <memory>

namespace tavrin::state {

// The one database of the app, opened lazily at its first statement and closed
// when the holder is disposed.
extern const Provider<std::shared_ptr<data::AppDatabase>> databaseProvider;

// Lets the list of all tasks be read now (see AppDatabase::holdWholeReads):
// once the window's first lanes are on screen, or when none are to come.
void releaseWholeReads(ProviderContainer& container);

} // namespace tavrin::state
