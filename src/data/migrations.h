#pragma once

#include "data/migration_steps.h"
#include "platform/sql/connection.h"

namespace tavrin::data {

// Runs at every opening, before the first statement: creates the schema of a
// new file or upgrades an older one, makes sure the default lane exists and
// stamps the current schema version.
void openSchema(sql::Executor& e, const DefaultPageText& defaultPage);

// Creates the 15 tables in their fixed order.
void createAllTables(sql::Executor& e);

// The ordered upgrade steps from `from` up to the current version.
void upgradeSchema(sql::Executor& e, int from, const DefaultPageText& defaultPage);

} // namespace tavrin::data
