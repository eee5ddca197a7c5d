#pragma once

// The show-up days: the local dates on which the app was opened, stored in
// the settings row as a JSON array of "yyyy-mm-dd" texts.

#include "platform/time/date_time.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavrin::models {

// Most recent show-up days kept.
inline constexpr qsizetype kMaxShowUpDays = 550;

// The distinct local dates of days plus the date of at, each at local
// midnight, ascending, only the latest 550 kept.
QList<DateTime> recordShowUpDay(const QList<DateTime>& days, const DateTime& at);
// Compact JSON array of each day's local date as "yyyy-mm-dd", in list order.
QString encodeShowUpDays(const QList<DateTime>& days);
// Never throws: no text, malformed JSON or a value that is not an array gives
// no days; elements that are not ISO 8601 date texts are skipped. Each day is
// the calendar date written in its text, at local midnight; ascending,
// repeats kept.
QList<DateTime> decodeShowUpDays(const std::optional<QString>& text);

} // namespace tavrin::models
