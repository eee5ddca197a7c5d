/*
 * Finds when a marker next falls and gathers the markers to announce now. due asks
 * nextOccurrenceOf for each marker and skips those that get nothing back. Both reduce now to its
 * local day and compare whole days, so an occurrence whose hour has already passed still counts
 * until midnight.
 */
#include "models/time/occasions.h"

#include "models/time/recurrence.h"

namespace tavrin::models::Occasions {

std::optional<DateTime> nextOccurrenceOf(const data::Marker& marker, const DateTime& now)
{
    const DateTime localNow = now.toLocal();
    const DateTime today = localNow.dateOnly();
    const DateTime time = marker.time.toLocal();

    switch (MarkerRecurrenceX::parse(marker.recurrence)) {
    case MarkerRecurrence::none:
        if (time.isBefore(today))
            return std::nullopt;
        return time;
    case MarkerRecurrence::yearly: {
        const auto m = time.fields();
        const int year = localNow.year();
        const DateTime candidate = DateTime::local(year, m.month, m.day, m.hour, m.minute);
        if (!candidate.dateOnly().isBefore(today))
            return candidate;
        return DateTime::local(year + 1, m.month, m.day, m.hour, m.minute);
    }
    case MarkerRecurrence::monthly: {
        const auto m = time.fields();
        const auto n = localNow.fields();
        // Last month's day may have rolled into this month (31 April is
        // 1 May): that occurrence is still due today.
        const DateTime rolled = DateTime::local(n.year, n.month - 1, m.day, m.hour, m.minute);
        // The previous month is tried first because this month's candidate would skip the rolled
        // day. With day 31 on 1 May, April gives 1 May and is returned, whereas May would give 31
        // May. In January the month passed is 0, meaning December.
        if (!rolled.dateOnly().isBefore(today))
            return rolled;
        const DateTime candidate = DateTime::local(n.year, n.month, m.day, m.hour, m.minute);
        if (!candidate.dateOnly().isBefore(today))
            return candidate;
        // Month 13 carries into January of the next year.
        return DateTime::local(n.year, n.month + 1, m.day, m.hour, m.minute);
    }
    }
    return std::nullopt;
}

QList<DueOccasion> due(const QList<data::Marker>& markers, const DateTime& now)
{
    const DateTime today = now.toLocal().dateOnly();
    QList<DueOccasion> out;
    for (const auto& marker : markers) {
        const auto next = nextOccurrenceOf(marker, now);
        if (!next)
            continue;
        // This is never negative, since an occurrence before today is not returned. With leadDays
        // 3 the marker is listed at 3, 2 and 1 days ahead, then as due at 0; leadDays 0 gives no
        // warning.
        const int days = DateTime::daysBetweenDates(today, *next);
        if (days == 0)
            out.append(DueOccasion{*next, false, marker});
        else if (days >= 1 && marker.leadDays >= 1 && days <= marker.leadDays)
            out.append(DueOccasion{*next, true, marker});
    }
    return out;
}

} // namespace tavrin::models::Occasions
