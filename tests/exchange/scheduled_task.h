#pragma once

// A task named by its id, planned from start for its length, as the export
// tests build their rows.

#include "data/tables.h"
#include "platform/time/date_time.h"

namespace tavrin::test {

inline data::TaskBlock scheduledTask(const QString& id, const DateTime& start, Duration length = Duration::fromHours(1))
{
    data::TaskBlock b;
    b.id = id;
    b.rootTaskId = id;
    b.title = id;
    b.start = start;
    b.end = start + length;
    b.originalPlannedSeconds = length.inSeconds();
    b.createdAt = start;
    b.updatedAt = start;
    return b;
}

} // namespace tavrin::test
