#pragma once

#include "data/app_database.h"
#include "platform/reactive/reactive.h"

#include <memory>

namespace tavrin::state {

// The one database of the app, opened lazily at its first statement and closed
// when the holder is disposed.
extern const Provider<std::shared_ptr<data::AppDatabase>> databaseProvider;

} // namespace tavrin::state
