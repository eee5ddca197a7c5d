#pragma once

// Occasions: markers that come round again every year or every month and
// may warn some days ahead. Pure date rules over marker rows; calendar days
// are local, so a daylight-saving change never shifts a count.

#include "data/tables.h"
#include "platform/time/date_time.h"

#include <QList>

#include <optional>

namespace tavrin::models {

// An occurrence that falls due today (isLeadUp false) or on a later day
// within the marker's lead days (isLeadUp true).
struct DueOccasion {
    DateTime due;
    bool isLeadUp = false;
    data::Marker marker;

    bool operator==(const DueOccasion&) const = default;
};

namespace Occasions {

// The marker's next occurrence on or after today (the local day of now):
// a one-off marker's own time while its day has not passed; a yearly or
// monthly one at its month and day (or day), hour and minute, seconds
// dropped, in this year or month or else the next. A day the month lacks
// rolls into the month after (31 April is 1 May), and such a rolled day is
// still the next occurrence on the day itself. Nothing for a one-off marker
// from an earlier day.
std::optional<DateTime> nextOccurrenceOf(const data::Marker& marker, const DateTime& now);

// The due occurrences of the markers, in the markers' order, whatever their
// notify flags.
QList<DueOccasion> due(const QList<data::Marker>& markers, const DateTime& now);

} // namespace Occasions

} // namespace tavrin::models
