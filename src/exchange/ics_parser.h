#pragma once

// Reading events out of an iCalendar text that another calendar exported.

#include "models/tasks/import_records.h"

#include <QString>

namespace tavrin::exchange {

// Every usable event in file order; an event without a start, or with one
// that does not read, becomes a problem text instead. Never throws on
// content.
models::IcsParseResult parseIcs(const QString& text);

} // namespace tavrin::exchange
