/*
 * Builds rows and a viewport with fixed values, so tests can work out pixel positions by hand.
 * Times come from one fixed local day.
 */
#pragma once

// Task rows and a viewport as the timeline tests draw them.

#include "data/tables.h"
#include "platform/time/date_time.h"
#include "state/workspace/timeline_viewport.h"

namespace tavrin::test {

inline data::TaskBlock timelineBlock(const QString& id, const DateTime& start, const DateTime& end,
                                     const QString& lane = QStringLiteral("l1"))
{
    data::TaskBlock b;
    b.id = id;
    b.rootTaskId = id;
    b.title = id;
    b.colorValue = 0xFF4C8BF5;
    b.start = start;
    b.end = end;
    // Follows from the two times, so it is negative when a test passes an end before the start.
    b.originalPlannedSeconds = (end - start).inSeconds();
    b.createdAt = start;
    b.updatedAt = start;
    b.trackId = lane;
    return b;
}

inline data::Track lane(const QString& id, int position)
{
    data::Track t;
    t.id = id;
    t.name = QStringLiteral("Lane ") + QString::number(position + 1);
    t.position = position;
    return t;
}

inline DateTime at(int hour, int minute = 0, int second = 0, int ms = 0)
{
    return DateTime::local(2026, 5, 7, hour, minute, second, ms);
}

// 70 px an hour from 08:00, 1,338 px wide.
inline state::TimelineViewport hourViewport(double width = 1338)
{
    // x is the seconds after 08:00 × 70 / 3600: 13:00 lies at 350. Following is off, so the view
    // stays where a test puts it.
    state::TimelineViewport v;
    v.viewStart = at(8);
    v.pixelsPerSecond = 70.0 / 3600;
    v.viewportWidth = width;
    v.autoFollow = false;
    return v;
}

} // namespace tavrin::test
