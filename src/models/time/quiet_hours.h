#pragma once

// The quiet-hours window: minutes of the day during which reminders and
// nudges stay silent.

#include "platform/text/json.h"
#include "platform/time/date_time.h"

#include <QString>

#include <optional>

namespace tavrin::models {

struct QuietHours {
    static constexpr qint64 kLastMinute = 1439;

    qint64 from = 1320; // 22:00
    qint64 to = 480;    // 08:00, exclusive
    bool on = false;

    bool operator==(const QuietHours&) const = default;

    // A non-object, or a from or to that is missing, not a JSON integer or
    // outside 0..1439, gives the default; on only for JSON true.
    static QuietHours fromJson(const json::Json& value);
    // {"from","to","on"}, all three always.
    json::Json toJson() const;
    // The stored column: no, empty or unreadable text gives the default.
    static QuietHours decode(const std::optional<QString>& text);
    QString encode() const;

    // Whether the window applies at the time's minute of the day (in its
    // own zone); never when off or when from equals to.
    bool covers(const DateTime& time) const;
};

} // namespace tavrin::models
